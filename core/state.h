#pragma once
// The save-state stream: tagged chunks written and read by (device tag, field tag, size), and the
// named fields every device lists once for saving and loading.

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "types.h"

// Version 1 kept several records as the bytes they had in memory; version 2 keeps every field in a
// chunk of its own but the floppy handlers' records, which version 3 names field by field too;
// version 3 also adds whether the video's picture was written.
constexpr u32 STATE_VERSION = 3;
// Some ten times the chunks a machine saves: a file of more is refused before it is looked into.
constexpr u32 STATE_MAX_CHUNKS = 4096;

struct StateStream {
  void (*write_chunk)(StateStream* stream, u32 device_tag, u32 field_tag, const void* data, u32 size);
  // 1 when a chunk with these tags and exactly this size was found and read into buffer, else 0
  // with buffer untouched.
  int (*read_chunk)(StateStream* stream, u32 device_tag, u32 field_tag, void* buffer, u32 size);
  void* user;
  // The version of the file being loaded; a save always writes STATE_VERSION.
  u32 version;
  // The first item a load could not take: missing, of another size, or holding a value that the
  // device cannot stand for. Set through state_refuse.
  u32 refused;
  u32 refused_device;
  u32 refused_field;
};

void state_refuse(StateStream* stream, u32 device_tag, u32 field_tag);
// "XFDD/D0IM" for the first refused item, empty when nothing was refused.
std::string state_refused_name(const StateStream* stream);

enum class StateType : u8 { unsigned_int, signed_int, floating };

// One named field of a device's state list: `count` numbers of `type` and `size` bytes each, kept
// little-endian in the chunk (device, tag). A file older than `since` lacks it, and a load from one
// sets every element to `fallback` (its bytes).
struct StateField {
  u32 tag;
  void* data;
  StateType type;
  u32 size;
  u32 count;
  u32 since;
  u64 fallback;
};

// The tag with n added to its digit: numbered("C0RG", 2) is "C2RG".
constexpr u32 numbered(const char (&tag)[5], u32 n) {
  u32 shift = 24;
  for (int i = 0; i < 4; ++i, shift -= 8)
    if (tag[i] == '0') return fourcc(tag) + (n << shift);
  return fourcc(tag);
}

// The numbers a field of type T holds: 1, or every element of an array.
template <class T>
constexpr u32 element_count = 1;
template <class T, size_t N>
constexpr u32 element_count<T[N]> = u32(N) * element_count<T>;

template <class T>
StateField field(u32 tag, T& value, u32 since = 1, std::remove_all_extents_t<T> fallback = {}) {
  using E = std::remove_all_extents_t<T>;
  static_assert(std::is_arithmetic_v<E>, "a state field holds numbers");
  const StateType type = std::is_floating_point_v<E> ? StateType::floating
                         : std::is_signed_v<E>       ? StateType::signed_int
                                                     : StateType::unsigned_int;
  u64 bits = 0;
  std::memcpy(&bits, &fallback, sizeof fallback);
  return {tag, &value, type, u32(sizeof(E)), element_count<T>, since, bits};
}

template <class T>
StateField field(const char (&tag)[5], T& value, u32 since = 1, std::remove_all_extents_t<T> fallback = {}) {
  return field(fourcc(tag), value, since, fallback);
}

// A run of bytes whose length is known only at run time (an image, a picture).
inline StateField field_bytes(u32 tag, void* data, u32 size) {
  return {tag, data, StateType::unsigned_int, 1, size, 1, 0};
}

// Where a file older than version `before` kept several fields in one chunk: the fields' bytes one
// after another, a piece of field tag 0 being bytes no field takes (a host pointer, a gap).
struct StatePiece {
  u32 field;
  u32 size;
};

constexpr StatePiece piece(const char (&tag)[5], u32 size) { return {fourcc(tag), size}; }
constexpr StatePiece gap(u32 size) { return {0, size}; }

struct StateRecord {
  u32 chunk;
  std::vector<StatePiece> pieces;
  u32 before = 2;
};

// Writes (saving) or reads (loading) every field of the device, in order. A load refuses a field it
// cannot find; from an older file it takes the fields of `records` out of those records.
void state_fields(StateStream* stream, bool saving, u32 device_tag, std::span<const StateField> fields,
                  std::span<const StateRecord> records = {});

inline void state_fields(StateStream* stream, bool saving, u32 device_tag, std::initializer_list<StateField> fields,
                         std::span<const StateRecord> records = {}) {
  state_fields(stream, saving, device_tag, std::span<const StateField>(fields.begin(), fields.size()), records);
}

// A loaded number outside [low, high], or not a number at all, refuses the item.
bool state_check_range(StateStream* stream, u32 device_tag, u32 field_tag, f64 value, f64 low, f64 high);

// A stream over bytes held in memory, laid out exactly as a state file: saving appends to
// `bytes`, loading looks each chunk up in an index of them made at the first look-up.
struct MemoryStateStream {
  StateStream stream;
  std::vector<u8> bytes;
  struct Chunk {
    u32 device_tag, field_tag, size;
    size_t offset;
  };
  std::vector<Chunk> index;
  bool indexed;
};

void memory_state_stream_init(MemoryStateStream* s);
// Whether `bytes` is a whole sequence of at most STATE_MAX_CHUNKS chunks, not cut short inside a
// header or a payload.
bool memory_state_stream_whole(MemoryStateStream* s);
