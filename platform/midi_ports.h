#pragma once
// The program's MIDI outputs: ALSA sequencer ports through RtMidi and the built-in synthesiser.

#include "host/midi_output.h"

class SystemMidiPorts final : public MidiPorts {
 public:
  std::unique_ptr<MidiPort> device(i32 id) override;
  std::unique_ptr<MidiPort> synth(Machine* machine, const std::string& soundfont) override;
};
