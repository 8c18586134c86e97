// The graphic screen's state: colour modes and pages, palette, clip window, colour and drawing
// mode, display start, clearing, and the single-dot calls.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "graphic.h"

#define QUERY               ((uint32_t)-1)
#define LAYOUT_16           0
#define LAYOUT_256          1
#define LAYOUT_65536        3
#define LAYOUT_1024         4
#define VC_GRAPHIC_BITS     0x001F              // VC R2: planes 0-3 and the 1024-dot screen shown
#define VC_1024_ON          0x0010
#define CRTC_SCROLL(n)      (CRTC + 0x14 + 4 * (n)) // n = 0 text, 1-4 graphic planes 0-3: x, then y
#define SCROLL_TEXT         8
#define SCROLL_1024         4
#define PALETTE_ENTRIES     256

struct graphic_layout {
    uint8_t pages;
    uint8_t line_shift;
    uint16_t colour_max;
};

static const struct graphic_layout layouts[5] = {
    [LAYOUT_16] = {4, 9, 15},
    [LAYOUT_256] = {2, 9, 255},
    [LAYOUT_65536] = {1, 9, 65535},
    [LAYOUT_1024] = {1, 10, 15},
};

static uint32_t current_layout(void) { return REG8(CRTC_R20) & 7; }

static int layout_valid(uint32_t layout) { return layout < 5 && layout != 2; }

void graphic_set_layout(uint32_t layout)
{
    const struct graphic_layout *g = &layouts[layout];
    GRPAGE = g->pages;
    GR_APAGE = 0;
    GRADR = GRAPHIC_VRAM;
    GRLLEN = 2u << g->line_shift;
    GRCOLMAX = g->colour_max;
    GRXMIN = GRYMIN = 0;
    GRXMAX = GRYMAX = (uint16_t)((1u << g->line_shift) - 1);
}

void gpen_take(struct gpen *p, uint32_t colour)
{
    p->base = (volatile uint16_t *)GRADR;
    p->line_shift = GRLLEN == 2048 ? 10 : 9;
    p->colour = (uint16_t)(colour & GRCOLMAX);
    p->exclusive_or = DRAWMODE == 1;
    p->xmin = (int16_t)GRXMIN;
    p->ymin = (int16_t)GRYMIN;
    p->xmax = (int16_t)GRXMAX;
    p->ymax = (int16_t)GRYMAX;
}

IOCS_INIT(graphic_init)
{
    DRAWMODE = 0;
    GRCOL = 15;
}

void graphic_clear_words(void *end, uint32_t blocks);

// Every page, through the 65536-colour view where one word is a dot of all four planes.
static void clear_all(void)
{
    uint8_t layout = REG8(CRTC_R20);
    REG8(CRTC_R20) = LAYOUT_65536;
    graphic_clear_words((void *)(GRAPHIC_VRAM + GRAPHIC_PAGE_BYTES), GRAPHIC_PAGE_BYTES / 32);
    REG8(CRTC_R20) = layout;
}

static volatile uint16_t *graphic_palette(uint32_t entry) { return (volatile uint16_t *)(PALETTE_GRAPHIC + 2 * entry); }

static uint16_t colour_word(uint32_t g, uint32_t r, uint32_t b) { return (uint16_t)(g << 11 | r << 6 | b << 1); }

// 16 colours: blue, red, green and brightness bits; 256: three bits of green and red, two of
// blue; 65536: the palette that passes each byte through unchanged.
static uint16_t default_colour(uint32_t layout, uint32_t n)
{
    if (layout == LAYOUT_65536) return (uint16_t)((n & 0xFE) << 8 | (n | 1));
    if (layout == LAYOUT_256) return colour_word((n >> 5) * 31 / 7, (n >> 2 & 7) * 31 / 7, (n & 3) * 31 / 3);
    uint32_t level = n & 8 ? 31 : 20;
    return colour_word(n & 4 ? level : 0, n & 2 ? level : 0, n & 1 ? level : 0);
}

static void default_palette(uint32_t layout)
{
    for (uint32_t n = 0; n < PALETTE_ENTRIES; ++n) *graphic_palette(n) = default_colour(layout, n);
}

static uint16_t pages_shown_bits(uint32_t layout) { return layout == LAYOUT_1024 ? VC_1024_ON : 0x000F; }

uint32_t screen_mode_layout(uint32_t mode);

