/*
 * Keeps the date and time as decimal digits in two register banks, which the program reads and
 * writes at odd addresses. The clock source is copied in by the first access to registers 0 to 12
 * or the first scheduled second, and from then on rtc_second carries the digits forward. Registers
 * 13 to 15 never start the clock and are held once per bank; the bank bit set through the mode
 * register picks which set later accesses reach.
 */
#include "rtc.h"

#include "scheduler.h"
#include "state.h"

namespace {

enum : u32 { FIRST_BANKED = 13, MODE = 13, TEST = 14, RESET = 15 };

// Bank 0 registers: which digit of which field.
enum : u32 {
  // Each value but WEEKDAY names its ones digit, with the tens digit in the next register; pair
  // and set_pair rely on that order.
  SECONDS = 0,
  MINUTES = 2,
  HOURS = 4,
  WEEKDAY = 6,
  DAY = 7,
  MONTH = 9,
  YEAR = 11,
};

// Bank 1 registers with a meaning to the count.
enum : u32 { HOUR_SELECT = 10, LEAP_YEAR = 11 };

// The bits each register has; the others read 0.
constexpr u8 TIME_BITS[RTC_DIGITS] = {0xF, 0x7, 0xF, 0x7, 0xF, 0x3, 0x7, 0xF, 0x3, 0xF, 0x1, 0xF, 0xF};
constexpr u8 BANK1_BITS[RTC_DIGITS] = {0x7, 0x1, 0xF, 0x7, 0xF, 0x3, 0x7, 0xF, 0x3, 0x0, 0x1, 0x3, 0x0};

// The bits the mode register and the test and reset registers keep.
constexpr u8 MODE_BITS = 0x0D;
constexpr u8 CONTROL_BITS = 0x0F;

// Only the low nibble of the data bus is driven.
constexpr u8 UNDRIVEN = 0xF0;

// Bits 1 to 4 pick the register, so an address ending in 0x1B gives 13, the mode register.
u32 register_of(u32 address) { return (address >> 1) & 0x0F; }

// A bank loaded from a state file is only trusted for its bit 0.
u32 bank_of(const RtcRecord& r) { return r.bank & 1; }

u8* bank_regs(RtcRecord& r) { return r.bank_regs[bank_of(r)]; }

u32 pair(const Rtc* rtc, u32 n) { return rtc->time[n + 1] * 10u + rtc->time[n]; }

void set_pair(Rtc* rtc, u32 n, u32 v) {
  rtc->time[n] = u8(v % 10);
  rtc->time[n + 1] = u8(v / 10 % 10);
}

// The leap-year counter decides on 29 February, not the year digits. Register writes can leave the
// month at 0 or above 12, and the range check keeps those out of the table.
u32 days_in_month(const Rtc* rtc) {
  static constexpr u8 DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  u32 month = pair(rtc, MONTH);
  if (month < 1 || month > 12) return 31;
  return DAYS[month - 1] + (month == 2 && rtc->bank1[LEAP_YEAR] == 0 ? 1 : 0);
}

void power_on(Rtc* rtc) {
  std::tm t{};
  rtc->clock->now(rtc->clock->user, &t);
  i32 year = t.tm_year + 1900;
  // The year counter runs from 1980 and wraps every century.
  set_pair(rtc, YEAR, u32(((year - 1980) % 100 + 100) % 100));
  set_pair(rtc, MONTH, u32(t.tm_mon + 1));
  set_pair(rtc, DAY, u32(t.tm_mday));
  rtc->time[WEEKDAY] = u8(t.tm_wday);
  set_pair(rtc, HOURS, u32(t.tm_hour));
  set_pair(rtc, MINUTES, u32(t.tm_min));
  set_pair(rtc, SECONDS, u32(t.tm_sec));
  // 2023 gives 3, which advance wraps to 0 on entering 2024; adding 4 keeps the remainder positive
  // for negative years.
  rtc->bank1[LEAP_YEAR] = u8((year % 4 + 4) % 4);
  rtc->bank1[HOUR_SELECT] = 1;
  rtc->running = 1;
}

void start(Rtc* rtc) {
  if (!rtc->running) power_on(rtc);
}

// One second with every carry up to the year, the weekday and the leap-year counter.
void advance(Rtc* rtc) {
  // Comparing with "less than" also recovers from digits written out of range: 75 seconds becomes
  // 0 with a carry on the next tick.
  u32 s = pair(rtc, SECONDS) + 1;
  if (s < 60) return set_pair(rtc, SECONDS, s);
  set_pair(rtc, SECONDS, 0);
  u32 m = pair(rtc, MINUTES) + 1;
  if (m < 60) return set_pair(rtc, MINUTES, m);
  set_pair(rtc, MINUTES, 0);
  u32 h = pair(rtc, HOURS) + 1;
  if (h < 24) return set_pair(rtc, HOURS, h);
  set_pair(rtc, HOURS, 0);
  rtc->time[WEEKDAY] = u8((rtc->time[WEEKDAY] + 1) % 7);
  u32 d = pair(rtc, DAY) + 1;
  // The month has not moved yet, so this is the length of the month that is ending.
  if (d <= days_in_month(rtc)) return set_pair(rtc, DAY, d);
  set_pair(rtc, DAY, 1);
  u32 mo = pair(rtc, MONTH) + 1;
  if (mo <= 12) return set_pair(rtc, MONTH, mo);
  set_pair(rtc, MONTH, 1);
  set_pair(rtc, YEAR, (pair(rtc, YEAR) + 1) % 100);
  rtc->bank1[LEAP_YEAR] = u8((rtc->bank1[LEAP_YEAR] + 1) & 3);
}

}  // namespace

