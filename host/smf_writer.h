#pragma once
// A Standard MIDI File of format 0 written as the messages come: one track, 480 ticks per
// quarter note at 120 beats per minute, so 960 ticks per second of emulated time.

#include <cstdio>
#include <string>

#include "core/types.h"

constexpr u32 SMF_TICKS_PER_QUARTER = 480;
constexpr u32 SMF_TEMPO_US = 500000;
constexpr f64 SMF_TICKS_PER_SECOND = SMF_TICKS_PER_QUARTER * 1e6 / SMF_TEMPO_US;

class SmfWriter {
 public:
  SmfWriter() = default;
  ~SmfWriter();
  SmfWriter(const SmfWriter&) = delete;
  SmfWriter& operator=(const SmfWriter&) = delete;

  bool open(const std::string& path, std::string& error);
  // One whole message (a channel message or F0 ... F7) at `seconds` from the start; times that
  // go backwards are taken as the last one.
  void add(f64 seconds, const u8* bytes, u32 size);
  // Ends the track and fills in its length.
  bool close(std::string& error);

 private:
  void put(const u8* bytes, size_t size);
  void put_delta(u64 ticks);

  std::FILE* file_ = nullptr;
  std::string path_;
  u64 last_tick_ = 0;
  u32 track_length_ = 0;
  bool failed_ = false;
};
