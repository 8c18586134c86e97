// Blocks of dots: text from the CGROM on the graphic screen, and areas read into and written from
// memory, a word a dot in every colour mode.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "console.h"
#include "graphic.h"

#define ANGLES              4

// Font 0 the 12-dot set, 1 the 16-dot, 2 the 24-dot, as _FNTADR's sizes.
static const uint8_t symbol_font_sizes[3] = {6, 8, 12};

struct symbol_pen {
    struct gpen pen;
    int32_t x, y;
    uint8_t x_scale, y_scale, angle;
};

// A dot at `along` the text and `down` the glyph, turned anticlockwise by angle x 90 degrees.
static void symbol_dot(const struct symbol_pen *s, int32_t along, int32_t down)
{
    for (int32_t j = 0; j < s->y_scale; ++j)
        for (int32_t i = 0; i < s->x_scale; ++i) {
            int32_t u = along + i, v = down + j;
            switch (s->angle) {
                case 0: gpen_plot(&s->pen, s->x + u, s->y + v); break;
                case 1: gpen_plot(&s->pen, s->x + v, s->y - u); break;
                case 2: gpen_plot(&s->pen, s->x - u, s->y - v); break;
                default: gpen_plot(&s->pen, s->x - v, s->y + u); break;
            }
        }
}

// Returns the dots the glyph takes along the text.
static int32_t symbol_glyph(const struct symbol_pen *s, const struct glyph *g, int32_t along)
{
    const volatile uint8_t *row = g->bits;
    int32_t down = 0;
    for (uint32_t y = 0; y < g->height; ++y, row += g->row_bytes, down += s->y_scale) {
        uint8_t bits = 0;
        int32_t at = along;
        for (uint32_t column = 0; column < g->width; ++column, at += s->x_scale) {
            if (!(column & 7)) bits = row[column >> 3];
            if (bits & 0x80) symbol_dot(s, at, down);
            bits = (uint8_t)(bits << 1);
        }
    }
    return (int32_t)g->width * s->x_scale;
}

// a1 = {x, y, string.l, x scale.b, y scale.b, colour, font.b, angle.b}: set dots only, the
// background kept. A code without a glyph leaves a half-width gap.
IOCS_CALL(0xBD, symbol)
{
    const volatile uint8_t *block = (const volatile uint8_t *)r->a[1];
    struct symbol_pen s;
    uint32_t font = block[12];
    s.x = block_word(r, 0);
    s.y = block_word(r, 2);
    s.x_scale = block[8];
    s.y_scale = block[9];
    s.angle = block[13];
    if (font >= sizeof symbol_font_sizes || s.angle >= ANGLES || !s.x_scale || !s.y_scale) return GR_FAIL;
    gpen_take(&s.pen, (uint32_t)block_word(r, 10));
    uint32_t size = symbol_font_sizes[font];
    const volatile uint8_t *text = (const volatile uint8_t *)block_long(r, 4);
    if (!text) return GR_FAIL;
    int32_t along = 0;
    while (*text) {
        uint32_t code = *text++;
        if (font_lead((uint8_t)code) && *text) code = code << 8 | *text++;
        struct glyph g;
        if (font_glyph(code, size, &g)) along += symbol_glyph(&s, &g, along);
        else along += (int32_t)size * s.x_scale;
    }
    return 0;
}

// The area of a block {x1, y1, x2, y2, buffer start.l, buffer end.l}, its buffer and the pen.
struct area {
    int32_t x1, y1, x2, y2;
    volatile uint16_t *buffer;
};

// The area must lie on the page, its corners in order, and the buffer (end its last byte) hold
// a word for each dot.
static int area_take(const struct iocs_regs *r, struct area *a)
{
    a->x1 = block_word(r, 0);
    a->y1 = block_word(r, 2);
    a->x2 = block_word(r, 4);
    a->y2 = block_word(r, 6);
    uint32_t start = block_long(r, 8), end = block_long(r, 12), max = (uint32_t)graphic_page_max();
    if (a->x1 < 0 || a->y1 < 0 || a->x1 > a->x2 || a->y1 > a->y2 || (uint32_t)a->x2 > max || (uint32_t)a->y2 > max)
        return 0;
    if ((start & 1) || end < start) return 0;
    uint32_t bytes = 2u * (uint32_t)(a->x2 - a->x1 + 1) * (uint32_t)(a->y2 - a->y1 + 1);
    if (bytes > end - start + 1) return 0;
    a->buffer = (volatile uint16_t *)start;
    return 1;
}

