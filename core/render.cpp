#include "render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bus.h"
#include "framebuffer.h"
#include "video.h"

namespace {

constexpr u32 PRIORITY_BG1 = 0x3000000;
constexpr u32 PRIORITY_BG0 = 0x5000000;
constexpr u32 PRIORITY_TAKEN = 0x7000000;

// The 16-bit word at an even emulated address of the sprite/BG area.
u16 sprite_word(const VideoState* v, u32 address) { return bus_host_word(v->sprite_mem + (address & 0xFFFE)); }

// Eight PCG pixels from four bytes at `address`, the leftmost in bits 31-28.
u32 pcg_row8(const VideoState* v, u32 address) {
  return u32(sprite_word(v, address)) << 16 | sprite_word(v, address + 2);
}

// Row r of a 16 x 16 pattern: the left 8 x 8 blocks come first in the PCG, the right ones 64 bytes on.
u64 pcg_row16(const VideoState* v, u32 pattern, u32 r) {
  u32 base = 0xEB8000 + 128 * pattern + 4 * r;
  return u64(pcg_row8(v, base)) << 32 | pcg_row8(v, base + 64);
}

constexpr u32 byte_swap(u32 x) { return x >> 24 | (x >> 8 & 0xFF00) | (x << 8 & 0xFF0000) | x << 24; }
constexpr u32 nibble_swap(u32 x) { return (x >> 4 & 0x0F0F0F0F) | (x & 0x0F0F0F0F) << 4; }
constexpr u32 reverse_nibbles(u32 x) { return nibble_swap(byte_swap(x)); }

constexpr u64 reverse_nibbles(u64 x) { return u64(reverse_nibbles(u32(x))) << 32 | reverse_nibbles(u32(x >> 32)); }

// A sprite row arrives leftmost pixel in the top nibble and is drawn from the bottom nibble up, so
// an unflipped row is reversed and a horizontally flipped one is already in order. Flips vary from
// sprite to sprite without a pattern a branch could learn, so the choice is arithmetic.
template <class T>
T pixels_in_order(T row, u32 control) {
  const T reversed = reverse_nibbles(row);
  const T keep = T(0) - T((control >> 14) & 1);
  return reversed ^ ((reversed ^ row) & keep);
}

u32 shown_height(const VideoState* v) {
  return u32(std::clamp(std::min(v->disp_height, v->max_height), 0, i32(COMPOSED_HEIGHT)));
}

u32 r20_low(const VideoState* v) { return v->crtc_regs[41]; }

// Text and BG pixels are drawn two at a time, from tables that give the tagged colours of both
// pixels of a data byte as one 64-bit word (the left pixel in the low half, at the lower address).
u64 load_pair(const u32* p) {
  u64 x;
  std::memcpy(&x, p, 8);
  return x;
}

void store_pair(u32* p, u64 x) { std::memcpy(p, &x, 8); }

// Both halves all ones where the pixel is not 0; the left pixel is the high nibble of a PCG byte
// and the low nibble of a decoded text byte.
template <bool LeftHigh>
constexpr std::array<u64, 256> NONZERO_PAIRS = [] {
  std::array<u64, 256> t{};
  for (u32 n = 0; n < 256; ++n) {
    const u32 left = LeftHigh ? n >> 4 : n & 15;
    const u32 right = LeftHigh ? n & 15 : n >> 4;
    t[n] = (left ? 0xFFFFFFFFull : 0) | (right ? 0xFFFFFFFF00000000ull : 0);
  }
  return t;
}();

// Filling the line, or over it where the pixels are not 0.
enum PairMode { PAIRS_FILL, PAIRS_OVER };

// Eight pixels from the four bytes of `bytes`, lowest byte first.
template <u32 Mode>
void put_pairs(u32* out, u32 bytes, const u64* pairs, const u64* nonzero) {
  for (u32 q = 0; q < 4; ++q) {
    const u32 n = bytes >> (8 * q) & 0xFF;
    const u64 p = pairs[n];
    if constexpr (Mode == PAIRS_FILL) {
      store_pair(out + 2 * q, p);
    } else {
      const u64 old = load_pair(out + 2 * q);
      const u64 write = nonzero[n];
      store_pair(out + 2 * q, (old & ~write) | (p & write));
    }
  }
}

void refresh_bg_pairs(const VideoState* v) {
  BgPairs& bg_pairs = v->renderer->bg_pairs;
  for (u32 b = 0; b < 16; ++b) {
    const u16* block = v->palette + 256 + 16 * b;
    if (bg_pairs.built[b] && std::memcmp(bg_pairs.colours[b], block, 32) == 0) continue;
    std::memcpy(bg_pairs.colours[b], block, 32);
    for (u32 plane = 0; plane < 2; ++plane) {
      // Value 0 takes colour 0 of the block but not the BG's priority.
      u32 c[16];
      c[0] = block[0] | TAG_SPRITE;
      for (u32 n = 1; n < 16; ++n) c[n] = block[n] | (plane ? PRIORITY_BG1 : PRIORITY_BG0) | TAG_SPRITE;
      for (u32 n = 0; n < 256; ++n) bg_pairs.pairs[plane][b][n] = c[n >> 4] | u64(c[n & 15]) << 32;
    }
    bg_pairs.built[b] = true;
  }
}

void refresh_text_pairs(const VideoState* v) {
  TextPairs& text_pairs = v->renderer->text_pairs;
  if (text_pairs.built && std::memcmp(text_pairs.colours, v->text_colours, sizeof text_pairs.colours) == 0) return;
  std::memcpy(text_pairs.colours, v->text_colours, sizeof text_pairs.colours);
  for (u32 n = 0; n < 256; ++n) text_pairs.pairs[n] = v->text_colours[n & 15] | u64(v->text_colours[n >> 4]) << 32;
  text_pairs.built = true;
}

// Four bytes of PCG data (leftmost pixel in the top nibble) in drawing order, lowest byte first:
// those at `plain` as they stand, or, flipped horizontally, those at `flipped` backwards with their
// nibbles exchanged. The area keeps each 16-bit word byte-swapped, so a host load of the four bytes
// m0..m3 reads m1 m0 m3 m2. Flips vary from tile to tile without a pattern a branch could learn, so
// the choice is arithmetic.
u32 bytes_in_order(const u8* plain, const u8* flipped, u32 control) {
  u32 a, b;
  std::memcpy(&a, plain, 4);
  std::memcpy(&b, flipped, 4);
  a = (a >> 8 & 0x00FF00FF) | (a & 0x00FF00FF) << 8;
  b = nibble_swap(b >> 16 | b << 16);
  const u32 flip = 0u - ((control >> 14) & 1);
  return a ^ ((a ^ b) & flip);
}

// The BG map walk shared by 8 x 8 and 16 x 16 tiles, filling `line` (laid out as the text/sprite
// line, margin first).
template <u32 Pixels>
void draw_bg(const VideoState* v, u32* line, u32 plane, u32 map_base, u32 sx, u32 sy) {
  constexpr u32 shift = Pixels == 8 ? 3 : 4;
  const u8* map = v->sprite_mem + (map_base & 0xFFFF) + 128 * ((sy >> shift) & 0x3F);
  const u32 r = sy & (Pixels - 1);
  const i32 width = render_width(v);
  const u64* nonzero = NONZERO_PAIRS<true>.data();
  u32 c = (sx >> shift) & 0x3F;
  for (i32 x = -i32(sx & (Pixels - 1)); x < width; x += Pixels, c = (c + 1) & 0x3F) {
    const u32 entry = bus_host_word(map + 2 * c);
    const u32 row = r ^ ((Pixels - 1) * (entry >> 15));
    const u64* pairs = v->renderer->bg_pairs.pairs[plane][(entry >> 8) & 15];
    u32* out = line + LINE_MARGIN + x;
    if constexpr (Pixels == 8) {
      const u8* data = v->sprite_mem + 0x8000 + 32 * (entry & 0xFF) + 4 * row;
      put_pairs<PAIRS_FILL>(out, bytes_in_order(data, data, entry), pairs, nonzero);
    } else {
      const u8* left = v->sprite_mem + 0x8000 + 128 * (entry & 0xFF) + 4 * row;
      const u8* right = left + 64;
      put_pairs<PAIRS_FILL>(out, bytes_in_order(left, right, entry), pairs, nonzero);
      put_pairs<PAIRS_FILL>(out + 8, bytes_in_order(right, left, entry), pairs, nonzero);
    }
  }
}

// Plane 0 or 1 as its registers scroll it on sprite line y (16 x 16 tiles use plane 0's).
template <u32 Pixels>
void draw_bg_plane(const VideoState* v, u32* line, u32 plane, u32 y) {
  const u32 ctrl = sprite_word(v, 0xEB0808);
  const u32 sx = sprite_word(v, 0xEB0800 + 4 * plane) - u32(v->sprite_x_offset);
  const u32 sy = sprite_word(v, 0xEB0802 + 4 * plane) - u32(v->sprite_y_offset) + y;
  const u32 area_bit = plane ? 0x10 : 0x02;
  const u32 map_base = (ctrl & area_bit) ? 0xEBE000 : 0xEBC000;
  draw_bg<Pixels>(v, line, plane, map_base, sx, sy);
}

// A BG plane not first on the line is drawn whole into a line of its own and then laid over the
// line in a pass that runs on whole vectors: its pixels with a priority (not transparent) always,
// its transparent ones only over text colour 0 (`over_text`: the line may still hold some).
template <bool OverText>
void lay_bg(u32* out, const u32* bg, i32 width) {
  for (i32 x = 0; x < width; ++x) {
    const u32 b = bg[x];
    const u32 o = out[x];
    const bool take = ((b & PRIORITY_TAKEN) != 0) | (OverText && (o & TAG_TEXT_CLEAR) != 0);
    out[x] = take ? b : o;
  }
}

// The BG planes without the pair-table refresh, which the caller does once per line.
template <u32 Pixels>
void bg(VideoState* v, u32 plane, u32 y, bool over_text) {
  LineBuffers& lines = v->renderer->lines;
  u32* bg_line = v->renderer->bg_line;
  if (lines.text_sprite_untouched) {
    draw_bg_plane<Pixels>(v, lines.text_sprite, plane, y);
    lines.text_sprite_untouched = 0;
    return;
  }
  draw_bg_plane<Pixels>(v, bg_line, plane, y);
  u32* out = lines.text_sprite + LINE_MARGIN;
  const u32* in = bg_line + LINE_MARGIN;
  if (over_text)
    lay_bg<true>(out, in, render_width(v));
  else
    lay_bg<false>(out, in, render_width(v));
}

// The mixers: one loop per table, row and set of drawn buffers.
struct MixLine {
  const u32* g;
  const u32* t;
  u16* out;
  i32 width;
  u32 front_tag;
  u32 p0;
  u32 blend;
};

using Mixer = void (*)(const MixLine&);

enum MixTable { TABLE_NORMAL, TABLE_SPECIAL, TABLE_HALFTONE, TABLE_HALFTONE_TEXT0 };

// Branch-free, so that each line's loop runs on whole vectors.
template <u32 Table, u32 Row>
u32 mix_both(u32 g, u32 t, u32 front_tag, u32 p0, u32 blend) {
  const bool g_shows = (g & 0xFFFF) != 0;
  const bool t_shows = (t & 0xFFFF) != 0;
  const bool front = t_shows & ((t & front_tag) != 0);
  const bool special = (g & TAG_SPECIAL) != 0;
  const u32 g_over_t = g_shows ? g : t;
  if constexpr (Table == TABLE_NORMAL) {
    if constexpr (Row == 2) return t_shows ? t : g;
    return (Row == 1 && front) ? t : g_over_t;
  } else if constexpr (Table == TABLE_SPECIAL) {
    if constexpr (Row == 2) return (!t_shows | special) ? g : t;
    if constexpr (Row == 0) return (g_shows | special) ? g : t;
    return special ? g : (front ? t : g_over_t);
  } else if constexpr (Table == TABLE_HALFTONE) {
    if constexpr (Row == 2) return t_shows ? t : g;
    const bool mixed = special & (blend != 0) & ((t & (TAG_TEXT_CLEAR | TAG_TEXT | TAG_SPRITE)) != 0);
    const u32 under = mixed ? half_tone(g, t) : g_over_t;
    return (Row == 1 && front) ? t : under;
  } else {
    if constexpr (Row == 0) return half_tone(p0, g);
    const u32 blended = half_tone(g, p0);
    return (Row == 2 ? t_shows : front) ? t : blended;
  }
}

void mix_nothing(const MixLine& m) { std::memset(m.out, 0, size_t(m.width) * 2); }

void mix_text(const MixLine& m) {
  for (i32 x = 0; x < m.width; ++x) m.out[x] = u16(m.t[x]);
}

void mix_graphics(const MixLine& m) {
  for (i32 x = 0; x < m.width; ++x) m.out[x] = u16(m.g[x]);
}

template <u32 Table, u32 Row>
void mix_both_line(const MixLine& m) {
  const u32 front_tag = m.front_tag, p0 = m.p0, blend = m.blend;
  for (i32 x = 0; x < m.width; ++x) m.out[x] = u16(mix_both<Table, Row>(m.g[x], m.t[x], front_tag, p0, blend));
}

template <u32 Table>
constexpr Mixer MIXER_ROWS[4][4] = {
    {mix_nothing, mix_text, mix_graphics, mix_both_line<Table, 0>},
    {mix_nothing, mix_text, mix_graphics, mix_both_line<Table, 1>},
    {mix_nothing, mix_text, mix_graphics, mix_both_line<Table, 2>},
    // Graphics at priority 3 hides text, BG and sprites altogether.
    {mix_nothing, mix_nothing, mix_graphics, mix_graphics},
};

// By mixer mode, priority row and which buffers were drawn (bit 0 text/sprites, bit 1 graphics).
constexpr const Mixer (*MIXERS[4])[4] = {MIXER_ROWS<TABLE_NORMAL>, MIXER_ROWS<TABLE_SPECIAL>,
                                          MIXER_ROWS<TABLE_HALFTONE>, MIXER_ROWS<TABLE_HALFTONE_TEXT0>};

}  // namespace

