// The graphic screen of one line: addressing per colour layout, pixel rules per special mode.

#include <algorithm>
#include <cstring>
#include <utility>

#include "render.h"
#include "video.h"

namespace {

constexpr u32 T = TAG_SPECIAL;
// Marks an entry of a half-tone front table that overlay mode leaves unwritten; it never reaches
// the buffer.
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

// Source and pixel rule come by value so that their fields stay in registers across the stores.
template <bool Fill, class Source, class Pixel>
void draw_loop(const VideoState* v, const Source src, const Pixel pixel) {
  u32* out = v->renderer->lines.graphic;
  const i32 width = render_width(v);
  for (i32 i = 0; i < width; ++i) {
    const u32 c = pixel(src(u32(i)));
    if constexpr (Fill)
      out[i] = c;
    else
      out[i] = (c & HIDDEN) ? out[i] : c;
  }
  v->renderer->lines.graphic_untouched = 0;
}

template <class Source>
void draw_table(const VideoState* v, const Source& src, const u32* table, bool fill) {
  auto pixel = [table](u32 index) { return table[index]; };
  if (fill)
    draw_loop<true>(v, src, pixel);
  else
    draw_loop<false>(v, src, pixel);
}

// The pixel rules of the plain rows: palette index to tagged colour. `special` is the tag the
// special-by-index rule gives (only the front page gets one).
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
void rule_table(u32* table, u32 size, const u16* pal, u32 special) {
  for (u32 i = 0; i < size; ++i) table[i] = rule_colour<R>(pal, i, special);
}

// The index bits that make a pixel of a page cover the pages behind it; `mask` the index bits
// whose pages are on.
template <u32 R>
u32 rule_visible(u32 mask) {
  if constexpr (R == RULE_INDEX)
    return 0xFE & mask;
  else if constexpr (R == RULE_BACK_HALFTONE)
    return 0xFF;
  else
    return mask;
}

// The 256-colour pixels of the pages that are on, from VC R2 bits 1-0 (pair 0) or 3-2 (pair 1).
u32 pair_mask(u32 r2, u32 n) {
  const u32 bits = r2 >> (2 * n);
  return ((bits & 2) ? 0xF0 : 0) | ((bits & 1) ? 0x0F : 0);
}

using Routine = void (*)(VideoState* v, u32 s);
using FrontRoutine = void (*)(VideoState* v, u32 s, bool fill);

template <u32 R>
void gfx_1024(VideoState* v, u32 s) {
  u32 table[16];
  rule_table<R>(table, 16, v->palette, T);
  draw_table(v, screen1024(v, s), table, true);
}

// The 16-colour and 256-colour pages a line shows under one rule are drawn in one pass: back to
// front, each page that is visible at a pixel replaces the index of those behind it, so the first
// page fills the line and the others overlay it as if drawn one after the other. The pass picks
// an index into the line's colour table per pixel; that part runs on whole vectors.
struct Page {
  Plane lo, hi;  // a 16-colour page uses lo only
  bool front;    // slot 0 or pair 0: the only page special-by-index tags
};

// Sixteen-bit arithmetic throughout lets a vector hold eight pixels.
template <u32 P>
u16 page_index(const u16* const* p, const u16* shift, u32 j) {
  const u16 lo = u16((p[0][j] >> shift[0]) & 15);
  if constexpr (P == 1)
    return lo;
  else
    return u16(((p[1][j] >> shift[1]) & 15) << 4 | lo);
}

// The code a page in front leaves: its own where it is visible, the one behind it elsewhere.
// Plain pages cover wherever their index is not 0 and share the colour table of the pages behind.
template <u32 P, bool Plain>
u16 cover(u16 code, const u16* const* p, const u16* shift, u16 visible, u16 base, u32 j) {
  const u16 idx = page_index<P>(p, shift, j);
  if constexpr (Plain) {
    return u16(idx | (code & -u16(idx == 0)));
  } else {
    const u16 mask = u16(-u16((idx & visible) != 0));
    return u16((code & ~mask) | ((base + idx) & mask));
  }
}

// Walks [0, width) in runs in which none of the M planes wraps round its 512-pixel row, handing
// `run` the start, the length and each plane's words for the run.
template <u32 M, class Run>
void plane_runs(const Plane* planes, u32 width, Run run) {
  for (u32 i = 0; i < width;) {
    u32 n = width - i;
    const u16* p[M];
    for (u32 k = 0; k < M; ++k) {
      const u32 col = (planes[k].x + i) & 0x1FF;
      p[k] = planes[k].row + col;
      n = std::min(n, 512 - col);
    }
    run(i, n, p);
    i += n;
  }
}

// P planes per page, N pages, back page first.
template <u32 P, bool Plain, u32 N>
void stack_pages(const Page* pages, const u16* visible, const u16* base, u16* codes, u32 width) {
  Plane planes[N * P];
  u16 shift[N][P];
  for (u32 k = 0; k < N; ++k)
    for (u32 q = 0; q < P; ++q) {
      planes[k * P + q] = q ? pages[k].hi : pages[k].lo;
      shift[k][q] = u16(planes[k * P + q].shift);
    }
  plane_runs<N * P>(planes, width, [&](u32 i, u32 n, const u16* const* p) {
    u16* out = codes + i;
    // The pages in front are spelt out one by one so that the loop body stays straight.
    [&]<u32... K>(std::integer_sequence<u32, K...>) {
      for (u32 j = 0; j < n; ++j) {
        u16 code = u16(base[0] + page_index<P>(p, shift[0], j));
        ((code = cover<P, Plain>(code, p + (K + 1) * P, shift[K + 1], visible[K + 1], base[K + 1], j)), ...);
        out[j] = code;
      }
    }(std::make_integer_sequence<u32, N - 1>{});
  });
}

using StackRoutine = void (*)(const Page*, const u16*, const u16*, u16*, u32);
template <u32 P, bool Plain>
constexpr StackRoutine STACK_DEPTHS[4] = {stack_pages<P, Plain, 1>, stack_pages<P, Plain, 2>, stack_pages<P, Plain, 3>,
                                          stack_pages<P, Plain, 4>};

// By planes per page and plainness.
constexpr const StackRoutine* STACKS[2][2] = {{STACK_DEPTHS<1, false>, STACK_DEPTHS<1, true>},
                                              {STACK_DEPTHS<2, false>, STACK_DEPTHS<2, true>}};

// `size` 16 for 16-colour pages, 256 for pairs; `mask` the index bits whose pages are on.
template <u32 R>
void gfx_pages(VideoState* v, const Page* pages, u32 count, u32 size, u32 mask) {
  // Special by index tags the front page only: it gets a table of its own after the common one.
  u32 table[512];
  rule_table<R>(table, size, v->palette, 0);
  if constexpr (R == RULE_INDEX) rule_table<R>(table + size, size, v->palette, T);
  u16 visible[4], base[4];
  for (u32 k = 0; k < count; ++k) {
    visible[k] = u16(rule_visible<R>(mask));
    base[k] = u16((R == RULE_INDEX && pages[k].front) ? size : 0);
  }
  const u32 width = u32(render_width(v));
  u16 codes[LINE_PIXELS];
  const bool plain = R != RULE_INDEX && (rule_visible<R>(mask) & (size - 1)) == size - 1;
  STACKS[size == 256][plain][count - 1](pages, visible, base, codes, width);
  u32* out = v->renderer->lines.graphic;
  for (u32 i = 0; i < width; ++i) out[i] = table[codes[i]];
  v->renderer->lines.graphic_untouched = 0;
}

using PagesRoutine = void (*)(VideoState* v, const Page* pages, u32 count, u32 size, u32 mask);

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
void gfx_front16_halftone_index(VideoState* v, u32 s, bool fill) {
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

void gfx_front16_halftone_colour(VideoState* v, u32 s, bool fill) {
  const u16* pal = v->palette;
  const bool slot1_on = v->vc_r2 & 2;
  u32 table[256];
  for (u32 h = 0; h < 16; ++h)
    for (u32 k = 0; k < 16; ++k)
      table[h << 4 | k] =
          (!fill && !h && !k) ? HIDDEN : front_halftone_colour(pal, h, k, h != 0, slot1_on && (k & 0xFE));
  draw_table(v, Front16{plane_field(v, 0, s), plane_field(v, 2, s)}, table, fill);
}

void gfx_front256_halftone_index(VideoState* v, u32 s, bool) {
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

void gfx_front256_halftone_colour(VideoState* v, u32 s, bool) {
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

// 65536 colours: the palette read as 512 bytes in emulated order (byte 2k the high byte of entry
// k) gives the high colour byte from H and the low one from L. For H even that is the high byte of
// entry H + 1, for H odd the low byte of entry H; for L even the high byte of entry L, for L odd
// the low byte of entry L - 1. The special rules read L's even entry, and the blend its odd one.
enum Rule65536 { C65536_NORMAL, C65536_INDEX, C65536_COLOUR, C65536_HALFTONE_INDEX, C65536_HALFTONE_COLOUR };

template <u32 R>
struct Pixel65536 {
  u32 high[256];
  u32 low[256];
  u32 odd[256];
  u32 zero;

  void build(const u16* pal) {
    for (u32 e = 0; e < 256; e += 2) {
      const u32 even_entry = pal[e];
      const u32 next_entry = pal[e + 1];
      high[e] = next_entry & 0xFF00;
      high[e + 1] = (next_entry & 0xFF) << 8;
      const u32 even = even_entry >> 8;
      if constexpr (R == C65536_NORMAL) {
        low[e] = even;
        low[e + 1] = even_entry & 0xFF;
      } else if constexpr (R == C65536_INDEX) {
        low[e] = even;
        low[e + 1] = even | T;
      } else if constexpr (R == C65536_COLOUR) {
        low[e] = even | ((even & 1) ? T : 0);
        low[e + 1] = (even_entry & 0xFF) | ((even_entry & 1) ? T : 0);
      } else {
        low[e] = low[e + 1] = even | ((R == C65536_HALFTONE_COLOUR && (even & 1)) ? T : 0);
        odd[e] = odd[e + 1] = next_entry & 0xFF;
      }
    }
    zero = pal[0] | ((pal[0] & 1) ? T : 0);
  }

  u32 operator()(u32 w) const {
    const u32 c = high[w >> 8] | low[w & 0xFF];
    if constexpr (R == C65536_HALFTONE_INDEX) {
      const u32 blended = half_tone(c, high[w >> 8] | odd[w & 0xFF]) | T;
      return (w & 1) ? blended : c;
    } else if constexpr (R == C65536_HALFTONE_COLOUR) {
      return w ? c : zero;
    } else {
      return c;
    }
  }
};

// The tables of each rule, kept from line to line while the graphic palette stays the same.
template <u32 R>
struct Cached65536 {
  Pixel65536<R> pixel;
  u16 palette[256];
  bool built;
};

}  // namespace

struct GraphicCache {
  Cached65536<C65536_NORMAL> normal;
  Cached65536<C65536_INDEX> index;
  Cached65536<C65536_COLOUR> colour;
  Cached65536<C65536_HALFTONE_INDEX> halftone_index;
  Cached65536<C65536_HALFTONE_COLOUR> halftone_colour;
};

GraphicCache* graphic_cache_create() { return zalloc<GraphicCache>(); }

void graphic_cache_destroy(GraphicCache* cache) { zfree(cache); }

namespace {

template <u32 R>
Cached65536<R>& rule_cache(GraphicCache* cache) {
  if constexpr (R == C65536_NORMAL) return cache->normal;
  else if constexpr (R == C65536_INDEX) return cache->index;
  else if constexpr (R == C65536_COLOUR) return cache->colour;
  else if constexpr (R == C65536_HALFTONE_INDEX) return cache->halftone_index;
  else return cache->halftone_colour;
}

template <u32 R>
const Pixel65536<R>& pixel65536(GraphicCache* cache, const u16* pal) {
  Cached65536<R>& c = rule_cache<R>(cache);
  if (!c.built || std::memcmp(c.palette, pal, sizeof c.palette) != 0) {
    std::memcpy(c.palette, pal, sizeof c.palette);
    c.pixel.build(pal);
    c.built = true;
  }
  return c.pixel;
}

template <u32 R>
void gfx_65536(VideoState* v, u32 s) {
  const Pixel65536<R>& pixel = pixel65536<R>(v->renderer->graphic, v->palette);
  // Planes in natural order with one scroll read each pixel as a single word.
  bool one_scroll = (v->vc_r1 & 0xFF) == 0xE4;
  for (u32 p = 1; p < 4; ++p) {
    one_scroll = one_scroll && (crtc_reg(v, 12 + 2 * p) & 0x1FF) == (crtc_reg(v, 12) & 0x1FF);
    one_scroll = one_scroll && (crtc_reg(v, 13 + 2 * p) & 0x1FF) == (crtc_reg(v, 13) & 0x1FF);
  }
  const u32 width = u32(render_width(v));
  u32* out = v->renderer->lines.graphic;
  if (one_scroll) {
    const Plane p0 = plane(v, 0, s);
    plane_runs<1>(&p0, width, [&](u32 i, u32 n, const u16* const* p) {
      for (u32 j = 0; j < n; ++j) out[i + j] = pixel(p[0][j]);
    });
  } else {
    // Nibble k of the word from the plane VC R1 names in bits 2k + 1 to 2k.
    const Plane planes[4] = {plane_field(v, 0, s), plane_field(v, 2, s), plane_field(v, 4, s), plane_field(v, 6, s)};
    const u16 shift[4] = {u16(planes[0].shift), u16(planes[1].shift), u16(planes[2].shift), u16(planes[3].shift)};
    u16 words[LINE_PIXELS];
    const bool natural = (v->vc_r1 & 0xFF) == 0xE4;
    plane_runs<4>(planes, width, [&](u32 i, u32 n, const u16* const* p) {
      const u16 *p0 = p[0], *p1 = p[1], *p2 = p[2], *p3 = p[3];
      const u16 s0 = shift[0], s1 = shift[1], s2 = shift[2], s3 = shift[3];
      u16* w = words + i;
      // In natural order each plane's nibble is already in its place.
      if (natural)
        for (u32 j = 0; j < n; ++j)
          w[j] = u16((p3[j] & 0xF000) | (p2[j] & 0x0F00) | (p1[j] & 0x00F0) | (p0[j] & 0x000F));
      else
        for (u32 j = 0; j < n; ++j)
          w[j] = u16(((p3[j] >> s3) & 15) << 12 | ((p2[j] >> s2) & 15) << 8 | ((p1[j] >> s1) & 15) << 4 |
                     ((p0[j] >> s0) & 15));
    });
    for (u32 i = 0; i < width; ++i) out[i] = pixel(words[i]);
  }
  v->renderer->lines.graphic_untouched = 0;
}

constexpr Routine gfx_1024_normal = gfx_1024<RULE_NORMAL>;
constexpr Routine gfx_1024_index = gfx_1024<RULE_INDEX>;
constexpr Routine gfx_1024_colour = gfx_1024<RULE_COLOUR>;
constexpr Routine gfx_65536_normal = gfx_65536<C65536_NORMAL>;
constexpr Routine gfx_65536_index = gfx_65536<C65536_INDEX>;
constexpr Routine gfx_65536_colour = gfx_65536<C65536_COLOUR>;
constexpr Routine gfx_65536_halftone_index = gfx_65536<C65536_HALFTONE_INDEX>;
constexpr Routine gfx_65536_halftone_colour = gfx_65536<C65536_HALFTONE_COLOUR>;

// By graphics rule. Rule 3 comes only with half-tone pages, where the single-layer screens take
// their half-tone routines; a saved state that pairs them otherwise still finds one here.
constexpr Routine SCREEN1024[4] = {gfx_1024_normal, gfx_1024_index, gfx_1024_colour, gfx_1024_halftone_colour};
constexpr Routine COLOUR65536[4] = {gfx_65536_normal, gfx_65536_index, gfx_65536_colour, gfx_65536_halftone_colour};
constexpr PagesRoutine PAGES[4] = {gfx_pages<RULE_NORMAL>, gfx_pages<RULE_INDEX>, gfx_pages<RULE_COLOUR>,
                                   gfx_pages<RULE_BACK_HALFTONE>};

// Half-tone pages, by VC R2 bit 10: 0 special by colour, 1 special by index.
constexpr Routine SCREEN1024_HALFTONE[2] = {gfx_1024_halftone_colour, gfx_1024_halftone_index};
constexpr Routine COLOUR65536_HALFTONE[2] = {gfx_65536_halftone_colour, gfx_65536_halftone_index};
constexpr FrontRoutine FRONT16_HALFTONE[2] = {gfx_front16_halftone_colour, gfx_front16_halftone_index};
constexpr FrontRoutine FRONT256_HALFTONE[2] = {gfx_front256_halftone_colour, gfx_front256_halftone_index};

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
  const u32 colours = v->vc_r0 & 3;
  if (colours == 3) {
    if (r2 & 0x0F) (halftone ? COLOUR65536_HALFTONE[by_index] : COLOUR65536[rule])(v, s);
    return;
  }

  // The pages under the rule, back to front; the half-tone front pages come on top of them.
  Page pages[4];
  u32 count = 0;
  FrontRoutine front_halftone = nullptr;
  if (colours == 0) {
    for (i32 slot = 3; slot >= 0; --slot) {
      if (!(r2 >> slot & 1)) continue;
      if (slot == 1 && halftone && (r2 & 1)) continue;
      if (slot == 0 && halftone) {
        front_halftone = FRONT16_HALFTONE[by_index];
        break;
      }
      pages[count++] = {plane_field(v, 2 * slot, s), {}, slot == 0};
    }
    if (count) PAGES[rule](v, pages, count, 16, 0x0F);
  } else {
    if (halftone && (r2 & 0x03)) {
      FRONT256_HALFTONE[by_index](v, s, true);
      return;
    }
    if (r2 & 0x0C) pages[count++] = {plane_field(v, 4, s), plane_field(v, 6, s), false};
    if (r2 & 0x03) pages[count++] = {plane_field(v, 0, s), plane_field(v, 2, s), true};
    if (count) PAGES[rule](v, pages, count, 256, pair_mask(r2, 0));
  }
  if (front_halftone) front_halftone(v, s, count == 0);
}
