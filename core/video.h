#pragma once
// Everything the video hardware stores, as one record that state files keep raw.

#include <cstddef>

#include "types.h"

struct Machine;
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
  u16 reserved;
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
};

static_assert(sizeof(VideoState) == 1639724);
static_assert(offsetof(VideoState, gvram) == 0x080000);
static_assert(offsetof(VideoState, sprite_mem) == 0x100000);
static_assert(offsetof(VideoState, palette) == 0x110000);
static_assert(offsetof(VideoState, vc_r0) == 0x110400);
static_assert(offsetof(VideoState, crtc_regs) == 0x110406);
static_assert(offsetof(VideoState, max_width) == 0x110438);
static_assert(offsetof(VideoState, disp_width) == 0x110440);
static_assert(offsetof(VideoState, sprite_x_offset) == 0x110448);
static_assert(offsetof(VideoState, contrast) == 0x110450);
static_assert(offsetof(VideoState, mixer_mode) == 0x110454);
static_assert(offsetof(VideoState, special_by_index) == 0x110464);
static_assert(offsetof(VideoState, text_rows) == 0x110468);
static_assert(offsetof(VideoState, text_row_dirty) == 0x190468);
static_assert(offsetof(VideoState, text_palette_dirty) == 0x1904E8);
static_assert(offsetof(VideoState, text_colours) == 0x1904EC);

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
