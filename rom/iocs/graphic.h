// What the graphics files share: the page layout of the colour modes and the pen the drawing calls
// plot with.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#pragma once
#include "iocs.h"

#define GRAPHIC_VRAM        0xC00000
#define GRAPHIC_PAGE_BYTES  0x80000
#define GR_FAIL             (-1)

// The memory side of a colour mode: VC R0 and CRTC R20's high byte (0 16 colours, 1 256, 3 65536,
// 4 16 colours on 1024 x 1024) sets the work area's pages, their size and the colour range, with
// page 0 drawn on and the clip window the whole page.
void graphic_set_layout(uint32_t layout);

// The last coordinate of the page (511 or 1023): GRLLEN holds two bytes a dot.
static inline int32_t graphic_page_max(void) { return (int32_t)(GRLLEN / 2) - 1; }

// A pen: the page drawn on, the clip window and the colour, taken from the work area per call.
struct gpen {
    volatile uint16_t *base;
    uint16_t line_shift;        // log2 of the dots of a line
    uint16_t colour;
    uint16_t exclusive_or;
    int16_t xmin, ymin, xmax, ymax;
};

void gpen_take(struct gpen *p, uint32_t colour);

static inline volatile uint16_t *gpen_at(const struct gpen *p, int32_t x, int32_t y)
{
    return p->base + ((uint32_t)y << p->line_shift) + (uint32_t)x;
}

static inline int gpen_inside(const struct gpen *p, int32_t x, int32_t y)
{
    return x >= p->xmin && x <= p->xmax && y >= p->ymin && y <= p->ymax;
}

static inline void gpen_write(const struct gpen *p, volatile uint16_t *at)
{
    if (p->exclusive_or) *at ^= p->colour;
    else *at = p->colour;
}

static inline void gpen_plot(const struct gpen *p, int32_t x, int32_t y)
{
    if (gpen_inside(p, x, y)) gpen_write(p, gpen_at(p, x, y));
}

// A parameter block of words at a1.
static inline int32_t block_word(const struct iocs_regs *r, uint32_t offset)
{
    return *(const volatile int16_t *)(r->a[1] + offset);
}

static inline uint32_t block_long(const struct iocs_regs *r, uint32_t offset)
{
    const volatile uint16_t *at = (const volatile uint16_t *)(r->a[1] + offset);
    return (uint32_t)at[0] << 16 | at[1];
}
