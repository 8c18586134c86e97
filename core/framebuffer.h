#pragma once
// The picture as host pixels 0xFFRRGGBB, converted from the composed picture at each frame end.

#include "types.h"

struct Machine;

struct FrameBuffer {
  i32 alloc_width;
  i32 alloc_height;
  i32 width;
  i32 height;
  i32 bytes_per_pixel;
  u32 stride;
  u8* pixels;
  u8* origin;
  i32 delivered;
};

FrameBuffer* frame_buffer_create(i32 width);
void frame_buffer_destroy(FrameBuffer* frame);
void frame_deliver(Machine* machine);
