// Fonts and character codes: glyph addresses in the CGROM and in the user-character buffers
// Human68k registers, and the Shift-JIS, JIS and ANK conversions.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "console.h"

// User characters: full-width Shift-JIS $8540-$85FC (JIS rows $29-$2A) and half-width $F400-$F5FF,
// 188 codes to a lead byte. Buffers by _SETFNTADR area: 0 16x16, 1 8x16, 3 24x24, 5 12x24.
#define USER_FULL_LEAD      0x85
#define USER_HALF_FIRST     0xF4
#define USER_HALF_LAST      0xF5
#define CODES_PER_LEAD      188
#define FONT_AREAS          6
#define EXTENDED_GAIJI_AREA 0x80

enum { SIZE_12DOT = 6, SIZE_16DOT = 8, SIZE_24DOT = 12 };

// One size of font: its half-width and full-width glyph geometry and where they live.
struct font_size {
    uint32_t half_base;
    uint8_t half_row_bytes, half_width, half_height, half_area;
    uint32_t full_base;
    uint8_t full_row_bytes, full_area;
};

#define NO_AREA             0xFF

// The 12-dot set has no full-width glyphs in the CGROM.
static const struct font_size font_sizes[3] = {
    {CG_SMALL12, 2, 6, 12, NO_AREA, 0, 0, NO_AREA},
    {CG_ANK8X16, 1, 8, 16, 1, CG_KANJI16, 2, 0},
    {CG_ANK12X24, 2, 12, 24, 5, CG_KANJI24, 3, 3},
};

static const struct font_size *font_of(uint32_t size)
{
    switch (size & 0xFF) {
        case SIZE_12DOT: return &font_sizes[0];
        case 0:
        case SIZE_16DOT: return &font_sizes[1];
        case SIZE_24DOT: return &font_sizes[2];
        default: return 0;
    }
}

// 0-187 for a valid Shift-JIS trail byte, -1 otherwise.
static int trail_index(uint8_t lo)
{
    if (lo >= 0x40 && lo <= 0x7E) return lo - 0x40;
    if (lo >= 0x80 && lo <= 0xFC) return lo - 0x41;
    return -1;
}

static int sjis_lead(uint8_t hi) { return (hi >= 0x81 && hi <= 0x9F) || (hi >= 0xE0 && hi <= 0xEF); }

static uint32_t sjis_to_jis(uint32_t sjis)
{
    uint8_t hi = (uint8_t)(sjis >> 8), lo = (uint8_t)sjis;
    if (sjis > 0xFFFF || !sjis_lead(hi) || trail_index(lo) < 0) return 0;
    if (hi >= 0xE0) hi = (uint8_t)(hi - 0x40);
    hi = (uint8_t)((hi - 0x81) * 2 + 0x21);
    if (lo >= 0x9F) {
        ++hi;
        lo = (uint8_t)(lo - 0x7E);
    } else {
        if (lo >= 0x80) --lo;
        lo = (uint8_t)(lo - 0x1F);
    }
    return (uint32_t)(hi << 8 | lo);
}

static uint32_t jis_to_sjis(uint32_t jis)
{
    uint8_t hi = (uint8_t)(jis >> 8), lo = (uint8_t)jis;
    if (jis > 0xFFFF || hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E) return 0;
    uint8_t s1 = (uint8_t)(((hi + 1) >> 1) + (hi <= 0x5E ? 0x70 : 0xB0));
    uint8_t s2 = (uint8_t)(lo + ((hi & 1) ? (lo >= 0x60 ? 0x20 : 0x1F) : 0x7E));
    return (uint32_t)(s1 << 8 | s2);
}

// The glyph index of a JIS code in the CGROM's full-width sets, which skip rows $29-$2F.
static int cgrom_index(uint32_t jis)
{
    uint8_t hi = (uint8_t)(jis >> 8), lo = (uint8_t)jis;
    int row;
    if (hi >= 0x21 && hi <= 0x28) row = hi - 0x21;
    else if (hi >= 0x30 && hi <= 0x74) row = hi - 0x28;
    else return -1;
    return row * 94 + lo - 0x21;
}

static int user_glyph(uint8_t area, int index, uint32_t bytes, const volatile uint8_t **bits)
{
    if (area == NO_AREA || index < 0 || USKFONT[area] == 0) return 0;
    *bits = (const volatile uint8_t *)(USKFONT[area] + (uint32_t)index * bytes);
    return 1;
}

int font_glyph(uint32_t code, uint32_t size, struct glyph *out)
{
    const struct font_size *f = font_of(size);
    if (!f || code > 0xFFFF) return 0;
    uint8_t hi = (uint8_t)(code >> 8), lo = (uint8_t)code;
    if (hi == 0 || hi == 0x80 || (hi >= USER_HALF_FIRST && hi <= USER_HALF_LAST)) {
        out->row_bytes = f->half_row_bytes;
        out->width = f->half_width;
        out->height = f->half_height;
        uint32_t bytes = (uint32_t)out->row_bytes * out->height;
        if (hi < USER_HALF_FIRST) {
            out->bits = (const volatile uint8_t *)(f->half_base + lo * bytes);
            return 1;
        }
        int index = trail_index(lo);
        return user_glyph(f->half_area, index < 0 ? -1 : (hi - USER_HALF_FIRST) * CODES_PER_LEAD + index, bytes, &out->bits);
    }
    if (!f->full_base) return 0;
    out->row_bytes = f->full_row_bytes;
    out->width = (uint8_t)(8 * f->full_row_bytes);
    out->height = f->half_height;
    uint32_t bytes = (uint32_t)out->row_bytes * out->height;
    if (hi == USER_FULL_LEAD) return user_glyph(f->full_area, trail_index(lo), bytes, &out->bits);
    int index = cgrom_index(sjis_to_jis(code));
    if (index < 0) return 0;
    out->bits = (const volatile uint8_t *)(f->full_base + (uint32_t)index * bytes);
    return 1;
}

