// The real-time clock through the bus, with a fixed clock source in place of the host's.

#include <gtest/gtest.h>

#include <array>
#include <ctime>

#include "machine_fixture.h"

namespace {

// Register n answers at RTC_BASE + 2n, so register 13, which picks the bank, sits at 0xE8A01B.
constexpr u32 RTC_BASE = 0xE8A001;

// Handed to the clock as its user pointer. The call count lets a test prove that later reads and
// writes did not go back to the source.
struct FixedClock {
  std::tm time{};
  int conversions = 0;
};

void fixed_now(void* user, std::tm* out) {
  auto* c = static_cast<FixedClock*>(user);
  ++c->conversions;
  *out = c->time;
}

// Takes the numbers as people write them and shifts them to the bases of std::tm: 2024 and 3
// become 124 and 2. Nothing is normalised, so the caller must give the matching weekday, with 0
// for Sunday.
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

  // The base SetUp has to run first, because it leaves the host's local time as the source and
  // this replaces it.
  void SetUp() override {
    MachineTest::SetUp();
    m->rtc_clock = {fixed_now, &clock};
  }
  // Power on again: the next access takes the time from the clock source.
  void power_on(const std::tm& t) {
    // The source is not called here. The time has to be in place before the next access, which
    // converts it because running is zero.
    clock.time = t;
    m->rtc->running = 0;
  }
  u8 reg(u32 n) { return bus_read8(m->bus, RTC_BASE + 2 * n); }
  void set(u32 n, u8 v) { bus_write8(m->bus, RTC_BASE + 2 * n, v); }
  // Registers 0-12 of the selected bank without the undriven high nibble.
  std::array<u8, 13> digits() {
    std::array<u8, 13> d{};
    for (u32 n = 0; n < 13; ++n) d[n] = reg(n) & 0x0F;
    return d;
  }
  // Writes go to whichever bank is selected, so bank 0 must be chosen to set the time.
  void set_digits(const std::array<u8, 13>& d) {
    for (u32 n = 0; n < 13; ++n) set(n, d[n]);
  }
  void run(f64 seconds) { machine_run_frame(m, seconds); }
};

TEST_F(RtcTest, PowerOnTakesTheDigitsOfTheLocalTime) {
  struct Case {
    std::tm time;
    std::array<u8, 13> digits;  // s, 10s, m, 10m, h, 10h, weekday, d, 10d, mo, 10mo, y, 10y
  };
  // The year digits count from 1980 modulo 100: 2024 gives 44, 2080 gives 100 and so 0, and 1979
  // gives -1, which wraps to 99.
  const Case cases[] = {
      {local(2024, 3, 10, 21, 7, 45, 0), {5, 4, 7, 0, 1, 2, 0, 0, 1, 3, 0, 4, 4}},
      {local(2024, 2, 29, 0, 0, 0, 4), {0, 0, 0, 0, 0, 0, 4, 9, 2, 2, 0, 4, 4}},  // leap day
      {local(1980, 1, 1, 12, 59, 59, 2), {9, 5, 9, 5, 2, 1, 2, 1, 0, 1, 0, 0, 0}},
      {local(2079, 12, 31, 23, 59, 59, 0), {9, 5, 9, 5, 3, 2, 0, 1, 3, 2, 1, 9, 9}},
      {local(2080, 1, 1, 0, 0, 0, 1), {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0}},  // the year counter wraps
      {local(1979, 6, 15, 8, 30, 0, 5), {0, 0, 0, 3, 8, 0, 5, 5, 1, 6, 0, 9, 9}},
  };
  for (const Case& c : cases) {
    power_on(c.time);
    EXPECT_EQ(digits(), c.digits) << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1 << "-" << c.time.tm_mday;
  }
}

