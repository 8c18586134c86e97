/*
 * Turns a frame buffer into a PNG file and a stream of stereo samples into a WAV file. A picture
 * is converted to packed RGB, encoded into a memory buffer and passed to file_replace only after
 * encoding has succeeded. Sound goes through wav_open, then wav_append for each block, then
 * wav_close. These share the frame count in WavFile, from which the final header sizes are
 * computed.
 */
#include "picture.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/framebuffer.h"
#include "core/machine.h"
#include "core/mixer.h"

namespace {

constexpr u32 WAV_HEADER = 44;
// The RIFF size field has 32 bits and counts the data plus the 36 header bytes that follow it,
// which leaves 4294967259 bytes for data.
constexpr u64 WAV_MAX_DATA = 0xFFFFFFFFull - (WAV_HEADER - 8);

void put_le(u8* p, u32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = u8(value >> (8 * i));
}

// Must not return to libpng: it stores the message through the error pointer, then jumps back to
// the setjmp in png_encode.
void png_fail(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void png_no_flush(png_structp) {}

// libpng reports errors by longjmp, so its calls live in a function of their own that owns no
// objects with destructors; the message goes to the caller's string. The picture is made in
// memory and written whole.
bool png_encode(std::vector<u8>* out, const u8* rgb, int width, int height, std::string* message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, png_fail, png_warn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in the calls below resumes here with a nonzero value. Neither pointer is
  // changed after setjmp, so both still name what must be destroyed.
  if (!info || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_append, png_no_flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool png_write_frame(const std::string& path, const FrameBuffer& frame, const ProtectedFiles& protect,
                     std::string& error) {
  const int width = frame.width, height = frame.height;
  std::vector<u8> rgb(size_t(width) * 3 * size_t(height));
  for (int y = 0; y < height; ++y) {
    const u8* row = frame.origin + size_t(y) * frame.stride;
    for (int x = 0; x < width; ++x) {
      u32 pixel;
      std::memcpy(&pixel, row + size_t(x) * size_t(frame.bytes_per_pixel), 4);
      u8* out = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      // A pixel of 0x00112233 gives the bytes 11, 22, 33 in hex; the top byte is dropped.
      out[0] = u8(pixel >> 16);
      out[1] = u8(pixel >> 8);
      out[2] = u8(pixel);
    }
  }
  // Remains the reported reason when a libpng struct cannot be created and png_fail was not
  // called.
  std::string message = "out of memory";
  std::vector<u8> png;
  if (!png_encode(&png, rgb.data(), width, height, &message)) {
    error = "cannot write " + path + ": " + message;
    return false;
  }
  return file_replace(path, FileKind::picture, png.data(), png.size(), protect, error);
}

bool wav_open(WavFile& wav, const std::string& path, const ProtectedFiles& protect, std::string& error) {
  wav.frames = 0;
  // Reserves the header's space so that samples start at their final offset, 44.
  const u8 zero[WAV_HEADER] = {};
  return wav.file.open(path, FileKind::sound, protect, error) && wav.file.write(zero, WAV_HEADER, error);
}

bool wav_append(WavFile& wav, const StereoFrame16* frames, size_t count, std::string& error) {
  static_assert(sizeof(StereoFrame16) == 4, "a WAV frame is two 16-bit samples, written as they lie in memory");
  // Tested before writing, so a refused block changes neither the file nor the count, and
  // wav_close can narrow the byte count to u32 without loss.
  if ((wav.frames + count) * 4 > WAV_MAX_DATA) {
    error = "cannot write " + wav.file.path().string() + ": a WAV file holds at most 4 GB";
    return false;
  }
  if (!wav.file.write(frames, count * 4, error)) return false;
  wav.frames += count;
  return true;
}

bool wav_close(WavFile& wav, std::string& error) {
  if (!wav.file.is_open()) return true;
  const u32 data = u32(wav.frames * 4);
  u8 h[WAV_HEADER];
  std::memcpy(h, "RIFF", 4);
  // One second of sound, 48000 frames, has 192000 data bytes and stores 192036 here.
  put_le(h + 4, data + WAV_HEADER - 8, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le(h + 16, 16, 4);  // format chunk size
  put_le(h + 20, 1, 2);   // PCM
  put_le(h + 22, 2, 2);   // channels
  put_le(h + 24, SAMPLE_RATE, 4);
  put_le(h + 28, SAMPLE_RATE * 4, 4);  // bytes per second
  put_le(h + 32, 4, 2);                // bytes per frame
  put_le(h + 34, 16, 2);               // bits per sample
  std::memcpy(h + 36, "data", 4);
  put_le(h + 40, data, 4);
  // The commit comes last and is skipped if the header cannot be written.
  return wav.file.write_at(0, h, WAV_HEADER, error) && wav.file.commit(error);
}