Renderer* renderer_create() {
  auto* r = zalloc<Renderer>();
  if (!r) return nullptr;
  r->graphic = graphic_cache_create();
  if (r->graphic) return r;
  zfree(r);
  return nullptr;
}

void renderer_destroy(Renderer* renderer) {
  if (!renderer) return;
  graphic_cache_destroy(renderer->graphic);
  zfree(renderer);
}

i32 render_width(const VideoState* v) {
  return std::clamp(std::min(v->disp_width, v->max_width), 0, i32(COMPOSED_WIDTH));
}

void render_line(VideoState* v, u32 line) {
  LineBuffers& lines = v->renderer->lines;
  if (line >= shown_height(v)) return;
  const u32 source = (r20_low(v) & 0x18) == 0x18 ? 2 * line : line;

  lines.graphic_untouched = 1;
  render_graphics_line(v, source);

  lines.text_sprite_untouched = 1;
  const u32 tp = (v->vc_r1 >> 10) & 3;
  const u32 sp = (v->vc_r1 >> 12) & 3;
  if (tp > sp) {
    render_text_line(v, source);
    render_sprite_layer(v, source);
  } else {
    render_sprite_layer(v, source);
    render_text_line(v, source);
  }

  // The mixer follows from the two saved selection fields, so a loaded state needs nothing rebuilt.
  const u32 index = (lines.text_sprite_untouched ? 0 : 1) + (lines.graphic_untouched ? 0 : 2);
  const MixLine m{lines.graphic,      lines.text_sprite + LINE_MARGIN, v->renderer->picture + line * COMPOSED_WIDTH, render_width(v),
                  v->front_tag,       v->palette[256],                 u32(v->vc_r2 >> 8 & 1)};
  MIXERS[v->mixer_mode & 3][(v->priority_row >> 2) & 3][index](m);
}

