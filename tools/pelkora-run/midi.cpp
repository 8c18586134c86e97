/*
 * Routes MIDI bytes from the emulated board to an optional synthesiser and to a file writer. Start
 * hooks up receive, frame_done advances the clock that stamps the messages, and stop unhooks
 * before releasing both outputs.
 */
#include "midi.h"

#include "core/machine.h"
#include "options.h"
#include "synth/fluid_synth.h"

namespace {

void receive(void* user, u32 kind, u8 byte, f64 time) {
  auto* midi = static_cast<RunnerMidi*>(user);
  if (midi->synth) MidiOutput::receive(midi->synth.get(), kind, byte, time);
  // A reset discards any half-collected message and its byte is not parsed.
  if (kind == MIDI_OUT_RESET) {
    midi->parser.reset();
    return;
  }
  // feed returns 0 until a message is complete, and time is added to the frame's start.
  if (const u32 size = midi->parser.feed(byte)) midi->smf.add(midi->run_start + time, midi->parser.message(), size);
}

}  // namespace

bool runner_midi_start(Machine* m, const RunnerOptions& o, RunnerMidi& midi, std::string& error) {
  if (o.midi_out.empty() && !o.midi_synth) return true;
  midi.machine = m;
  midi.parser.reset();
  if (o.midi_synth) {
    midi.synth = std::make_unique<MidiOutput>(fluid_synth_port(m->mixer, o.midi_soundfont), MIDI_MODULE_GS);
    midi.synth->start();
    if (midi.synth->open_failed()) {
      error = "cannot load the SoundFont " + (o.midi_soundfont.empty() ? DEFAULT_SOUNDFONT : o.midi_soundfont);
      midi.synth.reset();
      return false;
    }
  }
  if (!o.midi_out.empty() && !midi.smf.open(o.midi_out, error)) return false;
  machine_set_midi_output(m, receive, &midi);
  return true;
}

void runner_midi_frame_done(RunnerMidi& midi, f64 seconds, f64 remainder_before) {
  if (midi.machine) midi.run_start += seconds + remainder_before - midi.machine->sched->remainder;
}

bool runner_midi_stop(RunnerMidi& midi, std::string& error) {
  // Unhooked first, because receive uses the synth that is destroyed below.
  if (midi.machine) machine_set_midi_output(midi.machine, nullptr, nullptr);
  if (midi.synth) midi.synth->stop();
  midi.synth.reset();
  return midi.smf.close(error);
}
