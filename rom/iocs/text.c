// The text console: characters drawn from the CGROM into text planes 0 and 1 at the cursor, in the
// window _B_CONSOL sets, with control codes, escape sequences and two-byte Shift-JIS; scrolling by
// the CRTC's raster copy; a cursor that the cursor timer blinks; and the text VRAM block calls.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "console.h"

#define DEFAULT_ATTRIBUTE   3
#define ATTR_BOLD           0x04
#define ATTR_REVERSE        0x08
#define CURSOR_BLINK_TICKS  50
#define ESC                 0x1B
#define ESCBUF_SIZE         10
#define CONSOLE_PLANES      0x03
#define R21_SIMULTANEOUS    0x0100
#define HSYNC_BIT           0x80
#define HSYNC_POLLS         2000
#define RASTERS_PER_BLOCK   4
#define TEXT_LINES          64

// TXTADR is text VRAM, TXOFST the console window's offset in it.
static volatile uint8_t *cell_address(uint32_t column, uint32_t line)
{
    return (volatile uint8_t *)(TXTADR + TXOFST + line * CELL_RASTERS * TEXT_RASTER + column);
}

static int32_t cursor_position(void) { return (int32_t)((uint32_t)CSRX << 16 | CSRY); }

// ---- Cursor ----------------------------------------------------------------------------------------
// The flags as console drivers that take the cursor over keep them: CSRSTAT $FF while the cursor
// is drawn, CSRSWITCH $FF while it blinks, CSRSW $FF while _OS_CUROF hides it.
#define FLAG_ON             0xFF

// The cursor inverts its whole cell in both console planes, the shape console drivers that take it
// over undo. Past the last column, where a line that was just filled leaves it, it shows in that
// column.
static void cursor_toggle(void)
{
    volatile uint8_t *at = cell_address(CSRX > CSXMAX ? CSXMAX : CSRX, CSRY);
    for (uint32_t plane = 0; plane < 2; ++plane)
        for (uint32_t raster = 0; raster < CELL_RASTERS; ++raster)
            at[plane * TEXT_PLANE + raster * TEXT_RASTER] ^= 0xFF;
    CSRSTAT = (uint8_t)~CSRSTAT;
}

static void text_cursor_hide(void)
{
    if (CSRSTAT) cursor_toggle();
}

static void console_begin(void)
{
    CONSOLE_BUSY = 1;
    text_cursor_hide();
}

// The cursor comes back at the next tick, so that typing shows it where the next character goes
// while a burst of output draws it once a tick instead of once a character.
static void console_end(void)
{
    CURSOR_TICKS = 1;
    CONSOLE_BUSY = 0;
}

// Every tick: the cursor's blink while it is switched on and the console is not drawing.
static void cursor_timer(void)
{
    if (!CSRSWITCH || CONSOLE_BUSY || --CURSOR_TICKS) return;
    CURSOR_TICKS = CURSOR_BLINK_TICKS;
    cursor_toggle();
}

// ---- Drawing ---------------------------------------------------------------------------------------
// Saves R21 and makes writes to plane 0 reach `planes` as well.
static uint16_t planes_together(uint16_t planes)
{
    uint16_t saved = REG16(CRTC_R21);
    REG16(CRTC_R21) = (uint16_t)(R21_SIMULTANEOUS | planes << 4);
    return saved;
}

// The rows of `bits` (`row_bytes` to a row; none clears) into every plane of `planes` at once.
static inline __attribute__((always_inline)) void write_rows(volatile uint8_t *at, uint16_t planes, const volatile uint8_t *bits, int row_bytes, uint8_t attribute)
{
    if (!planes) return;
    uint16_t saved = planes_together(planes);
    int wide = row_bytes == 2;
    if (bits && !wide && !(attribute & (ATTR_BOLD | ATTR_REVERSE))) {
        // Most of what is printed: a loop that gcc would make three times as long.
        __asm__ volatile("moveq #15,%%d0\n1:\tmove.b (%0)+,(%1)\n\tlea 128(%1),%1\n\tdbra %%d0,1b"
                         : "+a"(bits), "+a"(at)
                         :
                         : "d0", "memory");
    } else {
        for (uint32_t raster = 0; raster < CELL_RASTERS; ++raster, at += TEXT_RASTER) {
            uint16_t row = 0;
            if (bits) {
                row = wide ? (uint16_t)(bits[0] << 8 | bits[1]) : (uint16_t)(bits[0] << 8);
                bits += row_bytes;
                if (attribute & ATTR_BOLD) row |= (uint16_t)(row >> 1);
                if (attribute & ATTR_REVERSE) row = (uint16_t)~row;
            }
            at[0] = (uint8_t)(row >> 8);
            if (wide) at[1] = (uint8_t)row;
        }
    }
    REG16(CRTC_R21) = saved;
}

// The planes of the attribute's colour get the glyph, the other console planes are cleared.
static void draw_glyph(volatile uint8_t *at, const struct glyph *g, uint8_t attribute)
{
    uint16_t on = attribute & CONSOLE_PLANES;
    write_rows(at, on, g->bits, g->row_bytes, attribute);
    write_rows(at, CONSOLE_PLANES & ~on, 0, g->row_bytes, 0);
}

