// Sprites and BG: the sprite controller's registers, its pattern memory (PCG) and BG text pages,
// and the sprite palette blocks. Values below zero leave a field as it is.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define SPRITE_REGS         0xEB0000            // 128 sprites of x, y, code, priority words
#define SPRITES             128
#define BG_SCROLL(page)     (0xEB0800 + 4 * (page))
#define BG_CONTROL          0xEB0808
#define SP_H_TOTAL          0xEB080A
#define SP_H_DISP           0xEB080C
#define SP_V_DISP           0xEB080E
#define SP_RESOLUTION       0xEB0810
#define PCG                 0xEB8000
#define PCG_END             0xEC0000            // the BG text pages lie in its upper quarter
#define BG_TEXT(page)       (0xEBC000 + 0x2000 * (page))
#define BG_CELLS            64
#define PALETTE_SPRITE      PALETTE_TEXT        // block 0 is the text palette

#define CONTROL_DISPLAY     0x0200
#define VC_SPRITES_ON       0x0040
#define GPIP_VDISP          0x10
#define WAIT_VBLANK         0x80000000u
#define READ_BACK           0xFFFFFFFFu
#define FIRST_NO_SPRITE_MODE 16                 // the 768-dot mode and up have no sprites

// The sprite controller's timing for CRT modes 0-15, whose low two bits pick the display: its
// horizontal start is the CRTC's plus four characters and its lines count as the CRTC's.
struct sprite_timing {
    uint16_t h_total, h_disp, v_disp, resolution;
};

static const struct sprite_timing sprite_timings[4] = {
    {0xFF, 21, 40, 0x15},                       // 512 dots, 31 kHz
    {75, 9, 16, 0x05},                          // 512 dots, 15 kHz
    {0xFF, 10, 40, 0x10},                       // 256 dots, 31 kHz
    {37, 4, 16, 0x00},                          // 256 dots, 15 kHz
};

static int sprites_usable(void) { return CRTMOD < FIRST_NO_SPRITE_MODE; }

// Waits for the start of the next vertical blank when the caller set bit 31, so that a change
// lands between two pictures.
static void wait_if_asked(uint32_t d1)
{
    if (!(d1 & WAIT_VBLANK)) return;
    while (!(REG8(MFP_GPIP) & GPIP_VDISP)) continue;
    while (REG8(MFP_GPIP) & GPIP_VDISP) continue;
}

static int unchanged(uint32_t value) { return (int32_t)value < 0; }

// The bits each of a sprite's four words holds: x, y, the control word, the priority.
static const uint16_t sprite_field_masks[4] = {0x3FF, 0x3FF, 0xCFFF, 0x0003};

static volatile uint16_t *sprite_reg(uint32_t n, uint32_t field) { return &REG16(SPRITE_REGS + 8 * n + 2 * field); }

static void fill_words(uint32_t from, uint32_t to, uint16_t value)
{
    for (uint32_t a = from; a < to; a += 2) REG16(a) = value;
}

IOCS_CALL(0xC0, sp_init)
{
    if (!sprites_usable()) return -1;
    const struct sprite_timing *t = &sprite_timings[CRTMOD & 3];
    REG16(BG_CONTROL) = 0;
    REG16(VC_R2) = (uint16_t)(REG16(VC_R2) & ~VC_SPRITES_ON);
    REG16(SP_H_TOTAL) = t->h_total;
    REG16(SP_H_DISP) = t->h_disp;
    REG16(SP_V_DISP) = t->v_disp;
    REG16(SP_RESOLUTION) = t->resolution;
    fill_words(SPRITE_REGS, SPRITE_REGS + 8 * SPRITES, 0);
    fill_words(BG_SCROLL(0), BG_CONTROL, 0);
    fill_words(PCG, PCG_END, 0);
    return 0;
}

IOCS_CALL(0xC1, sp_on)
{
    if (!sprites_usable()) return -1;
    REG16(BG_CONTROL) |= CONTROL_DISPLAY;
    REG16(VC_R2) |= VC_SPRITES_ON;
    return 0;
}

IOCS_CALL(0xC2, sp_off)
{
    REG16(BG_CONTROL) = (uint16_t)(REG16(BG_CONTROL) & ~CONTROL_DISPLAY);
    REG16(VC_R2) = (uint16_t)(REG16(VC_R2) & ~VC_SPRITES_ON);
    return 0;
}

// A pattern's place in the PCG: d2 = 0 an 8 x 8 pattern of 32 bytes, 1 a 16 x 16 one of 128
// (its quarters top left, bottom left, top right, bottom right); 0 when the code or size is bad.
static uint32_t pattern_bytes(uint32_t code, uint32_t size)
{
    if (code > 255 || size > 1) return 0;
    return size ? 128 : 32;
}

IOCS_CALL(0xC3, sp_cgclr)
{
    if (r->d[1] > 255) return -1;
    uint32_t at = PCG + 128 * r->d[1];
    fill_words(at, at + 128, 0);
    return 0;
}

// The caller's buffer may lie at any address, so it is read and written a byte at a time.
IOCS_CALL(0xC4, sp_defcg)
{
    uint32_t bytes = pattern_bytes(r->d[1], r->d[2]);
    if (!bytes) return -1;
    const volatile uint8_t *from = (const volatile uint8_t *)r->a[1];
    uint32_t at = PCG + bytes * r->d[1];
    for (uint32_t n = 0; n < bytes; n += 2) REG16(at + n) = (uint16_t)(from[n] << 8 | from[n + 1]);
    return 0;
}

