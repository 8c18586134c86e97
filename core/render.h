#pragma once
// The line renderer: graphic planes, text, BG and sprites composed into one picture line.

#include "types.h"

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

// Plane byte to eight 4-bit pixels, the leftmost in the lowest nibble.
extern u32 SPREAD[256];

// Builds SPREAD and the colour tables; the work is done by the first call of the process.
void render_build_tables();

// Builds picture line `line` (counted from the first display raster) into the composed picture.
void render_line(VideoState* video, u32 line);
// The composed picture: 512 rows of 768 colour words; a line not rendered keeps what it held.
u16* composed_picture();
// Each Machine composes into its own picture and selects it whenever it runs; null goes back to
// the picture that belongs to no machine.
void render_select_picture(u16* target);
LineBuffers* render_buffers();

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
