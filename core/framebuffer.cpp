#include "framebuffer.h"

#include "machine.h"

FrameBuffer* frame_buffer_create(i32 width) {
  auto* f = zalloc<FrameBuffer>();
  if (!f) return nullptr;
  f->pixels = static_cast<u8*>(std::calloc(size_t(width) * 2048, 1));
  if (!f->pixels) {
    zfree(f);
    return nullptr;
  }
  f->alloc_width = f->width = width;
  f->alloc_height = f->height = 512;
  f->bytes_per_pixel = 4;
  f->stride = u32(width) * 4;
  f->origin = f->pixels;
  return f;
}

void frame_buffer_destroy(FrameBuffer* frame) {
  if (!frame) return;
  std::free(frame->pixels);
  zfree(frame);
}

void frame_deliver(Machine* machine) { machine->frame->delivered += 1; }