// The mode in CRTMOD gives the colours, so that a caller can pick a layout through the work area.
IOCS_CALL(0x90, g_clr_on)
{
    uint32_t layout = screen_mode_layout(CRTMOD);
    REG8(CRTC_R20) = (uint8_t)layout;
    REG16(VC_R0) = (uint16_t)layout;
    clear_all();
    default_palette(layout);
    graphic_set_layout(layout);
    REG16(VC_R2) = (uint16_t)((REG16(VC_R2) & ~VC_GRAPHIC_BITS) | pages_shown_bits(layout));
    return 0;
}

IOCS_CALL(0xB5, wipe)
{
    clear_all();
    return 0;
}

// d1 = VC R0's colour mode (0, 1, 3, 4); the memory map and the work area follow it.
IOCS_CALL(0x91, g_mod)
{
    int32_t old = REG16(VC_R0) & 7;
    if (r->d[1] == QUERY) return old;
    if (!layout_valid(r->d[1])) return GR_FAIL;
    REG8(CRTC_R20) = (uint8_t)r->d[1];
    REG16(VC_R0) = (uint16_t)r->d[1];
    graphic_set_layout(r->d[1]);
    return old;
}

static int32_t video_register(volatile uint16_t *reg, uint32_t value, uint16_t bits)
{
    int32_t old = *reg & bits;
    if (value == QUERY) return old;
    if (value & ~(uint32_t)bits) return GR_FAIL;
    *reg = (uint16_t)value;
    return old;
}

// d1 = VC R1: the priority of the screens and the order of the graphic planes.
IOCS_CALL(0x92, priority)
{
    return video_register(&REG16(VC_R1), r->d[1], 0x3FFF);
}

// d1 = VC R2: which screens show and the special modes.
IOCS_CALL(0x93, vc_r2)
{
    return video_register(&REG16(VC_R2), r->d[1], 0xFFFF);
}

// d1 = entry, d2 = colour, -1 asks. d0 = the colour before.
IOCS_CALL(0x94, gpalet)
{
    uint32_t entries = GRCOLMAX < PALETTE_ENTRIES ? GRCOLMAX + 1u : PALETTE_ENTRIES;
    if (r->d[1] >= entries) return GR_FAIL;
    volatile uint16_t *at = graphic_palette(r->d[1]);
    int32_t old = *at;
    if (r->d[2] == QUERY) return old;
    if (r->d[2] > 0xFFFF) return GR_FAIL;
    *at = (uint16_t)r->d[2];
    return old;
}

// d1 = the colour the drawing calls use when their block gives none, -1 asks.
IOCS_CALL(0x95, gcolor)
{
    int32_t old = GRCOL;
    if (r->d[1] == QUERY) return old;
    if (r->d[1] > GRCOLMAX) return GR_FAIL;
    GRCOL = (uint16_t)r->d[1];
    return old;
}

// d1 = 0 overwrite, 1 exclusive-or, -1 asks.
IOCS_CALL(0xB0, drawmode)
{
    int32_t old = DRAWMODE;
    if (r->d[1] == QUERY) return old;
    if (r->d[1] > 1) return GR_FAIL;
    DRAWMODE = (uint16_t)r->d[1];
    return old;
}

static int32_t set_active_page(uint32_t page)
{
    if (page == QUERY) return GR_APAGE;
    if (page >= GRPAGE) return GR_FAIL;
    int32_t old = GR_APAGE;
    GR_APAGE = (uint8_t)page;
    GRADR = GRAPHIC_VRAM + page * GRAPHIC_PAGE_BYTES;
    return old;
}

// d1 = page, -1 asks. d0 = the page before.
IOCS_CALL(0xB1, apage)
{
    return set_active_page(r->d[1]);
}

IOCS_CALL(0x96, apage2)
{
    return set_active_page(r->d[1]);
}

// The VC R2 bits that show page n: one plane in 16 colours, two in 256, all four in 65536.
static uint16_t page_planes(uint32_t layout, uint32_t page)
{
    if (layout == LAYOUT_1024) return VC_1024_ON;
    if (layout == LAYOUT_65536) return 0x000F;
    if (layout == LAYOUT_16) return (uint16_t)(1u << page);
    return (uint16_t)(3u << 2 * page);
}

