#pragma once
// The line renderer: graphic planes, text, BG and sprites composed into one picture line.

#include <array>

#include "types.h"

struct GraphicCache;
struct VideoState;

constexpr u32 COMPOSED_WIDTH = 768;
constexpr u32 COMPOSED_HEIGHT = 512;

// Tags above the colour word of a line-buffer pixel: where the pixel came from.
constexpr u32 TAG_TEXT_CLEAR = 0x10000;
constexpr u32 TAG_TEXT = 0x20000;
constexpr u32 TAG_SPRITE = 0x40000;
constexpr u32 TAG_SPECIAL = 0x80000;

// Both line buffers hold the widest line plus the parts of 8- and 16-pixel groups that hang over
// its edges; the text/sprite buffer keeps its overhang on the left in a margin.
constexpr u32 LINE_PIXELS = 1040;
constexpr u32 LINE_MARGIN = 16;

struct LineBuffers {
  u32 graphic[LINE_PIXELS];
  u32 text_sprite[LINE_MARGIN + LINE_PIXELS];
  // Set at the start of a line; the first stage drawing into a buffer fills it and clears the flag.
  u32 graphic_untouched;
  u32 text_sprite_untouched;
};

// The pair tables of the 16 BG palette blocks for BG0 and BG1, kept from line to line and rebuilt
// for a block whose colours changed.
struct BgPairs {
  u64 pairs[2][16][256];
  u16 colours[16][16];
  bool built[16];
};

// The text colours' pair table, rebuilt when they change.
struct TextPairs {
  u64 pairs[256];
  u32 colours[16];
  bool built;
};

// What the line renderer keeps: the picture it composes, its line buffers and the tables it carries
// from line to line. Each Machine owns one, and its VideoState is drawn through it.
struct Renderer {
  // 512 rows of 768 colour words; a line not rendered keeps what it held.
  u16 picture[COMPOSED_HEIGHT * COMPOSED_WIDTH];
  LineBuffers lines;
  BgPairs bg_pairs;
  TextPairs text_pairs;
  // A BG plane drawn apart before it is laid over the text/sprite line.
  u32 bg_line[LINE_MARGIN + LINE_PIXELS];
  // The graphic planes' tables of the 65536-colour modes.
  GraphicCache* graphic;
};

Renderer* renderer_create();
void renderer_destroy(Renderer* renderer);
GraphicCache* graphic_cache_create();
void graphic_cache_destroy(GraphicCache* cache);

// Plane byte to eight 4-bit pixels, the leftmost in the lowest nibble.
constexpr std::array<u32, 256> SPREAD = [] {
  std::array<u32, 256> spread{};
  for (u32 b = 0; b < 256; ++b)
    for (u32 k = 0; k < 8; ++k) spread[b] |= (b >> (7 - k) & 1) << (4 * k);
  return spread;
}();

// Builds picture line `line` (counted from the first display raster) into the composed picture
// of the video state's renderer.
void render_line(VideoState* video, u32 line);

// The stages of a line; `source_line` is the line the layers scroll by, `sprite_line` the line in
// sprite coordinates.
void render_graphics_line(VideoState* video, u32 source_line);
void render_text_line(VideoState* video, u32 source_line);
void render_sprite_layer(VideoState* video, u32 source_line);
void render_bg8(VideoState* video, u32 plane, u32 sprite_line);
void render_bg16(VideoState* video, u32 sprite_line);
void render_sprites(VideoState* video, u32 sprite_line);

// Columns the layers draw: the displayed width within what the composed picture keeps.
i32 render_width(const VideoState* video);

// Each channel the mean of the two, rounded down; the intensity bit where both have it.
constexpr u16 half_tone(u32 a, u32 b) { return u16((((a & 0xF7BD) + (b & 0xF7BD)) >> 1) + (a & b & 0x0842)); }