// Fills columns first..last of `count` console lines from `line` in `planes` with `fill`.
static void fill_cells(uint32_t line, uint32_t count, uint32_t first, uint32_t last, uint16_t planes, uint32_t fill)
{
    if (!planes) return;
    uint16_t saved = planes_together(planes);
    volatile uint8_t *row = cell_address(first, line);
    uint32_t bytes = last - first + 1;
    // Whole longs where the cells allow: a scroll clears a full line of them.
    int longs = ((uint32_t)row | bytes) % 4 == 0;
    for (uint32_t raster = 0; raster < count * CELL_RASTERS; ++raster, row += TEXT_RASTER) {
        if (longs)
            for (uint32_t c = 0; c < bytes / 4; ++c) ((volatile uint32_t *)row)[c] = fill;
        else
            for (uint32_t c = 0; c < bytes; ++c) row[c] = (uint8_t)fill;
    }
    REG16(CRTC_R21) = saved;
}

// Clears cells to the background of the attribute: in reverse, its colour.
static void clear_cells(uint32_t line, uint32_t count, uint32_t first, uint32_t last)
{
    uint16_t background = (TXTCOL & ATTR_REVERSE) ? TXTCOL & CONSOLE_PLANES : 0;
    fill_cells(line, count, first, last, CONSOLE_PLANES & ~background, 0);
    fill_cells(line, count, first, last, background, 0xFFFFFFFF);
}

static void clear_lines(uint32_t line, uint32_t count)
{
    if (count) clear_cells(line, count, 0, CSXMAX);
}

// One raster-copy block in the horizontal blank; a display that does not run gives up waiting.
static void copy_block(uint32_t from, uint32_t to)
{
    uint32_t polls = HSYNC_POLLS;
    while ((REG8(MFP_GPIP) & HSYNC_BIT) && --polls) {
    }
    REG16(CRTC_R22) = (uint16_t)(from << 8 | to);
    REG16(CRTC_OPERATION) = 0x0008;
    polls = HSYNC_POLLS;
    while (!(REG8(MFP_GPIP) & HSYNC_BIT) && --polls) {
    }
}

// `count` raster blocks from `from` to `to`, both stepping by `step`, in the planes of the mask.
static void raster_copy(uint32_t from, uint32_t to, uint32_t count, int32_t step, uint16_t planes)
{
    uint16_t saved = REG16(CRTC_R21);
    REG16(CRTC_R21) = planes & 0x0F;
    for (uint32_t n = 0; n < count; ++n, from += (uint32_t)step, to += (uint32_t)step) copy_block(from & 0xFF, to & 0xFF);
    REG16(CRTC_OPERATION) = 0;
    REG16(CRTC_R21) = saved;
}

// Moves `count` console lines from line `from` to line `to`, through the CRTC when the window
// starts at the left edge on a block boundary, else with the processor.
static void move_lines(uint32_t from, uint32_t to, uint32_t count)
{
    if (!count || from == to) return;
    uint32_t offset = TXOFST;
    uint32_t top = offset / TEXT_RASTER;
    if (offset % TEXT_RASTER == 0 && top % RASTERS_PER_BLOCK == 0) {
        uint32_t blocks = count * CELL_RASTERS / RASTERS_PER_BLOCK, per_line = CELL_RASTERS / RASTERS_PER_BLOCK;
        uint32_t src = top / RASTERS_PER_BLOCK + from * per_line, dst = top / RASTERS_PER_BLOCK + to * per_line;
        if (from > to) raster_copy(src, dst, blocks, 1, CONSOLE_PLANES);
        else raster_copy(src + blocks - 1, dst + blocks - 1, blocks, -1, CONSOLE_PLANES);
        return;
    }
    uint32_t rasters = count * CELL_RASTERS, width = CSXMAX + 1u;
    for (uint32_t plane = 0; plane < 2; ++plane)
        for (uint32_t n = 0; n < rasters; ++n) {
            uint32_t k = from > to ? n : rasters - 1 - n;
            volatile uint8_t *src = cell_address(0, from) + plane * TEXT_PLANE + k * TEXT_RASTER;
            volatile uint8_t *dst = cell_address(0, to) + plane * TEXT_PLANE + k * TEXT_RASTER;
            for (uint32_t c = 0; c < width; ++c) dst[c] = src[c];
        }
}

// Lines line..bottom move down by n (insert) or up by n (delete), blanks filling the gap.
static void insert_lines(uint32_t line, uint32_t n)
{
    uint32_t lines = CSYMAX + 1u - line;
    if (n > lines) n = lines;
    move_lines(line, line + n, lines - n);
    clear_lines(line, n);
}

static void delete_lines(uint32_t line, uint32_t n)
{
    uint32_t lines = CSYMAX + 1u - line;
    if (n > lines) n = lines;
    move_lines(line + n, line, lines - n);
    clear_lines(CSYMAX + 1u - n, n);
}

static void line_feed(void)
{
    if (CSRY < CSYMAX) ++CSRY;
    else delete_lines(0, 1);
}

