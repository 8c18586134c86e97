#include "host/joystick.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/keyboard.h"
#include "host/settings.h"

namespace {

constexpr u8 UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, A = 0x20, B = 0x40;

struct JoystickTest : ::testing::Test {
  std::unique_ptr<Settings> s = std::make_unique<Settings>();
  HostJoystick j{};
  std::map<u32, JoystickReading> pads;
  void SetUp() override {
    settings_defaults(s.get());
    j.settings = s.get();
    j.read_user = &pads;
    j.read = [](void* user, u32 n, JoystickReading* out) {
      auto& pads = *static_cast<std::map<u32, JoystickReading>*>(user);
      if (!pads.count(n)) return false;
      *out = pads[n];
      return true;
    };
  }
  // The pressed bits of port 0 with controller 0 in this state.
  u8 pressed(JoystickReading r) {
    s->joystick1_dev = 2;
    pads[0] = r;
    return u8(~joystick_port_value(&j, 0) & 0x6F);
  }
};

TEST_F(JoystickTest, StickThresholds) {
  struct Case {
    u32 x, y;
    u8 bits;
  } cases[] = {{0x8000, 0x8000, 0},   {0x4000, 0x8000, 0},     {0x3FFF, 0x8000, LEFT},     {0xC000, 0x8000, 0},
               {0xC001, 0x8000, RIGHT}, {0x8000, 0x3FFF, UP},   {0x8000, 0xC001, DOWN},    {0, 0xFFFF, LEFT | DOWN}};
  for (const Case& c : cases)
    EXPECT_EQ(pressed({0, c.x, c.y, JOY_POV_CENTRED}), c.bits) << std::hex << c.x << " " << c.y;
}

TEST_F(JoystickTest, HatRangesOverlapIntoDiagonals) {
  struct Case {
    u32 pov;
    u8 bits;
  } cases[] = {{0, UP},         {4000, UP},           {4001, UP | RIGHT}, {4999, UP | RIGHT}, {5000, RIGHT},
               {13000, RIGHT},  {13001, RIGHT | DOWN}, {13999, RIGHT | DOWN}, {14000, DOWN}, {18000, DOWN},
               {22001, DOWN | LEFT}, {23000, LEFT},   {27000, LEFT},      {31001, LEFT | UP}, {32000, UP},
               {35899, UP},     {35900, 0},           {JOY_POV_CENTRED, 0}};
  for (const Case& c : cases) EXPECT_EQ(pressed({0, 0x8000, 0x8000, c.pov}), c.bits) << c.pov;
}

TEST_F(JoystickTest, ButtonsAreOneBased) {
  s->joystick1_btn1 = 3;
  s->joystick1_btn2 = 0;
  EXPECT_EQ(pressed({0b100, 0x8000, 0x8000, JOY_POV_CENTRED}), A);
  EXPECT_EQ(pressed({0b011, 0x8000, 0x8000, JOY_POV_CENTRED}), 0);
  s->joystick1_btn2 = 32;
  EXPECT_EQ(pressed({0xFFFFFFFF, 0x8000, 0x8000, JOY_POV_CENTRED}), A) << "no button 32 behind a 32-bit mask";
}

TEST_F(JoystickTest, PortsByDevice) {
  s->joystick1_dev = 0;
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF);
  s->joystick1_dev = 3;  // controller 1, not there
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF);
  s->joystick2_dev = 3;
  s->joystick2_btn1 = 0;
  s->joystick2_btn2 = 1;
  pads[1] = {1, 0x8000, 0x8000, JOY_POV_CENTRED};
  EXPECT_EQ(joystick_port_value(&j, 1), 0xFF ^ B);
  s->joystick1_dev = -1;
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF);
}

TEST_F(JoystickTest, KeyboardJoystick) {
  s->joystick1_dev = 1;
  joystick_key(&j, HOST_KEY_UP | KEY_EXTENDED, true);
  joystick_key(&j, HOST_KEY_LEFT, true);
  joystick_key(&j, 'X', true);
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF ^ (UP | LEFT | B));
  s->joykey1_btn1 = 2;
  s->joykey1_btn2 = 0;
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF ^ (UP | LEFT | A));
  joystick_key(&j, HOST_KEY_UP, false);
  joystick_key(&j, 'V', true);
  s->joykey1_btn2 = 4;
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF ^ (LEFT | A | B));
  joystick_release_keys(&j);
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF);
}

}  // namespace