void render_text_line(VideoState* v, u32 s) {
  LineBuffers& lines = v->renderer->lines;
  if (!(v->vc_r2 & 0x20)) return;
  const u32 t = (crtc_reg(v, 11) + s) & 0x3FF;
  u32* row = v->text_rows + t * 128;

  u32& dirty = v->text_row_dirty[t >> 5];
  if (dirty >> (t & 31) & 1) {
    // Plane k, word i of the row: the left eight pixels in the host word's high byte.
    const u8* p = v->tvram + t * 128;
    for (u32 i = 0; i < 64; ++i) {
      u32 hi = 0, lo = 0;
      for (u32 k = 0; k < 4; ++k) {
        u16 w = bus_host_word(p + k * 0x20000 + 2 * i);
        hi |= SPREAD[w >> 8] << k;
        lo |= SPREAD[w & 0xFF] << k;
      }
      row[2 * i] = hi;
      row[2 * i + 1] = lo;
    }
    dirty &= ~(1u << (t & 31));
  }

  if (v->text_palette_dirty) {
    v->text_colours[0] = v->palette[256] | TAG_TEXT_CLEAR;
    for (u32 c = 1; c < 16; ++c) v->text_colours[c] = v->palette[256 + c] | TAG_TEXT;
    v->text_palette_dirty = 0;
  }

  const i32 width = render_width(v);
  if (width <= 0) return;
  const u32 x = crtc_reg(v, 10) & 0x3FF;
  const u32 groups = ((u32(width) + (x & 7) - 1) >> 3) + 1;
  refresh_text_pairs(v);
  const u64* pairs = v->renderer->text_pairs.pairs;
  const u64* nonzero = NONZERO_PAIRS<false>.data();
  u32* out = lines.text_sprite + LINE_MARGIN - (x & 7);
  u32 g = x >> 3;
  if (lines.text_sprite_untouched) {
    for (u32 n = 0; n < groups; ++n, g = (g + 1) & 0x7F, out += 8) put_pairs<PAIRS_FILL>(out, row[g], pairs, nonzero);
    lines.text_sprite_untouched = 0;
  } else {
    for (u32 n = 0; n < groups; ++n, g = (g + 1) & 0x7F, out += 8) put_pairs<PAIRS_OVER>(out, row[g], pairs, nonzero);
  }
}

