#pragma once
// Audio output and game controllers through SDL2.

#include "core/types.h"
#include <vector>

#include "host/joystick.h"
#include "host/settings_pages.h"

struct SoundOutput;

// 48000 Hz 16-bit stereo, refilled 2400 frames at a time on SDL's audio thread; null when no
// output opens.
SoundOutput* sdl_sound_open();
void sdl_sound_close(SoundOutput* output);

// SDL's controller n (its joystick device n), as a game controller when SDL knows its mapping.
bool sdl_read_controller(u32 n, JoystickReading* out);
// The controllers present, by name, in device order; the list stops before the first one that
// cannot be opened, so that a position in it is always SDL's device number.
std::vector<HostController> sdl_controller_list();
void sdl_controllers_close();
