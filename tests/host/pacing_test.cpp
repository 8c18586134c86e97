#include "host/pacing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The main loop on a display of `refresh_hz` whose synchronised present waits for its next
// refresh, or returns at once when `exposed` is false (a hidden or minimised window): emulated
// frames per second of real time over ten minutes.
double frames_per_second(double refresh_hz, bool vsync, bool exposed) {
  FramePacer pacer{0, 0};
  const double refresh_us = 1e6 / refresh_hz;
  double now = 0;
  pacer_restart(&pacer, 0);
  long frames = 0;
  const double end = 600e6;
  while (now < end) {
    double wait = 0;
    if (pacer_frame_due(&pacer, i64(now) * 1000, &wait)) {
      ++frames;
      now += 3000;  // the emulation's own cost
      if (vsync && exposed) now = std::ceil(now / refresh_us) * refresh_us;
    }
    now += wait > 1000 ? 1000 : 20;
  }
  return double(frames) / (end / 1e6);
}

TEST(Pacing, TheMachineRunsAtSixtyFramesWhateverTheDisplay) {
  for (double hz : {60.0, 59.94, 120.0, 144.0, 75.0})
    for (bool vsync : {false, true})
      for (bool exposed : {true, false})
        EXPECT_NEAR(frames_per_second(hz, vsync, exposed), 60.0, 0.6)
            << hz << " Hz, vsync " << vsync << ", exposed " << exposed;
}

TEST(Pacing, AShortStallIsMadeUpAndALongOneDropped) {
  FramePacer pacer{0, 0};
  pacer_restart(&pacer, 0);
  double wait = 0;
  EXPECT_FALSE(pacer_frame_due(&pacer, 10'000'000, &wait));
  EXPECT_NEAR(wait, FRAME_PERIOD_US - 10000, 1e-6);
  // Two periods late: the two missed frames run back to back, then the grid goes on.
  EXPECT_TRUE(pacer_frame_due(&pacer, 45'000'000, &wait));
  EXPECT_TRUE(pacer_frame_due(&pacer, 45'001'000, &wait));
  EXPECT_FALSE(pacer_frame_due(&pacer, 45'002'000, &wait));
  EXPECT_NEAR(wait, 3 * FRAME_PERIOD_US - 45002, 1e-6);
  // Half a second late: no more than the catch-up limit runs at once.
  int burst = 0;
  for (i64 t = 510000; pacer_frame_due(&pacer, t * 1000, &wait); ++t) ++burst;
  EXPECT_GE(burst, 1);
  EXPECT_LE(burst, 4);
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, FRAME_PERIOD_US);
}

}  // namespace
