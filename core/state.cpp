/*
 * Moves device state between memory and tagged chunks through the stream's two function pointers,
 * and supplies a pair of them that works on a byte vector. A load does not stop at an item it
 * cannot take: state_refuse notes the first one and the rest are still read. Whoever loads must
 * therefore look at `refused` afterwards, when the device may already be partly overwritten.
 */
#include "state.h"

#include <cstring>

void state_refuse(StateStream* stream, u32 device_tag, u32 field_tag) {
  if (stream->refused) return;
  stream->refused = 1;
  stream->refused_device = device_tag;
  stream->refused_field = field_tag;
}

namespace {

void append_tag(std::string& out, u32 tag) {
  // The top byte comes first, and anything outside printable ASCII becomes a question mark:
  // 0x41420043 gives "AB?C".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(tag >> shift);
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
}

}  // namespace

std::string state_refused_name(const StateStream* stream) {
  std::string name;
  if (!stream->refused) return name;
  append_tag(name, stream->refused_device);
  name += '/';
  append_tag(name, stream->refused_field);
  return name;
}

void state_transfer(StateStream* stream, bool saving, const StateItem* items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const StateItem& it = items[i];
    if (saving) stream->write_chunk(stream, it.device_tag, it.field_tag, it.data, it.size);
    else if (!stream->read_chunk(stream, it.device_tag, it.field_tag, it.data, it.size))
      state_refuse(stream, it.device_tag, it.field_tag);
  }
}

void state_transfer_record(StateStream* stream, bool saving, u32 device_tag, u32 field_tag, const StateField* fields,
                           size_t count) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += fields[i].size;
  // Starts zero-filled, which is what a field with null data saves. Such a field still takes up
  // its size: after fields of 4 and 8 bytes the third starts at offset 12, whether or not the
  // second has data.
  std::vector<u8> packed(total);
  if (saving) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
      if (fields[i].data) std::memcpy(packed.data() + at, fields[i].data, fields[i].size);
      at += fields[i].size;
    }
    stream->write_chunk(stream, device_tag, field_tag, packed.data(), u32(total));
    return;
  }
  // Reading into the packed copy first means that a missing record leaves every field as it was.
  if (!stream->read_chunk(stream, device_tag, field_tag, packed.data(), u32(total))) {
    state_refuse(stream, device_tag, field_tag);
    return;
  }
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (fields[i].data) std::memcpy(fields[i].data, packed.data() + at, fields[i].size);
    at += fields[i].size;
  }
}

// Only reports: a value out of range is not clamped and stays where it was loaded.
bool state_check_range(StateStream* stream, u32 device_tag, u32 field_tag, f64 value, f64 low, f64 high) {
  if (value >= low && value <= high) return true;
  state_refuse(stream, device_tag, field_tag);
  return false;
}

namespace {

constexpr size_t HEADER = 12;

void put_be32(u8* out, u32 v) {
  out[0] = u8(v >> 24);
  out[1] = u8(v >> 16);
  out[2] = u8(v >> 8);
  out[3] = u8(v);
}

u32 get_be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

void memory_write(StateStream* stream, u32 device_tag, u32 field_tag, const void* data, u32 size) {
  auto& bytes = static_cast<MemoryStateStream*>(stream->user)->bytes;
  // Kept as an offset because resize may move the bytes. A 4-byte payload grows them by 16, header
  // included.
  const size_t at = bytes.size();
  bytes.resize(at + HEADER + size);
  put_be32(&bytes[at], device_tag);
  put_be32(&bytes[at + 4], field_tag);
  put_be32(&bytes[at + 8], size);
  if (size) std::memcpy(&bytes[at + HEADER], data, size);
}

// Each lookup scans from the start, so loading order need not follow saving order. The first chunk
// with matching tags and size wins; one of another size is passed over.
int memory_read(StateStream* stream, u32 device_tag, u32 field_tag, void* buffer, u32 size) {
  const auto& bytes = static_cast<const MemoryStateStream*>(stream->user)->bytes;
  size_t pos = 0;
  while (bytes.size() - pos >= HEADER) {
    const u8* h = bytes.data() + pos;
    const u32 length = get_be32(h + 8);
    pos += HEADER;
    // Comparing with what is left, instead of adding to pos, keeps a huge length from wrapping
    // around.
    if (bytes.size() - pos < length) return 0;
    if (get_be32(h) == device_tag && get_be32(h + 4) == field_tag && length == size) {
      if (size) std::memcpy(buffer, bytes.data() + pos, size);
      return 1;
    }
    pos += length;
  }
  return 0;
}

}  // namespace

void memory_state_stream_init(MemoryStateStream* s) {
  s->stream = StateStream{};
  s->stream.write_chunk = memory_write;
  s->stream.read_chunk = memory_read;
  // The stream points back at its own record, so a copy of an initialised record would still use
  // the original's bytes.
  s->stream.user = s;
  s->bytes.clear();
}

// Walks from header to header by the stored sizes. No bytes at all count as whole; a header
// announcing 4 bytes with 3 left does not.
bool memory_state_stream_whole(const MemoryStateStream* s) {
  const std::vector<u8>& bytes = s->bytes;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < HEADER) return false;
    const u32 size = get_be32(bytes.data() + pos + 8);
    pos += HEADER;
    if (bytes.size() - pos < size) return false;
    pos += size;
  }
  return true;
}
