/*
 * Moves a device's list of fields to and from tagged chunks, and implements the stream that keeps
 * those chunks in a byte vector. On a load, state_fields first unpacks the records that older
 * files kept as one chunk, then gives each field still unfilled its fallback or a chunk of its
 * own. A failed load is recorded in the stream rather than returned, so `refused` has to be looked
 * at afterwards. The memory stream appends when written, which makes its index stale; the next
 * read builds and sorts a new one.
 */
#include "state.h"

#include <algorithm>
#include <tuple>

// The first refusal stays, so failures that follow cannot hide the item that started them.
void state_refuse(StateStream* stream, u32 device_tag, u32 field_tag) {
  if (stream->refused) return;
  stream->refused = 1;
  stream->refused_device = device_tag;
  stream->refused_field = field_tag;
}

namespace {

// Goes from the top byte down, the order in which fourcc packs the characters, so each tag adds
// exactly four.
void append_tag(std::string& out, u32 tag) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(tag >> shift);
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
}

u32 field_bytes_of(const StateField& f) { return f.size * f.count; }

// field() leaves the value's own bytes at the start of the 64-bit fallback, so copying f.size of
// them suits integers and floats alike.
void fill_fallback(const StateField& f) {
  u8* at = static_cast<u8*>(f.data);
  for (u32 i = 0; i < f.count; ++i, at += f.size) std::memcpy(at, &f.fallback, f.size);
}

const StateField* find_field(std::span<const StateField> fields, u32 tag) {
  for (const StateField& f : fields)
    if (f.tag == tag) return &f;
  return nullptr;
}

