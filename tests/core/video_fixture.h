#pragma once
// A bare VideoState set up field by field, for tests of the line renderer and the graphic planes.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/bus.h"
#include "core/render.h"
#include "core/video.h"

struct BareVideoTest : ::testing::Test {
  VideoState* v = nullptr;
  Renderer* renderer = nullptr;

  void SetUp() override {
    v = zalloc<VideoState>();
    renderer = renderer_create();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(renderer, nullptr);
    v->renderer = renderer;
    v->max_width = 768;
    v->max_height = 512;
    v->disp_width = 768;
    v->disp_height = 512;
    video_select_mixer(v);
  }
  void TearDown() override {
    renderer_destroy(renderer);
    zfree(v);
  }

  void crtc(u32 n, u16 value) {
    v->crtc_regs[2 * n] = u8(value >> 8);
    v->crtc_regs[2 * n + 1] = u8(value);
  }
  void vc(u16 r0, u16 r1, u16 r2) {
    v->vc_r0 = r0;
    v->vc_r1 = r1;
    v->vc_r2 = r2;
    video_select_mixer(v);
  }
  // The word at an even emulated address of the sprite/BG area.
  void sprite_word(u32 address, u16 w) { bus_store_word(v->sprite_mem + (address & 0xFFFE), w); }
  // Nibble `plane` of the graphic VRAM word at (x, y).
  void gpixel(u32 plane, u32 x, u32 y, u32 value) {
    u16& w = v->gvram[y * 512 + x];
    w = u16((w & ~(15u << (4 * plane))) | (value << (4 * plane)));
  }
  // Text pixel x of text row `row`, all four planes, marking the row as a text write would.
  void text_pixel(u32 row, u32 x, u32 value) {
    for (u32 k = 0; k < 4; ++k) {
      u8& b = v->tvram[(k * 0x20000 + row * 128 + x / 8) ^ 1];
      const u8 bit = u8(0x80 >> (x & 7));
      b = (value >> k & 1) ? (b | bit) : (b & ~bit);
    }
    v->text_row_dirty[row >> 5] |= 1u << (row & 31);
  }
  void text_palette(u32 entry, u16 colour) {
    v->palette[256 + entry] = colour;
    v->text_palette_dirty = 1;
  }

  u16 composed(u32 line, u32 x) const { return renderer->picture[line * COMPOSED_WIDTH + x]; }
  void fill_composed(u32 line, u16 value) const {
    std::fill_n(renderer->picture + line * COMPOSED_WIDTH, COMPOSED_WIDTH, value);
  }
  const u32* graphic() const { return renderer->lines.graphic; }
  // Text/sprite buffer indexed by screen column (the left margin below column 0).
  const u32* text_sprite() const { return renderer->lines.text_sprite + LINE_MARGIN; }
};
