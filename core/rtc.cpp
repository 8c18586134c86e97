#include "rtc.h"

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

u8 rtc_read(void*, u32) { return 0; }

void rtc_write(void*, u32, u8) {}
