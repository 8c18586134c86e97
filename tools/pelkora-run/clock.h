#pragma once
// A fixed start time for the real-time clock that then runs with emulated time, so that a run
// shows the same date and time whenever and wherever it is made.

#include <string>

#include "core/rtc.h"

struct RunnerClock {
  i64 start = 0;        // seconds since 1970-01-01 00:00:00 of the given local time
  const u64* frames = nullptr;  // frames run so far, 60 to a second
};

// Parses "YYYY-MM-DD HH:MM:SS" (years 1980-2079); false for anything else.
bool clock_parse(const std::string& text, i64& seconds);

// The RtcClock callback: the start time plus the whole seconds of emulated time run.
void clock_now(void* runner_clock, std::tm* out);
