/*
 * Streams timed MIDI messages to disk as they arrive, without holding the song in memory. open
 * writes both chunk headers, leaving the track length zero, then a tempo event. add turns a time
 * into a delta from the last tick, and close appends the end marker and seeks back to fill in the
 * length. Track bytes go through put, which counts them for that length. A failed write sets
 * failed_, which stops later writes and is reported by close.
 */
#include "smf_writer.h"

#include <algorithm>
#include <cmath>

namespace {

// The 14-byte MThd chunk and the four letters of MTrk come before the length field.
constexpr long TRACK_LENGTH_OFFSET = 18;

void big_endian(u8* out, u32 v, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) out[i] = u8(v >> (8 * (bytes - 1 - i)));
}

// A variable-length quantity: 7 bits a byte, most significant first, bit 7 on all but the last.
u32 vlq(u64 v, u8 (&out)[10]) {
  // Ten groups of 7 bits are enough for a 64-bit value.
  u8 reversed[10];
  u32 n = 0;
  // Low groups come out first, so they are reversed below: 200 gives 0x48, 0x01 and is written
  // 0x81 0x48. Zero still yields one byte.
  do {
    reversed[n++] = u8(v & 0x7F);
    v >>= 7;
  } while (v && n < 10);
  for (u32 i = 0; i < n; ++i) out[i] = u8(reversed[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
  return n;
}

}  // namespace

SmfWriter::~SmfWriter() {
  std::string ignored;
  close(ignored);
}

bool SmfWriter::open(const std::string& path, std::string& error) {
  std::string ignored;
  close(ignored);
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "cannot write the MIDI file " + path;
    return false;
  }
  path_ = path;
  last_tick_ = 0;
  track_length_ = 0;
  failed_ = false;
  u8 header[22] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  big_endian(header + 12, SMF_TICKS_PER_QUARTER, 2);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
  u8 tempo[6] = {0xFF, 0x51, 0x03};
  big_endian(tempo + 3, SMF_TEMPO_US, 3);
  put_delta(0);
  put(tempo, sizeof tempo);
  return true;
}

void SmfWriter::put(const u8* bytes, size_t size) {
  if (!file_ || failed_) return;
  if (std::fwrite(bytes, 1, size, file_) != size) failed_ = true;
  track_length_ += u32(size);
}

void SmfWriter::put_delta(u64 ticks) {
  u8 out[10];
  put(out, vlq(ticks, out));
}

void SmfWriter::add(f64 seconds, const u8* bytes, u32 size) {
  if (!file_ || size == 0) return;
  // At 960 ticks a second, 0.5 s is tick 480. Taking the maximum keeps the unsigned delta below
  // from wrapping.
  const u64 tick = std::max(last_tick_, u64(std::llround(std::max(0.0, seconds) * SMF_TICKS_PER_SECOND)));
  put_delta(tick - last_tick_);
  last_tick_ = tick;
  if (bytes[0] == 0xF0) {
    // F0, then the length of what follows it, F7 included.
    put(bytes, 1);
    u8 out[10];
    put(out, vlq(size - 1, out));
    put(bytes + 1, size - 1);
  } else {
    put(bytes, size);
  }
}

bool SmfWriter::close(std::string& error) {
  if (!file_) return true;
  static constexpr u8 END_OF_TRACK[] = {0x00, 0xFF, 0x2F, 0x00};
  // Goes through put so that its four bytes count in the track length.
  put(END_OF_TRACK, sizeof END_OF_TRACK);
  u8 length[4];
  big_endian(length, track_length_, 4);
  if (!failed_ && (std::fseek(file_, TRACK_LENGTH_OFFSET, SEEK_SET) != 0 || std::fwrite(length, 1, 4, file_) != 4))
    failed_ = true;
  // Buffered data may not reach the disk until here, so a failure counts as a write error.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) error = "cannot write the MIDI file " + path_;
  return !failed_;
}