static void reverse_line_feed(void)
{
    if (CSRY > 0) --CSRY;
    else insert_lines(0, 1);
}

static void text_clear_all(void)
{
    uint16_t saved = planes_together(0x0F);
    volatile uint32_t *p = (volatile uint32_t *)TVRAM;
    for (uint32_t n = 0; n < TEXT_PLANE / 4; ++n) p[n] = 0;
    REG16(CRTC_R21) = saved;
}

// ---- Characters ------------------------------------------------------------------------------------
// Draws `code` (one byte, or a two-byte code) at the cursor and moves past it. A filled line wraps
// when the next character comes, so that a line of the window's full width and a CR LF take one
// line, not two.
static void put_glyph(uint32_t code)
{
    struct glyph g;
    uint32_t columns = code > 0xFF ? (uint32_t)font_columns((uint8_t)(code >> 8)) : 1;
    if (CSRX + columns > CSXMAX + 1u) {
        CSRX = 0;
        line_feed();
    }
    // A byte's glyph straight from the CGROM: most of what is printed.
    if (code <= 0xFF) {
        g.bits = (const volatile uint8_t *)(CG_ANK8X16 + (code << 4));
        g.row_bytes = 1;
        draw_glyph(cell_address(CSRX, CSRY), &g, TXTCOL);
    } else if (font_glyph(code, 8, &g)) {
        if (g.row_bytes == 2 && columns == 1) g.row_bytes = 1;
        draw_glyph(cell_address(CSRX, CSRY), &g, TXTCOL);
    } else {
        clear_cells(CSRY, 1, CSRX, CSRX + columns - 1);
    }
    CSRX = (uint16_t)(CSRX + columns);
}

static void cursor_right(void)
{
    if (CSRX < CSXMAX) {
        ++CSRX;
        return;
    }
    CSRX = 0;
    line_feed();
}

static void control_code(uint8_t c)
{
    switch (c) {
        case 0x08:
            if (CSRX > 0) --CSRX;
            else if (CSRY > 0) {
                --CSRY;
                CSRX = CSXMAX;
            }
            break;
        case 0x09:
            CSRX = (uint16_t)((CSRX + 8) & ~7);
            if (CSRX > CSXMAX) {
                CSRX = 0;
                line_feed();
            }
            break;
        case 0x0A: line_feed(); break;
        case 0x0B:
            if (CSRY > 0) --CSRY;
            break;
        case 0x0C: cursor_right(); break;
        case 0x0D: CSRX = 0; break;
        case 0x1A:
            clear_lines(0, CSYMAX + 1u);
            CSRX = CSRY = 0;
            break;
        case 0x1E: CSRX = CSRY = 0; break;
        default: break;
    }
}

// Within the cursor line: 0 from the cursor to the end, 1 from the start to the cursor, 2 all. A
// cursor past the last column, after a filled line, has nothing after it.
static void erase_line_part(uint32_t how)
{
    uint32_t column = CSRX > CSXMAX ? CSXMAX : CSRX;
    switch (how) {
        case 0:
            if (CSRX <= CSXMAX) clear_cells(CSRY, 1, CSRX, CSXMAX);
            break;
        case 1: clear_cells(CSRY, 1, 0, column); break;
        default: clear_cells(CSRY, 1, 0, CSXMAX); break;
    }
}

// The same over the window, and 2 puts the cursor home.
static void clear_screen_part(uint32_t how)
{
    switch (how) {
        case 0:
            erase_line_part(0);
            clear_lines(CSRY + 1u, CSYMAX - CSRY);
            break;
        case 1:
            clear_lines(0, CSRY);
            erase_line_part(1);
            break;
        default:
            clear_lines(0, CSYMAX + 1u);
            CSRX = CSRY = 0;
            break;
    }
}

static uint16_t clamp(int32_t v, uint16_t max) { return v < 0 ? 0 : v > max ? max : (uint16_t)v; }

// ---- Escape sequences ------------------------------------------------------------------------------
// While a sequence is collected FIRSTBYTE holds the ESC, and ESCBUF the bytes after it up to ESCPTR.
static uint32_t esc_length(void) { return ESCPTR - A_ESCBUF; }

// The numbers of "ESC [ n ; n ... final": up to four, 0 where left out.
static int csi_parameters(uint32_t *values, int max)
{
    int count = 0;
    uint32_t value = 0;
    int digits = 0;
    for (uint32_t i = 1; i + 1 < esc_length(); ++i) {
        uint8_t c = ESCBUF[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            digits = 1;
        } else if (c == ';') {
            if (count < max) values[count++] = value;
            value = 0;
            digits = 0;
        } else {
            return -1;
        }
    }
    if ((digits || count) && count < max) values[count++] = value;
    return count;
}

