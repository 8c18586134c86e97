/*
 * Checks how controllers and keyboard keys become the X68000's joystick port value, where a
 * pressed input is a 0 bit and a port without input reads 0xFF. Most tests choose devices and
 * buttons in Settings, put readings into a map behind the HostJoystick's read callback, and call
 * joystick_port_value, which looks at both anew. Others ask about single numbered controls,
 * without a port. The last test uses the application fixture, where poll_joysticks puts key codes
 * into the keyboard queue and updates the port in the machine.
 */
#include "host/joystick.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app_fixture.h"
#include "core/machine.h"
#include "host/keyboard.h"
#include "host/settings.h"

namespace {

// Together these bits make 0x6F, the mask laid over the inverted port value wherever the tests
// want pressed inputs as 1 bits.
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
      // Looking up a missing number with pads[n] would insert an entry and make the controller
      // appear. The count check comes first, and false stands for a controller that is not there.
      if (!pads.count(n)) return false;
      *out = pads[n];
      return true;
    };
  }
  // The pressed bits of port 0 with controller 0 in this state.
  u8 pressed(JoystickReading r) {
    // Device numbers are 0 for none, 1 for the keyboard, and from 2 on the controllers, so 2 is
    // controller 0 and 3 is controller 1.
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
  // Button number 3 tests bit 2 of the mask, and 0 means that no button is assigned.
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
  // Up is pressed with the extended flag here and released without it further down, so the flag
  // must not make it a different key.
  joystick_key(&j, HOST_KEY_UP | KEY_EXTENDED, true);
  joystick_key(&j, HOST_KEY_LEFT, true);
  joystick_key(&j, 'X', true);
  EXPECT_EQ(joystick_port_value(&j, 0), 0xFF ^ (UP | LEFT | B));
  // These settings number the keyboard's fire keys: X is 2 and V is 4. Giving 2 to the first
  // button and 0 to the second moves X from B to A.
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

TEST_F(JoystickTest, EachControlByItsNumber) {
  constexpr JoystickReading REST{0, 0x8000, 0x8000, JOY_POV_CENTRED};
  // Axis controls come in pairs, the lower number for the low direction. Pairs 0 and 1 are x and
  // y, and the next four are the signed extra axes: for CONTROL_AXIS + 7, (7 - 4) / 2 gives extra
  // axis 1 and the odd number its positive side.
  struct Case {
    i32 control;
    JoystickReading held;
  } cases[] = {
      {1, {1, 0x8000, 0x8000, JOY_POV_CENTRED}},
      {31, {1u << 30, 0x8000, 0x8000, JOY_POV_CENTRED}},
      {CONTROL_AXIS + 0, {0, 0x3FFF, 0x8000, JOY_POV_CENTRED}},
      {CONTROL_AXIS + 1, {0, 0xC001, 0x8000, JOY_POV_CENTRED}},
      {CONTROL_AXIS + 2, {0, 0x8000, 0x3FFF, JOY_POV_CENTRED}},
      {CONTROL_AXIS + 3, {0, 0x8000, 0xC001, JOY_POV_CENTRED}},
      {CONTROL_AXIS + 4, {0, 0x8000, 0x8000, JOY_POV_CENTRED, {-16385, 0, 0, 0}}},
      {CONTROL_AXIS + 7, {0, 0x8000, 0x8000, JOY_POV_CENTRED, {0, 16385, 0, 0}}},
      {CONTROL_AXIS + 11, {0, 0x8000, 0x8000, JOY_POV_CENTRED, {0, 0, 0, 32767}}},
      {CONTROL_HAT + 0, {0, 0x8000, 0x8000, 0}},
      {CONTROL_HAT + 1, {0, 0x8000, 0x8000, 9000}},
      {CONTROL_HAT + 2, {0, 0x8000, 0x8000, 18000}},
      {CONTROL_LAST, {0, 0x8000, 0x8000, 27000}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(control_held(c.held, c.control)) << c.control;
    EXPECT_FALSE(control_held(REST, c.control)) << c.control;
    EXPECT_EQ(first_new_control(REST, c.held), c.control);
    EXPECT_EQ(first_new_control(c.held, c.held), 0) << "held before: nothing new";
  }
  // The reading has buttons, stick, hat and extra axes all active, so a number that stands for no
  // control must be refused for itself and not for lack of input.
  for (i32 none : {0, CONTROL_STANDARD, CONTROL_LAST + 1})
    EXPECT_FALSE(control_held({~0u, 0, 0, 0, {-32768, -32768, -32768, -32768}}, none)) << none;
  EXPECT_FALSE(control_held({0, 0x8000, 0x8000, JOY_POV_CENTRED, {0, 0, 16384, 0}}, CONTROL_AXIS + 9))
      << "a trigger pressed a quarter is not yet held";
}

TEST_F(JoystickTest, EveryInputOfEitherPortFromAnyControl) {
  for (u32 port = 0; port < 2; ++port) {
    s->joystick1_dev = s->joystick2_dev = 2;
    // Up on a button, down on the right stick, left on a trigger, right on the hat's down, A on
    // the stick pushed up, B on the hat's left.
    const i32 controls[PORT_INPUTS] = {5, CONTROL_AXIS + 7, CONTROL_AXIS + 9, CONTROL_HAT + 2, CONTROL_AXIS + 2, CONTROL_HAT + 3};
    for (u32 input = 0; input < PORT_INPUTS; ++input) s.get()->*joystick_input_field(port, PortInput(input)) = controls[input];
    pads[0] = {1u << 4, 0x8000, 0x8000, JOY_POV_CENTRED};
    EXPECT_EQ(~joystick_port_value(&j, port) & 0x6F, UP);
    // The stick pushed up now gives A through CONTROL_AXIS + 2, and UP stays clear because it was
    // moved to button 5. Hat down gives RIGHT, and the two extra axes give DOWN and LEFT.
    pads[0] = {0, 0x8000, 0x0000, 18000, {0, 30000, 20000, 0}};
    EXPECT_EQ(~joystick_port_value(&j, port) & 0x6F, DOWN | LEFT | RIGHT | A) << "the left stick no longer moves the port";
    pads[0] = {0, 0x8000, 0x8000, 27000};
    EXPECT_EQ(~joystick_port_value(&j, port) & 0x6F, B);
    // Clears this port's controls, so that the second pass cannot succeed through settings left by
    // the first.
    settings_defaults(s.get());
  }
}

struct JoystickKeysTest : AppFixture {};

TEST_F(JoystickKeysTest, ButtonsPressTheirKeysOnceEachWayAndLeaveThePort) {
  ASSERT_TRUE(core_load_roms(core));
  ASSERT_TRUE(core_create(core));
  Settings* s = &app->settings;
  s->joystick1_dev = 2;
  s->joystick_keys[0][0] = 0x2B;  // button 1, which is also A by default
  // The index is the button number less one, so this is button 16, bit 15 of the mask.
  s->joystick_keys[0][15] = 0x70;
  const std::vector<u8>& queue = core->keyboard.queue;
  const auto poll = [&](u32 buttons) {
    pf.controllers[0] = {buttons, 0x8000, 0x8000, JOY_POV_CENTRED};
    poll_joysticks(&core->joystick);
    // Returns the codes from next onwards, those not yet taken. No frames run in this test, so the
    // expected lists grow from poll to poll.
    return std::vector<u8>(queue.begin() + std::ptrdiff_t(core->keyboard.next), queue.end());
  };
  EXPECT_EQ(poll(1 | 1u << 15 | 2), (std::vector<u8>{0x2B, 0x70}));
  EXPECT_EQ(core->machine->ppi->joystick[0], 0xFF ^ B) << "a button with a key is no longer A";
  EXPECT_EQ(poll(1 | 1u << 15), (std::vector<u8>{0x2B, 0x70})) << "held: nothing more";
  EXPECT_EQ(poll(1u << 15), (std::vector<u8>{0x2B, 0x70, 0x2B | 0x80}));
  // Button 16 is still held when the controller disappears. The next poll must send its release,
  // 0x70 | 0x80 = 0xF0, or the key would stay down in the machine.
  pf.controllers.clear();
  poll_joysticks(&core->joystick);
  EXPECT_EQ(std::vector<u8>(queue.begin(), queue.end()), (std::vector<u8>{0x2B, 0x70, 0xAB, 0xF0}))
      << "a controller that goes lets its keys go";
}

}  // namespace
