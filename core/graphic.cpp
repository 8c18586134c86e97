// The graphic screen of one line: addressing per colour layout, pixel rules per special mode.

#include "render.h"
#include "video.h"

namespace {

constexpr u32 T = TAG_SPECIAL;
// Marks a lookup-table entry that overlay mode leaves unwritten; it never reaches the buffer.
constexpr u32 HIDDEN = 0x80000000;

// One 4-bit plane of graphic VRAM on one line, scrolled by its own registers and wrapping at 512.
struct Plane {
  const u16* row;
  u32 x;
  u32 shift;
  u32 operator()(u32 i) const { return u32(row[(x + i) & 0x1FF] >> shift) & 15; }
};

Plane plane(const VideoState* v, u32 p, u32 s) {
  const u32 x = crtc_reg(v, 12 + 2 * p) & 0x1FF;
  const u32 y = (crtc_reg(v, 13 + 2 * p) + s) & 0x1FF;
  return {v->gvram + y * 512, x, 4 * p};
}

// The plane a 2-bit field of VC R1 names.
Plane plane_field(const VideoState* v, u32 field_shift, u32 s) { return plane(v, (v->vc_r1 >> field_shift) & 3, s); }

struct Page16 {
  Plane p;
  u32 operator()(u32 i) const { return p(i); }
};

// Pair n: the low index nibble from the plane in bits 1-0 of VC R1 nibble n, the high one from bits 3-2.
struct Pair256 {
  Plane lo, hi;
  u32 operator()(u32 i) const { return hi(i) << 4 | lo(i); }
};

Pair256 pair256(const VideoState* v, u32 n, u32 s) { return {plane_field(v, 4 * n, s), plane_field(v, 4 * n + 2, s)}; }

// Slot 0 and slot 1 together, as the index of a 256-entry table: front << 4 | back.
struct Front16 {
  Plane front, back;
  u32 operator()(u32 i) const { return front(i) << 4 | back(i); }
};

// Both 256-colour pairs: pair 0 << 8 | pair 1.
struct Front256 {
  Pair256 front, back;
  u32 operator()(u32 i) const { return front(i) << 8 | back(i); }
};

// The 1024 x 1024 screen keeps its four quarters in the four nibbles of each word.
struct Screen1024 {
  const u16* row;
  u32 x;
  u32 y_quarter;
  u32 operator()(u32 i) const {
    const u32 xx = (x + i) & 0x3FF;
    return u32(row[xx & 0x1FF] >> (4 * (y_quarter + (xx >> 9)))) & 15;
  }
};

Screen1024 screen1024(const VideoState* v, u32 s) {
  const u32 y = (crtc_reg(v, 13) + s) & 0x3FF;
  return {v->gvram + (y & 0x1FF) * 512, crtc_reg(v, 12) & 0x3FF, y >> 9 << 1};
}

// A 65536-colour pixel as H << 8 | L.
struct Word65536 {
  const u16* row;
  u32 x;
  u32 operator()(u32 i) const { return row[(x + i) & 0x1FF]; }
};

struct Planes65536 {
  Plane p3, p2, p1, p0;
  u32 operator()(u32 i) const { return p3(i) << 12 | p2(i) << 8 | p1(i) << 4 | p0(i); }
};

template <bool Fill, class Source, class Pixel>
void draw_loop(const VideoState* v, const Source& src, const Pixel& pixel) {
  u32* out = render_buffers()->graphic;
  const i32 width = render_width(v);
  for (i32 i = 0; i < width; ++i) {
    const u32 c = pixel(src(u32(i)));
    if (Fill || !(c & HIDDEN)) out[i] = c;
  }
  render_buffers()->graphic_untouched = 0;
}

template <class Source>
void draw_table(const VideoState* v, const Source& src, const u32* table, bool fill) {
  auto pixel = [table](u32 index) { return table[index]; };
  if (fill)
    draw_loop<true>(v, src, pixel);
  else
    draw_loop<false>(v, src, pixel);
}

// The pixel rules of the plain rows: palette index to tagged colour, and whether overlay mode skips
// the index. `special` is the tag the special-by-index rule gives (only the front page gets one);
// `mask` the index bits whose pages are on (256 colours).
enum Rule { RULE_NORMAL, RULE_INDEX, RULE_COLOUR, RULE_BACK_HALFTONE };

template <u32 R>
u32 rule_colour(const u16* pal, u32 idx, u32 special) {
  if constexpr (R == RULE_NORMAL) {
    return pal[idx];
  } else if constexpr (R == RULE_INDEX) {
    return pal[idx & 0xFE] | ((idx & 1) ? special : 0);
  } else if constexpr (R == RULE_COLOUR) {
    return pal[idx] | ((pal[idx] & 1) ? T : 0);
  } else {
    const u32 e = pal[idx & 0xFE];
    if (e & 1) return half_tone(e, pal[0]) | T;
    return (idx & 1) ? pal[1] : e;
  }
}

template <u32 R>
bool rule_hides(u32 idx, u32 mask) {
  if constexpr (R == RULE_INDEX)
    return (idx & 0xFE & mask) == 0;
  else if constexpr (R == RULE_BACK_HALFTONE)
    return idx == 0;
  else
    return (idx & mask) == 0;
}

template <u32 R>
void rule_table(u32* table, u32 size, const u16* pal, u32 special, u32 mask, bool fill) {
  for (u32 i = 0; i < size; ++i) table[i] = rule_colour<R>(pal, i, special) | ((!fill && rule_hides<R>(i, mask)) ? HIDDEN : 0);
}

// The 256-colour pixels of the pages that are on, from VC R2 bits 1-0 (pair 0) or 3-2 (pair 1).
u32 pair_mask(u32 r2, u32 n) {
  const u32 bits = r2 >> (2 * n);
  return ((bits & 2) ? 0xF0 : 0) | ((bits & 1) ? 0x0F : 0);
}

using Routine = void (*)(VideoState* v, u32 s);
using PageRoutine = void (*)(VideoState* v, u32 s, u32 page, bool fill);

template <u32 R>
void gfx_1024(VideoState* v, u32 s) {
  u32 table[16];
  rule_table<R>(table, 16, v->palette, T, 0x0F, true);
  draw_table(v, screen1024(v, s), table, true);
}

template <u32 R>
void gfx_page16(VideoState* v, u32 s, u32 slot, bool fill) {
  u32 table[16];
  rule_table<R>(table, 16, v->palette, slot == 0 ? T : 0, 0x0F, fill);
  draw_table(v, Page16{plane_field(v, 2 * slot, s)}, table, fill);
}

template <u32 R>
void gfx_page256(VideoState* v, u32 s, u32 pair, bool fill) {
  u32 table[256];
  rule_table<R>(table, 256, v->palette, pair == 0 ? T : 0, pair_mask(v->vc_r2, 0), fill);
  draw_table(v, pair256(v, pair, s), table, fill);
}

void gfx_1024_halftone_index(VideoState* v, u32 s) {
  const u16* pal = v->palette;
  u32 table[16];
  for (u32 idx = 0; idx < 16; ++idx) {
    const u32 even = idx & 0x0E;
    if (!even)
      table[idx] = pal[0];
    else
      table[idx] = (idx & 1) ? half_tone(pal[even], pal[even + 1]) | T : pal[even];
  }
  draw_table(v, screen1024(v, s), table, true);
}

void gfx_1024_halftone_colour(VideoState* v, u32 s) {
  const u16* pal = v->palette;
  u32 table[16];
  for (u32 idx = 0; idx < 16; ++idx) {
    const u32 e = pal[idx & 0xFE];
    if (idx == 0)
      table[idx] = e | ((e & 1) ? T : 0);
    else
      table[idx] = (e & 1) ? half_tone(e, pal[idx | 1]) | T : pal[idx];
  }
  draw_table(v, screen1024(v, s), table, true);
}

// Front 16-colour pages blended with the page behind: entry h << 4 | k for slot 0 value h and
// slot 1 value k.
void gfx_front16_halftone_index(VideoState* v, u32 s, u32, bool fill) {
  const u16* pal = v->palette;
  const bool back_on = v->vc_r2 & 2;
  u32 table[256];
  for (u32 h = 0; h < 16; ++h)
    for (u32 k = 0; k < 16; ++k) {
      const u32 b = k & 0x0E;
      u32 c;
      if (h & 0x0E)
        c = (h & 1) ? half_tone(pal[h & 0x0E], pal[b + 1]) | T : pal[h & 0x0E];
      else if (back_on && b)
        c = pal[b];
      else
        c = fill ? pal[0] : HIDDEN;
      table[h << 4 | k] = c;
    }
  draw_table(v, Front16{plane_field(v, 0, s), plane_field(v, 2, s)}, table, fill);
}

// The special-by-colour half-tone decision for front index h and back index k; `front_on` and
// `back_on` are h and k tested against the pages that are on.
u32 front_halftone_colour(const u16* pal, u32 h, u32 k, bool front_on, bool back_on) {
  const u32 e0 = pal[h & 0xFE];
  const u32 e1 = pal[k & 0xFE];
  const bool i0 = e0 & 1;
  const bool i1 = e1 & 1;
  if (front_on) {
    if (!(h & 1) || (h >= 3 && i0)) {
      if (!i0) return e0;
      return half_tone(e0, k ? pal[k | 1] : pal[1]) | T;
    }
    if (k) return (i0 && i1) ? half_tone(e0, pal[k | 1]) | T : pal[k | 1];
    return pal[1] | ((i0 && i1) ? T : 0);
  }
  if (k) return i1 ? half_tone(e1, back_on ? pal[k | 1] : pal[1]) | T : pal[k];
  return pal[0] | (i0 ? T : 0);
}

void gfx_front16_halftone_colour(VideoState* v, u32 s, u32, bool fill) {
  const u16* pal = v->palette;
  const bool slot1_on = v->vc_r2 & 2;
  u32 table[256];
  for (u32 h = 0; h < 16; ++h)
    for (u32 k = 0; k < 16; ++k)
      table[h << 4 | k] = (!fill && !h && !k) ? HIDDEN : front_halftone_colour(pal, h, k, h != 0, slot1_on && (k & 0xFE));
  draw_table(v, Front16{plane_field(v, 0, s), plane_field(v, 2, s)}, table, fill);
}

void gfx_front256_halftone_index(VideoState* v, u32 s, u32, bool) {
  const u16* pal = v->palette;
  const u32 mask0 = pair_mask(v->vc_r2, 0);
  const u32 mask1 = pair_mask(v->vc_r2, 1);
  auto pixel = [=](u32 hk) -> u32 {
    const u32 f = (hk >> 8) & 0xFE;
    const u32 g = hk & 0xFE;
    if (f & mask0) return (hk & 0x100) ? half_tone(pal[f], pal[g + 1]) | T : pal[f];
    return (g & mask1) ? pal[g] : pal[0];
  };
  draw_loop<true>(v, Front256{pair256(v, 0, s), pair256(v, 1, s)}, pixel);
}

void gfx_front256_halftone_colour(VideoState* v, u32 s, u32, bool) {
  const u16* pal = v->palette;
  const u32 mask0 = pair_mask(v->vc_r2, 0);
  const u32 mask1 = pair_mask(v->vc_r2, 1);
  auto pixel = [=](u32 hk) {
    const u32 h = hk >> 8;
    const u32 k = hk & 0xFF;
    return front_halftone_colour(pal, h, k, h & mask0, k & 0xFE & mask1);
  };
  draw_loop<true>(v, Front256{pair256(v, 0, s), pair256(v, 1, s)}, pixel);
}

// 65536 colours: the palette read as 512 bytes in emulated order gives the high colour byte from
// H and the low one from L.
u32 palette_byte(const u16* pal, u32 b) { return (b & 1) ? pal[b >> 1] & 0xFF : pal[b >> 1] >> 8; }
u32 high_byte(const u16* pal, u32 h) { return palette_byte(pal, 2 * (h & 0xFE) + 2 + (h & 1)); }
u32 low_byte(const u16* pal, u32 l) { return palette_byte(pal, 2 * (l & 0xFE) + (l & 1)); }
u32 low_even(const u16* pal, u32 l) { return palette_byte(pal, 2 * (l & 0xFE)); }
u32 low_odd(const u16* pal, u32 l) { return palette_byte(pal, 2 * (l & 0xFE) + 3); }

enum Rule65536 { C65536_NORMAL, C65536_INDEX, C65536_COLOUR, C65536_HALFTONE_INDEX, C65536_HALFTONE_COLOUR };

template <u32 R>
struct Pixel65536 {
  u32 high[256];
  u32 low[256];
  u32 odd[256];
  u32 zero;

