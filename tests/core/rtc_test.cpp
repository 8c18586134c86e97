// The real-time clock through the bus, with a fixed clock source in place of the host's.

#include <gtest/gtest.h>

#include <array>
#include <ctime>

#include "machine_fixture.h"

namespace {

constexpr u32 RTC_BASE = 0xE8A001;

struct FixedClock {
  std::tm time{};
  int conversions = 0;
};

void fixed_now(void* user, std::tm* out) {
  auto* c = static_cast<FixedClock*>(user);
  ++c->conversions;
  *out = c->time;
}

std::tm local(int year, int month, int day, int hour, int minute, int second, int weekday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = weekday;
  return t;
}

struct RtcTest : MachineTest {
  FixedClock clock;

  void SetUp() override {
    MachineTest::SetUp();
    m->rtc_clock = {fixed_now, &clock};
  }
  u8 reg(u32 n) { return bus_read8(m->bus, RTC_BASE + 2 * n); }
  void set(u32 n, u8 v) { bus_write8(m->bus, RTC_BASE + 2 * n, v); }
  std::array<u8, 13> digits() {
    std::array<u8, 13> d{};
    for (u32 n = 0; n < 13; ++n) d[n] = reg(n);
    return d;
  }
};

TEST_F(RtcTest, ClockRegistersReadTheDigitsOfTheLocalTime) {
  struct Case {
    std::tm time;
    std::array<u8, 13> digits;  // s, 10s, m, 10m, h, 10h, weekday, d, 10d, mo, 10mo, y, 10y
  };
  const Case cases[] = {
      {local(2024, 3, 10, 21, 7, 45, 0), {5, 4, 7, 0, 1, 2, 0, 0, 1, 3, 0, 4, 4}},
      {local(2024, 2, 29, 0, 0, 0, 4), {0, 0, 0, 0, 0, 0, 4, 9, 2, 2, 0, 4, 4}},  // leap day
      {local(1980, 1, 1, 12, 59, 59, 2), {9, 5, 9, 5, 2, 1, 2, 1, 0, 1, 0, 0, 0}},
      {local(2079, 12, 31, 23, 59, 59, 0), {9, 5, 9, 5, 3, 2, 0, 1, 3, 2, 1, 9, 9}},
      {local(2080, 1, 1, 0, 0, 0, 1), {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0}},  // the year counter wraps
      {local(1979, 6, 15, 8, 30, 0, 5), {0, 0, 0, 3, 8, 0, 5, 5, 1, 6, 0, 9, 9}},
  };
  for (const Case& c : cases) {
    clock.time = c.time;
    EXPECT_EQ(digits(), c.digits) << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1 << "-" << c.time.tm_mday;
  }
}

TEST_F(RtcTest, EveryClockReadConvertsTheTimeOnce) {
  clock.time = local(2024, 3, 10, 21, 7, 45, 0);
  digits();
  EXPECT_EQ(clock.conversions, 13);
  for (u32 n = 13; n < 16; ++n) reg(n);
  bus_read8(m->bus, 0xE8A000);
  EXPECT_EQ(clock.conversions, 13) << "control registers and even addresses need no time";
  clock.time.tm_sec = 46;
  EXPECT_EQ(reg(0), 6) << "the next read sees the new second";
}

TEST_F(RtcTest, RegistersRepeatEvery32BytesAndEvenAddressesReadZero) {
  clock.time = local(2024, 3, 10, 21, 7, 45, 0);
  EXPECT_EQ(bus_read8(m->bus, 0xE8A021), 5);
  EXPECT_EQ(bus_read8(m->bus, 0xE8BFEB), 2) << "register 5 at the end of the page";
  EXPECT_EQ(bus_read8(m->bus, 0xE8A00A), 0);
  bus_write8(m->bus, 0xE8A01A, 0x09);
  EXPECT_EQ(m->rtc->record.bank, 0u) << "even addresses ignore writes";
}

TEST_F(RtcTest, EachBankKeepsItsOwnModeTestAndResetCopies) {
  set(13, 0x0C);
  set(14, 0xF5);
  EXPECT_EQ(reg(13), 0x0C);
  EXPECT_EQ(reg(14), 0x05);
  set(13, 0x0B);  // bank 1; bit 1 is not kept
  EXPECT_EQ(m->rtc->record.bank, 1u);
  EXPECT_EQ(reg(13), 0x09);
  EXPECT_EQ(reg(14), 0x00) << "bank 1's test copy";
  set(15, 0x0F);
  set(14, 0x03);
  set(13, 0x04);  // back to bank 0
  EXPECT_EQ(reg(13), 0x04);
  EXPECT_EQ(reg(14), 0x05);
  EXPECT_EQ(reg(15), 0x00) << "bank 0's reset copy is untouched";
  const RtcRecord& r = m->rtc->record;
  EXPECT_EQ(r.bank_regs[1][0], 0x09);
  EXPECT_EQ(r.bank_regs[1][1], 0x03);
  EXPECT_EQ(r.bank_regs[1][2], 0x0F);
}

TEST_F(RtcTest, WritesToClockRegistersChangeNothing) {
  clock.time = local(2024, 3, 10, 21, 7, 45, 0);
  set(13, 0x09);
  set(10, 0x00);  // the chip's 12/24-hour select in bank 1: hours stay 24-hour
  set(5, 0x01);
  set(0, 0x09);
  EXPECT_EQ(m->rtc->record.bank, 1u);
  EXPECT_EQ(reg(13), 0x09);
  set(13, 0x00);
  EXPECT_EQ(digits(), (std::array<u8, 13>{5, 4, 7, 0, 1, 2, 0, 0, 1, 3, 0, 4, 4}));
}

TEST_F(RtcTest, MachineResetLeavesTheRecordAlone) {
  set(13, 0x0D);
  set(15, 0x06);
  machine_reset(m);
  EXPECT_EQ(m->rtc->record.bank, 1u);
  EXPECT_EQ(reg(15), 0x06);
}

TEST_F(RtcTest, ABankLoadedOutOfRangeReadsBankOne) {
  m->rtc->record.bank_regs[1][0] = 0x09;
  m->rtc->record.bank = 0xFFFFFFFF;
  EXPECT_EQ(reg(13), 0x09);
  set(15, 0x07);
  EXPECT_EQ(m->rtc->record.bank_regs[1][2], 0x07);
}

TEST_F(MachineTest, RtcDefaultsToTheHostsLocalTime) {
  EXPECT_EQ(m->rtc_clock.now, rtc_local_time);
  std::time_t now = std::time(nullptr);
  const std::tm* host = std::localtime(&now);
  ASSERT_NE(host, nullptr);
  int year = (host->tm_year + 1900 - 1980) % 100;
  EXPECT_EQ(bus_read8(m->bus, 0xE8A019), year / 10);
  EXPECT_EQ(bus_read8(m->bus, 0xE8A017), year % 10);
}

}  // namespace
