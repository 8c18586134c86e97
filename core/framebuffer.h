#pragma once
// The picture as host pixels 0xFFRRGGBB, converted from the composed picture at each frame end.

#include <array>

#include "types.h"

struct Machine;
struct StateStream;
struct VideoState;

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
  // Whether the host will show the frames that begin from now on; a frame nobody sees is neither
  // composed nor converted. Taken into `drawing` as each frame's display begins, so that a frame
  // is drawn whole or not at all.
  u8 wanted;
  u8 drawing;
  // Pictures converted since the Machine last set it to 0; after a skipped frame the pixels and
  // the composed picture still hold the last one shown.
  i32 shown;
  // Counts the changes of the pixels, so that a host can tell a new picture from the one it has.
  u32 version;
  // The composed rows the pixels hold, kept so that a row that has not changed since it was
  // converted is not converted again; cleared by frame_buffer_forget.
  u16* converted;
  u32 converted_contrast;
  u32 converted_cols;
  u32 converted_rows;
};

// Host pixel of every colour word at each of the 16 contrast steps, built at the first call.
using ColourTables = std::array<std::array<u32, 65536>, 16>;
const ColourTables& colour_tables();

FrameBuffer* frame_buffer_create(i32 width);
void frame_buffer_destroy(FrameBuffer* frame);
// Makes the visible size the displayed size, unless that is empty or larger than the allocation.
void frame_buffer_fit(FrameBuffer* frame, const VideoState* video);
// The start of a frame's display: whether this frame is drawn.
void frame_begin(FrameBuffer* frame);
void frame_deliver(Machine* machine);
// The pixels were replaced from elsewhere (a loaded state): the next picture is converted whole.
void frame_buffer_forget(FrameBuffer* frame);
// Saves or loads the board's chunk "DRIV" "FRMB", the pixels of the whole allocation.
void frame_buffer_state(FrameBuffer* frame, StateStream* stream, bool saving);