// d1 = a bit for each page shown. d0 = 0.
IOCS_CALL(0xB2, vpage)
{
    uint32_t layout = current_layout();
    if (r->d[1] >> GRPAGE) return GR_FAIL;
    uint16_t bits = 0;
    for (uint32_t page = 0; page < GRPAGE; ++page)
        if (r->d[1] >> page & 1) bits |= page_planes(layout, page);
    REG16(VC_R2) = (uint16_t)((REG16(VC_R2) & ~VC_GRAPHIC_BITS) | bits);
    return 0;
}

static void set_scroll(uint32_t n, uint32_t x, uint32_t y)
{
    REG16(CRTC_SCROLL(n)) = (uint16_t)(x & 0x3FF);
    REG16(CRTC_SCROLL(n) + 2) = (uint16_t)(y & 0x3FF);
}

// d1 = page, d2 = x, d3 = y of the dot shown at the top left: every plane of the page moves.
IOCS_CALL(0xB3, home)
{
    uint32_t layout = current_layout();
    if (r->d[1] >= GRPAGE) return GR_FAIL;
    uint16_t planes = page_planes(layout, r->d[1]);
    if (planes == VC_1024_ON) planes = 0x000F;
    for (uint32_t plane = 0; plane < 4; ++plane)
        if (planes >> plane & 1) set_scroll(1 + plane, r->d[2], r->d[3]);
    return 0;
}

// d1 = 0-3 one graphic plane, 4 the 1024-dot screen, 8 the text; d2 = x, d3 = y.
IOCS_CALL(0x1D, scroll)
{
    uint32_t screen = r->d[1];
    if (screen == SCROLL_TEXT) set_scroll(0, r->d[2], r->d[3]);
    else if (screen == SCROLL_1024)
        for (uint32_t plane = 0; plane < 4; ++plane) set_scroll(1 + plane, r->d[2], r->d[3]);
    else if (screen < 4) set_scroll(1 + screen, r->d[2], r->d[3]);
    else return GR_FAIL;
    return 0;
}

// d1..d4 = x1, y1, x2, y2 within the page, either corner first.
IOCS_CALL(0xB4, window)
{
    int32_t x1 = (int16_t)r->d[1], y1 = (int16_t)r->d[2], x2 = (int16_t)r->d[3], y2 = (int16_t)r->d[4];
    int32_t max = graphic_page_max();
    if (x1 > x2) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    if (x1 < 0 || y1 < 0 || x2 > max || y2 > max) return GR_FAIL;
    GRXMIN = (uint16_t)x1;
    GRYMIN = (uint16_t)y1;
    GRXMAX = (uint16_t)x2;
    GRYMAX = (uint16_t)y2;
    return 0;
}

// a1 = {x, y, colour}. A dot outside the window is not drawn, and d0 = 0 all the same.
IOCS_CALL(0xB6, pset)
{
    struct gpen p;
    gpen_take(&p, (uint32_t)block_word(r, 4));
    gpen_plot(&p, block_word(r, 0), block_word(r, 2));
    return 0;
}

// a1 = {x, y, colour out}: -1 in the colour and in d0 outside the page.
IOCS_CALL(0xB7, point)
{
    struct gpen p;
    gpen_take(&p, 0);
    int32_t x = block_word(r, 0), y = block_word(r, 2), max = graphic_page_max();
    volatile uint16_t *colour = (volatile uint16_t *)(r->a[1] + 4);
    if (x < 0 || y < 0 || x > max || y > max) {
        *colour = 0xFFFF;
        return GR_FAIL;
    }
    *colour = (uint16_t)(*gpen_at(&p, x, y) & GRCOLMAX);
    return 0;
}

// d1 = hue 0-191 << 16 | saturation 0-31 << 8 | value 0-31: six sectors of 32 hues from red.
IOCS_CALL(0x12, hsvtorgb)
{
    uint32_t h = (r->d[1] >> 16 & 0xFF) % 192, s = r->d[1] >> 8 & 0x1F, v = r->d[1] & 0x1F;
    uint32_t sector = h / 32, f = h % 32;
    uint32_t p = v * (31 - s) / 31;
    uint32_t q = v * (31 * 32 - s * f) / (31 * 32);
    uint32_t t = v * (31 * 32 - s * (32 - f)) / (31 * 32);
    static const uint8_t order[6][3] = {{0, 2, 1}, {3, 0, 1}, {1, 0, 2}, {1, 3, 0}, {2, 1, 0}, {0, 1, 3}};
    uint32_t level[4] = {v, p, t, q};
    const uint8_t *o = order[sector];
    return colour_word(level[o[1]], level[o[0]], level[o[2]]);
}