TEST_F(RtcTest, TheClockCountsEmulatedSecondsNotTheSource) {
  // The frames add up to 0.25 + 0.7 = 0.95 s, still short of a second, then 1.05 s, then 15.05 s,
  // which takes 21:07:45 to 21:08:00.
  power_on(local(2024, 3, 10, 21, 7, 45, 0));
  run(0.25);
  EXPECT_EQ(reg(0), 0xF5) << "the high nibble is undriven";
  clock.time.tm_sec = 50;
  EXPECT_EQ(reg(0) & 0x0F, 5) << "the source is read once, at power-on";
  EXPECT_EQ(clock.conversions, 1);
  run(0.7);
  EXPECT_EQ(reg(0) & 0x0F, 5);
  run(0.1);
  EXPECT_EQ(reg(0) & 0x0F, 6) << "one emulated second";
  run(14.0);
  EXPECT_EQ(digits(), (std::array<u8, 13>{0, 0, 8, 0, 1, 2, 0, 0, 1, 3, 0, 4, 4})) << "into the next minute";
}

TEST_F(RtcTest, SecondsCarryThroughTheCalendar) {
  struct Case {
    const char* what;
    std::array<u8, 13> before;
    u8 leap;
    std::array<u8, 13> after;
    u8 leap_after;
  };
  // A leap counter of 0 marks a leap year, so 28 February leads to the 29th with 0 and to 1 March
  // with 1. The new year moves the counter from 3 to 0.
  const Case cases[] = {
      {"new year", {9, 5, 9, 5, 3, 2, 6, 1, 3, 2, 1, 3, 4}, 3, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 4, 4}, 0},
      {"February in a leap year", {9, 5, 9, 5, 3, 2, 3, 8, 2, 2, 0, 4, 4}, 0, {0, 0, 0, 0, 0, 0, 4, 9, 2, 2, 0, 4, 4}, 0},
      {"February otherwise", {9, 5, 9, 5, 3, 2, 2, 8, 2, 2, 0, 5, 4}, 1, {0, 0, 0, 0, 0, 0, 3, 1, 0, 3, 0, 5, 4}, 1},
      {"end of April", {9, 5, 9, 5, 3, 2, 1, 0, 3, 4, 0, 5, 4}, 1, {0, 0, 0, 0, 0, 0, 2, 1, 0, 5, 0, 5, 4}, 1},
      {"the century wraps", {9, 5, 9, 5, 3, 2, 0, 1, 3, 2, 1, 9, 9}, 3, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // The time is in bank 0 and the leap counter in register 11 of bank 1, so the bank is switched
    // between the two and put back before the digits are read.
    set_digits(c.before);
    set(13, 0x01);
    set(11, c.leap);
    set(13, 0x00);
    rtc_second(m->rtc, 0);
    EXPECT_EQ(digits(), c.after) << c.what;
    set(13, 0x01);
    EXPECT_EQ(reg(11), 0xF0 | c.leap_after) << c.what;
    set(13, 0x00);
  }
}

TEST_F(RtcTest, WritingTheTimeSetsTheClock) {
  power_on(local(2024, 3, 10, 21, 7, 45, 0));
  set(5, 0x01);  // 11 o'clock
  set(1, 0x03);  // 35 seconds
  set(6, 0x0E);  // the weekday register has three bits
  // The first write also fetches the power-on time, so untouched digits keep it. The weekday is
  // 0x0E & 0x07 = 6.
  EXPECT_EQ(digits(), (std::array<u8, 13>{5, 3, 7, 0, 1, 1, 6, 0, 1, 3, 0, 4, 4}));
  EXPECT_EQ(clock.conversions, 1) << "the source is never set";
}

TEST_F(RtcTest, BankOneKeepsWhatIsWrittenWithoutDisturbingTheTime) {
  power_on(local(2024, 3, 10, 21, 7, 45, 0));
  set(13, 0x09);
  const u8 written[13] = {0x05, 0x01, 0x09, 0x05, 0x03, 0x02, 0x06, 0x01, 0x03, 0x0F, 0x00, 0x02, 0x0F};
  // Registers 9 and 12 are given 0x0F and read back 0; the others return what was written.
  const u8 kept[13] = {0x05, 0x01, 0x09, 0x05, 0x03, 0x02, 0x06, 0x01, 0x03, 0x00, 0x00, 0x02, 0x00};
  for (u32 n = 0; n < 13; ++n) set(n, written[n]);
  for (u32 n = 0; n < 13; ++n) EXPECT_EQ(reg(n), 0xF0 | kept[n]) << "bank 1 register " << n;
  set(13, 0x08);
  EXPECT_EQ(digits(), (std::array<u8, 13>{5, 4, 7, 0, 1, 2, 0, 0, 1, 3, 0, 4, 4}));
}