IOCS_CALL(0xC5, sp_gtpcg)
{
    uint32_t bytes = pattern_bytes(r->d[1], r->d[2]);
    if (!bytes) return -1;
    volatile uint8_t *to = (volatile uint8_t *)r->a[1];
    uint32_t at = PCG + bytes * r->d[1];
    for (uint32_t n = 0; n < bytes; n += 2) {
        uint16_t w = REG16(at + n);
        to[n] = (uint8_t)(w >> 8);
        to[n + 1] = (uint8_t)w;
    }
    return 0;
}

// d1 = bit 31 (wait for the vertical blank) | sprite 0-127; d2 = x, d3 = y (0-1023), d4 = the
// control word (flips, palette block, pattern), d5 = priority 0-3.
IOCS_CALL(0xC6, sp_regst)
{
    uint32_t n = r->d[1] & ~WAIT_VBLANK;
    if (n >= SPRITES) return -1;
    wait_if_asked(r->d[1]);
    for (uint32_t field = 0; field < 4; ++field)
        if (!unchanged(r->d[2 + field])) *sprite_reg(n, field) = (uint16_t)(r->d[2 + field] & sprite_field_masks[field]);
    return 0;
}

IOCS_CALL(0xC7, sp_reggt)
{
    if (r->d[1] >= SPRITES) return -1;
    for (uint32_t field = 0; field < 4; ++field) r->d[2 + field] = *sprite_reg(r->d[1], field) & sprite_field_masks[field];
    return 0;
}

// d1 = bit 31 (wait) | BG page 0-1; d2 = x, d3 = y.
IOCS_CALL(0xC8, bgscrlst)
{
    uint32_t page = r->d[1] & ~WAIT_VBLANK;
    if (page > 1) return -1;
    wait_if_asked(r->d[1]);
    if (!unchanged(r->d[2])) REG16(BG_SCROLL(page)) = (uint16_t)(r->d[2] & 0x3FF);
    if (!unchanged(r->d[3])) REG16(BG_SCROLL(page) + 2) = (uint16_t)(r->d[3] & 0x3FF);
    return 0;
}

IOCS_CALL(0xC9, bgscrlgt)
{
    if (r->d[1] > 1) return -1;
    r->d[2] = REG16(BG_SCROLL(r->d[1])) & 0x3FF;
    r->d[3] = REG16(BG_SCROLL(r->d[1]) + 2) & 0x3FF;
    return 0;
}

// A BG page's three bits in the control register: shown (bit 0) and its text page (bit 1); BG1's
// sit three bits above BG0's.
static uint32_t bg_shift(uint32_t page) { return 3 * page; }

// d1 = BG page 0-1, d2 = the text page it shows (0-1), d3 = 1 shown, 0 not.
IOCS_CALL(0xCA, bgctrlst)
{
    uint32_t page = r->d[1];
    if (page > 1) return -1;
    if ((!unchanged(r->d[2]) && r->d[2] > 1) || (!unchanged(r->d[3]) && r->d[3] > 1)) return -1;
    uint16_t control = REG16(BG_CONTROL);
    uint32_t shift = bg_shift(page);
    if (!unchanged(r->d[2])) control = (uint16_t)((control & ~(0x6u << shift)) | r->d[2] << (shift + 1));
    if (!unchanged(r->d[3])) control = (uint16_t)((control & ~(0x1u << shift)) | r->d[3] << shift);
    REG16(BG_CONTROL) = control;
    return 0;
}

// d0 = the text page << 16 | 1 when the BG page is shown.
IOCS_CALL(0xCB, bgctrlgt)
{
    if (r->d[1] > 1) return -1;
    uint32_t bits = REG16(BG_CONTROL) >> bg_shift(r->d[1]);
    return (int32_t)(((bits >> 1) & 1) << 16 | (bits & 1));
}

static volatile uint16_t *bg_cell(uint32_t page, uint32_t x, uint32_t y)
{
    return &REG16(BG_TEXT(page) + 2 * (BG_CELLS * y + x));
}

IOCS_CALL(0xCC, bgtextcl)
{
    if (r->d[1] > 1) return -1;
    fill_words(BG_TEXT(r->d[1]), BG_TEXT(r->d[1]) + 2 * BG_CELLS * BG_CELLS, (uint16_t)r->d[2]);
    return 0;
}

static int cell_valid(const struct iocs_regs *r) { return r->d[1] <= 1 && r->d[2] < BG_CELLS && r->d[3] < BG_CELLS; }

IOCS_CALL(0xCD, bgtextst)
{
    if (!cell_valid(r)) return -1;
    *bg_cell(r->d[1], r->d[2], r->d[3]) = (uint16_t)r->d[4];
    return 0;
}

IOCS_CALL(0xCE, bgtextgt)
{
    if (!cell_valid(r)) return -1;
    return *bg_cell(r->d[1], r->d[2], r->d[3]);
}

// d1 = bit 31 (wait) | colour 0-15, d2 = palette block 0-15, d3 = the colour, -1 asks. d0 = the
// colour before.
IOCS_CALL(0xCF, spalet)
{
    uint32_t colour = r->d[1] & ~WAIT_VBLANK;
    if (colour > 15 || r->d[2] > 15) return -1;
    if (r->d[3] != READ_BACK && r->d[3] > 0xFFFF) return -1;
    volatile uint16_t *entry = &REG16(PALETTE_SPRITE + 32 * r->d[2] + 2 * colour);
    int32_t old = *entry;
    if (r->d[3] == READ_BACK) return old;
    wait_if_asked(r->d[1]);
    *entry = (uint16_t)r->d[3];
    return old;
}
