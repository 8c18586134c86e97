/*
 * Describes a saved state from the files on disk and shrinks a frame buffer to a thumbnail. The
 * picture is looked for beside the state file, under the same name with .png. File queries report
 * through error codes, so a missing file leaves its field at the default.
 */
#include "state_slots.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/framebuffer.h"

namespace fs = std::filesystem;

fs::path state_thumbnail_path(const fs::path& state_file) {
  fs::path picture = state_file;
  return picture.replace_extension(".png");
}

StateSlotInfo state_slot_info(const fs::path& state_file) {
  StateSlotInfo info;
  std::error_code ec;
  if (!fs::is_regular_file(state_file, ec)) return info;
  info.used = true;
  const fs::file_time_type written = fs::last_write_time(state_file, ec);
  if (!ec) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
    char text[32];
    if (localtime_r(&t, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local)) info.saved_at = text;
  }
  const fs::path picture = state_thumbnail_path(state_file);
  if (fs::is_regular_file(picture, ec)) info.picture = picture;
  return info;
}

Thumbnail thumbnail_of(const FrameBuffer* f) {
  Thumbnail t;
  if (!f || f->width <= 0 || f->height <= 0 || f->bytes_per_pixel != 4) return t;
  t.width = std::min(THUMBNAIL_WIDTH, f->width);
  // A frame is never enlarged, and a very wide, low one still gets one row.
  t.height = std::max(1, f->height * t.width / f->width);
  t.pixels.resize(size_t(t.width) * size_t(t.height));
  for (i32 y = 0; y < t.height; ++y) {
    // Each output row averages a band of source rows: shrinking 400 rows to 150, row 0 takes 0-1
    // and row 1 takes 2-4. Neighbouring bands meet without gaps, and the minimum of one keeps n
    // above zero.
    const i32 y0 = y * f->height / t.height, y1 = std::max(y0 + 1, (y + 1) * f->height / t.height);
    for (i32 x = 0; x < t.width; ++x) {
      const i32 x0 = x * f->width / t.width, x1 = std::max(x0 + 1, (x + 1) * f->width / t.width);
      u32 sum[3] = {};
      for (i32 sy = y0; sy < y1; ++sy) {
        const u32* row = reinterpret_cast<const u32*>(f->origin + size_t(sy) * f->stride);
        for (i32 sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += row[sx] >> (16 - 8 * c) & 0xFF;
      }
      const u32 n = u32((y1 - y0) * (x1 - x0));
      // The source's top byte is ignored; the result is always opaque.
      t.pixels[size_t(y) * size_t(t.width) + size_t(x)] =
          0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
    }
  }
  return t;
}
