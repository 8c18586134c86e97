// The built-in synthesiser as a mixer channel: a note at its pitch, the module resets bringing
// the channels back to their power-on state, and a SoundFont that is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/mixer.h"
#include "synth/fluid_synth.h"
#include "tests/sound_pitch.h"

namespace {

// Sends raw MIDI bytes to the synthesiser port and judges it by the sound the mixer hands back.
// The mixer is declared before the port because members are built in that order and the port needs
// it; TearDown closes the port before the mixer goes. Notes enter through send, play pulls the
// frames in which they are heard, and pitch_of_a4 joins both with the Goertzel scan. One test
// closes the port itself, so TearDown's close is then its second.
struct FluidSynthTest : ::testing::Test {
  SoundMixer* mixer = mixer_create();
  std::unique_ptr<MidiPort> synth = fluid_synth_port(mixer, "");

  void SetUp() override { ASSERT_TRUE(synth->open()) << DEFAULT_SOUNDFONT; }
  void TearDown() override {
    synth->close();
    mixer_destroy(mixer);
  }
  void send(std::vector<u8> bytes) { synth->send(bytes.data(), u32(bytes.size())); }
  // The left channel of the next `seconds` of sound.
  std::vector<short> play(double seconds) {
    std::vector<StereoFrame16> frames(size_t(seconds * 48000));
    mixer_pull(mixer, i32(frames.size()), frames.data());
    std::vector<short> left;
    left.reserve(frames.size());
    for (const StereoFrame16& f : frames) left.push_back(f.left);
    return left;
  }
  // Measures from sample 4800, 0.1 s in, to keep the attack out of the scan; the 0.3 s played
  // after the note off lets the release fade before the next measurement.
  double pitch_of_a4() {
    send({0x90, 69, 100});
    const std::vector<short> left = play(0.4);
    send({0x80, 69, 0});
    play(0.3);
    return dominant_frequency(left, 4800, left.size());
  }
};

TEST_F(FluidSynthTest, ANoteSoundsAtItsPitchAndTheResetsUndoABend) {
  EXPECT_EQ(mixer->channel_count, 1u) << "joined the mixer";
  send({0xC0, 73});
  EXPECT_NEAR(pitch_of_a4(), 440.0, 4.4);
  const struct {
    const char* name;
    std::vector<u8> reset;
  } resets[] = {
      {"GM System On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"GS reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
      {"XG System On", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
  };
  for (const auto& r : resets) {
    send({0xC0, 73});
    send({0xE0, 0x7F, 0x7F});  // bend up two semitones, the power-on range
    // Two semitones above 440 Hz is 493.9 Hz. The full bend, 16383, lies 8191 steps above the
    // centre of 8192, a hair short of that and well within 4.9 Hz.
    EXPECT_NEAR(pitch_of_a4(), 440.0 * std::pow(2.0, 2.0 / 12), 4.9) << r.name << ": bent";
    send(r.reset);
    send({0xC0, 73});
    EXPECT_NEAR(pitch_of_a4(), 440.0, 4.4) << r.name << ": the bend is gone";
  }
}

TEST_F(FluidSynthTest, ResetSilencesAtOnceAndCloseLeavesTheMixer) {
  send({0xC0, 73});
  send({0x90, 69, 100});
  auto loudest = [](const std::vector<short>& samples) {
    int peak = 0;
    for (short s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
  };
  const int playing = loudest(play(0.2));
  EXPECT_GT(playing, 1000);
  synth->reset();
  play(0.4);
  EXPECT_LT(loudest(play(0.1)), playing / 20) << "all sound off: only the reverberation's tail dies away";
  synth->close();
  EXPECT_EQ(mixer->channel_count, 0u);
}

TEST(FluidSynth, AMissingSoundFontDoesNotOpenNorJoinTheMixer) {
  SoundMixer* mixer = mixer_create();
  auto synth = fluid_synth_port(mixer, "/nonexistent/none.sf2");
  EXPECT_FALSE(synth->open());
  EXPECT_EQ(mixer->channel_count, 0u);
  // This reset is the unique_ptr's, not the port's: it destroys the port while the mixer still
  // exists.
  synth.reset();
  mixer_destroy(mixer);
}

}  // namespace
