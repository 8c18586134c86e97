#pragma once
// The runner's MIDI: what the board sends, written to a Standard MIDI File in emulated time and
// played on the built-in synthesiser into the run's sound.

#include <memory>
#include <string>

#include "host/midi_output.h"
#include "host/smf_writer.h"

struct Machine;
struct RunnerOptions;

struct RunnerMidi {
  Machine* machine = nullptr;
  SmfWriter smf;
  MidiParser parser;
  std::unique_ptr<MidiOutput> synth;
  // Emulated seconds from the first frame to the start of the current one.
  f64 run_start = 0.0;
};

// Fits the board when --midi-out or --midi-synth asks for it; false with a message when the file
// cannot be written or the synthesiser cannot be made.
bool runner_midi_start(Machine* machine, const RunnerOptions& options, RunnerMidi& midi, std::string& error);
// After each frame: `remainder_before` is the Scheduler's remainder before the frame ran.
void runner_midi_frame_done(RunnerMidi& midi, f64 seconds, f64 remainder_before);
// Ends the synthesiser's notes and closes the file.
bool runner_midi_stop(RunnerMidi& midi, std::string& error);
