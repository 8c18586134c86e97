#include "video.h"

#include "machine.h"

VideoState* video_create() {
  VideoState* v = zalloc<VideoState>();
  if (v) video_select_mixer(v);
  return v;
}

void video_destroy(VideoState* video) { zfree(video); }

void video_select_mixer(VideoState*) {}

u8 gvram_read(void*, u32) { return 0; }

void gvram_write(void*, u32, u8) {}

void tvram_write(void* machine, u32 address, u8 value) {
  static_cast<Machine*>(machine)->video->tvram[(address & 0x7FFFF) ^ 1] = value;
}

u8 vc_read(void*, u32) { return 0; }

void vc_write(void*, u32, u8) {}

void sprite_write_hook(void* machine, u32 address, u8) {
  u32 a = address & 0xFFFF;
  if ((a & 1) && a >= 0x080B && a <= 0x0811) sprite_update_offsets(static_cast<Machine*>(machine));
}

void sprite_update_offsets(Machine*) {}