  explicit Pixel65536(const u16* pal) {
    for (u32 n = 0; n < 256; ++n) {
      high[n] = high_byte(pal, n) << 8;
      const u32 even = low_even(pal, n);
      if constexpr (R == C65536_NORMAL) low[n] = low_byte(pal, n);
      if constexpr (R == C65536_INDEX) low[n] = even | ((n & 1) ? T : 0);
      if constexpr (R == C65536_COLOUR) low[n] = low_byte(pal, n) | ((low_byte(pal, n) & 1) ? T : 0);
      if constexpr (R == C65536_HALFTONE_INDEX) low[n] = even, odd[n] = low_odd(pal, n);
      if constexpr (R == C65536_HALFTONE_COLOUR) low[n] = even | ((even & 1) ? T : 0);
    }
    zero = pal[0] | ((pal[0] & 1) ? T : 0);
  }

  u32 operator()(u32 w) const {
    const u32 c = high[w >> 8] | low[w & 0xFF];
    if constexpr (R == C65536_HALFTONE_INDEX) {
      if (w & 1) return half_tone(c, high[w >> 8] | odd[w & 0xFF]) | T;
    }
    if constexpr (R == C65536_HALFTONE_COLOUR) {
      if (!w) return zero;
    }
    return c;
  }
};

template <u32 R>
void gfx_65536(VideoState* v, u32 s) {
  const Pixel65536<R> pixel(v->palette);
  // Planes in natural order with one scroll read each pixel as a single word.
  bool one_scroll = (v->vc_r1 & 0xFF) == 0xE4;
  for (u32 p = 1; p < 4; ++p) {
    one_scroll = one_scroll && (crtc_reg(v, 12 + 2 * p) & 0x1FF) == (crtc_reg(v, 12) & 0x1FF);
    one_scroll = one_scroll && (crtc_reg(v, 13 + 2 * p) & 0x1FF) == (crtc_reg(v, 13) & 0x1FF);
  }
  if (one_scroll) {
    const Plane p0 = plane(v, 0, s);
    draw_loop<true>(v, Word65536{p0.row, p0.x}, pixel);
  } else {
    draw_loop<true>(v, Planes65536{plane_field(v, 6, s), plane_field(v, 4, s), plane_field(v, 2, s), plane_field(v, 0, s)}, pixel);
  }
}

constexpr Routine gfx_1024_normal = gfx_1024<RULE_NORMAL>;
constexpr Routine gfx_1024_index = gfx_1024<RULE_INDEX>;
constexpr Routine gfx_1024_colour = gfx_1024<RULE_COLOUR>;
constexpr PageRoutine gfx_page16_normal = gfx_page16<RULE_NORMAL>;
constexpr PageRoutine gfx_page16_index = gfx_page16<RULE_INDEX>;
constexpr PageRoutine gfx_page16_colour = gfx_page16<RULE_COLOUR>;
constexpr PageRoutine gfx_page16_back_halftone = gfx_page16<RULE_BACK_HALFTONE>;
constexpr PageRoutine gfx_page256_normal = gfx_page256<RULE_NORMAL>;
constexpr PageRoutine gfx_page256_index = gfx_page256<RULE_INDEX>;
constexpr PageRoutine gfx_page256_colour = gfx_page256<RULE_COLOUR>;
constexpr PageRoutine gfx_page256_back_halftone = gfx_page256<RULE_BACK_HALFTONE>;
constexpr Routine gfx_65536_normal = gfx_65536<C65536_NORMAL>;
constexpr Routine gfx_65536_index = gfx_65536<C65536_INDEX>;
constexpr Routine gfx_65536_colour = gfx_65536<C65536_COLOUR>;
constexpr Routine gfx_65536_halftone_index = gfx_65536<C65536_HALFTONE_INDEX>;
constexpr Routine gfx_65536_halftone_colour = gfx_65536<C65536_HALFTONE_COLOUR>;

// By graphics rule. Rule 3 comes only with half-tone pages, where the single-layer screens take
// their half-tone routines; a saved state that pairs them otherwise still finds one here.
constexpr Routine SCREEN1024[4] = {gfx_1024_normal, gfx_1024_index, gfx_1024_colour, gfx_1024_halftone_colour};
constexpr Routine COLOUR65536[4] = {gfx_65536_normal, gfx_65536_index, gfx_65536_colour, gfx_65536_halftone_colour};
constexpr PageRoutine PAGE16[4] = {gfx_page16_normal, gfx_page16_index, gfx_page16_colour, gfx_page16_back_halftone};
constexpr PageRoutine PAGE256[4] = {gfx_page256_normal, gfx_page256_index, gfx_page256_colour,
                                    gfx_page256_back_halftone};

// Half-tone pages, by VC R2 bit 10: 0 special by colour, 1 special by index.
constexpr Routine SCREEN1024_HALFTONE[2] = {gfx_1024_halftone_colour, gfx_1024_halftone_index};
constexpr Routine COLOUR65536_HALFTONE[2] = {gfx_65536_halftone_colour, gfx_65536_halftone_index};
constexpr PageRoutine FRONT16_HALFTONE[2] = {gfx_front16_halftone_colour, gfx_front16_halftone_index};
constexpr PageRoutine FRONT256_HALFTONE[2] = {gfx_front256_halftone_colour, gfx_front256_halftone_index};

}  // namespace

