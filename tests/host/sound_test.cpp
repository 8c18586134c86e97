#include "host/sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<StereoFrame16> numbered(u32 n, i16 from = 1) {
  std::vector<StereoFrame16> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = {i16(from + i16(i)), i16(-(from + i16(i)))};
  return v;
}

struct HostRingTest : ::testing::Test {
  std::unique_ptr<HostRing> ring = std::make_unique<HostRing>();
};

TEST_F(HostRingTest, ARefillBeyondWhatWaitsIsPaddedWithSilence) {
  host_ring_push(ring.get(), numbered(1000).data(), 1000);
  std::vector<StereoFrame16> out(2400, {7, 7});
  fill_from_host_ring(ring.get(), out.data(), 2400);
  EXPECT_EQ(out[0].left, 1);
  EXPECT_EQ(out[999].right, -1000);
  EXPECT_EQ(out[1000].left, 0);
  EXPECT_EQ(out[2399].right, 0);
  EXPECT_EQ(host_ring_count(ring.get()), 0u);
}

TEST_F(HostRingTest, APushIntoANearlyFullRingDropsTheRest) {
  host_ring_push(ring.get(), numbered(3900).data(), 3900);
  EXPECT_EQ(host_ring_push(ring.get(), numbered(800, 5000).data(), 800), 195u);
  EXPECT_EQ(host_ring_count(ring.get()), 4095u);
  std::vector<StereoFrame16> out(4095);
  fill_from_host_ring(ring.get(), out.data(), 4095);
  EXPECT_EQ(out[3899].left, 3900);
  EXPECT_EQ(out[3900].left, 5000);
  EXPECT_EQ(out[4094].left, 5194) << "the first 195 frames stored, the newest dropped";
}

TEST_F(HostRingTest, IndicesWrap) {
  for (int round = 0; round < 10; ++round) {
    host_ring_push(ring.get(), numbered(800, i16(round)).data(), 800);
    std::vector<StereoFrame16> out(800);
    fill_from_host_ring(ring.get(), out.data(), 800);
    EXPECT_EQ(out[799].left, round + 799);
  }
  EXPECT_EQ(ring->read, 8000u % 4096);
  host_ring_clear(ring.get());
  EXPECT_EQ(host_ring_count(ring.get()), 0u);
}

TEST_F(HostRingTest, EachFramePushesItsSamplesWithTheFractionCarried) {
  SoundMixer* mixer = mixer_create();
  push_frame_audio(ring.get(), mixer, 1.0 / 60);
  EXPECT_EQ(host_ring_count(ring.get()), 800u);
  // 1/70 s is 685.71 frames: the carried fraction keeps the total exact over many frames.
  u64 total = 0;
  for (int f = 0; f < 700; ++f) {
    host_ring_clear(ring.get());
    push_frame_audio(ring.get(), mixer, 1.0 / 70);
    const u32 n = host_ring_count(ring.get());
    EXPECT_TRUE(n == 685 || n == 686) << n;
    total += n;
  }
  EXPECT_NEAR(double(total), 480000.0, 1.0);
  mixer_destroy(mixer);
}

TEST(SoundOutput, RefillsFromTheFillOrWithSilence) {
  auto out = std::make_unique<SoundOutput>();
  sound_output_init(out.get());
  EXPECT_EQ(out->half_bytes / out->frame_bytes, 2400u);
  std::vector<StereoFrame16> buffer(2400, {9, 9});
  sound_output_refill(out.get(), buffer.data(), 2400);
  EXPECT_EQ(buffer[0].left, 0);
  EXPECT_EQ(buffer[2399].right, 0);
  auto ring = std::make_unique<HostRing>();
  host_ring_push(ring.get(), numbered(10).data(), 10);
  sound_output_set_fill(out.get(), fill_from_host_ring, ring.get());
  sound_output_refill(out.get(), buffer.data(), 2400);
  EXPECT_EQ(buffer[9].left, 10);
  EXPECT_EQ(buffer[10].left, 0);
  EXPECT_TRUE(out->lock.try_lock()) << "the lock is released after a refill";
  out->lock.unlock();
}

}  // namespace
