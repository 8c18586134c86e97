// The drawing calls: line, box and filled box, circle, ellipse and arc, and paint.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "graphic.h"

#define FULL_TURN           360
#define RATIO_ROUND         256
#define SIN_ONE             16384

static int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

static void swap_if_greater(int32_t *a, int32_t *b)
{
    if (*a > *b) {
        int32_t t = *a;
        *a = *b;
        *b = t;
    }
}

// Both ends drawn, bit 15 of the style first and a set bit drawn. The minor coordinate at step k
// along the major axis is the ideal line's, rounded half up: floor((2k * minor + major) / (2 * major)).
static void draw_line(const struct gpen *p, int32_t x, int32_t y, int32_t x2, int32_t y2, uint16_t *style_io)
{
    int32_t dx = magnitude(x2 - x), dy = magnitude(y2 - y);
    int32_t sx = x2 < x ? -1 : 1, sy = y2 < y ? -1 : 1;
    int32_t major = dx, minor = dy, major_x = sx, major_y = 0, minor_x = 0, minor_y = sy;
    if (dy > dx) {
        major = dy;
        minor = dx;
        major_x = 0;
        major_y = sy;
        minor_x = sx;
        minor_y = 0;
    }
    int32_t error = major, rise = 2 * minor, run = 2 * major;
    uint16_t style = *style_io;
    if (gpen_inside(p, x, y) && gpen_inside(p, x2, y2)) {
        // Inside the window at both ends, the whole line is: the dots follow by address alone.
        int32_t line = 1 << p->line_shift;
        int32_t major_step = major_y ? (major_y < 0 ? -line : line) : major_x;
        int32_t minor_step = minor_y ? (minor_y < 0 ? -line : line) : minor_x;
        volatile uint16_t *at = gpen_at(p, x, y);
        uint16_t colour = p->colour, exclusive_or = p->exclusive_or;
        for (int32_t k = 0; k <= major; ++k) {
            if (style & 0x8000) {
                if (exclusive_or) *at ^= colour;
                else *at = colour;
            }
            style = (uint16_t)(style << 1 | style >> 15);
            at += major_step;
            error += rise;
            if (error >= run) {
                error -= run;
                at += minor_step;
            }
        }
        *style_io = style;
        return;
    }
    for (int32_t k = 0; k <= major; ++k) {
        if ((style & 0x8000) && gpen_inside(p, x, y)) gpen_write(p, gpen_at(p, x, y));
        style = (uint16_t)(style << 1 | style >> 15);
        x += major_x;
        y += major_y;
        error += rise;
        if (error >= run) {
            error -= run;
            x += minor_x;
            y += minor_y;
        }
    }
    *style_io = style;
}

// a1 = {x1, y1, x2, y2, colour, line style}.
IOCS_CALL(0xB8, line)
{
    struct gpen p;
    gpen_take(&p, (uint32_t)block_word(r, 8));
    uint16_t style = (uint16_t)block_word(r, 10);
    draw_line(&p, block_word(r, 0), block_word(r, 2), block_word(r, 4), block_word(r, 6), &style);
    return 0;
}

// The style runs on round the edges from the first corner: along y1, down x2, back along y2 and
// up x1, each corner drawn once.
IOCS_CALL(0xB9, box)
{
    struct gpen p;
    gpen_take(&p, (uint32_t)block_word(r, 8));
    uint16_t style = (uint16_t)block_word(r, 10);
    int32_t x1 = block_word(r, 0), y1 = block_word(r, 2), x2 = block_word(r, 4), y2 = block_word(r, 6);
    swap_if_greater(&x1, &x2);
    swap_if_greater(&y1, &y2);
    draw_line(&p, x1, y1, x2, y1, &style);
    if (y2 == y1) return 0;
    if (y2 > y1 + 1) draw_line(&p, x2, y1 + 1, x2, y2 - 1, &style);
    draw_line(&p, x2, y2, x1, y2, &style);
    if (x2 > x1 && y2 > y1 + 1) draw_line(&p, x1, y2 - 1, x1, y1 + 1, &style);
    return 0;
}