void render_sprite_layer(VideoState* v, u32 s) {
  LineBuffers& lines = v->renderer->lines;
  const u32 ctrl = sprite_word(v, 0xEB0808);
  const u32 res = sprite_word(v, 0xEB0810);
  const bool on = (ctrl & 0x200) && (v->vc_r2 & 0x40);
  u32 y = s;
  if (on) {
    // 512-line sprites on a 256-line display and the other way round count lines at another rate.
    if ((r20_low(v) ^ res) & 4) y = (r20_low(v) & 4) ? s >> 1 : 2 * s;
    if (ctrl & 0x09) refresh_bg_pairs(v);
    if (res & 1) {
      if (ctrl & 0x01) bg<16>(v, 0, y, true);
    } else {
      // BG1 covers the whole line, its transparent pixels included, so it leaves nothing
      // text-coloured for BG0 to look for.
      if (ctrl & 0x08) bg<8>(v, 1, y, true);
      if (ctrl & 0x01) bg<8>(v, 0, y, !(ctrl & 0x08));
    }
  }
  if (lines.text_sprite_untouched && (v->vc_r2 & 0x60)) {
    const u32 fill = v->palette[256] | TAG_TEXT_CLEAR;
    std::fill_n(lines.text_sprite + LINE_MARGIN, render_width(v), fill);
    lines.text_sprite_untouched = 0;
  }
  if (on) render_sprites(v, y);
}

