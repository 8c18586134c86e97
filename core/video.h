#pragma once
// Everything the video hardware stores, as one record.

#include "types.h"

struct Machine;
struct Renderer;
struct StateStream;

struct VideoState {
  u8 tvram[0x80000];
  u16 gvram[512 * 512];
  u8 sprite_mem[0x10000];
  u16 palette[512];
  u16 vc_r0;
  u16 vc_r1;
  u16 vc_r2;
  u8 crtc_regs[48];
  // The largest picture the host shows; not part of the machine's state.
  i32 max_width;
  i32 max_height;
  i32 disp_width;
  i32 disp_height;
  i32 sprite_x_offset;
  i32 sprite_y_offset;
  u32 contrast;
  u32 mixer_mode;
  u32 priority_row;
  u32 front_tag;
  u32 graphics_rule;
  u32 special_by_index;
  u32 text_rows[1024 * 128];
  u32 text_row_dirty[32];
  u32 text_palette_dirty;
  u32 text_colours[16];
  // Whether anything the picture is drawn from was written: PICTURE_CLEAN, or since the picture
  // being drawn began, or only before it. A clean picture is kept as it is instead of composed.
  u8 picture_written;
  // The renderer that draws this video state, owned by whoever owns both; not part of the state.
  Renderer* renderer;
};

constexpr u8 PICTURE_CLEAN = 0, PICTURE_WRITTEN_BEFORE = 1, PICTURE_WRITTEN = 2;

// Every change of what the picture is drawn from goes through here.
inline void video_mark_picture(VideoState* v) { v->picture_written = PICTURE_WRITTEN; }
// A drawn picture begins: what was written is in it from its first line on.
inline void video_picture_begins(VideoState* v) {
  if (v->picture_written == PICTURE_WRITTEN) v->picture_written = PICTURE_WRITTEN_BEFORE;
}
// A drawn picture is complete: clean unless something was written while it was drawn.
inline void video_picture_done(VideoState* v) {
  if (v->picture_written == PICTURE_WRITTEN_BEFORE) v->picture_written = PICTURE_CLEAN;
}

// The 16-bit value of CRTC register n, formed from its two bytes in emulated order.
inline u32 crtc_reg(const VideoState* v, u32 n) { return u32(v->crtc_regs[2 * n]) << 8 | v->crtc_regs[2 * n + 1]; }

VideoState* video_create();
void video_destroy(VideoState* video);
void video_select_mixer(VideoState* video);

u8 gvram_read(void* machine, u32 address);
void gvram_write(void* machine, u32 address, u8 value);
void tvram_write(void* machine, u32 address, u8 value);
u8 vc_read(void* machine, u32 address);
void vc_write(void* machine, u32 address, u8 value);
void sprite_write_hook(void* machine, u32 address, u8 value);
void sprite_update_offsets(Machine* machine);
// Saves or loads chunks "VDEO": the VideoState and the composed picture. The picture bounds stay
// the host's, and the composition selection follows from the loaded registers.
void video_state(VideoState* video, StateStream* stream, bool saving);
