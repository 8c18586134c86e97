// The mouse: asked for a packet through the serial controller's channel B every 20 ms (a rising
// RTS makes it send its status, x and y), which moves the cursor within its limits and is kept
// for _MS_GETDT. The cursor is drawn into text planes 2 (its shadow) and 3 (its pattern), with
// what it covers saved and put back.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define MSXMIN              IOCS_W(0x0A9A)
#define MSYMIN              IOCS_W(0x0A9C)
#define MSXMAX              IOCS_W(0x0A9E)
#define MSYMAX              IOCS_W(0x0AA0)
#define MSLEFT              IOCS_W(0x0AC6)
#define MSRIGHT             IOCS_W(0x0AC8)
#define MSMOVEX             IOCS_W(0x0ACA)
#define MSMOVEY             IOCS_W(0x0ACC)
#define MSCSRX              IOCS_W(0x0ACE)
#define MSCSRY              IOCS_W(0x0AD0)
#define MS_SAVE(plane)      ((volatile uint8_t *)(0x0AF0 + 0x40 * (plane)))
#define MS_PATTERNS         ((const uint16_t *volatile *)0x0B70)
#define MSRCVCNT            IOCS_W(A_MSRCVCNT)
#define MSRCVBUF            ((volatile uint8_t *)A_MSRCVBUF)
#define MSSKEYVEC           IOCS_L(A_MSSKEYVEC)
#define MSCSRVEC            IOCS_L(A_MSCSRVEC)
#define MS_SHOWN            IOCS_B(A_MS_SHOWN)
#define MS_DRAWN            IOCS_B(A_MS_DRAWN)
#define MS_DRAWN_X          IOCS_W(A_MS_DRAWN_X)
#define MS_DRAWN_Y          IOCS_W(A_MS_DRAWN_Y)
#define MS_PATTERN          IOCS_W(A_MS_PATTERN)
#define MS_ANIMATION        IOCS_L(A_MS_ANIMATION)
#define MS_ANIMATION_AT     IOCS_W(A_MS_ANIMATION_AT)

#define PATTERNS            16
#define PATTERN_END         0xFFFF
#define POLL_TICKS          2                   // of 10 ms
#define ANIMATION_POLLS     5                   // a pattern of _MS_SEL2 shows for 100 ms
#define TEXT_PLANE(n)       (TVRAM + 0x20000 * (n))
#define TEXT_LINE_BYTES     128
#define TEXT_LINES          1024
#define CURSOR_ROWS         16
#define SAVE_ROW_BYTES      4
#define R21_ACCESS_BITS     0x0300              // simultaneous access and the write mask

#define SCC_WR(reg, value)  (REG8(SCC_B_COMMAND) = (reg), REG8(SCC_B_COMMAND) = (value))
#define RR0_RX_AVAILABLE    0x01
#define WR5_8_BITS          0x60
#define WR5_RTS             0x02
#define BUTTON_LEFT         0x01
#define BUTTON_RIGHT        0x02

// The arrow: hot spot, 16 shadow rows, 16 pattern rows.
static const uint16_t arrow[2 + 2 * CURSOR_ROWS] = {
    0, 0,
    0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80,
    0xFFC0, 0xFE00, 0xEF00, 0xCF00, 0x0780, 0x0780, 0x03C0, 0x0000,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000, 0x0000,
};

static uint16_t irq_off(void)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    return sr;
}

static const uint16_t *current_pattern(void)
{
    const uint16_t *p = MS_PATTERNS[MS_PATTERN & (PATTERNS - 1)];
    return p ? p : arrow;
}

static volatile uint8_t *text_byte(uint32_t plane, uint32_t line, uint32_t column)
{
    return &REG8(TEXT_PLANE(plane) + TEXT_LINE_BYTES * line + column);
}

