/*
 * Checks the ring that carries sound from the emulated machine to the audio device, along with the
 * mixer push that fills it and the device output that drains it. Frames carry rising numbers or a
 * slow ramp, so lost, repeated or reordered sound shows up as a wrong value or a step. Pushes and
 * refills are called in turn by the test itself, so the order of the calls stands in for real
 * time. Every ring is cleared before its first push.
 */
#include "host/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Frame i holds from + i on the left and its negative on the right, so a value tells its place in
// the stream and swapped channels show. The numbers must stay within i16.
std::vector<StereoFrame16> numbered(u32 n, i16 from = 1) {
  std::vector<StereoFrame16> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = {i16(from + i16(i)), i16(-(from + i16(i)))};
  return v;
}

struct HostRingTest : ::testing::Test {
  std::unique_ptr<HostRing> ring = std::make_unique<HostRing>();
  void SetUp() override { host_ring_clear(ring.get()); }
};

TEST_F(HostRingTest, ARefillBeyondWhatWaitsEndsInSilenceAndCountsAnUnderrun) {
  host_ring_push(ring.get(), numbered(1000).data(), 1000);
  // The 7s make sure that the zeros checked below were written by the refill and not left over.
  std::vector<StereoFrame16> out(2400, {7, 7});
  fill_from_host_ring(ring.get(), out.data(), 2400);
  EXPECT_EQ(out[0].left, 1);
  EXPECT_EQ(out[0].right, -1);
  EXPECT_NEAR(out[900].left, 901, 10) << "read at nearly the machine's rate";
  EXPECT_EQ(out[1100].left, 0);
  EXPECT_EQ(out[2399].right, 0);
  // The refill reads at a rate near but not exactly 1, so one frame may still wait in the ring.
  EXPECT_LE(host_ring_count(ring.get()), 1u);
  EXPECT_EQ(ring->underruns, 1u);
}

TEST_F(HostRingTest, APushIntoANearlyFullRingDropsTheRestAndCountsAnOverrun) {
  host_ring_push(ring.get(), numbered(3900).data(), 3900);
  // The ring holds at most 4095 frames, so after 3900 there is room for 4095 - 3900 = 195 of these
  // 800.
  EXPECT_EQ(host_ring_push(ring.get(), numbered(800, 5000).data(), 800), 195u);
  EXPECT_EQ(host_ring_count(ring.get()), 4095u);
  EXPECT_EQ(ring->overruns, 1u);
  EXPECT_EQ(ring->frames[3899].left, 3900);
  EXPECT_EQ(ring->frames[3900].left, 5000);
  EXPECT_EQ(ring->frames[4094].left, 5194) << "the first 195 frames stored, the newest dropped";
}

TEST_F(HostRingTest, IndicesWrapAndTheStreamStaysWhole) {
  // 30 rounds of 800 are 24000 frames, which take the indices round the ring several times while
  // the numbers still fit i16.
  i16 next = 1;
  int last = 0;
  for (int round = 0; round < 30; ++round) {
    host_ring_push(ring.get(), numbered(800, next).data(), 800);
    next = i16(next + 800);
    std::vector<StereoFrame16> out(800);
    fill_from_host_ring(ring.get(), out.data(), 800);
    for (const StereoFrame16& f : out) {
      // `last` is 0 before the first frame, which has nothing to be compared with.
      if (last) {
        // The source climbs by 1 a frame, so a step of 2 leaves room for resampling slightly
        // faster than 1:1, while a lost stretch would jump further.
        EXPECT_LE(std::abs(f.left - last), 2) << "round " << round;
      }
      last = f.left;
    }
  }
  EXPECT_LT(ring->read, HOST_RING_FRAMES);
  EXPECT_EQ(ring->underruns, 0u);
  host_ring_clear(ring.get());
  EXPECT_EQ(host_ring_count(ring.get()), 0u);
}

// Ten emulated minutes of 800-frame pushes at 60 frames a second against an audio device whose
// clock runs `drift` fast or slow, refilling 1024 frames at a time.
struct DeviceRun {
  u32 underruns, overruns;
  int largest_step;
  // Taken just after a refill and just after a push, the moments when the ring is at its emptiest
  // and fullest, and only once the first second has passed.
  u32 lowest_fill, highest_fill;
};

