// The alarm settings: set, read back and switched on and off, where the SRAM keeps them.

#include "iocs_fixture.h"

namespace {

constexpr u32 FAIL = 0xFFFFFFFF;

struct IocsAlarm : IocsMachine {
  u8 sram(u32 offset) const { return m->sram[offset]; }
};

TEST_F(IocsAlarm, SettingsGoToTheSramAndComeBack) {
  // The rows build on one another. A change of mode returns the mode before it: on gives 0, and
  // off gives 1, which also shows that the refused mode 2 left the alarm on.
  check({
      {"_ALARMMOD asks: off, as a fresh SRAM has it", 0x5D, {{D1, FAIL}}, {{D0, 0}}},
      {"_ALARMSET", 0x5E, {{D1, 0x07300000}, {D2, 3600}, {A1, 0x00ED0100}}, {{D0, 0}}},
      {"_ALARMGET", 0x5F, {}, {{D0, 0x00ED0100}, {D1, 0x07300000}, {D2, 3600}}},
      {"_ALARMMOD on", 0x5D, {{D1, 1}}, {{D0, 0}}},
      {"_ALARMMOD asks: on", 0x5D, {{D1, FAIL}}, {{D0, 1}}},
      {"_ALARMMOD of mode 2", 0x5D, {{D1, 2}}, {{D0, FAIL}}},
      {"_ALARMMOD off", 0x5D, {{D1, 0}}, {{D0, 1}}},
  });
  EXPECT_EQ(sram(0x26), 7) << "off";
  // The 32-bit settings lie high byte first: D1's 0x07300000 is 07, 30, 00, 00 from 0x22.
  EXPECT_EQ(sram(0x22) << 24 | sram(0x23) << 16 | sram(0x24) << 8 | sram(0x25), 0x07300000);
  EXPECT_EQ(sram(0x14) << 24 | sram(0x15) << 16 | sram(0x16) << 8 | sram(0x17), 3600);
}

}  // namespace
