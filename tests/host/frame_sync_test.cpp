#include "host/frame_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "host/pacing.h"
#include "host/sound.h"

namespace {

constexpr double MODE_31KHZ_HZ = 55.46;
constexpr double MODE_15KHZ_HZ = 61.46;

struct LoopRun {
  // Machine frames by the number of refreshes that showed them, and frames never shown.
  std::map<long, long> frames_by_showings;
  long never_shown = 0;
  double machine_seconds = 0;
  u32 underruns = 0, overruns = 0;
};

// The main loop over ten minutes of real time on a display refreshing at `display_hz`, the
// machine's frames coming at `machine_hz` of its own time. Each step runs its machine time and
// pushes its sound; the audio device takes 1024 frames every 1024/48000 s of real time once the
// ring first reached its target; each refresh, half a refresh after a step began, shows the most
// recent frame complete by then.
LoopRun run_main_loop(bool sync_on, double display_hz, double machine_hz) {
  const FrameSync sync = frame_sync_choose(sync_on, display_hz, machine_hz);
  FramePacer pacer{0, 0};
  pacer.period_us = sync.period_us;
  pacer_restart(&pacer, 0);
  HostRing ring{};
  host_ring_clear(&ring);
  ring.base_step = sync.ratio;
  static StereoFrame16 samples[SOUND_SCRATCH_FRAMES], device[DEVICE_PERIOD_FRAMES];
  const double refresh_us = 1e6 / display_hz;
  const double device_us = 1e6 * DEVICE_PERIOD_FRAMES / SOUND_RATE;
  // The machine's first frame ends a third of a frame in, clear of a step's edge.
  const double first_frame_end = 1 / (3 * machine_hz);
  double now = 0, next_refresh = refresh_us / 2, next_refill = 0, sample_carry = 0;
  bool device_started = false;
  long complete = 0;
  // Refreshes by the frame they showed; 0 is the picture before the first frame.
  std::vector<long> showings_of(size_t(600 * machine_hz * 1.1));
  LoopRun run;
  const double end = 600e6;
  while (now < end) {
    double wait = 0;
    if (pacer_frame_due(&pacer, i64(now) * 1000, &wait)) {
      run.machine_seconds += sync.step_seconds;
      complete = long(std::floor((run.machine_seconds - first_frame_end) * machine_hz)) + 1;
      const double due = SOUND_RATE * sync.step_seconds + sample_carry;
      const u32 n = u32(due);
      sample_carry = due - n;
      host_ring_push(&ring, samples, n);
      if (!device_started && host_ring_count(&ring) >= ring.target) {
        device_started = true;
        next_refill = now;
      }
    }
    now += wait > 1000 ? 1000 : 20;
    for (; device_started && next_refill <= now; next_refill += device_us)
      fill_from_host_ring(&ring, device, DEVICE_PERIOD_FRAMES);
    for (; next_refresh <= now; next_refresh += refresh_us) ++showings_of[size_t(complete)];
  }
  // The first and the last frame shown were seen only in part.
  size_t first = 1, last = showings_of.size() - 1;
  while (!showings_of[first]) ++first;
  while (!showings_of[last]) --last;
  for (size_t frame = first + 1; frame < last; ++frame)
    if (showings_of[frame]) ++run.frames_by_showings[showings_of[frame]];
    else ++run.never_shown;
  run.underruns = ring.underruns;
  run.overruns = ring.overruns;
  return run;
}

struct Case {
  double display_hz;
  double machine_hz;
  u32 refreshes_per_frame;  // 0: the rates are too far apart to lock
};

constexpr Case CASES[] = {
    {60.0, MODE_31KHZ_HZ, 0},  {59.94, MODE_31KHZ_HZ, 0}, {55.5, MODE_31KHZ_HZ, 1},
    {111.0, MODE_31KHZ_HZ, 2}, {120.0, MODE_31KHZ_HZ, 0}, {144.0, MODE_31KHZ_HZ, 0},
    {60.0, MODE_15KHZ_HZ, 1},  {59.94, MODE_15KHZ_HZ, 1}, {55.5, MODE_15KHZ_HZ, 0},
    {111.0, MODE_15KHZ_HZ, 0}, {120.0, MODE_15KHZ_HZ, 2}, {144.0, MODE_15KHZ_HZ, 0},
};

class FrameSyncDisplay : public testing::TestWithParam<Case> {};

TEST_P(FrameSyncDisplay, LockedEachMachineFrameIsShownTheSameNumberOfTimesAndTheSoundNeverRunsDry) {
  const Case c = GetParam();
  const FrameSync sync = frame_sync_choose(true, c.display_hz, c.machine_hz);
  EXPECT_EQ(sync.refreshes_per_frame, c.refreshes_per_frame);
  const LoopRun run = run_main_loop(true, c.display_hz, c.machine_hz);
  EXPECT_EQ(run.underruns, 0u);
  EXPECT_EQ(run.overruns, 0u);
  if (c.refreshes_per_frame) {
    EXPECT_EQ(run.never_shown, 0);
    ASSERT_EQ(run.frames_by_showings.size(), 1u);
    EXPECT_EQ(run.frames_by_showings.begin()->first, long(c.refreshes_per_frame));
    EXPECT_NEAR(run.machine_seconds, 600 * sync.ratio, 0.1);
  } else {
    // Unlocked: the machine keeps its own time and some pictures show more often than others, or
    // not at all.
    EXPECT_NEAR(run.machine_seconds, 600, 0.1);
    EXPECT_GT(run.frames_by_showings.size() + size_t(run.never_shown > 0), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameSyncDisplay, testing::ValuesIn(CASES));

TEST(FrameSync, OffOrUnknownTheMachineKeepsItsTrueRate) {
  for (const Case& c : CASES) {
    const FrameSync sync = frame_sync_choose(false, c.display_hz, c.machine_hz);
    EXPECT_EQ(sync.refreshes_per_frame, 0u) << c.display_hz << " " << c.machine_hz;
    EXPECT_EQ(sync.period_us, FRAME_PERIOD_US);
    EXPECT_EQ(sync.step_seconds, 1.0 / 60);
  }
  // Off, the steps are the same whatever the rates: one run stands for all.
  const LoopRun run = run_main_loop(false, 60, MODE_15KHZ_HZ);
  EXPECT_NEAR(run.machine_seconds, 600, 0.1);
  EXPECT_EQ(run.underruns, 0u);
  EXPECT_EQ(run.overruns, 0u);
  // No display rate, or a CRTC not yet programmed: nothing to lock to.
  for (const auto& [display, machine] : {std::pair{0.0, MODE_31KHZ_HZ}, {60.0, 0.0}, {NAN, 55.5}, {60.0, INFINITY}})
    EXPECT_EQ(frame_sync_choose(true, display, machine).refreshes_per_frame, 0u) << display << " " << machine;
}

TEST(FrameSync, TheToleranceIsFivePercentEitherWay) {
  EXPECT_EQ(frame_sync_choose(true, 55.5 * 1.049, 55.5).refreshes_per_frame, 1u);
  EXPECT_EQ(frame_sync_choose(true, 55.5 * 1.051, 55.5).refreshes_per_frame, 0u);
  EXPECT_EQ(frame_sync_choose(true, 111 * 0.951, 55.5).refreshes_per_frame, 2u);
  EXPECT_EQ(frame_sync_choose(true, 111 * 0.949, 55.5).refreshes_per_frame, 0u);
}

}  // namespace
