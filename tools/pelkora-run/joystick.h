#pragma once
// Scripted joystick levers and buttons on the X68000's two ports at given frames.

#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

struct Ppi;

struct JoystickChange {
  u32 frame;  // applied before this frame runs
  u32 port;   // 0 for JOYSTICK 1, 1 for JOYSTICK 2
  u8 line;    // the port's bit: up, down, left, right, A, B
  bool down;
};

// Appends the changes of a joystick file's text, in frame order; `file` names it in messages.
// Lines: FRAME down|up PORT up|down|left|right|a|b, PORT 1 or 2.
bool joystick_parse(std::string_view text, const std::string& file, std::vector<JoystickChange>& changes,
                    std::string& error);

// A held line reads 0 at its port.
void joystick_apply(Ppi* ppi, const JoystickChange& change);
