#include "rtc.h"

Rtc* rtc_create() { return zalloc<Rtc>(); }

void rtc_destroy(Rtc* rtc) { zfree(rtc); }

u8 rtc_read(void*, u32) { return 0; }

void rtc_write(void*, u32, u8) {}
