#pragma once
// The X68000's two joystick ports, fed from the keyboard joystick or a host game controller.

#include "core/types.h"

struct Machine;
struct Settings;

// A controller's state as WinMM reports a joystick: axes 0..65535 with the centre at 0x8000,
// the hat in hundredths of a degree clockwise from up (JOY_POV_CENTRED when centred), button n
// (1-based) in bit n-1.
struct JoystickReading {
  u32 buttons;
  u32 x, y;
  u32 pov;
};

constexpr u32 JOY_POV_CENTRED = 0xFFFF;

// Reads host controller n; false when it is missing or does not answer.
using ControllerRead = bool (*)(void* user, u32 n, JoystickReading* out);

struct HostJoystick {
  Machine* machine;
  Settings* settings;
  u32 key_buttons;  // Z 1, X 2, C 4, V 8
  u32 key_dirs;     // up 1, down 2, left 4, right 8
  ControllerRead read;
  void* read_user;
};

// The keyboard joystick follows the arrow keys and Z, X, C, V, by virtual-key code alone.
void joystick_key(HostJoystick* joystick, u32 vk, bool down);
void joystick_release_keys(HostJoystick* joystick);
// The port byte (active low) of port 0 or 1 from its device setting.
u8 joystick_port_value(const HostJoystick* joystick, u32 port);
void poll_joysticks(HostJoystick* joystick);
