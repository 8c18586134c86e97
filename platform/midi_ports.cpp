/*
 * Passes requests for MIDI outputs on to the RtMidi and synthesiser factories.
 */
#include "midi_ports.h"

#include "core/machine.h"
#include "rtmidi_output.h"
#include "synth/fluid_synth.h"

std::unique_ptr<MidiPort> SystemMidiPorts::device(i32 id) { return rtmidi_port(id); }

std::unique_ptr<MidiPort> SystemMidiPorts::synth(Machine* machine, const std::string& soundfont) {
  // The synthesiser works with the machine's mixer, so machine must not be null.
  return fluid_synth_port(machine->mixer, soundfont);
}
