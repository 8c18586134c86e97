// pelkora-run's MIDI: a boot ROM plays a known tune through the MIDI board (see
// tests/tools/programs/midi_tune.S); --midi-out writes it as a Standard MIDI File and
// --midi-synth plays it into --wav on the built-in synthesiser.

#include <cstring>

#include "core/machine.h"
#include "options.h"
#include "test_support.h"
#include "tests/sound_pitch.h"

namespace {

class RunnerMidi : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // The ROM folder gets a character ROM of constant bytes, as the tune needs no readable text;
    // the boot ROM is passed separately with --ipl.
    put("CGROM.DAT", CGROM_SIZE, 0x11);
  }
  ProgramRun run(const std::string& args) const {
    return run_program(PELKORA_RUN_EXE,
                       "--rom-dir " + quoted(dir) + " --ipl " + quoted(MIDI_TUNE_ROM) + " --frames 90 " + args);
  }
};

// Reads a big-endian number of up to four bytes, the order used in MIDI files: 01 E0 gives 480.
// Reading past the end throws.
u32 be(const Bytes& b, size_t at, u32 bytes) {
  u32 v = 0;
  for (u32 i = 0; i < bytes; ++i) v = v << 8 | b.at(at + i);
  return v;
}

struct SmfEvent {
  u64 tick;
  Bytes bytes;
};

// The events of a format-0 file with one track, in absolute ticks; meta events keep FF, type,
// data; no running status (the runner writes none).
bool read_smf(const Bytes& f, u32& division, std::vector<SmfEvent>& events) {
  // The size is tested first so that the fixed fields up to byte 22 can be read. The track length
  // must reach exactly to the end of the file, which rules out a second chunk or trailing bytes.
  if (f.size() < 22 || std::memcmp(f.data(), "MThd", 4) != 0 || be(f, 4, 4) != 6 || be(f, 8, 2) != 0 ||
      be(f, 10, 2) != 1 || std::memcmp(f.data() + 14, "MTrk", 4) != 0 || be(f, 18, 4) != f.size() - 22)
    return false;
  division = be(f, 12, 2);
  size_t p = 22;
  u64 tick = 0;
  // Reads a variable-length number and moves p past it: seven bits per byte, with the high bit set
  // on all but the last. 83 60 gives 3 * 128 + 96 = 480.
  auto vlq = [&] {
    u64 v = 0;
    u8 b;
    do {
      b = f.at(p++);
      v = v << 7 | (b & 0x7F);
    } while (b & 0x80);
    return v;
  };
  while (p < f.size()) {
    // The file stores the distance from the previous event, so the sum gives the absolute time.
    tick += vlq();
    const u8 status = f.at(p);
    size_t length;
    if (status == 0xFF) {
      const size_t start = p;
      // Steps over FF and the type to the length, which is read but not kept in the event: FF 51
      // 03 07 A1 20 is stored as FF 51 07 A1 20.
      p += 2;
      length = vlq();
      events.push_back({tick, Bytes(f.begin() + long(start), f.begin() + long(start + 2))});
      events.back().bytes.insert(events.back().bytes.end(), f.begin() + long(p), f.begin() + long(p + length));
      p += length;
      continue;
    }
    if (status == 0xF0) {
      ++p;
      length = vlq();
      events.push_back({tick, {0xF0}});
      events.back().bytes.insert(events.back().bytes.end(), f.begin() + long(p), f.begin() + long(p + length));
      p += length;
      continue;
    }
    // The mask matches statuses 0xC0 to 0xDF, program change and channel pressure, which have one
    // data byte; other channel messages have two.
    length = (status & 0xE0) == 0xC0 ? 2 : 3;
    events.push_back({tick, Bytes(f.begin() + long(p), f.begin() + long(p + length))});
    p += length;
  }
  return p == f.size();
}