static void fill_box(const struct gpen *p, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    swap_if_greater(&x1, &x2);
    swap_if_greater(&y1, &y2);
    if (x1 < p->xmin) x1 = p->xmin;
    if (y1 < p->ymin) y1 = p->ymin;
    if (x2 > p->xmax) x2 = p->xmax;
    if (y2 > p->ymax) y2 = p->ymax;
    if (x1 > x2) return;
    uint16_t colour = p->colour;
    uint32_t pair = (uint32_t)colour << 16 | colour;
    for (int32_t y = y1; y <= y2; ++y) {
        volatile uint16_t *at = gpen_at(p, x1, y);
        if (p->exclusive_or) {
            for (int32_t x = x1; x <= x2; ++x) *at++ ^= colour;
            continue;
        }
        // Two dots a long store.
        volatile uint32_t *two = (volatile uint32_t *)at;
        int32_t dots = x2 - x1 + 1;
        for (int32_t n = dots >> 1; n > 0; --n) *two++ = pair;
        if (dots & 1) *(volatile uint16_t *)two = colour;
    }
}

// a1 = {x1, y1, x2, y2, colour}.
IOCS_CALL(0xBA, fill)
{
    struct gpen p;
    gpen_take(&p, (uint32_t)block_word(r, 8));
    fill_box(&p, block_word(r, 0), block_word(r, 2), block_word(r, 4), block_word(r, 6));
    return 0;
}

// sin of 0-90 degrees, in units of 1/16384.
static const uint16_t sine_degrees[91] = {
    0, 286, 572, 857, 1143, 1428, 1713, 1997, 2280, 2563, 2845, 3126, 3406,
    3686, 3964, 4240, 4516, 4790, 5063, 5334, 5604, 5872, 6138, 6402, 6664, 6924,
    7182, 7438, 7692, 7943, 8192, 8438, 8682, 8923, 9162, 9397, 9630, 9860, 10087,
    10311, 10531, 10749, 10963, 11174, 11381, 11585, 11786, 11982, 12176, 12365, 12551, 12733,
    12911, 13085, 13255, 13421, 13583, 13741, 13894, 14044, 14189, 14330, 14466, 14598, 14726,
    14849, 14968, 15082, 15191, 15296, 15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964,
    16026, 16083, 16135, 16182, 16225, 16262, 16294, 16322, 16344, 16362, 16374, 16382, 16384,
};

static int32_t sine(int32_t degrees)
{
    degrees %= FULL_TURN;
    if (degrees < 0) degrees += FULL_TURN;
    if (degrees <= 90) return sine_degrees[degrees];
    if (degrees <= 180) return sine_degrees[180 - degrees];
    if (degrees <= 270) return -sine_degrees[degrees - 180];
    return -sine_degrees[FULL_TURN - degrees];
}

// An arc from `start` to `end` degrees anticlockwise, 0 pointing right and 90 up the screen.
struct arc {
    int32_t start_x, start_y, end_x, end_y;
    uint8_t whole, wide;
};

static int32_t cross(int32_t ax, int32_t ay, int32_t bx, int32_t by) { return ax * by - ay * bx; }

// (x, y) from the centre, y up.
static int arc_holds(const struct arc *a, int32_t x, int32_t y)
{
    if (a->whole) return 1;
    int after_start = cross(a->start_x, a->start_y, x, y) >= 0;
    int before_end = cross(x, y, a->end_x, a->end_y) >= 0;
    return a->wide ? after_start || before_end : after_start && before_end;
}

struct ellipse {
    int32_t cx, cy, radius;
    uint32_t ratio;
    struct arc arc;
};

// v * num / den, rounded towards zero so that the two sides stay mirror images.
static int32_t scaled(int32_t v, uint32_t num, uint32_t den)
{
    int32_t m = (int32_t)((uint32_t)magnitude(v) * num / den);
    return v < 0 ? -m : m;
}

// A dot of the circle of `radius` at (x, y) from the centre (y down the screen), pressed to the
// ellipse: below 256 the height shrinks by ratio/256, above it the width by 256/ratio.
static void ellipse_plot(const struct gpen *p, const struct ellipse *e, int32_t x, int32_t y)
{
    if (e->ratio < RATIO_ROUND) y = scaled(y, e->ratio, RATIO_ROUND);
    else if (e->ratio > RATIO_ROUND) x = scaled(x, RATIO_ROUND, e->ratio);
    if (arc_holds(&e->arc, x, -y)) gpen_plot(p, e->cx + x, e->cy + y);
}

static void four_ways(const struct gpen *p, const struct ellipse *e, int32_t a, int32_t b)
{
    ellipse_plot(p, e, a, b);
    if (a) ellipse_plot(p, e, -a, b);
    if (b) ellipse_plot(p, e, a, -b);
    if (a && b) ellipse_plot(p, e, -a, -b);
}

