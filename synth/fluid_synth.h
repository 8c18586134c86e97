#pragma once
// The built-in General MIDI synthesiser: FluidSynth with a SoundFont, played as one more channel
// of the machine's sound mixer, so that each message is heard from the sample of the emulated
// moment it arrived.

#include <memory>
#include <string>

#include "host/midi_output.h"

struct SoundMixer;

constexpr const char* DEFAULT_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A port on the emulation thread; opening loads the SoundFont (empty: DEFAULT_SOUNDFONT) and
// joins the mixer, closing leaves it.
std::unique_ptr<MidiPort> fluid_synth_port(SoundMixer* mixer, const std::string& soundfont);
