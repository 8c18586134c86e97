#pragma once
// The save-state stream: tagged chunks written and read by (device tag, field tag, size).

#include <vector>

#include "types.h"

struct StateStream {
  void (*write_chunk)(StateStream* stream, u32 device_tag, u32 field_tag, const void* data, u32 size);
  // 1 when a chunk with these tags and exactly this size was found and read into buffer, else 0
  // with buffer untouched.
  int (*read_chunk)(StateStream* stream, u32 device_tag, u32 field_tag, void* buffer, u32 size);
  void* user;
};

// One item of a device's state list; saving and loading walk the same list.
struct StateItem {
  u32 device_tag;
  u32 field_tag;
  void* data;
  u32 size;
};

// Writes (saving) or reads (loading) every item in order.
void state_transfer(StateStream* stream, bool saving, const StateItem* items, size_t count);

template <size_t N>
void state_transfer(StateStream* stream, bool saving, const StateItem (&items)[N]) {
  state_transfer(stream, saving, items, N);
}

// A stream over bytes held in memory, laid out exactly as a state file.
struct MemoryStateStream {
  StateStream stream;
  std::vector<u8> bytes;
};

void memory_state_stream_init(MemoryStateStream* s);