// The three bytes under each row, kept as four so a row has its own slot in the save buffers.
static void cursor_restore(void)
{
    if (!MS_DRAWN) return;
    uint16_t r21 = REG16(CRTC_R21);
    REG16(CRTC_R21) = (uint16_t)(r21 & ~R21_ACCESS_BITS);
    uint32_t x = MS_DRAWN_X, y = MS_DRAWN_Y;
    for (uint32_t row = 0; row < CURSOR_ROWS && y + row < TEXT_LINES; ++row)
        for (uint32_t plane = 0; plane < 2; ++plane)
            for (uint32_t n = 0; n < 3 && (x >> 3) + n < TEXT_LINE_BYTES; ++n)
                *text_byte(2 + plane, y + row, (x >> 3) + n) = MS_SAVE(plane)[SAVE_ROW_BYTES * row + n];
    REG16(CRTC_R21) = r21;
    MS_DRAWN = 0;
}

static void cursor_draw(void)
{
    const uint16_t *p = current_pattern();
    int32_t left = (int32_t)MSCSRX - (int16_t)p[0], top = (int32_t)MSCSRY - (int16_t)p[1];
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    uint32_t x = (uint32_t)left, y = (uint32_t)top, shift = x & 7;
    uint16_t r21 = REG16(CRTC_R21);
    REG16(CRTC_R21) = (uint16_t)(r21 & ~R21_ACCESS_BITS);
    for (uint32_t row = 0; row < CURSOR_ROWS && y + row < TEXT_LINES; ++row)
        for (uint32_t plane = 0; plane < 2; ++plane) {
            uint32_t bits = (uint32_t)p[2 + CURSOR_ROWS * plane + row] << (8 - shift);
            for (uint32_t n = 0; n < 3 && (x >> 3) + n < TEXT_LINE_BYTES; ++n) {
                volatile uint8_t *at = text_byte(2 + plane, y + row, (x >> 3) + n);
                MS_SAVE(plane)[SAVE_ROW_BYTES * row + n] = *at;
                *at = (uint8_t)(*at | (bits >> (16 - 8 * n)));
            }
        }
    REG16(CRTC_R21) = r21;
    MS_DRAWN_X = (uint16_t)x;
    MS_DRAWN_Y = (uint16_t)y;
    MS_DRAWN = 1;
}

static void cursor_redraw(void)
{
    cursor_restore();
    if (MS_SHOWN) cursor_draw();
}

static int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

static int32_t clamp_move(int32_t v) { return clamp(v, -128, 127); }

static void cursor_keep_within_limits(void)
{
    MSCSRX = (uint16_t)clamp((int16_t)MSCSRX, (int16_t)MSXMIN, (int16_t)MSXMAX);
    MSCSRY = (uint16_t)clamp((int16_t)MSCSRY, (int16_t)MSYMIN, (int16_t)MSYMAX);
}

static void mouse_packet(void)
{
    uint8_t status = MSRCVBUF[0];
    int32_t dx = (int8_t)MSRCVBUF[1], dy = (int8_t)MSRCVBUF[2];
    MSLEFT = (status & BUTTON_LEFT) ? 0xFF : 0;
    MSRIGHT = (status & BUTTON_RIGHT) ? 0xFF : 0;
    MSMOVEX = (uint16_t)clamp_move((int16_t)MSMOVEX + dx);
    MSMOVEY = (uint16_t)clamp_move((int16_t)MSMOVEY + dy);
    if (!dx && !dy) return;
    MSCSRX = (uint16_t)((int16_t)MSCSRX + dx);
    MSCSRY = (uint16_t)((int16_t)MSCSRY + dy);
    cursor_keep_within_limits();
    cursor_redraw();
}

static void animation_step(void)
{
    const volatile uint16_t *list = (const volatile uint16_t *)MS_ANIMATION;
    if (!list) return;
    uint16_t at = (uint16_t)(MS_ANIMATION_AT + 1);
    if (list[at / ANIMATION_POLLS] == PATTERN_END) at = 0;
    MS_ANIMATION_AT = at;
    if (at % ANIMATION_POLLS) return;
    MS_PATTERN = list[at / ANIMATION_POLLS];
    cursor_redraw();
}

