// Screen modes and palettes: _CRTMOD programs the CRTC and the video controller from a table of
// the documented modes, sets the text palette from SRAM, clears the text and fits the console.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "console.h"
#include "graphic.h"

#define CRT_MODES           17
#define CRT_QUERY           0xFFFF
#define DEFAULT_CRT_MODE    16
#define PALETTE_DEFAULT     ((uint32_t)-2)
#define PALETTE_QUERY       ((uint32_t)-1)
#define VC_PRIORITY         0x06E4
#define VC_TEXT_ON          0x0020
#define CONSOLE_PLANES_R21  0x0033

// A display: R00-R08, the dot and line select of R20's low byte.
struct crt_timing {
    uint16_t crtc[9];
    uint8_t r20_low;
    uint16_t width, height;
};

enum { T512_31K, T512_15K, T256_31K, T256_15K, T768_31K };

static const struct crt_timing crt_timings[5] = {
    [T512_31K] = {{91, 9, 17, 81, 567, 5, 40, 552, 27}, 0x15, 512, 512},
    [T512_15K] = {{75, 3, 5, 69, 259, 2, 16, 256, 44}, 0x05, 512, 512},
    [T256_31K] = {{45, 4, 6, 38, 567, 5, 40, 552, 27}, 0x10, 256, 256},
    [T256_15K] = {{37, 1, 0, 32, 259, 2, 16, 256, 36}, 0x00, 256, 256},
    [T768_31K] = {{137, 14, 28, 124, 567, 5, 40, 552, 27}, 0x16, 768, 512},
};

// The memory side of a mode: R20's high byte, as VC R0 (colours, 1024-dot page).
enum { G16_1024 = 0x04, G16_512 = 0x00, G256_512 = 0x01, G64K_512 = 0x03 };

static const uint8_t crt_modes[CRT_MODES][2] = {
    {T512_31K, G16_1024}, {T512_15K, G16_1024}, {T256_31K, G16_1024}, {T256_15K, G16_1024},
    {T512_31K, G16_512},  {T512_15K, G16_512},  {T256_31K, G16_512},  {T256_15K, G16_512},
    {T512_31K, G256_512}, {T512_15K, G256_512}, {T256_31K, G256_512}, {T256_15K, G256_512},
    {T512_31K, G64K_512}, {T512_15K, G64K_512}, {T256_31K, G64K_512}, {T256_15K, G64K_512},
    {T768_31K, G16_1024},
};

// SRAM words 0-3 colour entries 0-3, word 4 entries 4-7, word 5 entries 8-15.
static uint32_t palette_group(uint32_t entry) { return entry < 4 ? entry : entry < 8 ? 4 : 5; }

static uint16_t sram_palette(uint32_t entry)
{
    const volatile uint8_t *at = (const volatile uint8_t *)(SRAM_TEXT_PALETTE + 2 * palette_group(entry));
    return (uint16_t)(at[0] << 8 | at[1]);
}

static volatile uint16_t *text_palette(uint32_t entry) { return (volatile uint16_t *)(PALETTE_TEXT + 2 * entry); }

static void set_crt_mode(uint32_t mode)
{
    const struct crt_timing *t = &crt_timings[crt_modes[mode][0]];
    uint8_t layout = crt_modes[mode][1];
    uint16_t sr = irq_disable();
    for (int n = 0; n < 9; ++n) REG16(CRTC + 2 * n) = t->crtc[n];
    REG16(CRTC + 0x14) = 0;
    REG16(CRTC + 0x16) = 0;
    for (int n = 0; n < 8; ++n) REG16(CRTC + 0x18 + 2 * n) = 0;
    REG16(CRTC_R20) = (uint16_t)(layout << 8 | t->r20_low);
    // The console's two planes left in both plane fields, for the simultaneous write and the
    // raster copy: console drivers turn either on without naming the planes.
    REG16(CRTC_R21) = CONSOLE_PLANES_R21;
    REG16(VC_R0) = layout;
    REG16(VC_R1) = VC_PRIORITY;
    REG16(VC_R2) = VC_TEXT_ON;
    sr_write(sr);
    for (uint32_t n = 0; n < 16; ++n) *text_palette(n) = sram_palette(n);

    CRTMOD = (uint8_t)mode;
    graphic_set_layout(layout);
    TXXMIN = TXYMIN = 0;
    TXXMAX = (uint16_t)(t->width - 1);
    TXYMAX = (uint16_t)(t->height - 1);
    text_reset_console(t->width / 8, t->height / CELL_RASTERS);
}

uint32_t screen_mode_layout(uint32_t mode) { return crt_modes[mode < CRT_MODES ? mode : DEFAULT_CRT_MODE][1]; }

// d1.w = mode; -1 asks. Bit 8, which some callers set, picks the same mode.
IOCS_CALL(0x10, crtmod)
{
    uint32_t mode = r->d[1] & 0xFFFF;
    if (mode == CRT_QUERY) return CRTMOD;
    mode &= 0xFEFF;
    if (mode >= CRT_MODES) return -1;
    set_crt_mode(mode);
    return (int32_t)mode;
}

// The work area's geometry of the mode the start-up programmed, without touching the screen.
IOCS_INIT(screen_init)
{
    CRTMOD = DEFAULT_CRT_MODE;
    graphic_set_layout(crt_modes[DEFAULT_CRT_MODE][1]);
    TXXMAX = 767;
    TXYMAX = 511;
    text_set_console(96, 32);
    T_USEMD = 0;
    G_USEMD = 0;
}

static int32_t set_palette_entry(uint32_t entry, uint32_t colour)
{
    int32_t old = *text_palette(entry);
    if (colour == PALETTE_QUERY) return old;
    if (colour == PALETTE_DEFAULT) colour = sram_palette(entry);
    else if (colour > 0xFFFF) return -1;
    *text_palette(entry) = (uint16_t)colour;
    return old;
}

// d1 = 0-3 one entry, 4 entries 4-7, 8 entries 8-15; d2 = colour, -2 the SRAM's, -1 asks.
IOCS_CALL(0x13, tpalet)
{
    uint32_t entry = r->d[1], count = entry < 4 ? 1 : entry == 4 ? 4 : entry == 8 ? 8 : 0;
    if (!count) return -1;
    int32_t old = set_palette_entry(entry, r->d[2]);
    for (uint32_t n = 1; n < count && old >= 0; ++n) set_palette_entry(entry + n, r->d[2]);
    return old;
}

IOCS_CALL(0x14, tpalet2)
{
    if (r->d[1] > 15) return -1;
    return set_palette_entry(r->d[1], r->d[2]);
}

// d1 = 0-15; -1 asks, -2 the SRAM's.
IOCS_CALL(0x11, contrast)
{
    int32_t old = REG8(SYSPORT_CONTRAST) & 0x0F;
    uint32_t level = r->d[1];
    if (level == PALETTE_QUERY) return old;
    if (level == PALETTE_DEFAULT) level = REG8(SRAM_CONTRAST) & 0x0F;
    else if (level > 15) return -1;
    REG8(SYSPORT_CONTRAST) = (uint8_t)level;
    return old;
}

// d1 = 0 graphics, 1 text; d2 = the use state 0-3, -1 asks. d0 = the state before.
IOCS_CALL(0x0E, tgusemd)
{
    if (r->d[1] > 1) return -1;
    volatile uint8_t *state = r->d[1] ? &T_USEMD : &G_USEMD;
    int32_t old = *state;
    if (r->d[2] == PALETTE_QUERY) return old;
    if (r->d[2] > 3) return -1;
    *state = (uint8_t)r->d[2];
    return old;
}
