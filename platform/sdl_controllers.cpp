/*
 * Reads game controllers by polling SDL and reports them being plugged in or pulled out. The
 * public calls start the subsystem on first use, update SDL's joystick state and then work through
 * a shared table of open handles, one slot per device index. A device SDL has a mapping for is
 * opened as a game controller, others as plain joysticks, and both end in the same
 * JoystickReading. The table and flags have no lock, so the calls belong on one thread.
 */
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>

#include "sdl_outputs.h"

namespace {

constexpr u32 MAX_CONTROLLERS = 16;

struct OpenController {
  SDL_JoystickID id = -1;
  SDL_GameController* pad = nullptr;
  SDL_Joystick* stick = nullptr;
};

OpenController controllers[MAX_CONTROLLERS];
bool subsystem_up = false;
// Tried once in vain: not tried again on every poll.
bool subsystem_failed = false;

// A slot holds a pad or a stick, not both; resetting it also puts the id back to -1, so the next
// use opens the device anew.
void close_one(OpenController& c) {
  if (c.pad) SDL_GameControllerClose(c.pad);
  else if (c.stick) SDL_JoystickClose(c.stick);
  c = OpenController{};
}

// Shifts SDL's signed range to start at zero: -32768 gives 0, the centre 0 gives 32768 and 32767
// gives 65535.
u32 axis(Sint16 v) { return u32(i32(v) + 32768); }

// Hundredths of a degree, clockwise from up. Diagonals are tested first, or up with right would
// end as plain up (0) instead of 4500.
u32 hat_degrees(bool up, bool right, bool down, bool left) {
  if (up && right) return 4500;
  if (right && down) return 13500;
  if (down && left) return 22500;
  if (left && up) return 31500;
  if (up) return 0;
  if (right) return 9000;
  if (down) return 18000;
  if (left) return 27000;
  return JOY_POV_CENTRED;
}

// The device at index n opened, reopened when another device took its index.
OpenController* open_controller(u32 n) {
  if (n >= MAX_CONTROLLERS || int(n) >= SDL_NumJoysticks()) return nullptr;
  OpenController& c = controllers[n];
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(int(n));
  // Indices move up when a device leaves, instance ids do not: with ids 4 and 5 at indices 0 and
  // 1, pulling out 4 puts 5 at index 0, and slot 0 must drop its old handle.
  if (c.id != id) close_one(c);
  if (!c.pad && !c.stick) {
    if (SDL_IsGameController(int(n))) c.pad = SDL_GameControllerOpen(int(n));
    else c.stick = SDL_JoystickOpen(int(n));
    if (!c.pad && !c.stick) return nullptr;
    c.id = id;
  }
  return &c;
}

bool subsystem_start() {
  if (subsystem_up) return true;
  if (subsystem_failed) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    subsystem_failed = true;
    return false;
  }
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
  // Only the devices coming and going are queued; the controls are read when wanted.
  SDL_EventState(SDL_JOYDEVICEADDED, SDL_ENABLE);
  SDL_EventState(SDL_JOYDEVICEREMOVED, SDL_ENABLE);
  // What SDL found as it started was dropped with the other joystick events: told again here.
  for (int n = 0; n < SDL_NumJoysticks(); ++n) {
    SDL_Event added{};
    added.type = SDL_JOYDEVICEADDED;
    added.jdevice.which = n;
    SDL_PushEvent(&added);
  }
  subsystem_up = true;
  return true;
}

}  // namespace

std::vector<HostController> sdl_controller_list() {
  std::vector<HostController> list;
  if (!subsystem_start()) return list;
  SDL_JoystickUpdate();
  const int count = std::min(SDL_NumJoysticks(), int(MAX_CONTROLLERS));
  for (int n = 0; n < count; ++n) {
    const OpenController* c = open_controller(u32(n));
    if (!c) break;
    const char* name = c->pad ? SDL_GameControllerName(c->pad) : SDL_JoystickName(c->stick);
    const int buttons = c->pad ? int(SDL_CONTROLLER_BUTTON_MAX) : SDL_JoystickNumButtons(c->stick);
    // SDL gives a negative button count on failure, which the clamp turns into 0.
    list.push_back({name ? name : "", u32(std::clamp(buttons, 0, int(JOYSTICK_BUTTONS)))});
  }
  return list;
}