// The mouse timer's handler: the packet asked for last time is taken, the next asked for.
static void mouse_poll(void)
{
    while (REG8(SCC_B_COMMAND) & RR0_RX_AVAILABLE) {
        uint8_t byte = REG8(SCC_B_DATA);
        if (MSRCVCNT < 3) MSRCVBUF[MSRCVCNT] = byte;
        MSRCVCNT = (uint16_t)(MSRCVCNT + 1);
        if (MSRCVCNT == 3) {
            mouse_packet();
            MSRCVCNT = 0;
        }
    }
    MSRCVCNT = 0;
    animation_step();
    SCC_WR(5, WR5_8_BITS);
    SCC_WR(5, WR5_8_BITS | WR5_RTS);
}

// Channel B at 4800 baud, 8 data bits and 2 stop bits from the baud-rate generator, without
// interrupts: the mouse timer collects what arrived.
static void scc_mouse_channel(void)
{
    SCC_WR(1, 0x00);
    SCC_WR(4, 0x4C);
    SCC_WR(3, 0xC1);
    SCC_WR(5, WR5_8_BITS);
    SCC_WR(11, 0x50);
    SCC_WR(12, 31);
    SCC_WR(13, 0);
    SCC_WR(14, 0x02);
    SCC_WR(14, 0x03);
    while (REG8(SCC_B_COMMAND) & RR0_RX_AVAILABLE) (void)REG8(SCC_B_DATA);
}

IOCS_INIT(mouse_init)
{
    MSTIMER.handler = 0;
    MSTIMER.counter = 0;
}

IOCS_CALL(0x70, ms_init)
{
    uint16_t sr = irq_off();
    MSTIMER.handler = 0;
    cursor_restore();
    MS_SHOWN = 0;
    MS_PATTERN = 0;
    MS_ANIMATION = 0;
    for (int n = 0; n < PATTERNS; ++n) MS_PATTERNS[n] = 0;
    MSXMIN = MSYMIN = 0;
    MSXMAX = TXXMAX;
    MSYMAX = TXYMAX;
    MSCSRX = (uint16_t)((TXXMAX + 1) / 2);
    MSCSRY = (uint16_t)((TXYMAX + 1) / 2);
    MSLEFT = MSRIGHT = 0;
    MSMOVEX = MSMOVEY = 0;
    MSRCVCNT = 0;
    scc_mouse_channel();
    MSTIMER.init = POLL_TICKS;
    MSTIMER.counter = POLL_TICKS;
    MSTIMER.handler = mouse_poll;
    sr_write(sr);
    return 0;
}

static int32_t cursor_show(uint8_t shown)
{
    uint16_t sr = irq_off();
    MS_SHOWN = shown;
    cursor_redraw();
    sr_write(sr);
    return 0;
}

IOCS_CALL(0x71, ms_curon) { return cursor_show(1); }
IOCS_CALL(0x72, ms_curof) { return cursor_show(0); }

// d0 = -1 while the cursor shows, 0 while hidden.
IOCS_CALL(0x73, ms_stat)
{
    return MS_SHOWN ? -1 : 0;
}

// d0 = x move << 24 | y move << 16 | left << 8 | right: the moves since the last call, cut to a
// byte each; a button $FF while held.
IOCS_CALL(0x74, ms_getdt)
{
    uint16_t sr = irq_off();
    uint32_t data = (uint32_t)(MSMOVEX & 0xFF) << 24 | (uint32_t)(MSMOVEY & 0xFF) << 16 | (uint32_t)(MSLEFT & 0xFF) << 8 |
                    (MSRIGHT & 0xFF);
    MSMOVEX = MSMOVEY = 0;
    sr_write(sr);
    return (int32_t)data;
}

IOCS_CALL(0x75, ms_curgt)
{
    return (int32_t)((uint32_t)MSCSRX << 16 | MSCSRY);
}

