#pragma once
// The line renderer: text, graphic planes, BG and sprites composed into one picture line.

#include "types.h"

struct VideoState;

constexpr u32 COMPOSED_WIDTH = 768;
constexpr u32 COMPOSED_HEIGHT = 512;

// Builds picture line `line` (counted from the first display raster) into the composed picture.
void render_line(VideoState* video, u32 line);
// The composed picture: 512 rows of 768 colour words; a line not rendered keeps what it held.
u16* composed_picture();
u16 half_tone(u16 a, u16 b);