void render_bg8(VideoState* v, u32 plane, u32 y) {
  refresh_bg_pairs(v);
  bg<8>(v, plane, y, true);
}

void render_bg16(VideoState* v, u32 y) {
  refresh_bg_pairs(v);
  bg<16>(v, 0, y, true);
}

void render_sprites(VideoState* v, u32 y) {
  LineBuffers& lines = v->renderer->lines;
  const i64 width = render_width(v);
  // Row r = base - Y of every sprite, all in one pass since most sprites are on other lines; with
  // Y below 1024 no sprite reaches a line whose base lies outside 0 .. 1038.
  const i64 base = i64(y) + 16 - v->sprite_y_offset;
  if (base < 0 || base > 1023 + 15) return;
  u32 rows[128];
  for (u32 i = 0; i < 128; ++i) rows[i] = u32(base) - (bus_host_word(v->sprite_mem + 8 * i + 2) & 0x3FF);
  for (u32 i = 0; i < 128; ++i) {
    if (rows[i] > 15) continue;
    const u32 r = rows[i];
    const u32 a = 0xEB0000 + 8 * i;
    const u32 pri = sprite_word(v, a + 6) & 3;
    if (!pri) continue;
    const i64 x0 = i64(sprite_word(v, a) & 0x3FF) + v->sprite_x_offset - 16;
    if (x0 < -15 || x0 >= width) continue;

    const u32 control = sprite_word(v, a + 4);
    const u32 row = (control & 0x8000) ? 15 - r : r;
    u64 bits = pixels_in_order(pcg_row16(v, control & 0xFF, row), control);
    const u16* block = v->palette + 256 + 16 * ((control >> 8) & 15);
    // Sprite priorities 1-3 compare as codes 2, 4, 6 against BG1 (3), BG0 (5) and taken pixels (7).
    const u32 code = pri << 25;
    u32* out = lines.text_sprite + LINE_MARGIN + x0;
    for (u32 j = 0; bits; ++j, bits >>= 4) {
      u32 p = u32(bits) & 15;
      if (!p) continue;
      u32 old = out[j];
      out[j] = old < code ? (block[p] | PRIORITY_TAKEN | TAG_SPRITE) : (old | PRIORITY_TAKEN);
    }
  }
}

