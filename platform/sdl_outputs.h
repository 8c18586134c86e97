#pragma once
// Audio output and game controllers through SDL2.

#include "core/types.h"
#include <string>
#include <vector>

#include "host/controller_hotplug.h"
#include "host/joystick.h"
#include "host/settings_pages.h"

struct SoundOutput;

// 48000 Hz 16-bit stereo on the output `name` (empty: the default), refilled `period` frames at
// a time on SDL's audio thread; null when no output opens.
SoundOutput* sdl_sound_open(const std::string& name, u32 period);
void sdl_sound_close(SoundOutput* output);
// The audio outputs SDL offers, by name; empty without an audio driver.
std::vector<std::string> sdl_audio_device_names();

// SDL's controller n (its joystick device n), as a game controller when SDL knows its mapping.
bool sdl_read_controller(u32 n, JoystickReading* out);
// The controllers present, by name, in device order; the list stops before the first one that
// cannot be opened, so that a position in it is always SDL's device number.
std::vector<HostController> sdl_controller_list();
// The next controller plugged in or pulled out, from SDL's device events; the controllers present
// when SDL starts come first, each as plugged in.
bool sdl_next_controller_change(ControllerChange* out);
void sdl_controllers_close();
