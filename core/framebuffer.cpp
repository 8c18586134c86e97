#include "framebuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "machine.h"
#include "render.h"
#include "state.h"

const ColourTables& colour_tables() {
  static const std::unique_ptr<const ColourTables> tables = [] {
    auto t = std::make_unique<ColourTables>();
    for (u32 c = 0; c < 16; ++c)
      for (u32 v = 0; v < 65536; ++v) {
        // Six bits per channel: the five colour bits above the shared intensity bit.
        const u32 red = ((v >> 5) & 0x3E) | (v & 1);
        const u32 green = ((v >> 10) & 0x3E) | (v & 1);
        const u32 blue = v & 0x3F;
        auto scale = [c](u32 x) { return c * x * 255 / 945; };
        (*t)[c][v] = 0xFF000000 | scale(red) << 16 | scale(green) << 8 | scale(blue);
      }
    return t;
  }();
  return *tables;
}

FrameBuffer* frame_buffer_create(i32 width) {
  auto* f = zalloc<FrameBuffer>();
  if (!f) return nullptr;
  f->pixels = static_cast<u8*>(std::calloc(size_t(width) * 2048, 1));
  f->converted = static_cast<u16*>(std::calloc(size_t(COMPOSED_WIDTH) * COMPOSED_HEIGHT, sizeof(u16)));
  if (!f->pixels || !f->converted) {
    std::free(f->pixels);
    std::free(f->converted);
    zfree(f);
    return nullptr;
  }
  f->alloc_width = f->width = width;
  f->alloc_height = f->height = 512;
  f->bytes_per_pixel = 4;
  f->stride = u32(width) * 4;
  f->origin = f->pixels;
  f->wanted = f->drawing = 1;
  return f;
}

void frame_buffer_destroy(FrameBuffer* frame) {
  if (!frame) return;
  std::free(frame->pixels);
  std::free(frame->converted);
  zfree(frame);
}

void frame_buffer_fit(FrameBuffer* f, const VideoState* v) {
  const i32 w = std::min(v->disp_width, v->max_width);
  const i32 h = std::min(v->disp_height, v->max_height);
  if (w <= 0 || h <= 0 || w > f->alloc_width || h > f->alloc_height) return;
  f->origin = f->pixels;
  f->width = w;
  f->height = h;
}

namespace {

// Four pixels per step: one load of four colour words, two stores of two host pixels each; the
// leftmost word and pixel are the lowest.
static_assert(std::endian::native == std::endian::little);
void convert_row(u32* out, const u16* in, u32 cols, const u32* table) {
  u32 x = 0;
  for (; x + 4 <= cols; x += 4) {
    u64 words;
    std::memcpy(&words, in + x, 8);
    const u64 pixels[2] = {table[words & 0xFFFF] | u64(table[words >> 16 & 0xFFFF]) << 32,
                           table[words >> 32 & 0xFFFF] | u64(table[words >> 48]) << 32};
    std::memcpy(out + x, pixels, 16);
  }
  for (; x < cols; ++x) out[x] = table[in[x]];
}

}  // namespace

void frame_begin(FrameBuffer* f) { f->drawing = f->wanted; }

void frame_deliver(Machine* m) {
  FrameBuffer* f = m->frame;
  f->delivered += 1;
  if (!f->drawing) return;
  const VideoState* v = m->video;
  // The composed picture holds at most 768 x 512, whatever a loaded state claims.
  const u32 rows = std::min({u32(f->height), u32(v->max_height), COMPOSED_HEIGHT});
  const u32 cols = std::min({u32(f->width), u32(v->max_width), COMPOSED_WIDTH});
  const u32 contrast = v->contrast & 15;
  const u32* table = colour_tables()[contrast].data();
  const u16* picture = m->renderer->picture;
  // Only rows this conversion already holds may be kept: same contrast, same width, within the
  // rows converted last time. Within them, pieces of a row are looked at apart, so that a change
  // of a few dots does not convert the whole row.
  constexpr u32 PIECE = 64;
  const u32 kept_rows =
      contrast == f->converted_contrast && cols == f->converted_cols ? std::min(rows, f->converted_rows) : 0;
  bool changed = rows != f->converted_rows;
  for (u32 y = 0; y < rows; ++y) {
    const u16* in = picture + y * COMPOSED_WIDTH;
    u16* held = f->converted + y * COMPOSED_WIDTH;
    u32* out = reinterpret_cast<u32*>(f->origin + y * f->stride);
    for (u32 x = 0; x < cols; x += PIECE) {
      const u32 n = std::min(PIECE, cols - x);
      if (y < kept_rows && std::memcmp(in + x, held + x, n * sizeof(u16)) == 0) continue;
      convert_row(out + x, in + x, n, table);
      std::memcpy(held + x, in + x, n * sizeof(u16));
      changed = true;
    }
  }
  f->converted_contrast = contrast;
  f->converted_cols = cols;
  f->converted_rows = rows;
  f->version += changed;
  f->shown += 1;
}

void frame_buffer_forget(FrameBuffer* f) {
  f->converted_rows = 0;
  f->version += 1;
}

void frame_buffer_state(FrameBuffer* f, StateStream* stream, bool saving) {
  const u32 bytes = u32(f->alloc_width) * u32(f->alloc_height) * u32(f->bytes_per_pixel);
  state_fields(stream, saving, fourcc("DRIV"), {field_bytes(fourcc("FRMB"), f->pixels, bytes)});
  if (!saving) frame_buffer_forget(f);
}