DeviceRun run_device(f64 drift) {
  auto ring = std::make_unique<HostRing>();
  host_ring_clear(ring.get());
  std::vector<StereoFrame16> frame(800), out(DEVICE_PERIOD_FRAMES);
  // A positive drift is a fast device: at 0.005 it takes 48240 frames a second, so 1024 frames
  // last 21.23 ms instead of 21.33 ms.
  const f64 device_period = DEVICE_PERIOD_FRAMES / (48000.0 * (1 + drift));
  // By the first refill six pushes have offered 4800 frames, more than the ring holds, so the
  // start overruns by design.
  f64 next_refill = 0.1;
  DeviceRun run{0, 0, 0, HOST_RING_FRAMES, 0};
  i32 value = 0;
  int last = 0;
  for (u32 f = 0; f < 60 * 600; ++f) {
    const f64 now = f / 60.0;
    while (next_refill <= now) {
      fill_from_host_ring(ring.get(), out.data(), DEVICE_PERIOD_FRAMES);
      if (next_refill > 1.0) {
        for (const StereoFrame16& s : out) {
          run.largest_step = std::max(run.largest_step, std::abs(s.left - last));
          last = s.left;
        }
        run.lowest_fill = std::min(run.lowest_fill, host_ring_count(ring.get()));
      } else {
        last = out.back().left;
        // The first second is for settling: its underruns and overruns are forgotten, and `last`
        // is kept so that the first measured frame has a true neighbour.
        ring->underruns = ring->overruns = 0;
      }
      next_refill += device_period;
    }
    // A slow ramp: any gap or repeated stretch shows as a step.
    for (StereoFrame16& s : frame) {
      // value / 8 runs from 0 to 1999 and each level lasts eight frames; the fall back to 0 is a
      // step of 1999.
      value = (value + 1) % 16000;
      s = {i16(value / 8), 0};
    }
    host_ring_push(ring.get(), frame.data(), 800);
    if (now > 1.0) run.highest_fill = std::max(run.highest_fill, host_ring_count(ring.get()));
  }
  run.underruns = ring->underruns;
  run.overruns = ring->overruns;
  return run;
}

// A drift of 0.005 is 240 frames a second, which would empty or fill the whole ring in about 17
// seconds if the reading rate did not follow the fill.
TEST(SoundRate, TheRingStaysNearItsTargetWhenTheDeviceClockDrifts) {
  for (f64 drift : {0.005, -0.005, 0.0}) {
    const DeviceRun run = run_device(drift);
    EXPECT_EQ(run.underruns, 0u) << "drift " << drift;
    EXPECT_EQ(run.overruns, 0u) << "drift " << drift;
    EXPECT_GT(run.lowest_fill, 0u) << "drift " << drift;
    EXPECT_LT(run.highest_fill, HOST_RING_FRAMES - 1) << "drift " << drift;
    // The ramp climbs by 1/8 a frame and falls once per 2000 values.
    EXPECT_TRUE(run.largest_step <= 1 || run.largest_step >= 1990) << "drift " << drift << ": " << run.largest_step;
  }
}

TEST_F(HostRingTest, EachFramePushesItsSamplesWithTheFractionCarried) {
  SoundMixer* mixer = mixer_create();
  push_frame_audio(ring.get(), mixer, 1.0 / 60);
  EXPECT_EQ(host_ring_count(ring.get()), 800u);
  // 1/70 s is 685.71 frames: the carried fraction keeps the total exact over many frames.
  u64 total = 0;
  for (int f = 0; f < 700; ++f) {
    // Clearing leaves just this frame's push to count, and the carried fraction must survive it.
    host_ring_clear(ring.get());
    push_frame_audio(ring.get(), mixer, 1.0 / 70);
    const u32 n = host_ring_count(ring.get());
    EXPECT_TRUE(n == 685 || n == 686) << n;
    total += n;
  }
  // 700 frames of 1/70 s are 10 s, or 480000 samples; dropping the fraction each time would give
  // 700 * 685 = 479500.
  EXPECT_NEAR(double(total), 480000.0, 1.0);
  mixer_destroy(mixer);
}

TEST(SoundOutput, RefillsFromTheFillOrWithSilence) {
  auto out = std::make_unique<SoundOutput>();
  sound_output_init(out.get());
  EXPECT_EQ(out->half_bytes / out->frame_bytes, DEVICE_PERIOD_FRAMES);
  std::vector<StereoFrame16> buffer(DEVICE_PERIOD_FRAMES, {9, 9});
  // No fill function is set yet, so the refill has to overwrite the 9s with silence.
  sound_output_refill(out.get(), buffer.data(), DEVICE_PERIOD_FRAMES);
  EXPECT_EQ(buffer[0].left, 0);
  EXPECT_EQ(buffer[DEVICE_PERIOD_FRAMES - 1].right, 0);
  auto ring = std::make_unique<HostRing>();
  host_ring_clear(ring.get());
  host_ring_push(ring.get(), numbered(10).data(), 10);
  sound_output_set_fill(out.get(), fill_from_host_ring, ring.get());
  sound_output_refill(out.get(), buffer.data(), DEVICE_PERIOD_FRAMES);
  EXPECT_EQ(buffer[0].left, 1);
  EXPECT_NEAR(buffer[8].left, 9, 1);
  EXPECT_EQ(buffer[20].left, 0);
  EXPECT_TRUE(out->lock.try_lock()) << "the lock is released after a refill";
  out->lock.unlock();
}

}  // namespace