static void select_attributes(const uint32_t *values, int count)
{
    if (count == 0) {
        TXTCOL = DEFAULT_ATTRIBUTE;
        return;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t v = values[i];
        if (v == 0) TXTCOL = DEFAULT_ATTRIBUTE;
        else if (v == 1) TXTCOL |= ATTR_BOLD;
        else if (v == 7) TXTCOL |= ATTR_REVERSE;
        else if (v >= 30 && v <= 37) TXTCOL = (uint8_t)((v - 30) % 4 | (v >= 34 ? ATTR_BOLD : 0));
        else if (v >= 40 && v <= 47) TXTCOL = (uint8_t)(ATTR_REVERSE | (v - 40) % 4 | (v >= 44 ? ATTR_BOLD : 0));
    }
}

static uint32_t count_or_one(const uint32_t *values, int count) { return count && values[0] ? values[0] : 1; }

// A complete "ESC [" sequence; false for one this console does not know.
static int control_sequence(uint8_t final)
{
    uint32_t v[4] = {0, 0, 0, 0};
    int count = csi_parameters(v, 4);
    if (count < 0) return 0;
    uint32_t n = count_or_one(v, count);
    switch (final) {
        case 'A': CSRY = clamp((int32_t)CSRY - (int32_t)n, CSYMAX); return 1;
        case 'B': CSRY = clamp((int32_t)(CSRY + n), CSYMAX); return 1;
        case 'C': CSRX = clamp((int32_t)(CSRX + n), CSXMAX); return 1;
        case 'D': CSRX = clamp((int32_t)CSRX - (int32_t)n, CSXMAX); return 1;
        case 'H':
        case 'f':
            CSRY = clamp((int32_t)(count > 0 && v[0] ? v[0] - 1 : 0), CSYMAX);
            CSRX = clamp((int32_t)(count > 1 && v[1] ? v[1] - 1 : 0), CSXMAX);
            return 1;
        case 'J': clear_screen_part(v[0]); return 1;
        case 'K': erase_line_part(v[0]); return 1;
        case 'L':
            insert_lines(CSRY, n);
            CSRX = 0;
            return 1;
        case 'M':
            delete_lines(CSRY, n);
            CSRX = 0;
            return 1;
        case 'm': select_attributes(v, count); return 1;
        case 's':
            CSRXSAVE = CSRX;
            CSRYSAVE = CSRY;
            TXTCOLSAV = TXTCOL;
            return 1;
        case 'u':
            CSRX = clamp((int16_t)CSRXSAVE, CSXMAX);
            CSRY = clamp((int16_t)CSRYSAVE, CSYMAX);
            TXTCOL = TXTCOLSAV;
            return 1;
        default: return 0;
    }
}

// The extension handler of _SETESCADR is called with a0 = ESCBUF, the sequence after its ESC, and
// d1 = the sequence's last byte.
static void offer_sequence(void)
{
    if (!ESCVEC) return;
    register uint32_t last __asm__("d1") = ESCBUF[esc_length() - 1];
    register uint32_t buffer __asm__("a0") = A_ESCBUF;
    register uint32_t handler __asm__("a1") = ESCVEC;
    __asm__ volatile("movem.l %%d2-%%d7/%%a2-%%a6,-(%%sp)\n\tjsr (%%a1)\n\tmovem.l (%%sp)+,%%d2-%%d7/%%a2-%%a6"
                     : "+d"(last), "+a"(buffer), "+a"(handler)
                     :
                     : "d0", "memory", "cc");
}

// ESC [ > 5 h hides the cursor and ESC [ > 5 l shows it again, as _OS_CUROF and _OS_CURON.
static int private_sequence(uint8_t final)
{
    if (esc_length() != 4 || ESCBUF[2] != '5' || (final != 'h' && final != 'l')) return 0;
    CSRSW = final == 'h' ? FLAG_ON : 0;
    CSRSWITCH = final == 'h' ? 0 : FLAG_ON;
    return 1;
}

// Whether the sequence collected so far is complete; it is then carried out.
static int sequence_done(void)
{
    uint8_t kind = ESCBUF[0], last = ESCBUF[esc_length() - 1];
    int known = 1;
    switch (kind) {
        case '[':
            if (esc_length() < 2 || last < 0x40 || last > 0x7E) return 0;
            if (ESCBUF[1] == '>') known = private_sequence(last);
            else known = ESCBUF[1] != '?' && control_sequence(last);
            break;
        case '=':
            if (esc_length() < 3) return 0;
            CSRY = clamp(ESCBUF[1] - 0x20, CSYMAX);
            CSRX = clamp(ESCBUF[2] - 0x20, CSXMAX);
            break;
        case '*':
            clear_lines(0, CSYMAX + 1u);
            CSRX = CSRY = 0;
            break;
        case 'D': line_feed(); break;
        case 'E':
            CSRX = 0;
            line_feed();
            break;
        case 'M': reverse_line_feed(); break;
        default: known = 0; break;
    }
    if (!known) offer_sequence();
    return 1;
}

static void escape_byte(uint8_t c)
{
    ESCBUF[esc_length()] = c;
    ESCPTR = ESCPTR + 1;
    if (sequence_done() || esc_length() == ESCBUF_SIZE) {
        FIRSTBYTE = 0;
        ESCPTR = A_ESCBUF;
    }
}