void video_select_mixer(VideoState* v) {
  const u32 r1 = v->vc_r1;
  const u32 r2 = v->vc_r2;
  const u32 gp = (r1 >> 8) & 3;
  u32 tp = (r1 >> 10) & 3;
  u32 sp = (r1 >> 12) & 3;

  if (!(r2 & 0x1000))
    v->graphics_rule = 0;
  else if (r2 & 0x400)
    v->graphics_rule = 1;
  else if ((r2 & 0xA00) == 0xA00)
    v->graphics_rule = 3;
  else
    v->graphics_rule = 2;
  v->special_by_index = (r2 >> 10) & 1;

  // Text and sprites take the two places graphics leaves, text ahead unless it was behind.
  if (gp != 3) {
    static constexpr u8 PLACES[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const bool text_ahead = tp <= sp;
    tp = PLACES[gp][text_ahead ? 0 : 1];
    sp = PLACES[gp][text_ahead ? 1 : 0];
  }

  u32 row;
  if (gp == 3)
    row = 3;
  else if (tp < gp && sp < gp)
    row = 2;
  else if (gp < tp && gp < sp)
    row = 0;
  else
    row = 1;
  v->priority_row = 4 * row;
  v->front_tag = row != 1 ? 0 : sp < gp ? TAG_SPRITE : TAG_TEXT;

  if (r2 & 0x4000)
    v->mixer_mode = 3;
  else if ((r2 & 0x1800) == 0x1800)
    v->mixer_mode = 2;
  else if (r2 & 0x1000)
    v->mixer_mode = 1;
  else
    v->mixer_mode = 0;
}