TEST_F(RtcTest, RegistersRepeatEvery32BytesAndEvenAddressesReadZero) {
  power_on(local(2024, 3, 10, 21, 7, 45, 0));
  EXPECT_EQ(bus_read8(m->bus, 0xE8A021), 0xF5);
  // The offset 0x1FEB leaves 0x0B within 32 bytes, which is register 5, the tens of 21 hours.
  EXPECT_EQ(bus_read8(m->bus, 0xE8BFEB), 0xF2) << "register 5 at the end of the page";
  EXPECT_EQ(bus_read8(m->bus, 0xE8A00A), 0);
  bus_write8(m->bus, 0xE8A01A, 0x09);
  EXPECT_EQ(m->rtc->record.bank, 0u) << "even addresses ignore writes";
}

TEST_F(RtcTest, EachBankKeepsItsOwnModeTestAndResetCopies) {
  set(13, 0x0C);
  set(14, 0xF5);
  EXPECT_EQ(reg(13), 0xFC);
  EXPECT_EQ(reg(14), 0xF5);
  set(13, 0x0B);  // bank 1; bit 1 is not kept
  EXPECT_EQ(m->rtc->record.bank, 1u);
  EXPECT_EQ(reg(13), 0xF9);
  EXPECT_EQ(reg(14), 0xF0) << "bank 1's test copy";
  set(15, 0x0F);
  set(14, 0x03);
  set(13, 0x04);  // back to bank 0
  EXPECT_EQ(reg(13), 0xF4);
  EXPECT_EQ(reg(14), 0xF5);
  EXPECT_EQ(reg(15), 0xF0) << "bank 0's reset copy is untouched";
  const RtcRecord& r = m->rtc->record;
  // A mode write lands in the copy of the bank it selects: 0x0B, sent from bank 0, is kept here as
  // 0x09, and the later 0x04 left it alone.
  EXPECT_EQ(r.bank_regs[1][0], 0x09);
  EXPECT_EQ(r.bank_regs[1][1], 0x03);
  EXPECT_EQ(r.bank_regs[1][2], 0x0F);
}

TEST_F(RtcTest, MachineResetLeavesTheClockAlone) {
  power_on(local(2024, 3, 10, 21, 7, 45, 0));
  set(13, 0x0D);
  set(15, 0x06);
  machine_reset(m);
  EXPECT_EQ(m->rtc->record.bank, 1u);
  EXPECT_EQ(reg(15), 0xF6);
  set(13, 0x08);
  EXPECT_EQ(reg(1), 0xF4);
  EXPECT_EQ(clock.conversions, 1);
}

TEST_F(RtcTest, ABankLoadedOutOfRangeReadsBankOne) {
  m->rtc->record.bank_regs[1][0] = 0x09;
  // As an index this would reach far past the two banks, so both the read and the write below must
  // settle on bank 1.
  m->rtc->record.bank = 0xFFFFFFFF;
  EXPECT_EQ(reg(13), 0xF9);
  set(15, 0x07);
  EXPECT_EQ(m->rtc->record.bank_regs[1][2], 0x07);
}

TEST_F(MachineTest, RtcStartsFromTheHostsLocalTime) {
  EXPECT_EQ(m->rtc_clock.now, rtc_local_time);
  // Only the year is compared, since smaller units may change between this call and the clock's
  // own conversion.
  std::time_t now = std::time(nullptr);
  const std::tm* host = std::localtime(&now);
  ASSERT_NE(host, nullptr);
  int year = (host->tm_year + 1900 - 1980) % 100;
  EXPECT_EQ(bus_read8(m->bus, 0xE8A019), 0xF0 | year / 10);
  EXPECT_EQ(bus_read8(m->bus, 0xE8A017), 0xF0 | year % 10);
}

}  // namespace
