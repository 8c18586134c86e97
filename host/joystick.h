#pragma once
// The X68000's two joystick ports, fed from the keyboard joystick or a host game controller.

#include "core/types.h"

struct HostKeyboard;
struct Machine;
struct Settings;

// A controller's state as WinMM reports a joystick: axes 0..65535 with the centre at 0x8000,
// the hat in hundredths of a degree clockwise from up (JOY_POV_CENTRED when centred), button n
// (1-based) in bit n-1.
struct JoystickReading {
  u32 buttons;
  u32 x, y;
  u32 pov;
  // The right stick's x and y and the two triggers, as SDL gives them: 0 at rest.
  i16 more_axes[4] = {};
};

constexpr u32 JOY_POV_CENTRED = 0xFFFF;

// A control of a host controller as the mapping settings hold it: 0 none, 1-31 button n, then
// both ways of each axis (x, y, the right stick's x and y, the two triggers), then the hat's up,
// right, down and left.
constexpr u32 CONTROLLER_AXES = 6;
constexpr i32 CONTROL_AXIS = 32;  // + 2 * axis, + 1 for the positive way
constexpr i32 CONTROL_HAT = CONTROL_AXIS + 2 * i32(CONTROLLER_AXES);
constexpr i32 CONTROL_LAST = CONTROL_HAT + 3;
// A direction's setting: the left stick and the hat together, as a controller always moved a port.
constexpr i32 CONTROL_STANDARD = -1;

// What a port's up, down, left, right, A and B come from on a controller.
enum class PortInput : u32 { Up, Down, Left, Right, A, B };
constexpr u32 PORT_INPUTS = 6;
i32 Settings::*joystick_input_field(u32 port, PortInput input);

bool control_held(const JoystickReading& reading, i32 control);
// The lowest control held in `now` and not in `before`, or 0: the one a user just pressed.
i32 first_new_control(const JoystickReading& before, const JoystickReading& now);

// Reads host controller n; false when it is missing or does not answer.
using ControllerRead = bool (*)(void* user, u32 n, JoystickReading* out);

struct HostJoystick {
  Machine* machine;
  Settings* settings;
  u32 key_buttons;  // Z 1, X 2, C 4, V 8
  u32 key_dirs;     // up 1, down 2, left 4, right 8
  ControllerRead read;
  void* read_user;
  // Where the keys controller buttons press go, and each port's buttons holding one down.
  HostKeyboard* keyboard;
  u32 key_held[2];
};

// The keyboard joystick follows the arrow keys and Z, X, C, V, by virtual-key code alone.
void joystick_key(HostJoystick* joystick, u32 vk, bool down);
void joystick_release_keys(HostJoystick* joystick);
// The port byte (active low) of port 0 or 1 from its device setting.
u8 joystick_port_value(const HostJoystick* joystick, u32 port);
// Sets both ports and presses or lets go the keys of controller buttons that changed.
void poll_joysticks(HostJoystick* joystick);
