// Any byte stream as the MIDI board would transmit it: every message the parser hands on is one a
// port can take whole, a channel message of its status's length or a system exclusive F0 ... F7.

#include <cstddef>

#include "host/midi_output.h"

namespace {

bool data_bytes(const u8* m, u32 from, u32 to) {
  for (u32 i = from; i < to; ++i)
    if (m[i] & 0x80) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  MidiParser parser;
  parser.reset();
  for (size_t i = 0; i < size; ++i) {
    const u32 length = parser.feed(data[i]);
    if (length == 0) continue;
    const u8* m = parser.message();
    if (length > MIDI_MESSAGE_MAX) __builtin_trap();
    if (m[0] == 0xF0) {
      if (length < 2 || m[length - 1] != 0xF7 || !data_bytes(m, 1, length - 1)) __builtin_trap();
      continue;
    }
    const u8 high = m[0] & 0xF0;
    if (high < 0x80 || high == 0xF0) __builtin_trap();
    if (length != (high == 0xC0 || high == 0xD0 ? 2u : 3u) || !data_bytes(m, 1, length)) __builtin_trap();
  }
  return 0;
}
