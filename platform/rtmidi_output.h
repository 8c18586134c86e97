#pragma once
// Host MIDI output devices through RtMidi: the ALSA sequencer on Linux, the system's own API elsewhere.

#include <memory>
#include <string>
#include <vector>

#include "host/midi_output.h"

// The output ports by number, as MIDI_DEVICE_ID counts them; empty when ALSA has none.
std::vector<std::string> rtmidi_device_names();

// A port for device `id`, opened on the output thread; null when there is no such device now.
std::unique_ptr<MidiPort> rtmidi_port(i32 id);
