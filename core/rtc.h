#pragma once
// The RP5C15 real-time clock at 0xE8A000. It keeps no time of its own: every read of a clock
// register takes its digit from the clock source's local time at that moment.

#include <cstddef>
#include <ctime>

#include "types.h"

struct StateStream;

// Where the local time comes from: the Machine holds one, the host's clock unless a test or the
// headless runner sets a fixed time.
struct RtcClock {
  void (*now)(void* user, std::tm* out);
  void* user;
};

// The host's local time.
void rtc_local_time(void* user, std::tm* out);

// State files store this record raw.
struct RtcRecord {
  u32 bank;
  // Registers 13-15 (mode, test, reset) as written while each bank was selected.
  u8 bank_regs[2][3];
  u8 reserved[2];
};

static_assert(sizeof(RtcRecord) == 12);
static_assert(offsetof(RtcRecord, bank) == 0);
static_assert(offsetof(RtcRecord, bank_regs) == 4);
static_assert(offsetof(RtcRecord, reserved) == 10);

struct Rtc {
  RtcRecord record;
  const RtcClock* clock;
};

// The clock must outlive the Rtc.
Rtc* rtc_create(const RtcClock* clock);
void rtc_destroy(Rtc* rtc);
u8 rtc_read(void* rtc, u32 address);
void rtc_write(void* rtc, u32 address, u8 value);

// Saves or loads chunk "XRTC"/"STRC": the record, masked as register writes are.
void rtc_state(Rtc* rtc, StateStream* stream, bool saving);