int font_columns(uint8_t lead) { return sjis_lead(lead) ? 2 : 1; }

int font_lead(uint8_t c) { return c == 0x80 || sjis_lead(c) || (c >= 0xF0 && c <= USER_HALF_LAST); }

// d0 = the glyph's address, d1 = its bytes per row - 1, d2 = its rows - 1.
IOCS_CALL(0x16, fntadr)
{
    struct glyph g;
    if (!font_glyph(r->d[1], r->d[2], &g)) return -1;
    r->d[1] = g.row_bytes - 1u;
    r->d[2] = g.height - 1u;
    return (int32_t)(uint32_t)g.bits;
}

// a1 = {width in dots, height, rows}.
IOCS_CALL(0x19, fntget)
{
    struct glyph g;
    if (!r->a[1] || !font_glyph(r->d[1] & 0xFFFF, r->d[1] >> 16, &g)) return -1;
    volatile uint8_t *to = (volatile uint8_t *)r->a[1];
    to[0] = 0;
    to[1] = g.width;
    to[2] = 0;
    to[3] = g.height;
    uint32_t bytes = (uint32_t)g.row_bytes * g.height;
    for (uint32_t n = 0; n < bytes; ++n) to[4 + n] = g.bits[n];
    return 0;
}

// Only user characters can be defined, and only once their buffer is registered.
IOCS_CALL(0x0F, defchr)
{
    uint32_t code = r->d[1] & 0xFFFF;
    uint8_t hi = (uint8_t)(code >> 8);
    struct glyph g;
    if (!r->a[1] || (r->d[1] >> 16 & 0xFF) == SIZE_12DOT) return -1;
    if (hi != USER_FULL_LEAD && (hi < USER_HALF_FIRST || hi > USER_HALF_LAST)) return -1;
    if (!font_glyph(code, r->d[1] >> 16, &g)) return -1;
    volatile uint8_t *to = (volatile uint8_t *)g.bits;
    const volatile uint8_t *from = (const volatile uint8_t *)r->a[1];
    uint32_t bytes = (uint32_t)g.row_bytes * g.height;
    for (uint32_t n = 0; n < bytes; ++n) to[n] = from[n];
    return 0;
}

// d0 = the buffer registered before; the extended user characters of later IOCS are not offered.
IOCS_CALL(0x38, setfntadr)
{
    if (r->d[2] >= FONT_AREAS) return -1;
    int32_t old = (int32_t)USKFONT[r->d[2]];
    USKFONT[r->d[2]] = r->d[1];
    return old;
}

IOCS_CALL(0xA0, sftjis)
{
    uint32_t jis = sjis_to_jis(r->d[1]);
    return jis ? (int32_t)jis : -1;
}

IOCS_CALL(0xA1, jissft)
{
    uint32_t sjis = jis_to_sjis(r->d[1]);
    return sjis ? (int32_t)sjis : -1;
}

// Full-width forms of ASCII $20-$7E (JIS X 0201 Roman: $5C is the yen sign, $7E the overline).
static const uint16_t wide_ascii_symbols[] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E,
};
static const uint16_t wide_ascii_between[] = {0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197};
static const uint16_t wide_ascii_brackets[] = {0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x814D};
static const uint16_t wide_ascii_braces[] = {0x816F, 0x8162, 0x8170, 0x8150};

// Full-width katakana of JIS X 0201 $A1-$DF.
static const uint16_t wide_kana[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,
    0x8393, 0x814A, 0x814B,
};

static uint32_t wide_ank(uint32_t code, uint32_t hiragana)
{
    if (code >= '0' && code <= '9') return 0x824F + code - '0';
    if (code >= 'A' && code <= 'Z') return 0x8260 + code - 'A';
    if (code >= 'a' && code <= 'z') return 0x8281 + code - 'a';
    if (code >= 0x20 && code <= 0x2F) return wide_ascii_symbols[code - 0x20];
    if (code >= 0x3A && code <= 0x40) return wide_ascii_between[code - 0x3A];
    if (code >= 0x5B && code <= 0x60) return wide_ascii_brackets[code - 0x5B];
    if (code >= 0x7B && code <= 0x7E) return wide_ascii_braces[code - 0x7B];
    if (code < 0xA1 || code > 0xDF) return 0;
    uint32_t sjis = wide_kana[code - 0xA1];
    // Katakana $8340-$837E and $8380-$8393 have their hiragana at $829F-$82DD and $82DE-$82F1.
    if (hiragana && sjis >= 0x8340) sjis -= sjis >= 0x8380 ? 0xA2 : 0xA1;
    return sjis;
}

// d1 holds the ANK code and the mode (0 hiragana, 1 katakana) in its two words; callers put them
// either way round, so the word above 1 is the code.
IOCS_CALL(0xA2, akconv)
{
    uint32_t high = r->d[1] >> 16, low = r->d[1] & 0xFFFF;
    uint32_t code = high > 1 ? high : low, mode = high > 1 ? low : high;
    uint32_t sjis = wide_ank(code, mode == 0);
    return sjis ? (int32_t)sjis : -1;
}
