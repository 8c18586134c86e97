#pragma once
// The save-state stream: tagged chunks written and read by (device tag, field tag, size).

#include <string>
#include <vector>

#include "types.h"

struct StateStream {
  void (*write_chunk)(StateStream* stream, u32 device_tag, u32 field_tag, const void* data, u32 size);
  // 1 when a chunk with these tags and exactly this size was found and read into buffer, else 0
  // with buffer untouched.
  int (*read_chunk)(StateStream* stream, u32 device_tag, u32 field_tag, void* buffer, u32 size);
  void* user;
  // The first item a load could not take: missing, of another size, or holding a value that the
  // device cannot stand for. Set through state_refuse.
  u32 refused;
  u32 refused_device;
  u32 refused_field;
};

void state_refuse(StateStream* stream, u32 device_tag, u32 field_tag);
// "XFDD/D0IM" for the first refused item, empty when nothing was refused.
std::string state_refused_name(const StateStream* stream);

// One item of a device's state list; saving and loading walk the same list.
struct StateItem {
  u32 device_tag;
  u32 field_tag;
  void* data;
  u32 size;
};

// Writes (saving) or reads (loading) every item in order; a load refuses an item it cannot find.
void state_transfer(StateStream* stream, bool saving, const StateItem* items, size_t count);

template <size_t N>
void state_transfer(StateStream* stream, bool saving, const StateItem (&items)[N]) {
  state_transfer(stream, saving, items, N);
}

// One field of a record that is saved as a single chunk, the fields packed one after another. A
// field with null data is a host pointer slot: written as zeros and never read back.
struct StateField {
  void* data;
  u32 size;
};

void state_transfer_record(StateStream* stream, bool saving, u32 device_tag, u32 field_tag, const StateField* fields,
                           size_t count);

template <size_t N>
void state_transfer_record(StateStream* stream, bool saving, u32 device_tag, u32 field_tag,
                           const StateField (&fields)[N]) {
  state_transfer_record(stream, saving, device_tag, field_tag, fields, N);
}

// A loaded number outside [low, high], or not a number at all, refuses the item.
bool state_check_range(StateStream* stream, u32 device_tag, u32 field_tag, f64 value, f64 low, f64 high);

// A stream over bytes held in memory, laid out exactly as a state file: saving appends to
// `bytes`, loading looks each chunk up from the start of them.
struct MemoryStateStream {
  StateStream stream;
  std::vector<u8> bytes;
};

void memory_state_stream_init(MemoryStateStream* s);
// Whether `bytes` is a whole sequence of chunks, not cut short inside a header or a payload.
bool memory_state_stream_whole(const MemoryStateStream* s);
