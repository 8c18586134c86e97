#pragma once
// The RP5C15 real-time clock at 0xE8A000. It counts machine time: the time is taken once from
// the clock source at power-on (the first access or the first second, whichever comes first) and
// then advances one second per second of emulated time; the program may set it through the
// registers. The clock source is only ever read.

#include <ctime>

#include "types.h"

struct Scheduler;
struct SchedEvent;
struct StateStream;

// Where the power-on time comes from: the Machine holds one, the host's clock unless a test or
// the headless runner sets a fixed time.
struct RtcClock {
  void (*now)(void* user, std::tm* out);
  void* user;
};

// The host's local time.
void rtc_local_time(void* user, std::tm* out);

constexpr u32 RTC_DIGITS = 13;

struct RtcRecord {
  u32 bank;
  // Registers 13-15 (mode, test, reset) as written while each bank was selected.
  u8 bank_regs[2][3];
};

struct Rtc {
  RtcRecord record;
  const RtcClock* clock;
  SchedEvent* second_event;
  // Bank 0 registers 0-12: the counting time, one BCD digit each (seconds ones first).
  u8 time[RTC_DIGITS];
  // Bank 1 registers 0-12: clock-out select, adjust, the alarm digits, the 12/24-hour select and
  // the leap-year counter (0 in a leap year), which counts with the years.
  u8 bank1[RTC_DIGITS];
  // Nonzero once the time has been taken from the clock source.
  u32 running;
};

// The clock must outlive the Rtc.
Rtc* rtc_create(const RtcClock* clock, Scheduler* sched);
void rtc_destroy(Rtc* rtc);
u8 rtc_read(void* rtc, u32 address);
// The registers as rtc_read shows them, without starting a stopped clock.
u8 rtc_peek(void* rtc, u32 address);
void rtc_write(void* rtc, u32 address, u8 value);
// Takes the time from the clock source again, as at power-on, and counts on from there: for a
// host whose machine stood still (or ran fast) while real time went on.
void rtc_take_time(Rtc* rtc);
// The callback of the once-a-second event.
void rtc_second(void* rtc, u32 id);

// Saves or loads the chunks "XRTC": the banked registers and the counting time, masked as register
// writes are.
void rtc_state(Rtc* rtc, StateStream* stream, bool saving);