void rtc_local_time(void*, std::tm* out) {
  std::time_t now = std::time(nullptr);
#ifdef _WIN32
  if (localtime_s(out, &now) != 0) *out = std::tm{};
#else
  if (!localtime_r(&now, out)) *out = std::tm{};
#endif
}

Rtc* rtc_create(const RtcClock* clock, Scheduler* sched) {
  auto* rtc = zalloc<Rtc>();
  if (!rtc) return nullptr;
  rtc->clock = clock;
  rtc->second_event = sched_add_event(sched, 0, 1.0, rtc_second, rtc, 0, fourcc("RTCS"));
  if (!rtc->second_event) {
    zfree(rtc);
    return nullptr;
  }
  return rtc;
}

void rtc_destroy(Rtc* rtc) { zfree(rtc); }

u8 rtc_read(void* user, u32 address) {
  auto* rtc = static_cast<Rtc*>(user);
  // Reading a time register latches the time first, so the peek below never shows unset digits.
  if ((address & 1) && register_of(address) < FIRST_BANKED) start(rtc);
  return rtc_peek(rtc, address);
}

u8 rtc_peek(void* user, u32 address) {
  auto* rtc = static_cast<Rtc*>(user);
  if (!(address & 1)) return 0;
  u32 n = register_of(address);
  if (n >= FIRST_BANKED) return UNDRIVEN | bank_regs(rtc->record)[n - FIRST_BANKED];
  return UNDRIVEN | (bank_of(rtc->record) ? rtc->bank1[n] : rtc->time[n]);
}

void rtc_write(void* user, u32 address, u8 v) {
  auto* rtc = static_cast<Rtc*>(user);
  if (!(address & 1)) return;
  RtcRecord& r = rtc->record;
  u32 n = register_of(address);
  switch (n) {
    case MODE:
      // The bank changes before the store, so writing 0x09 selects bank 1 and lands in bank 1's
      // copy of the mode register.
      r.bank = v & 1;
      r.bank_regs[r.bank][0] = v & MODE_BITS;
      return;
    case TEST: bank_regs(r)[1] = v & CONTROL_BITS; return;
    case RESET: bank_regs(r)[2] = v & CONTROL_BITS; return;
  }
  // Must come before the store: a later power_on would overwrite the digit the program just set.
  start(rtc);
  if (bank_of(r)) rtc->bank1[n] = v & BANK1_BITS[n];
  else rtc->time[n] = v & TIME_BITS[n];
}

void rtc_take_time(Rtc* rtc) { power_on(rtc); }

void rtc_second(void* user, u32) {
  auto* rtc = static_cast<Rtc*>(user);
  // A stopped clock takes the current time instead of advancing, so it doesn't begin a second
  // ahead.
  if (rtc->running) advance(rtc);
  else power_on(rtc);
}

void rtc_state(Rtc* rtc, StateStream* stream, bool saving) {
  RtcRecord& r = rtc->record;
  // Version 1 kept the bank select and the banked registers as one record with 2 bytes of padding.
  static const StateRecord records[] = {{fourcc("STRC"), {piece("BANK", 4), piece("BREG", 6), gap(2)}}};
  state_fields(stream, saving, fourcc("XRTC"),
               {field("BANK", r.bank), field("BREG", r.bank_regs), field("TIME", rtc->time),
                field("BNK1", rtc->bank1), field("RUNS", rtc->running)},
               records);
  if (saving) return;
  for (u32 n = 0; n < RTC_DIGITS; ++n) {
    rtc->time[n] &= TIME_BITS[n];
    rtc->bank1[n] &= BANK1_BITS[n];
  }
  rtc->running &= 1;
  r.bank &= 1;
  for (u8* regs : r.bank_regs) {
    regs[MODE - FIRST_BANKED] &= MODE_BITS;
    regs[TEST - FIRST_BANKED] &= CONTROL_BITS;
    regs[RESET - FIRST_BANKED] &= CONTROL_BITS;
  }
}
