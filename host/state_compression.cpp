#include "state_compression.h"

#include <zstd.h>

#include <cstring>

namespace {

// Quick to write in the middle of a game; the higher levels gain a few percent at many times
// the time.
constexpr int COMPRESSION_LEVEL = 3;
constexpr u8 ZSTD_MAGIC[4] = {0x28, 0xB5, 0x2F, 0xFD};

}  // namespace

bool is_zstd_frame(std::span<const u8> bytes) {
  return bytes.size() >= sizeof ZSTD_MAGIC && std::memcmp(bytes.data(), ZSTD_MAGIC, sizeof ZSTD_MAGIC) == 0;
}

std::vector<u8> state_compress(std::span<const u8> state) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (!context) return {};
  // With the frame's checksum a changed byte is found as the file is expanded, not left to
  // become a wrong value inside the machine.
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, COMPRESSION_LEVEL);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::vector<u8> file(ZSTD_compressBound(state.size()));
  const size_t n = ZSTD_compress2(context, file.data(), file.size(), state.data(), state.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(n)) return {};
  file.resize(n);
  return file;
}

bool state_expand(std::span<const u8> file, u64 limit, std::vector<u8>& state) {
  state.clear();
  if (!is_zstd_frame(file)) {
    state.assign(file.begin(), file.end());
    return true;
  }
  // The size the frame declares bounds what is made before a byte is expanded, so a small
  // damaged file cannot ask for more memory than a real state takes.
  const unsigned long long size = ZSTD_getFrameContentSize(file.data(), file.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > limit) return false;
  state.resize(size_t(size));
  const size_t n = ZSTD_decompress(state.data(), state.size(), file.data(), file.size());
  if (ZSTD_isError(n) || n != state.size()) {
    state.clear();
    return false;
  }
  return true;
}

size_t state_expand_head(std::span<const u8> file_start, std::span<u8> head) {
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (!stream) return 0;
  ZSTD_inBuffer in{file_start.data(), file_start.size(), 0};
  ZSTD_outBuffer out{head.data(), head.size(), 0};
  while (in.pos < in.size && out.pos < out.size) {
    const size_t before = in.pos + out.pos;
    if (ZSTD_isError(ZSTD_decompressStream(stream, &out, &in)) || in.pos + out.pos == before) break;
  }
  ZSTD_freeDStream(stream);
  return out.pos;
}
