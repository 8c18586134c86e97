// A picture nothing it is drawn from changed for is kept instead of composed: on the open boot
// ROM's start screen, with keys typed into its echo, and booting our test disk, every frame shows
// what composing it would have shown, and a state saved where pictures are kept continues so.

#include <gtest/gtest.h>

#include "state_support.h"

namespace {

constexpr int FRAMES = 300;
constexpr int CONTINUED = 60;

struct Case {
  const char* what;
  bool with_disk;
};

// Start-screen key echo: a key pressed and let go every 40 frames.
void type_keys(Machine* m, int frame) {
  const u8 key = u8(0x1E + frame / 40 % 10);
  if (frame % 40 == 20) keyboard_change(m->keyboard, key);
  if (frame % 40 == 23) keyboard_change(m->keyboard, key | 0x80);
}

struct PictureKept : OpenRomMachines, ::testing::WithParamInterface<Case> {};

TEST_P(PictureKept, KeptPicturesAreThoseComposedAndAStateCarriesOn) {
  Machine* kept = open_rom_machine(GetParam().with_disk);
  Machine* composed = open_rom_machine(GetParam().with_disk);
  ASSERT_TRUE(kept && composed);
  int clean = 0, changes = 0, saved_at = -1;
  u64 last = 0;
  std::vector<u8> saved;
  for (int f = 0; f < FRAMES; ++f) {
    type_keys(kept, f);
    type_keys(composed, f);
    composed->video->picture_written = PICTURE_WRITTEN;
    const u64 want = run_frames(composed, 1).pictures[0];
    changes += f > 0 && want != last;
    last = want;
    ASSERT_EQ(run_frames(kept, 1).pictures[0], want) << "frame " << f;
    if (kept->video->picture_written != PICTURE_CLEAN) continue;
    ++clean;
    if (saved_at < 0 && f > FRAMES / 2) {
      saved_at = f;
      saved = machine_state_bytes(kept);
    }
  }
  EXPECT_GT(clean, FRAMES / 4) << "pictures must be kept most of the time";
  EXPECT_GE(changes, 3) << "the pictures compared must change";
  ASSERT_GE(saved_at, 0);
  Machine* loaded = open_rom_machine(GetParam().with_disk);
  ASSERT_TRUE(machine_load_bytes(loaded, saved));
  EXPECT_EQ(loaded->video->picture_written, PICTURE_CLEAN);
  Machine* again = open_rom_machine(GetParam().with_disk);
  ASSERT_TRUE(machine_load_bytes(again, saved));
  for (int f = saved_at + 1; f < saved_at + 1 + CONTINUED; ++f) {
    type_keys(loaded, f);
    type_keys(again, f);
    again->video->picture_written = PICTURE_WRITTEN;
    ASSERT_EQ(run_frames(loaded, 1).pictures[0], run_frames(again, 1).pictures[0]) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PictureKept,
                         ::testing::Values(Case{"start screen with keys typed", false},
                                           Case{"booting the test disk", true}),
                         case_name<Case>);

}  // namespace