static int32_t get_area(const struct iocs_regs *r)
{
    struct area a;
    struct gpen p;
    if (!area_take(r, &a)) return GR_FAIL;
    gpen_take(&p, 0);
    uint16_t mask = GRCOLMAX;
    for (int32_t y = a.y1; y <= a.y2; ++y) {
        volatile uint16_t *at = gpen_at(&p, a.x1, y);
        for (int32_t x = a.x1; x <= a.x2; ++x) *a.buffer++ = (uint16_t)(*at++ & mask);
    }
    return 0;
}

// Dots outside the clip window are skipped; with `clear_kept`, so are those of colour 0.
static int32_t put_area(const struct iocs_regs *r, int clear_kept)
{
    struct area a;
    struct gpen p;
    if (!area_take(r, &a)) return GR_FAIL;
    gpen_take(&p, 0);
    uint16_t mask = GRCOLMAX;
    for (int32_t y = a.y1; y <= a.y2; ++y)
        for (int32_t x = a.x1; x <= a.x2; ++x) {
            p.colour = (uint16_t)(*a.buffer++ & mask);
            if (clear_kept && !p.colour) continue;
            gpen_plot(&p, x, y);
        }
    return 0;
}

IOCS_CALL(0xBE, getgrm)
{
    return get_area(r);
}

IOCS_CALL(0xBF, putgrm)
{
    return put_area(r, 0);
}

// The same blocks as _GETGRM and _PUTGRM; the masked put leaves the dots under colour 0 alone.
IOCS_CALL(0x97, gvramget)
{
    return get_area(r);
}

IOCS_CALL(0x98, gvramput2)
{
    return put_area(r, 1);
}

IOCS_CALL(0x99, gvramput)
{
    return put_area(r, 0);
}

// A bit pattern {width, height, rows of whole bytes} as _TEXTPUT takes it, at dot (d1, d2), a set
// bit in _GCOLOR's colour: over what is there, with the clear bits in colour 0, or exclusive-or.
enum { PATTERN_OVER, PATTERN_BACKGROUND, PATTERN_EXCLUSIVE };

static int32_t put_pattern(const struct iocs_regs *r, int how)
{
    const volatile uint8_t *pattern = (const volatile uint8_t *)r->a[1];
    if (!pattern) return GR_FAIL;
    struct gpen p;
    gpen_take(&p, GRCOL);
    uint16_t colour = p.colour;
    int32_t x0 = (int16_t)r->d[1], y0 = (int16_t)r->d[2];
    uint32_t width = (uint32_t)(pattern[0] << 8 | pattern[1]), height = (uint32_t)(pattern[2] << 8 | pattern[3]);
    uint32_t row_bytes = (width + 7) / 8;
    const volatile uint8_t *rows = pattern + 4;
    if (how == PATTERN_EXCLUSIVE) p.exclusive_or = 1;
    for (uint32_t y = 0; y < height; ++y, rows += row_bytes)
        for (uint32_t x = 0; x < width; ++x) {
            int set = rows[x / 8] >> (7 - x % 8) & 1;
            if (!set && how != PATTERN_BACKGROUND) continue;
            p.colour = set ? colour : 0;
            gpen_plot(&p, x0 + (int32_t)x, y0 + (int32_t)y);
        }
    return 0;
}

IOCS_CALL(0x9A, gbitput)
{
    return put_pattern(r, PATTERN_OVER);
}

IOCS_CALL(0x9B, gbitput2)
{
    return put_pattern(r, PATTERN_BACKGROUND);
}

IOCS_CALL(0x9C, gbitput3)
{
    return put_pattern(r, PATTERN_EXCLUSIVE);
}
