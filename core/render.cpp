#include "render.h"

#include <algorithm>
#include <cstring>

#include "bus.h"
#include "framebuffer.h"
#include "video.h"

u32 SPREAD[256];

namespace {

u16 picture[COMPOSED_HEIGHT * COMPOSED_WIDTH];
LineBuffers lines;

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

constexpr u32 reverse_nibbles(u32 x) {
  x = x >> 16 | x << 16;
  x = (x >> 8 & 0x00FF00FF) | (x & 0x00FF00FF) << 8;
  return (x >> 4 & 0x0F0F0F0F) | (x & 0x0F0F0F0F) << 4;
}

constexpr u64 reverse_nibbles(u64 x) { return u64(reverse_nibbles(u32(x))) << 32 | reverse_nibbles(u32(x >> 32)); }

// PCG pixels arrive leftmost in the top nibble; the drawing loops take them from the bottom, so an
// unflipped row is reversed and a horizontally flipped one is already in order.
template <class T>
T pixels_in_order(T row, u32 control) {
  return (control & 0x4000) ? row : reverse_nibbles(row);
}

u32 shown_height(const VideoState* v) {
  return u32(std::clamp(std::min(v->disp_height, v->max_height), 0, i32(COMPOSED_HEIGHT)));
}

u32 r20_low(const VideoState* v) { return v->crtc_regs[41]; }

// One group of BG pixels (8 or 16, the leftmost in the lowest nibble) from one map entry.
template <u32 Pixels, bool Fill, class Row>
void draw_bg_group(u32* out, Row row, const u16* block, u32 tag) {
  u32 clear = block[0] | TAG_SPRITE;
  for (u32 j = 0; j < Pixels; ++j, row >>= 4) {
    u32 v = u32(row) & 15;
    if (v)
      out[j] = block[v] | tag;
    else if (Fill || (out[j] & TAG_TEXT_CLEAR))
      out[j] = clear;
  }
}

// The BG map walk shared by 8 x 8 and 16 x 16 tiles.
template <u32 Pixels, bool Fill>
void draw_bg(const VideoState* v, u32 map_base, u32 sx, u32 sy, u32 tag) {
  constexpr u32 shift = Pixels == 8 ? 3 : 4;
  const u32 map_row = (sy >> shift) & 0x3F;
  const u32 r = sy & (Pixels - 1);
  const i32 width = render_width(v);
  u32 c = (sx >> shift) & 0x3F;
  for (i32 x = -i32(sx & (Pixels - 1)); x < width; x += Pixels, c = (c + 1) & 0x3F) {
    u32 entry = sprite_word(v, map_base + 2 * (map_row * 64 + c));
    u32 row = (entry & 0x8000) ? Pixels - 1 - r : r;
    const u16* block = v->palette + 256 + 16 * ((entry >> 8) & 15);
    u32* out = lines.text_sprite + LINE_MARGIN + x;
    if constexpr (Pixels == 8)
      draw_bg_group<8, Fill>(out, pixels_in_order(pcg_row8(v, 0xEB8000 + 32 * (entry & 0xFF) + 4 * row), entry), block, tag);
    else
      draw_bg_group<16, Fill>(out, pixels_in_order(pcg_row16(v, entry & 0xFF, row), entry), block, tag);
  }
}

template <u32 Pixels>
void render_bg(VideoState* v, u32 map_base, u32 sx, u32 sy, u32 tag) {
  if (lines.text_sprite_untouched) {
    draw_bg<Pixels, true>(v, map_base, sx, sy, tag);
    lines.text_sprite_untouched = 0;
  } else {
    draw_bg<Pixels, false>(v, map_base, sx, sy, tag);
  }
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

constexpr bool shows(u32 p) { return (p & 0xFFFF) != 0; }

template <u32 Table, u32 Row>
u32 mix_both(u32 g, u32 t, const MixLine& m) {
  const bool front = shows(t) && (t & m.front_tag);
  const bool special = g & TAG_SPECIAL;
  if constexpr (Table == TABLE_NORMAL) {
    if (Row == 2) return shows(t) ? t : g;
    if (Row == 1 && front) return t;
    return shows(g) ? g : t;
  } else if constexpr (Table == TABLE_SPECIAL) {
    if (Row == 2) return (!shows(t) || special) ? g : t;
    if (special) return g;
    if (Row == 0) return shows(g) ? g : t;
    return front ? t : (shows(g) ? g : t);
  } else if constexpr (Table == TABLE_HALFTONE) {
    if (Row == 2) return shows(t) ? t : g;
    if (Row == 1 && front) return t;
    if (special && m.blend && (t & (TAG_TEXT_CLEAR | TAG_TEXT | TAG_SPRITE))) return half_tone(g, t);
    return shows(g) ? g : t;
  } else {
    if (Row == 0) return half_tone(m.p0, g);
    if (Row == 2 ? shows(t) : front) return t;
    return half_tone(g, m.p0);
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
  for (i32 x = 0; x < m.width; ++x) m.out[x] = u16(mix_both<Table, Row>(m.g[x], m.t[x], m));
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

void render_build_tables() {
  static const bool built = [] {
    for (u32 b = 0; b < 256; ++b) {
      u32 s = 0;
      for (u32 k = 0; k < 8; ++k) s |= (b >> (7 - k) & 1) << (4 * k);
      SPREAD[b] = s;
    }
    frame_build_colour_table();
    return true;
  }();
  (void)built;
}

u16* composed_picture() { return picture; }

LineBuffers* render_buffers() { return &lines; }

i32 render_width(const VideoState* v) { return std::clamp(std::min(v->disp_width, v->max_width), 0, i32(COMPOSED_WIDTH)); }

void render_line(VideoState* v, u32 line) {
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
  const MixLine m{lines.graphic,      lines.text_sprite + LINE_MARGIN, picture + line * COMPOSED_WIDTH, render_width(v),
                  v->front_tag,       v->palette[256],                 u32(v->vc_r2 >> 8 & 1)};
  MIXERS[v->mixer_mode & 3][(v->priority_row >> 2) & 3][index](m);
}

void render_text_line(VideoState* v, u32 s) {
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
  const u32* colours = v->text_colours;
  u32* out = lines.text_sprite + LINE_MARGIN - (x & 7);
  u32 g = x >> 3;
  if (lines.text_sprite_untouched) {
    for (u32 n = 0; n < groups; ++n, g = (g + 1) & 0x7F, out += 8) {
      u32 bits = row[g];
      for (u32 j = 0; j < 8; ++j, bits >>= 4) out[j] = colours[bits & 15];
    }
    lines.text_sprite_untouched = 0;
  } else {
    for (u32 n = 0; n < groups; ++n, g = (g + 1) & 0x7F, out += 8) {
      u32 bits = row[g];
      for (u32 j = 0; bits; ++j, bits >>= 4)
        if (bits & 15) out[j] = colours[bits & 15];
    }
  }
}

void render_sprite_layer(VideoState* v, u32 s) {
  const u32 ctrl = sprite_word(v, 0xEB0808);
  const u32 res = sprite_word(v, 0xEB0810);
  const bool on = (ctrl & 0x200) && (v->vc_r2 & 0x40);
  u32 y = s;
  if (on) {
    // 512-line sprites on a 256-line display and the other way round count lines at another rate.
    if ((r20_low(v) ^ res) & 4) y = (r20_low(v) & 4) ? s >> 1 : 2 * s;
    if (res & 1) {
      if (ctrl & 0x01) render_bg16(v, y);
    } else {
      if (ctrl & 0x08) render_bg8(v, 1, y);
      if (ctrl & 0x01) render_bg8(v, 0, y);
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
  const u32 ctrl = sprite_word(v, 0xEB0808);
  const u32 sx = sprite_word(v, 0xEB0800 + 4 * plane) - u32(v->sprite_x_offset);
  const u32 sy = sprite_word(v, 0xEB0802 + 4 * plane) - u32(v->sprite_y_offset) + y;
  const u32 area_bit = plane ? 0x10 : 0x02;
  const u32 map_base = (ctrl & area_bit) ? 0xEBE000 : 0xEBC000;
  render_bg<8>(v, map_base, sx, sy, (plane ? PRIORITY_BG1 : PRIORITY_BG0) | TAG_SPRITE);
}

void render_bg16(VideoState* v, u32 y) {
  const u32 ctrl = sprite_word(v, 0xEB0808);
  const u32 sx = sprite_word(v, 0xEB0800) - u32(v->sprite_x_offset);
  const u32 sy = sprite_word(v, 0xEB0802) - u32(v->sprite_y_offset) + y;
  const u32 map_base = (ctrl & 0x02) ? 0xEBE000 : 0xEBC000;
  render_bg<16>(v, map_base, sx, sy, PRIORITY_BG0 | TAG_SPRITE);
}

void render_sprites(VideoState* v, u32 y) {
  const i64 width = render_width(v);
  for (u32 i = 0; i < 128; ++i) {
    const u32 a = 0xEB0000 + 8 * i;
    const u32 pri = sprite_word(v, a + 6) & 3;
    if (!pri) continue;
    const i64 r = i64(y) - (sprite_word(v, a + 2) & 0x3FF) - v->sprite_y_offset + 16;
    if (r < 0 || r > 15) continue;
    const i64 x0 = i64(sprite_word(v, a) & 0x3FF) + v->sprite_x_offset - 16;
    if (x0 < -15 || x0 >= width) continue;

    const u32 control = sprite_word(v, a + 4);
    const u32 row = (control & 0x8000) ? 15 - u32(r) : u32(r);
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