// Takes the fields of one older file's record out of its chunk; false once the load is refused.
bool unpack_record(StateStream* stream, u32 device_tag, std::span<const StateField> fields, const StateRecord& record,
                   std::vector<bool>& taken) {
  // Gaps count towards the size as well, because read_chunk only accepts a chunk of exactly this
  // many bytes.
  u32 total = 0;
  for (const StatePiece& p : record.pieces) total += p.size;
  std::vector<u8> bytes(total);
  if (!stream->read_chunk(stream, device_tag, record.chunk, bytes.data(), total)) {
    state_refuse(stream, device_tag, record.chunk);
    return false;
  }
  u32 at = 0;
  for (const StatePiece& p : record.pieces) {
    if (const StateField* f = p.field ? find_field(fields, p.field) : nullptr) {
      if (field_bytes_of(*f) != p.size) {
        state_refuse(stream, device_tag, p.field);
        return false;
      }
      std::memcpy(f->data, bytes.data() + at, p.size);
      taken[size_t(f - fields.data())] = true;
    }
    // Moves on past gaps and unknown tags too, or the pieces after them would be read from the
    // wrong place.
    at += p.size;
  }
  return true;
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

void state_fields(StateStream* stream, bool saving, u32 device_tag, std::span<const StateField> fields,
                  std::span<const StateRecord> records) {
  if (saving) {
    for (const StateField& f : fields) stream->write_chunk(stream, device_tag, f.tag, f.data, field_bytes_of(f));
    return;
  }
  std::vector<bool> taken(fields.size());
  // With `before` at 2, a version 1 file is unpacked here, while a version 2 file skips the record
  // and is read field by field below.
  for (const StateRecord& r : records)
    if (stream->version < r.before && !unpack_record(stream, device_tag, fields, r, taken)) return;
  for (size_t i = 0; i < fields.size(); ++i) {
    const StateField& f = fields[i];
    // Tested before the fallback, which would otherwise overwrite a value that a record has just
    // supplied.
    if (taken[i]) continue;
    if (f.since > stream->version) fill_fallback(f);
    else if (!stream->read_chunk(stream, device_tag, f.tag, f.data, field_bytes_of(f)))
      state_refuse(stream, device_tag, f.tag);
  }
}

// Asks whether the value is inside the range because a NaN fails both comparisons and so ends in
// the refusal.
bool state_check_range(StateStream* stream, u32 device_tag, u32 field_tag, f64 value, f64 low, f64 high) {
  if (value >= low && value <= high) return true;
  state_refuse(stream, device_tag, field_tag);
  return false;
}

namespace {

// Device tag, field tag and payload size, four bytes each.
constexpr size_t HEADER = 12;
using Chunk = MemoryStateStream::Chunk;

void put_be32(u8* out, u32 v) {
  out[0] = u8(v >> 24);
  out[1] = u8(v >> 16);
  out[2] = u8(v >> 8);
  out[3] = u8(v);
}

u32 get_be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// Leaves out the offset, so chunks that differ only in their place count as equal in a look-up.
auto key(const Chunk& c) { return std::tie(c.device_tag, c.field_tag, c.size); }

// Every whole chunk, in the order of its tags and size and then of its place in the file, so that
// a look-up finds the first of equal chunks as a walk from the start would. False when the bytes
// are cut short or hold more chunks than any machine saves; the index then has the chunks before.
bool build_index(MemoryStateStream* s) {
  const std::vector<u8>& bytes = s->bytes;
  s->index.clear();
  s->indexed = true;
  bool whole = true;
  for (size_t pos = 0; pos < bytes.size();) {
    if (bytes.size() - pos < HEADER || s->index.size() == STATE_MAX_CHUNKS) {
      whole = false;
      break;
    }
    const u8* h = bytes.data() + pos;
    const u32 size = get_be32(h + 8);
    pos += HEADER;
    if (bytes.size() - pos < size) {
      whole = false;
      break;
    }
    s->index.push_back({get_be32(h), get_be32(h + 4), size, pos});
    pos += size;
  }
  // Stopping with the index full empties it, so every look-up then fails; bytes cut short earlier
  // keep the chunks before the cut.
  if (!whole && s->index.size() == STATE_MAX_CHUNKS) s->index.clear();
  std::sort(s->index.begin(), s->index.end(), [](const Chunk& a, const Chunk& b) {
    return std::tie(a.device_tag, a.field_tag, a.size, a.offset) < std::tie(b.device_tag, b.field_tag, b.size, b.offset);
  });
  return whole;
}

void memory_write(StateStream* stream, u32 device_tag, u32 field_tag, const void* data, u32 size) {
  auto* s = static_cast<MemoryStateStream*>(stream->user);
  const size_t at = s->bytes.size();
  s->bytes.resize(at + HEADER + size);
  put_be32(&s->bytes[at], device_tag);
  put_be32(&s->bytes[at + 4], field_tag);
  put_be32(&s->bytes[at + 8], size);
  // An empty field is a header alone, and indexing its payload would go past the vector's end.
  if (size) std::memcpy(&s->bytes[at + HEADER], data, size);
  s->indexed = false;
}

int memory_read(StateStream* stream, u32 device_tag, u32 field_tag, void* buffer, u32 size) {
  auto* s = static_cast<MemoryStateStream*>(stream->user);
  if (!s->indexed) build_index(s);
  const Chunk wanted{device_tag, field_tag, size, 0};
  const auto it = std::lower_bound(s->index.begin(), s->index.end(), wanted,
                                   [](const Chunk& a, const Chunk& b) { return key(a) < key(b); });
  // lower_bound gives the first chunk not below the wanted one, which may have other tags or
  // another size.
  if (it == s->index.end() || key(*it) != key(wanted)) return 0;
  if (size) std::memcpy(buffer, s->bytes.data() + it->offset, size);
  return 1;
}

}  // namespace

// The stream points back at `s`, so the object must stay where it is after this call. To load an
// older file, set `version` afterwards.
void memory_state_stream_init(MemoryStateStream* s) {
  s->stream = StateStream{};
  s->stream.write_chunk = memory_write;
  s->stream.read_chunk = memory_read;
  s->stream.user = s;
  s->stream.version = STATE_VERSION;
  s->bytes.clear();
  s->index.clear();
  s->indexed = false;
}

// Builds the index afresh even if there is one, so it also serves after `bytes` was filled
// directly.
bool memory_state_stream_whole(MemoryStateStream* s) { return build_index(s); }
