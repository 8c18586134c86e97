// Frames nobody sees are not drawn: the open boot ROM booting our test disk shows the same pictures
// and plays the same sound whether every frame is drawn or only some, and a state saved after
// skipped frames continues exactly.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "state_support.h"

namespace {

constexpr int FRAMES = 150;
constexpr int CONTINUED = 40;

// One host frame of a run that wants only every fifth one drawn.
bool fifth(int frame) { return frame % 5 == 4; }
bool every(int) { return true; }

struct FrameSkip : OpenRomMachines {
  Machine* machine(bool with_disk) { return open_rom_machine(with_disk); }
};

// Host frames with the frames wanted as `wanted` says, counting from `first`; each picture is taken
// after its host frame, with whether a new one was drawn in it.
struct SkipRecord : RunRecord {
  std::vector<bool> drawn;
  i32 delivered = 0;
};

template <typename Wanted>
SkipRecord run_wanting(Machine* m, int first, int frames, Wanted wanted) {
  SkipRecord r;
  Fnv sound;
  std::vector<StereoFrame16> out(SOUND_FRAMES);
  for (int f = first; f < first + frames; ++f) {
    machine_set_frame_wanted(m, wanted(f));
    machine_run_frame(m, 1.0 / 60);
    mixer_pull(m->mixer, SOUND_FRAMES, out.data());
    sound.add(out.data(), out.size() * sizeof(StereoFrame16));
    r.pictures.push_back(picture_hash(m->frame));
    r.drawn.push_back(m->frame->shown > 0);
    r.delivered += m->frame->delivered;
  }
  r.sound = sound.h;
  return r;
}

TEST_F(FrameSkip, SkippingAllButEveryFifthFrameShowsAndPlaysTheSame) {
  Machine* all = machine(true);
  Machine* some = machine(true);
  ASSERT_TRUE(all && some);
  const SkipRecord every_frame = run_wanting(all, 0, FRAMES, every);
  const SkipRecord skipping = run_wanting(some, 0, FRAMES, fifth);

  EXPECT_EQ(skipping.sound, every_frame.sound);
  EXPECT_EQ(skipping.delivered, every_frame.delivered) << "skipped frames are timed and counted as ever";
  int shown = 0;
  std::vector<u64> distinct;
  for (int f = 0; f < FRAMES; ++f) {
    if (skipping.drawn[f]) {
      ++shown;
      EXPECT_EQ(skipping.pictures[f], every_frame.pictures[f]) << "host frame " << f;
      if (distinct.empty() || distinct.back() != skipping.pictures[f]) distinct.push_back(skipping.pictures[f]);
    } else if (f > 0) {
      EXPECT_EQ(skipping.pictures[f], skipping.pictures[f - 1]) << "a skipped frame leaves the last one shown";
    }
  }
  EXPECT_GT(shown, FRAMES / 7);
  EXPECT_LT(shown, FRAMES / 3);
  EXPECT_GT(distinct.size(), 2u) << "the boot changes the picture while frames are skipped";
}

TEST_F(FrameSkip, AStateSavedAfterSkippedFramesContinuesExactly) {
  Machine* original = machine(true);
  ASSERT_NE(original, nullptr);
  const SkipRecord before = run_wanting(original, 0, FRAMES / 2, fifth);
  ASSERT_FALSE(before.drawn.back()) << "the last host frame before the save skipped its picture";
  // Saved in the vertical blank, where no frame is half drawn.
  std::vector<StereoFrame16> out(MIXER_RING);
  for (int i = 0; i < 100000 && original->crtc->timing.vphase == 2; ++i) {
    machine_run_frame(original, 1e-5);
    mixer_pull(original->mixer, i32(original->mixer->ring_fill), out.data());
  }
  ASSERT_NE(original->crtc->timing.vphase, 2u);
  const std::vector<u8> saved = machine_state_bytes(original);
  const SkipRecord expected = run_wanting(original, FRAMES / 2, CONTINUED, fifth);

  Machine* fresh = machine(false);
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(machine_load_bytes(fresh, saved));
  EXPECT_EQ(picture_hash(fresh->frame), before.pictures.back()) << "the state holds the last picture shown";
  const SkipRecord loaded = run_wanting(fresh, FRAMES / 2, CONTINUED, fifth);
  EXPECT_EQ(loaded.pictures, expected.pictures);
  EXPECT_EQ(loaded.drawn, expected.drawn);
  EXPECT_EQ(loaded.sound, expected.sound);
}

}  // namespace