// d1 = x << 16 | y, which must lie within the limits.
IOCS_CALL(0x76, ms_curst)
{
    int16_t x = (int16_t)(r->d[1] >> 16), y = (int16_t)r->d[1];
    if (x < (int16_t)MSXMIN || x > (int16_t)MSXMAX || y < (int16_t)MSYMIN || y > (int16_t)MSYMAX) return -1;
    uint16_t sr = irq_off();
    MSCSRX = (uint16_t)x;
    MSCSRY = (uint16_t)y;
    cursor_redraw();
    sr_write(sr);
    return 0;
}

// d1 = left << 16 | top, d2 = right << 16 | bottom; the cursor is brought inside.
IOCS_CALL(0x77, ms_limit)
{
    int16_t xs = (int16_t)(r->d[1] >> 16), ys = (int16_t)r->d[1];
    int16_t xe = (int16_t)(r->d[2] >> 16), ye = (int16_t)r->d[2];
    if (xs < 0 || ys < 0 || xs > xe || ys > ye) return -1;
    uint16_t sr = irq_off();
    MSXMIN = (uint16_t)xs;
    MSYMIN = (uint16_t)ys;
    MSXMAX = (uint16_t)xe;
    MSYMAX = (uint16_t)ye;
    cursor_keep_within_limits();
    cursor_redraw();
    sr_write(sr);
    return 0;
}

// d1 = 0 the left button, else the right; d2 = the longest wait in 1/100 s, 0 for no limit. d0 =
// the wait in 1/100 s until the button is `held` (or not), -1 when the limit passed first.
static int32_t button_wait(const struct iocs_regs *r, int held)
{
    volatile uint16_t *button = r->d[1] ? &MSRIGHT : &MSLEFT;
    uint32_t start = ONTIME;
    for (;;) {
        uint32_t waited = ONTIME - start;
        if (ONTIME < start) waited += 8640000u;
        if ((*button != 0) == held) return (int32_t)waited;
        if (r->d[2] && waited >= r->d[2]) return -1;
    }
}

IOCS_CALL(0x78, ms_offtm) { return button_wait(r, 0); }
IOCS_CALL(0x79, ms_ontm) { return button_wait(r, 1); }

// d1 = pattern 0-15, a1 = its hot spot x and y, 16 shadow rows and 16 pattern rows, which stay
// the caller's: the pattern table points at them.
IOCS_CALL(0x7A, ms_patst)
{
    if (r->d[1] >= PATTERNS || (r->a[1] & 1)) return -1;
    uint16_t sr = irq_off();
    MS_PATTERNS[r->d[1]] = (const uint16_t *)r->a[1];
    if (r->d[1] == MS_PATTERN) cursor_redraw();
    sr_write(sr);
    return 0;
}

IOCS_CALL(0x7B, ms_sel)
{
    if (r->d[1] >= PATTERNS) return -1;
    uint16_t sr = irq_off();
    MS_ANIMATION = 0;
    MS_PATTERN = (uint16_t)r->d[1];
    cursor_redraw();
    sr_write(sr);
    return 0;
}

// a1 = pattern numbers (words) ending in -1, shown in turn for 100 ms each; 0 ends the turns.
IOCS_CALL(0x7C, ms_sel2)
{
    const volatile uint16_t *list = (const volatile uint16_t *)r->a[1];
    if (r->a[1] & 1) return -1;
    for (uint32_t n = 0; list && list[n] != PATTERN_END; ++n)
        if (list[n] >= PATTERNS) return -1;
    if (list && list[0] == PATTERN_END) return -1;
    uint16_t sr = irq_off();
    MS_ANIMATION = r->a[1];
    MS_ANIMATION_AT = 0;
    if (list) MS_PATTERN = list[0];
    cursor_redraw();
    sr_write(sr);
    return 0;
}

// d1 = 0 the software keyboard's vector, 1 the mouse cursor's; a1 = the new one. d0 = the old.
IOCS_CALL(0x36, ms_vcs)
{
    if (r->d[1] > 1) return -1;
    volatile uint32_t *vector = r->d[1] ? &MSCSRVEC : &MSSKEYVEC;
    int32_t old = (int32_t)*vector;
    *vector = r->a[1];
    return old;
}
