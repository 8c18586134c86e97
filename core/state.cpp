#include "state.h"

#include <cstring>

void state_transfer(StateStream* stream, bool saving, const StateItem* items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const StateItem& it = items[i];
    if (saving) stream->write_chunk(stream, it.device_tag, it.field_tag, it.data, it.size);
    else stream->read_chunk(stream, it.device_tag, it.field_tag, it.data, it.size);
  }
}

namespace {

constexpr size_t HEADER = 12;

void put_be32(std::vector<u8>& out, u32 v) {
  const u8 b[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
  out.insert(out.end(), b, b + 4);
}

u32 get_be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

void memory_write(StateStream* stream, u32 device_tag, u32 field_tag, const void* data, u32 size) {
  auto& bytes = reinterpret_cast<MemoryStateStream*>(stream)->bytes;
  put_be32(bytes, device_tag);
  put_be32(bytes, field_tag);
  put_be32(bytes, size);
  const u8* p = static_cast<const u8*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

int memory_read(StateStream* stream, u32 device_tag, u32 field_tag, void* buffer, u32 size) {
  const auto& bytes = reinterpret_cast<MemoryStateStream*>(stream)->bytes;
  size_t pos = 0;
  while (bytes.size() - pos >= HEADER) {
    const u8* h = bytes.data() + pos;
    u32 length = get_be32(h + 8);
    pos += HEADER;
    if (get_be32(h) == device_tag && get_be32(h + 4) == field_tag && length == size) {
      if (bytes.size() - pos < size) return 0;
      std::memcpy(buffer, bytes.data() + pos, size);
      return 1;
    }
    if (bytes.size() - pos < length) return 0;
    pos += length;
  }
  return 0;
}

}  // namespace

void memory_state_stream_init(MemoryStateStream* s) {
  s->stream.write_chunk = memory_write;
  s->stream.read_chunk = memory_read;
  s->stream.user = s;
  s->bytes.clear();
}
