// What the keyboard, text, font and screen files share: their own work variables and the glyph
// lookup the console draws with.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#pragma once
#include "iocs.h"

// ---- The console's and keyboard's own variables, at the top of the unused work area -------------
#define A_KEY_REPEAT_SCAN   0x1700              // byte: the key that repeats, 0x80 = none
#define A_KEY_REPEAT_DELAY  0x1701              // byte: 0-15, as SRAM $ED003A
#define A_KEY_REPEAT_RATE   0x1702              // byte: 0-15, as SRAM $ED003B
#define A_KEY_OPT2_TV       0x1703              // byte: OPT.2 acts as TV control
#define A_KEY_REPEAT_AT     0x1704              // long: the tick count of the next repeat
#define A_CURSOR_TICKS      0x1708              // word: timer ticks to the next blink
#define A_TCOLOR            0x170A              // byte: the planes _TEXTPUT and friends write
#define A_CONSOLE_BUSY      0x170B              // byte: the console is drawing; the cursor keeps still

#define KEY_REPEAT_SCAN     IOCS_B(A_KEY_REPEAT_SCAN)
#define KEY_REPEAT_DELAY    IOCS_B(A_KEY_REPEAT_DELAY)
#define KEY_REPEAT_RATE     IOCS_B(A_KEY_REPEAT_RATE)
#define KEY_OPT2_TV         IOCS_B(A_KEY_OPT2_TV)
#define KEY_REPEAT_AT       IOCS_L(A_KEY_REPEAT_AT)
#define CURSOR_TICKS        IOCS_W(A_CURSOR_TICKS)
#define TCOLOR              IOCS_B(A_TCOLOR)
#define CONSOLE_BUSY        IOCS_B(A_CONSOLE_BUSY)

#define SRAM_KEY_LEDS       (SRAM + 0x1C)
#define SRAM_OPT2           (SRAM + 0x27)
#define SRAM_CONTRAST       (SRAM + 0x28)
#define SRAM_TEXT_PALETTE   (SRAM + 0x2E)
#define SRAM_KEY_DELAY      (SRAM + 0x3A)
#define SRAM_KEY_RATE       (SRAM + 0x3B)

#define TEXT_PLANE          0x20000             // bytes between text planes
#define TEXT_RASTER         128                 // bytes of a text raster line
#define CELL_RASTERS        16
#define TIMER_TICK_MS       10                  // the work-area timers count timer C's ticks

// A glyph in memory: rows of `row_bytes` bytes, `height` of them.
struct glyph {
    const volatile uint8_t *bits;
    uint8_t row_bytes;
    uint8_t width;
    uint8_t height;
};

// The glyph of `code` at `size` (6, 8 or 0, 12; as _FNTADR): full-width for two-byte codes, false
// when there is none. Shift-JIS codes are taken as they are printed.
int font_glyph(uint32_t code, uint32_t size, struct glyph *out);
// Half-width (1) or full-width (2) display columns of a two-byte code's lead byte.
int font_columns(uint8_t lead);
// Whether a byte starts a two-byte code: $80, the Shift-JIS leads and $F0-$F5.
int font_lead(uint8_t c);

// The console's work area for the whole screen of a mode, with the cursor home; the reset also
// clears the text planes.
void text_set_console(uint32_t columns, uint32_t lines);
void text_reset_console(uint32_t columns, uint32_t lines);

// Keys from now on through the IOCS: the receiver interrupt is this file's. The work area is
// ready from reset; the start-up calls this once nothing else takes the keyboard's bytes.
void keyboard_start(void);

// Interrupts at or below the keyboard's level held off until sr_write() gives the value back.
static inline uint16_t irq_disable(void)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    return sr;
}
