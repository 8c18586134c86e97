// The captured mouse in the window's message handling: the ways out of capture, and speed
// scaling that holds for any MOUSE_SPEED the settings file may carry.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app_fixture.h"
#include "fake_platform.h"
#include "host/core.h"
#include "temp_dir.h"
#include "tests/core/machine_fixture.h"

namespace {

constexpr u32 SHIFT = 0x10, ESCAPE = 0x1B;

// Runs a real machine behind the window, so a test can follow an event from the window's handler
// to the machine's keyboard queue and mouse counters.
struct WindowMouseTest : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
  }

  // The pointer defaults to the centre, which counts as no movement, so key and button events do
  // not move the mouse.
  void send(HostEventKind kind, u32 slot = 0, i32 x = MOUSE_CENTRE_X, i32 y = MOUSE_CENTRE_Y) {
    HostEvent m{};
    m.kind = kind;
    m.slot = slot;
    m.x = x;
    m.y = y;
    window_handle_event(&app->window, m);
  }
  bool captured() const { return app->window.mouse.mouse_on; }
};

TEST_F(WindowMouseTest, ShiftEscReleasesTheCaptureAndReachesNoKey) {
  send(HostEventKind::MiddleButtonDown);
  ASSERT_TRUE(captured());
  send(HostEventKind::KeyDown, ESCAPE);
  send(HostEventKind::KeyUp, ESCAPE);
  EXPECT_TRUE(captured()) << "Esc alone is the X68000's ESC";
  // A release is the press code with the top bit set: 0x01, then 0x81.
  EXPECT_EQ(core->keyboard.queue, (std::vector<u8>{0x01, 0x81}));
  core->keyboard.queue.clear();
  send(HostEventKind::KeyDown, SHIFT);
  send(HostEventKind::KeyDown, ESCAPE);
  EXPECT_FALSE(captured());
  EXPECT_EQ(pf.captures, (std::vector<bool>{true, false}));
  EXPECT_EQ(core->keyboard.queue, std::vector<u8>{0x70}) << "only SHIFT went to the X68000";
  // Shift is still held here, so this is the full chord again, sent without a capture to end.
  send(HostEventKind::KeyDown, ESCAPE);
  EXPECT_FALSE(captured()) << "not captured: the chord does not capture again";
  send(HostEventKind::KeyUp, SHIFT);
  send(HostEventKind::MiddleButtonDown);
  send(HostEventKind::KeyDown, ESCAPE);
  EXPECT_TRUE(captured()) << "Shift was let go";
}

TEST_F(WindowMouseTest, LosingTheFocusReleasesTheCapture) {
  toggle_mouse(&app->window);
  ASSERT_TRUE(captured());
  HostEvent m{};
  m.kind = HostEventKind::Activate;
  m.active = false;
  window_handle_event(&app->window, m);
  EXPECT_FALSE(captured());
  EXPECT_EQ(pf.captures, (std::vector<bool>{true, false}));
  // The same message again must add no third entry to the recorded captures.
  window_handle_event(&app->window, m);
  EXPECT_EQ(pf.captures.size(), 2u) << "released once";
}

// Speed is a percentage: speed times move is divided by 100, the whole part is counted and the
// rest is carried. 200 x -384 is -76800, so -768 counts and 0 left; 75 x 1 gives no count and
// carries 75. Counts stop at 65535 either way, but the remainder is that of the full product:
// 2147483647 leaves 47.
TEST_F(WindowMouseTest, AnyMouseSpeedScalesWithoutOverflow) {
  struct Case {
    i32 speed, move;
    i32 counts, remainder;
  } cases[] = {
      {2147483647, 1, 65535, 47},     {2147483647, -1, -65535, -47}, {-2147483647 - 1, 3, -65535, -44},
      {75, 1, 0, 75},                 {200, -384, -768, 0},             {0, 500, 0, 0},
  };
  toggle_mouse(&app->window);
  for (const Case& c : cases) {
    app->settings.mouse_speed = c.speed;
    // Carry and counters are cleared for each row, or the 75 left by one case would spill into the
    // next.
    app->window.mouse.rem_x = app->window.mouse.rem_y = 0;
    core->machine->mouse->dx = core->machine->mouse->dy = 0;
    // The vertical move is the opposite of the horizontal one, so each row tests both signs.
    send(HostEventKind::MouseMove, 0, MOUSE_CENTRE_X + c.move, MOUSE_CENTRE_Y - c.move);
    EXPECT_EQ(core->machine->mouse->dx, c.counts) << c.speed << " x " << c.move;
    EXPECT_EQ(core->machine->mouse->dy, -c.counts) << c.speed << " x " << c.move;
    EXPECT_EQ(app->window.mouse.rem_x, c.remainder) << c.speed << " x " << c.move;
    EXPECT_EQ(app->window.mouse.rem_y, -c.remainder) << c.speed << " x " << c.move;
  }
}

}  // namespace
