#pragma once
// The RP5C15 real-time clock at 0xE8A000.

#include "types.h"

struct Rtc {
  u8 raw[12];
};

static_assert(sizeof(Rtc) == 12);

Rtc* rtc_create();
void rtc_destroy(Rtc* rtc);
u8 rtc_read(void* rtc, u32 address);
void rtc_write(void* rtc, u32 address, u8 value);