static void put_byte(uint8_t c)
{
    if (!FIRSTBYTE && c >= 0x20 && c < 0x80) {
        put_glyph(c);
        return;
    }
    if (FIRSTBYTE == ESC) {
        escape_byte(c);
        return;
    }
    if (FIRSTBYTE) {
        uint32_t code = (uint32_t)FIRSTBYTE << 8 | c;
        FIRSTBYTE = 0;
        put_glyph(code);
        return;
    }
    if (c == ESC) {
        FIRSTBYTE = ESC;
        ESCPTR = A_ESCBUF;
        return;
    }
    if (c < 0x20) {
        control_code(c);
        return;
    }
    if (font_lead(c)) {
        FIRSTBYTE = c;
        return;
    }
    put_glyph(c);
}

static void put_code(uint32_t code)
{
    if (code > 0xFF && !FIRSTBYTE) {
        put_glyph(code & 0xFFFF);
        return;
    }
    if (code > 0xFF) put_byte((uint8_t)(code >> 8));
    put_byte((uint8_t)code);
}

// ---- Calls -----------------------------------------------------------------------------------------
IOCS_CALL(0x20, b_putc)
{
    console_begin();
    put_code(r->d[1] & 0xFFFF);
    console_end();
    return cursor_position();
}

// a1 comes back past the string's terminating zero.
IOCS_CALL(0x21, b_print)
{
    const volatile uint8_t *s = (const volatile uint8_t *)r->a[1];
    if (!s) return -1;
    console_begin();
    while (*s) put_byte(*s++);
    console_end();
    r->a[1] = (uint32_t)(s + 1);
    return cursor_position();
}

IOCS_CALL(0x22, b_color)
{
    int32_t old = TXTCOL;
    if ((int16_t)r->d[1] < 0) return old;
    if ((r->d[1] & 0xFFFF) > 0x0F) return -1;
    TXTCOL = (uint8_t)r->d[1];
    return old;
}

// d1 = -1 asks, with the answer in d1 as well; otherwise the cursor moves, and d0 is where it was.
IOCS_CALL(0x23, b_locate)
{
    int32_t old = cursor_position();
    if ((int32_t)r->d[1] == -1) {
        r->d[1] = (uint32_t)old;
        return old;
    }
    if (r->d[1] > CSXMAX || r->d[2] > CSYMAX) return -1;
    console_begin();
    CSRX = (uint16_t)r->d[1];
    CSRY = (uint16_t)r->d[2];
    console_end();
    return old;
}

IOCS_CALL(0x24, b_down_s)
{
    console_begin();
    line_feed();
    console_end();
    return 0;
}

IOCS_CALL(0x25, b_up_s)
{
    console_begin();
    reverse_line_feed();
    console_end();
    return 0;
}

// Counts are d1's low byte, 0 meaning 1.
static int32_t count_of(const struct iocs_regs *r) { return (r->d[1] & 0xFF) ? (int32_t)(r->d[1] & 0xFF) : 1; }

// A move stops at the window's edge.
static int32_t move_cursor(int32_t dx, int32_t dy)
{
    console_begin();
    CSRX = clamp((int32_t)CSRX + dx, CSXMAX);
    CSRY = clamp((int32_t)CSRY + dy, CSYMAX);
    console_end();
    return 0;
}

// Up, unlike the other moves, does not happen when it would leave the window, and gives -1.
IOCS_CALL(0x26, b_up) { return count_of(r) > CSRY ? -1 : move_cursor(0, -count_of(r)); }
IOCS_CALL(0x27, b_down) { return move_cursor(0, count_of(r)); }
IOCS_CALL(0x28, b_right) { return move_cursor(count_of(r), 0); }
IOCS_CALL(0x29, b_left) { return move_cursor(-count_of(r), 0); }

IOCS_CALL(0x2A, b_clr_st)
{
    if (r->d[1] > 2) return -1;
    console_begin();
    clear_screen_part(r->d[1]);
    console_end();
    return 0;
}

IOCS_CALL(0x2B, b_era_st)
{
    if (r->d[1] > 2) return -1;
    console_begin();
    erase_line_part(r->d[1]);
    console_end();
    return 0;
}

IOCS_CALL(0x2C, b_ins)
{
    console_begin();
    insert_lines(CSRY, (uint32_t)count_of(r));
    console_end();
    return 0;
}

IOCS_CALL(0x2D, b_del)
{
    console_begin();
    delete_lines(CSRY, (uint32_t)count_of(r));
    console_end();
    return 0;
}

