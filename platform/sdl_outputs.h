#pragma once
// Audio output and game controllers through SDL2.

#include "core/types.h"
#include "host/joystick.h"

struct SoundOutput;

// 48000 Hz 16-bit stereo, refilled 2400 frames at a time on SDL's audio thread; null when no
// output opens.
SoundOutput* sdl_sound_open();
void sdl_sound_close(SoundOutput* output);

// SDL's controller n (its joystick device n), as a game controller when SDL knows its mapping.
bool sdl_read_controller(u32 n, JoystickReading* out);
void sdl_controllers_close();
