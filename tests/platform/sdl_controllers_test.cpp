// Controllers plugged in and pulled out as SDL reports them, on SDL's virtual joysticks.

#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <vector>

#include "platform/sdl_outputs.h"

namespace {

// The changes waiting now, in order.
std::vector<ControllerChange> waiting_changes() {
  // Takes changes one at a time until none is left, so a second call returns just what came after
  // the first.
  std::vector<ControllerChange> list;
  ControllerChange change;
  while (sdl_next_controller_change(&change)) list.push_back(change);
  return list;
}

TEST(SdlControllers, PluggedInAndPulledOutByNameAndId) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const int present = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 0);
  ASSERT_GE(present, 0) << SDL_GetError();
  // The device index shifts as joysticks come and go; the instance id stays with one connection,
  // so the changes are compared by id.
  const SDL_JoystickID present_id = SDL_JoystickGetDeviceInstanceID(present);
  std::vector<ControllerChange> changes = waiting_changes();
  ASSERT_EQ(changes.size(), 1u) << "a controller there before the first look is told once";
  EXPECT_TRUE(changes[0].added);
  EXPECT_EQ(changes[0].id, present_id);
  EXPECT_FALSE(changes[0].name.empty());

  const int later = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 0);
  ASSERT_GE(later, 0) << SDL_GetError();
  const SDL_JoystickID later_id = SDL_JoystickGetDeviceInstanceID(later);
  changes = waiting_changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].added);
  EXPECT_EQ(changes[0].id, later_id);

  // Detaching takes a device index, and `present` still holds because the second controller was
  // attached after it.
  ASSERT_EQ(SDL_JoystickDetachVirtual(present), 0) << SDL_GetError();
  changes = waiting_changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_FALSE(changes[0].added);
  EXPECT_EQ(changes[0].id, present_id);
  // One removal is told once: nothing is left waiting.
  EXPECT_TRUE(waiting_changes().empty());

  // Where no other joystick is connected, the later controller has moved down to index 0 by now.
  SDL_JoystickDetachVirtual(0);
  // Closed while SDL's joystick subsystem is still up.
  sdl_controllers_close();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