// d1 = x << 16 | y of the origin in dots (x to a column, y to four rasters), d2 = last column << 16
// | last line; -1 leaves either as it is. d1 and d2 come back holding the window as it was; a new
// one puts the cursor home.
IOCS_CALL(0x2E, b_consol)
{
    uint32_t offset = TXOFST;
    uint32_t origin = r->d[1], size = r->d[2];
    r->d[1] = (offset % TEXT_RASTER * 8) << 16 | offset / TEXT_RASTER;
    r->d[2] = (uint32_t)CSXMAX << 16 | CSYMAX;
    if (origin == 0xFFFFFFFF && size == 0xFFFFFFFF) return 0;
    if (origin != 0xFFFFFFFF) offset = (origin & 0x3FC) * TEXT_RASTER + (origin >> 16 & 0x3FF) / 8;
    uint32_t columns = CSXMAX + 1u, lines = CSYMAX + 1u;
    if (size != 0xFFFFFFFF) {
        columns = (size >> 16) + 1;
        lines = (size & 0xFFFF) + 1;
    }
    if (offset % TEXT_RASTER + columns > TEXT_RASTER || offset / TEXT_RASTER + lines * CELL_RASTERS > 1024) return -1;
    console_begin();
    TXOFST = offset;
    CSXMAX = (uint16_t)(columns - 1);
    CSYMAX = (uint16_t)(lines - 1);
    CSRX = CSRY = 0;
    console_end();
    return 0;
}

// Prints d4 + 1 columns from column d2 of text line d3 of the screen in attribute d1: a1's
// characters, then spaces once it ends; $FE shows as a space, as in the function-key labels.
// Whatever falls outside the 128 x 64 cells of text VRAM is left out; the cursor stays. d2 comes
// back as the column after the last character.
IOCS_CALL(0x2F, b_putmes)
{
    const volatile uint8_t *s = (const volatile uint8_t *)r->a[1];
    uint32_t column = r->d[2] & 0xFFFF, line = r->d[3] & 0xFFFF;
    uint32_t end = column + (r->d[4] & 0xFFFF) + 1;
    if (!s) return -1;
    if (end > TEXT_RASTER) end = TEXT_RASTER;
    console_begin();
    while (column < end && line < TEXT_LINES) {
        uint32_t code = *s ? *s++ : ' ';
        if (code == 0xFE) code = ' ';
        if (font_lead((uint8_t)code)) code = *s ? code << 8 | *s++ : 0x8140;
        uint32_t columns = code > 0xFF ? (uint32_t)font_columns((uint8_t)(code >> 8)) : 1;
        if (column + columns > end) break;
        struct glyph g;
        volatile uint8_t *at = (volatile uint8_t *)(TXTADR + line * CELL_RASTERS * TEXT_RASTER + column);
        if (font_glyph(code, 8, &g)) {
            if (columns == 1) g.row_bytes = 1;
            draw_glyph(at, &g, (uint8_t)r->d[1]);
        }
        column += columns;
    }
    console_end();
    r->d[2] = column;
    return 0;
}

// _B_CURON and _B_CUROFF do nothing while _OS_CUROF hides the cursor.
IOCS_CALL(0x1E, b_curon)
{
    if (CSRSW || CSRSWITCH) return 0;
    CURSOR_TICKS = 1;
    CSRSWITCH = FLAG_ON;
    return 0;
}

static void cursor_off(void)
{
    CSRSWITCH = 0;
    text_cursor_hide();
}

IOCS_CALL(0x1F, b_curoff)
{
    if (!CSRSW) cursor_off();
    return 0;
}

// Shown at once, then blinking.
IOCS_CALL(0xAE, os_curon)
{
    CSRSW = 0;
    CSRSWITCH = FLAG_ON;
    CURSOR_TICKS = CURSOR_BLINK_TICKS;
    if (!CSRSTAT) cursor_toggle();
    return 0;
}

IOCS_CALL(0xAF, os_curof)
{
    cursor_off();
    CSRSW = FLAG_ON;
    return 0;
}

// ---- Text VRAM blocks ------------------------------------------------------------------------------
static int in_text_vram(uint32_t address, uint32_t bytes) { return address >= TVRAM && address + bytes <= TVRAM + 4 * TEXT_PLANE; }

// d1 = bytes per raster - 1, d2 = rasters - 1, d3 = bytes skipped after each raster in VRAM,
// a1 = the buffer, a2 = the first byte in text VRAM.
static int32_t copy_vram(const struct iocs_regs *r, int to_vram)
{
    uint32_t width = (r->d[1] & 0xFFFF) + 1, rasters = (r->d[2] & 0xFFFF) + 1, skip = r->d[3] & 0xFFFF;
    uint32_t vram = r->a[2];
    volatile uint8_t *buffer = (volatile uint8_t *)r->a[1];
    if (!buffer || !in_text_vram(vram, (width + skip) * (rasters - 1) + width)) return -1;
    for (uint32_t n = 0; n < rasters; ++n, vram += width + skip)
        for (uint32_t c = 0; c < width; ++c, ++buffer) {
            volatile uint8_t *v = (volatile uint8_t *)(vram + c);
            if (to_vram) *v = *buffer;
            else *buffer = *v;
        }
    return 0;
}

IOCS_CALL(0x17, vramget) { return copy_vram(r, 0); }
IOCS_CALL(0x18, vramput) { return copy_vram(r, 1); }

IOCS_CALL(0x15, tcolor)
{
    int32_t old = TCOLOR;
    TCOLOR = (uint8_t)(r->d[1] & 0x0F);
    return old;
}

