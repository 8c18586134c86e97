// _JOYGET reads both joystick ports as the machine's joystick input sets them.

#include "iocs_fixture.h"

namespace {

TEST_F(IocsMachine, JoygetReadsBothPorts) {
  m->ppi->joystick[0] = 0xFF & ~0x01 & ~0x20;  // up and A held
  m->ppi->joystick[1] = 0xFF & ~0x08 & ~0x40;  // right and B held
  check({
      {"_JOYGET port 0", 0x3B, {{D1, 0}}, {{D0, 0xDE}}},
      {"_JOYGET port 1", 0x3B, {{D1, 1}}, {{D0, 0xB7}}},
      {"_JOYGET port 2", 0x3B, {{D1, 2}}, {{D0, 0xFFFFFFFF}}},
  });
}

TEST_F(IocsMachine, JoygetWithNothingPluggedInReadsEveryLineReleased) {
  check({
      {"_JOYGET port 0", 0x3B, {{D1, 0}}, {{D0, 0xFF}}},
      {"_JOYGET port 1", 0x3B, {{D1, 1}}, {{D0, 0xFF}}},
  });
}

}  // namespace
