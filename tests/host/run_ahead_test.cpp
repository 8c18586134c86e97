// Run-ahead on the open boot ROM's start screen, which echoes the keys typed: the picture shown
// with run-ahead k is the one the same keys produce k frames later without it, and the machine
// itself, with the sound it plays, goes on exactly as without run-ahead.

#include <gtest/gtest.h>

#include <map>

#include "host/keyboard.h"
#include "host/run_ahead.h"
#include "tests/core/state_support.h"

#ifdef OPENIPL_FILE
namespace {

constexpr int FRAMES = 240;

// Key codes queued at the start of a frame, as a user's presses and releases reach the queue;
// two changes in one frame and changes on consecutive frames among them.
const std::map<int, std::vector<u8>> SCRIPT = {
    {100, {0x1E}}, {103, {0x9E}}, {130, {0x1F, 0x9F}}, {131, {0x20}}, {132, {0xA0}},
    {170, {0x21}}, {190, {0xA1, 0x22, 0xA2}},
};

// Whether the script queues a key in frames (from, to].
bool keys_between(int from, int to) {
  for (const auto& [frame, keys] : SCRIPT)
    if (frame > from && frame <= to) return true;
  return false;
}

// A state without the frame buffer's pixels, which hold the picture of the frames ahead.
std::vector<Chunk> state_without_pictures(Machine* m) {
  std::vector<Chunk> chunks = split_chunks(machine_state_bytes(m));
  std::erase_if(chunks, [](const Chunk& c) { return c.field == "FRMB"; });
  return chunks;
}

struct RunAheadTest : OpenRomMachines, ::testing::WithParamInterface<u32> {
  struct Run {
    Machine* m;
    std::vector<u64> pictures;
    u64 sound;
  };

  // FRAMES host frames with the script's keys, each followed by `ahead` frames run ahead.
  Run run(u32 ahead) {
    Run r{open_rom_machine(false), {}, 0};
    EXPECT_NE(r.m, nullptr);
    if (!r.m) return r;
    HostKeyboard keys{r.m, nullptr, {}, 0};
    RunAhead* run_ahead = ahead ? run_ahead_create(r.m) : nullptr;
    Fnv sound;
    std::vector<StereoFrame16> out(SOUND_FRAMES);
    for (int i = 0; i < FRAMES; ++i) {
      if (const auto it = SCRIPT.find(i); it != SCRIPT.end())
        keys.queue.insert(keys.queue.end(), it->second.begin(), it->second.end());
      flush_keys(&keys);
      machine_run_frame(r.m, FRAME_SECONDS);
      mixer_pull(r.m->mixer, SOUND_FRAMES, out.data());
      sound.add(out.data(), out.size() * sizeof(StereoFrame16));
      if (ahead) {
        EXPECT_TRUE(run_ahead_frames(run_ahead, &keys, ahead, true)) << "frame " << i;
      }
      r.pictures.push_back(picture_hash(r.m->frame));
    }
    run_ahead_destroy(run_ahead);
    r.sound = sound.h;
    return r;
  }
};

TEST_P(RunAheadTest, ShowsThePictureOfKFramesLaterAndTheMachineGoesOnAsWithout) {
  const u32 k = GetParam();
  const Run plain = run(0), ahead = run(k);
  ASSERT_TRUE(plain.m && ahead.m);
  int compared = 0, changes = 0;
  for (int i = 0; i + int(k) < FRAMES; ++i) {
    // A key queued after the frame ran ahead could not be foreseen.
    if (keys_between(i, i + int(k))) continue;
    EXPECT_EQ(ahead.pictures[size_t(i)], plain.pictures[size_t(i) + k]) << "frame " << i;
    ++compared;
    changes += i > 0 && plain.pictures[size_t(i) + k] != plain.pictures[size_t(i) + k - 1];
  }
  EXPECT_GT(compared, FRAMES * 3 / 4);
  EXPECT_GE(changes, 5) << "the keys typed must show in the pictures compared";
  EXPECT_EQ(ahead.sound, plain.sound);
  const std::vector<Chunk> want = state_without_pictures(plain.m), got = state_without_pictures(ahead.m);
  EXPECT_EQ(first_difference(join_chunks(got), join_chunks(want)), "");
}

INSTANTIATE_TEST_SUITE_P(Frames, RunAheadTest, ::testing::Values(1u, 2u, 4u));

}  // namespace
#endif