bool sdl_read_controller(u32 n, JoystickReading* out) {
  if (!subsystem_start()) return false;
  SDL_JoystickUpdate();
  OpenController* c = open_controller(n);
  if (!c) return false;
  // Centred values stand in for axes or a hat the device lacks. The caller's reading is written
  // only at the end, so a false return leaves it untouched.
  JoystickReading r{0, 0x8000, 0x8000, JOY_POV_CENTRED};
  if (c->pad) {
    if (!SDL_GameControllerGetAttached(c->pad)) return false;
    // Button b becomes bit b, so button 3 sets 8; the mask has room for 32.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b)
      if (SDL_GameControllerGetButton(c->pad, SDL_GameControllerButton(b))) r.buttons |= 1u << b;
    r.x = axis(SDL_GameControllerGetAxis(c->pad, SDL_CONTROLLER_AXIS_LEFTX));
    r.y = axis(SDL_GameControllerGetAxis(c->pad, SDL_CONTROLLER_AXIS_LEFTY));
    constexpr SDL_GameControllerAxis MORE_AXES[] = {SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,
                                                    SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    for (u32 a = 0; a < 4; ++a) r.more_axes[a] = SDL_GameControllerGetAxis(c->pad, MORE_AXES[a]);
    r.pov = hat_degrees(SDL_GameControllerGetButton(c->pad, SDL_CONTROLLER_BUTTON_DPAD_UP),
                        SDL_GameControllerGetButton(c->pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                        SDL_GameControllerGetButton(c->pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                        SDL_GameControllerGetButton(c->pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
  } else {
    if (!SDL_JoystickGetAttached(c->stick)) return false;
    const int buttons = SDL_JoystickNumButtons(c->stick);
    for (int b = 0; b < buttons && b < 32; ++b)
      if (SDL_JoystickGetButton(c->stick, b)) r.buttons |= 1u << b;
    if (SDL_JoystickNumAxes(c->stick) >= 2) {
      r.x = axis(SDL_JoystickGetAxis(c->stick, 0));
      r.y = axis(SDL_JoystickGetAxis(c->stick, 1));
    }
    // Axes 2 to 5 land in more_axes 0 to 3, without the shift that x and y get.
    for (int a = 2; a < SDL_JoystickNumAxes(c->stick) && a < 6; ++a) r.more_axes[a - 2] = SDL_JoystickGetAxis(c->stick, a);
    if (SDL_JoystickNumHats(c->stick) >= 1) {
      const Uint8 hat = SDL_JoystickGetHat(c->stick, 0);
      r.pov = hat_degrees(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
    }
  }
  *out = r;
  return true;
}

bool sdl_next_controller_change(ControllerChange* out) {
  if (!subsystem_start()) return false;
  SDL_JoystickUpdate();
  SDL_Event event;
  // Takes one event of these two adjacent types and leaves other events in the queue for their own
  // reader.
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED) != 1) return false;
  if (event.type == SDL_JOYDEVICEREMOVED) {
    *out = {false, event.jdevice.which, {}};
    return true;
  }
  // For an arrival SDL gives the device index, for a removal the instance id; converted here so
  // that both changes carry the instance id.
  const int index = event.jdevice.which;
  const char* name = SDL_IsGameController(index) ? SDL_GameControllerNameForIndex(index) : SDL_JoystickNameForIndex(index);
  *out = {true, SDL_JoystickGetDeviceInstanceID(index), name ? name : ""};
  return true;
}

void sdl_controllers_close() {
  // Handles are closed while the subsystem still runs. A later call starts it again and reports
  // the controllers present once more.
  for (OpenController& c : controllers) close_one(c);
  if (subsystem_up) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  subsystem_up = false;
}