// A pattern {width, height, rows of whole bytes} against text VRAM at dot (x, y), inside the
// rectangle x0..x1, y0..y1 (inclusive): written to the planes of _TCOLOR, or read from plane 0
// of them.
static int32_t text_pattern(uint32_t x, uint32_t y, volatile uint8_t *pattern, const volatile uint16_t *clip, int put)
{
    if (!pattern) return -1;
    uint32_t width = ((volatile uint16_t *)pattern)[0], height = ((volatile uint16_t *)pattern)[1];
    uint32_t row_bytes = (width + 7) / 8;
    volatile uint8_t *rows = pattern + 4;
    uint32_t x0 = clip ? clip[0] : 0, y0 = clip ? clip[1] : 0, x1 = clip ? clip[2] : 1023, y1 = clip ? clip[3] : 1023;
    if (x1 > 1023) x1 = 1023;
    if (y1 > 1023) y1 = 1023;
    uint8_t planes = put ? TCOLOR : (uint8_t)(TCOLOR & -TCOLOR);
    // Only the rows and dots inside the rectangle are visited, however large the pattern says it is.
    uint32_t first_row = y < y0 ? y0 - y : 0, last_row = y1 < y ? 0 : y1 - y + 1;
    uint32_t first_dot = x < x0 ? x0 - x : 0, last_dot = x1 < x ? 0 : x1 - x + 1;
    if (last_row > height) last_row = height;
    if (last_dot > width) last_dot = width;
    for (uint32_t row = first_row; row < last_row; ++row) {
        uint32_t ty = y + row;
        for (uint32_t dot = first_dot; dot < last_dot; ++dot) {
            uint32_t tx = x + dot;
            volatile uint8_t *src = rows + row * row_bytes + dot / 8;
            uint8_t bit = (uint8_t)(0x80 >> (dot & 7)), tbit = (uint8_t)(0x80 >> (tx & 7));
            for (uint32_t plane = 0; plane < 4; ++plane) {
                if (!(planes >> plane & 1)) continue;
                volatile uint8_t *v = (volatile uint8_t *)(TVRAM + plane * TEXT_PLANE + ty * TEXT_RASTER + tx / 8);
                if (!put) *src = (uint8_t)((*v & tbit) ? (*src | bit) : (*src & ~bit));
                else *v = (uint8_t)((*src & bit) ? (*v | tbit) : (*v & ~tbit));
            }
        }
    }
    return 0;
}

IOCS_CALL(0x1A, textget) { return text_pattern(r->d[1] & 0xFFFF, r->d[2] & 0xFFFF, (volatile uint8_t *)r->a[1], 0, 0); }
IOCS_CALL(0x1B, textput) { return text_pattern(r->d[1] & 0xFFFF, r->d[2] & 0xFFFF, (volatile uint8_t *)r->a[1], 0, 1); }

IOCS_CALL(0x1C, clipput)
{
    if (!r->a[2]) return -1;
    return text_pattern(r->d[1] & 0xFFFF, r->d[2] & 0xFFFF, (volatile uint8_t *)r->a[1], (const volatile uint16_t *)r->a[2], 1);
}

// d1.w = source block << 8 | destination block, d2.w = blocks, d3.w = direction << 8 | planes:
// direction 0 goes on to higher blocks, -1 to lower ones.
IOCS_CALL(0xDF, txrascpy)
{
    uint32_t from = r->d[1] >> 8 & 0xFF, to = r->d[1] & 0xFF, count = r->d[2] & 0xFFFF;
    int32_t step = (r->d[3] >> 8 & 0xFF) ? -1 : 1;
    console_begin();
    raster_copy(from, to, count, step, (uint16_t)(r->d[3] & 0x0F));
    console_end();
    return 0;
}

// ---- Lines, boxes and areas in one text plane ---------------------------------------------------
// A call's parameter block: plane, x, y, then two or three words.
struct text_area {
    uint16_t plane;
    int16_t x, y, width, height, style;
};

// The dots x0..x1 of raster y in the plane, inside the clipping rectangle: `pattern` (bit 15 at
// every multiple of 16) sets and clears them, or they are inverted.
static void text_span(uint32_t plane, int32_t x0, int32_t x1, int32_t y, uint16_t pattern, int invert)
{
    if (y < (int16_t)TXYMIN || y > (int16_t)TXYMAX) return;
    if (x0 < (int16_t)TXXMIN) x0 = (int16_t)TXXMIN;
    if (x1 > (int16_t)TXXMAX) x1 = (int16_t)TXXMAX;
    volatile uint8_t *row = (volatile uint8_t *)(TVRAM + plane * TEXT_PLANE + (uint32_t)y * TEXT_RASTER);
    for (int32_t x = x0; x <= x1;) {
        int32_t last = x | 7;
        if (last > x1) last = x1;
        uint8_t mask = (uint8_t)((0xFF >> (x & 7)) & (0xFF << (7 - (last & 7))));
        uint8_t bits = (uint8_t)((x & 8) ? pattern : pattern >> 8);
        volatile uint8_t *at = row + (x >> 3);
        *at = invert ? (uint8_t)(*at ^ mask) : (uint8_t)((*at & ~mask) | (bits & mask));
        x = last + 1;
    }
}

