#include "rtc.h"

#include "state.h"

namespace {

enum : u32 { FIRST_BANKED = 13, MODE = 13, TEST = 14, RESET = 15 };

enum Field : u8 { SECOND, MINUTE, HOUR, WEEKDAY, DAY, MONTH, YEAR };

// Registers 0-12: which calendar field, and its ones or tens digit.
struct Digit {
  Field field;
  bool tens;
};

constexpr Digit DIGITS[FIRST_BANKED] = {
    {SECOND, false}, {SECOND, true}, {MINUTE, false}, {MINUTE, true}, {HOUR, false}, {HOUR, true}, {WEEKDAY, false},
    {DAY, false},    {DAY, true},    {MONTH, false},  {MONTH, true},  {YEAR, false}, {YEAR, true},
};

u32 register_of(u32 address) { return (address >> 1) & 0x0F; }

// A bank loaded from a state file is only trusted for its bit 0.
u8* bank_regs(RtcRecord& r) { return r.bank_regs[r.bank & 1]; }

}  // namespace

void rtc_local_time(void*, std::tm* out) {
  std::time_t now = std::time(nullptr);
#ifdef _WIN32
  if (localtime_s(out, &now) != 0) *out = std::tm{};
#else
  if (!localtime_r(&now, out)) *out = std::tm{};
#endif
}

Rtc* rtc_create(const RtcClock* clock) {
  auto* rtc = zalloc<Rtc>();
  if (rtc) rtc->clock = clock;
  return rtc;
}

void rtc_destroy(Rtc* rtc) { zfree(rtc); }

u8 rtc_read(void* user, u32 address) {
  auto* rtc = static_cast<Rtc*>(user);
  if (!(address & 1)) return 0;
  u32 n = register_of(address);
  if (n >= FIRST_BANKED) return bank_regs(rtc->record)[n - FIRST_BANKED];
  std::tm t{};
  rtc->clock->now(rtc->clock->user, &t);
  // The year counter runs from 1980 and wraps every century.
  i32 year = ((t.tm_year + 1900 - 1980) % 100 + 100) % 100;
  const i32 fields[] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_wday, t.tm_mday, t.tm_mon + 1, year};
  const Digit& d = DIGITS[n];
  u32 v = u32(fields[d.field]);
  return u8(d.tens ? v / 10 % 10 : v % 10);
}

void rtc_write(void* user, u32 address, u8 v) {
  auto* rtc = static_cast<Rtc*>(user);
  if (!(address & 1)) return;
  RtcRecord& r = rtc->record;
  switch (register_of(address)) {
    case MODE:
      r.bank = v & 1;
      r.bank_regs[r.bank][0] = v & 0x0D;
      break;
    case TEST: bank_regs(r)[1] = v & 0x0F; break;
    case RESET: bank_regs(r)[2] = v & 0x0F; break;
  }
}

void rtc_state(Rtc* rtc, StateStream* stream, bool saving) {
  RtcRecord& r = rtc->record;
  const StateField record[] = {
      {&r.bank, sizeof r.bank},
      {r.bank_regs, sizeof r.bank_regs},
      {r.reserved, sizeof r.reserved},
  };
  state_transfer_record(stream, saving, fourcc("XRTC"), fourcc("STRC"), record);
  if (saving) return;
  r.bank &= 1;
  for (u8* regs : r.bank_regs) {
    regs[MODE - FIRST_BANKED] &= 0x0D;
    regs[TEST - FIRST_BANKED] &= 0x0F;
    regs[RESET - FIRST_BANKED] &= 0x0F;
  }
}