TEST_F(RunnerMidi, MidiOutWritesTheTuneInEmulatedTime) {
  const ProgramRun r = run("--midi-out " + quoted(dir / "tune.mid"));
  ASSERT_EQ(r.status, 0) << r.output;
  u32 division = 0;
  std::vector<SmfEvent> events;
  ASSERT_TRUE(read_smf(contents(dir / "tune.mid"), division, events));
  EXPECT_EQ(division, 480u);
  ASSERT_EQ(events.size(), 7u);
  // The tempo 0x07A120 is 500000 microseconds per beat, and two beats a second of 480 ticks make
  // 960.
  EXPECT_EQ(events[0].bytes, (Bytes{0xFF, 0x51, 0x07, 0xA1, 0x20})) << "120 beats per minute: 960 ticks a second";
  const Bytes notes[] = {{0xC0, 73}, {0x90, 69, 100}, {0x80, 69, 0}, {0x90, 81, 100}, {0x80, 81, 0}};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(events[1 + i].bytes, notes[i]) << "message " << i;
  EXPECT_EQ(events[6].bytes, (Bytes{0xFF, 0x2F})) << "end of track";
  // The driver's timer ticks every 10 ms; a message's time is that of its last byte.
  EXPECT_LE(events[1].tick, 5u) << "at the driver's start";
  // A MIDI byte takes ten bits at 31250 baud, 0.32 ms, so a three-byte message lasts about 0.92 of
  // a tick.
  EXPECT_LE(events[2].tick - events[1].tick, 1u) << "three bytes later, 0.96 ms";
  // 0.6 s is 576 ticks; the margin of 2 is about 2 ms.
  EXPECT_NEAR(f64(events[3].tick - events[2].tick), 0.6 * 960, 2) << "60 ticks";
  EXPECT_NEAR(f64(events[4].tick - events[3].tick), 0.1 * 960, 2) << "10 ticks";
  EXPECT_NEAR(f64(events[5].tick - events[4].tick), 0.4 * 960, 2) << "40 ticks";
  EXPECT_EQ(events[6].tick, events[5].tick);
}

std::vector<i16> wav_left(const Bytes& wav) {
  std::vector<i16> left;
  // Takes the left half of each four-byte frame after the 44-byte header. The cast to i16 restores
  // the sign: FF FF becomes -1. An incomplete last frame is dropped.
  for (size_t i = 44; i + 4 <= wav.size(); i += 4) left.push_back(i16(wav[i] | wav[i + 1] << 8));
  return left;
}

TEST_F(RunnerMidi, TheSynthesiserSoundsAtTheNotesPitchInTheWav) {
  const ProgramRun r = run("--midi-synth --wav " + quoted(dir / "tune.wav"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<i16> left = wav_left(contents(dir / "tune.wav"));
  // 800 samples per frame at 48000 Hz are 60 frames a second, so 90 frames last 1.5 s.
  ASSERT_EQ(left.size(), 90u * 800);
  // The window is 0.15 to 0.55 s, inside the first note, which ends at about 0.6 s. The second,
  // 0.75 to 1.05 s, lies inside the note from about 0.7 to 1.1 s. The margin is one percent, less
  // than a semitone.
  EXPECT_NEAR(dominant_frequency(left, 7200, 26400), 440.0, 4.4) << "A4";
  EXPECT_NEAR(dominant_frequency(left, 36000, 50400), 880.0, 8.8) << "A5";
  i32 peak = 0;
  for (size_t i = size_t(0.15 * 48000); i < size_t(0.55 * 48000); ++i) peak = std::max(peak, std::abs(i32(left[i])));
  EXPECT_GT(peak, 1000) << "heard, not a trace";

  const ProgramRun quiet = run("--wav " + quoted(dir / "quiet.wav"));
  ASSERT_EQ(quiet.status, 0) << quiet.output;
  for (i16 s : wav_left(contents(dir / "quiet.wav"))) ASSERT_EQ(s, 0) << "without the synthesiser, no board and no sound";
}

TEST_F(RunnerMidi, AMissingSoundFontIsNamed) {
  const ProgramRun r = run("--midi-synth " + quoted(dir / "none.sf2") + " --midi-out " + quoted(dir / "t.mid"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot load the SoundFont"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("none.sf2"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir / "t.mid")) << "nothing written for a run that did not start";
}

TEST(RunnerMidiOptions, TheSoundFontIsOptional) {
  RunnerOptions o;
  std::string error;
  // The word after --midi-synth begins another option, so it must not be taken as the name of a
  // SoundFont.
  ASSERT_TRUE(runner_parse_options({"--midi-synth", "--frames", "5", "--midi-out", "a.mid"}, o, error)) << error;
  EXPECT_TRUE(o.midi_synth);
  EXPECT_TRUE(o.midi_soundfont.empty());
  EXPECT_EQ(o.frames, 5u);
  EXPECT_EQ(o.midi_out, "a.mid");
  RunnerOptions p;
  ASSERT_TRUE(runner_parse_options({"--midi-synth", "my.sf2"}, p, error)) << error;
  EXPECT_EQ(p.midi_soundfont, "my.sf2");
  // A fresh object for each parse keeps values from an earlier one out of the result. Unlike
  // --midi-synth, --midi-out cannot do without its value.
  RunnerOptions q;
  EXPECT_FALSE(runner_parse_options({"--midi-out"}, q, error));
}

}  // namespace