static void text_dot(uint32_t plane, int32_t x, int32_t y, int on)
{
    if (x >= (int16_t)TXXMIN && x <= (int16_t)TXXMAX) text_span(plane, x, x, y, on ? 0xFFFF : 0, 0);
}

// The style's next bit, turning round every sixteen dots.
static int style_bit(uint16_t *style)
{
    int on = *style >> 15 & 1;
    *style = (uint16_t)(*style << 1 | on);
    return on;
}

// A line of dx, dy dots from (x, y) in the style, by Bresenham's steps.
static void text_line(uint32_t plane, int32_t x, int32_t y, int32_t dx, int32_t dy, uint16_t style)
{
    int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    int32_t steps = ax > ay ? ax : ay, error = (ax > ay ? ax : -ay) / 2;
    for (int32_t n = 0; n <= steps; ++n) {
        text_dot(plane, x, y, style_bit(&style));
        int32_t e = error;
        if (e > -ax) {
            error -= ay;
            x += sx;
        }
        if (e < ay) {
            error += ax;
            y += sy;
        }
    }
}

// The block at a1 with its plane checked; 0 for a bad one.
static const volatile struct text_area *text_area_of(const struct iocs_regs *r)
{
    const volatile struct text_area *a = (const volatile struct text_area *)r->a[1];
    return a && a->plane < 4 ? a : 0;
}

// A length or size of n dots from p: its first and last dot, leftwards or upwards when negative.
static void extent(int32_t p, int32_t n, int32_t *first, int32_t *last)
{
    *first = n < 0 ? p + n + 1 : p;
    *last = n < 0 ? p : p + n - 1;
}

IOCS_CALL(0xD3, txxline)
{
    const volatile struct text_area *a = text_area_of(r);
    if (!a) return -1;
    if (a->width) text_line(a->plane, a->x, a->y, a->width < 0 ? a->width + 1 : a->width - 1, 0, (uint16_t)a->height);
    return 0;
}

IOCS_CALL(0xD4, txyline)
{
    const volatile struct text_area *a = text_area_of(r);
    if (!a) return -1;
    if (a->width) text_line(a->plane, a->x, a->y, 0, a->width < 0 ? a->width + 1 : a->width - 1, (uint16_t)a->height);
    return 0;
}

IOCS_CALL(0xD5, txline)
{
    const volatile struct text_area *a = text_area_of(r);
    if (!a) return -1;
    text_line(a->plane, a->x, a->y, a->width, a->height, (uint16_t)a->style);
    return 0;
}

IOCS_CALL(0xD6, txbox)
{
    const volatile struct text_area *a = text_area_of(r);
    if (!a) return -1;
    int32_t x0, x1, y0, y1;
    extent(a->x, a->width, &x0, &x1);
    extent(a->y, a->height, &y0, &y1);
    if (x1 < x0 || y1 < y0) return 0;
    uint16_t style = (uint16_t)a->style;
    text_line(a->plane, x0, y0, x1 - x0, 0, style);
    text_line(a->plane, x0, y1, x1 - x0, 0, style);
    text_line(a->plane, x0, y0, 0, y1 - y0, style);
    text_line(a->plane, x1, y0, 0, y1 - y0, style);
    return 0;
}

static int32_t text_fill(const struct iocs_regs *r, int invert)
{
    const volatile struct text_area *a = text_area_of(r);
    if (!a) return -1;
    int32_t x0, x1, y0, y1;
    extent(a->x, a->width, &x0, &x1);
    extent(a->y, a->height, &y0, &y1);
    for (int32_t y = y0; y <= y1; ++y) text_span(a->plane, x0, x1, y, invert ? 0 : (uint16_t)a->style, invert);
    return 0;
}

IOCS_CALL(0xD7, txfill) { return text_fill(r, 0); }
IOCS_CALL(0xD8, txrev) { return text_fill(r, 1); }

// ---- Set-up ----------------------------------------------------------------------------------------
void text_set_console(uint32_t columns, uint32_t lines)
{
    TXTADR = TVRAM;
    TXOFST = 0;
    TXLLEN = TEXT_RASTER;
    CSXMAX = (uint16_t)(columns - 1);
    CSYMAX = (uint16_t)(lines - 1);
    CSRX = CSRY = 0;
    FIRSTBYTE = 0;
    ESCPTR = A_ESCBUF;
}

void text_reset_console(uint32_t columns, uint32_t lines)
{
    console_begin();
    text_set_console(columns, lines);
    CSRSTAT = 0;
    text_clear_all();
    CONSOLE_BUSY = 0;
}

IOCS_INIT(text_init)
{
    TXTCOL = DEFAULT_ATTRIBUTE;
    TXTCOLSAV = DEFAULT_ATTRIBUTE;
    TCOLOR = 0x0F;
    // No cursor until software asks for one: the start screen has none.
    CSRSWITCH = 0;
    CSRSW = 0;
    CSRSTAT = 0;
    CONSOLE_BUSY = 0;
    ESCPTR = A_ESCBUF;
    CURSOR_TICKS = CURSOR_BLINK_TICKS;
    CSRTIMER.handler = cursor_timer;
    CSRTIMER.counter = 1;
    CSRTIMER.init = 1;
}