static void eight_ways(const struct gpen *p, const struct ellipse *e, int32_t a, int32_t b)
{
    four_ways(p, e, a, b);
    if (a != b) four_ways(p, e, b, a);
}

// a1 = {x, y, radius, colour, start, end, ratio}: angles 0-360 in degrees.
IOCS_CALL(0xBB, circle)
{
    struct gpen p;
    struct ellipse e;
    gpen_take(&p, (uint32_t)block_word(r, 6));
    e.cx = block_word(r, 0);
    e.cy = block_word(r, 2);
    e.radius = block_word(r, 4);
    int32_t start = block_word(r, 8), end = block_word(r, 10);
    e.ratio = (uint16_t)block_word(r, 12);
    if (e.radius < 0 || start < 0 || start > FULL_TURN || end < 0 || end > FULL_TURN || e.ratio == 0) return GR_FAIL;
    e.arc.whole = start == end || (start == 0 && end == FULL_TURN) || (start == FULL_TURN && end == 0);
    e.arc.wide = (end - start + FULL_TURN) % FULL_TURN > 180;
    e.arc.start_x = sine(start + 90);
    e.arc.start_y = sine(start);
    e.arc.end_x = sine(end + 90);
    e.arc.end_y = sine(end);
    // The midpoint circle: (a, b) walks the octant from the top anticlockwise to the diagonal.
    int32_t a = 0, b = e.radius, decision = 1 - e.radius;
    while (a <= b) {
        eight_ways(&p, &e, a, b);
        ++a;
        if (decision < 0) {
            decision += 2 * a + 1;
        } else {
            --b;
            decision += 2 * (a - b) + 1;
        }
    }
    return 0;
}

// Flood fill: the dots joined to the seed's by an edge, of the seed's colour, take the new one;
// the clip window bounds it. The work area holds the stack of seeds (x, y words); when it fills,
// the call stops with -1 and never writes past it.
struct seeds {
    volatile uint16_t *bottom, *top, *limit;
};

static int seed_push(struct seeds *s, int32_t x, int32_t y)
{
    if (s->top + 2 > s->limit) return 0;
    s->top[0] = (uint16_t)x;
    s->top[1] = (uint16_t)y;
    s->top += 2;
    return 1;
}

// Pushes a seed for each run of `old` dots in x1..x2 of line y.
static int seed_runs(const struct gpen *p, struct seeds *s, int32_t x1, int32_t x2, int32_t y, uint16_t old)
{
    if (y < p->ymin || y > p->ymax) return 1;
    int in_run = 0;
    uint16_t mask = GRCOLMAX;
    volatile uint16_t *at = gpen_at(p, x1, y);
    for (int32_t x = x1; x <= x2; ++x) {
        int match = (*at++ & mask) == old;
        if (match && !in_run && !seed_push(s, x, y)) return 0;
        in_run = match;
    }
    return 1;
}

IOCS_CALL(0xBC, paint)
{
    struct gpen p;
    gpen_take(&p, (uint32_t)block_word(r, 4));
    p.exclusive_or = 0;
    int32_t x = block_word(r, 0), y = block_word(r, 2);
    uint32_t start = (block_long(r, 6) + 1) & ~1u, end = (block_long(r, 10) + 1) & ~1u;
    if (!gpen_inside(&p, x, y) || end < start) return GR_FAIL;
    uint16_t mask = GRCOLMAX, old = (uint16_t)(*gpen_at(&p, x, y) & mask);
    if (old == p.colour) return 0;
    struct seeds s = {(volatile uint16_t *)start, (volatile uint16_t *)start, (volatile uint16_t *)end};
    if (!seed_push(&s, x, y)) return GR_FAIL;
    while (s.top > s.bottom) {
        s.top -= 2;
        int32_t left = (int16_t)s.top[0], right = left;
        y = (int16_t)s.top[1];
        volatile uint16_t *row = gpen_at(&p, 0, y);
        if ((row[left] & mask) != old) continue;
        while (left > p.xmin && (row[left - 1] & mask) == old) --left;
        while (right < p.xmax && (row[right + 1] & mask) == old) ++right;
        for (x = left; x <= right; ++x) row[x] = p.colour;
        if (!seed_runs(&p, &s, left, right, y - 1, old) || !seed_runs(&p, &s, left, right, y + 1, old)) return GR_FAIL;
    }
    return 0;
}