void render_graphics_line(VideoState* v, u32 s) {
  const u32 r2 = v->vc_r2;
  const bool halftone = (r2 & 0x1A00) == 0x1A00;
  const u32 by_index = (r2 >> 10) & 1;
  const u32 rule = v->graphics_rule & 3;

  if (v->vc_r0 & 4) {
    if (r2 & 0x10) (halftone ? SCREEN1024_HALFTONE[by_index] : SCREEN1024[rule])(v, s);
    return;
  }
  switch (v->vc_r0 & 3) {
    case 0: {
      // Back to front: the first page drawn fills the line, the others overlay it.
      const bool back = r2 & 0x0C;
      if (r2 & 8) PAGE16[rule](v, s, 3, true);
      if (r2 & 4) PAGE16[rule](v, s, 2, !(r2 & 8));
      if (halftone && (r2 & 1)) {
        FRONT16_HALFTONE[by_index](v, s, 0, !back);
        return;
      }
      if (r2 & 2) PAGE16[rule](v, s, 1, !back);
      if (r2 & 1) PAGE16[rule](v, s, 0, !(r2 & 0x0E));
      return;
    }
    case 3:
      if (r2 & 0x0F) (halftone ? COLOUR65536_HALFTONE[by_index] : COLOUR65536[rule])(v, s);
      return;
    default:
      if (halftone && (r2 & 0x03)) {
        FRONT256_HALFTONE[by_index](v, s, 0, true);
        return;
      }
      if (r2 & 0x0C) PAGE256[rule](v, s, 1, true);
      if (r2 & 0x03) PAGE256[rule](v, s, 0, !(r2 & 0x0C));
      return;
  }
}
