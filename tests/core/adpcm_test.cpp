/*
 * Drives the ADPCM device through its registers and tick, and checks the decoder, sample queue,
 * resampler and rate. A data write decodes one byte into two queued samples, the tick calls the
 * request callback for the next byte, and mixing draws the queue down. Most tests call these steps
 * by hand and read or move the queue indices directly, so they rely on the device's internal
 * layout. The last test runs a whole machine and measures the mixer's output instead, because rate
 * and pan there come from the OPM and PPI.
 */
#include "core/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/mixer.h"
#include "core/opm.h"
#include "core/ppi.h"
#include "core/scheduler.h"
#include "core/state.h"
#include "machine_fixture.h"

namespace {

constexpr u32 COMMAND = 0xE92001;
constexpr u32 DATA = 0xE92003;

struct AdpcmTest : ::testing::Test {
  Scheduler s{};
  SoundMixer* mixer = mixer_create();
  AdpcmDevice* d = nullptr;

  void SetUp() override {
    d = adpcm_create(&s, mixer, 1.45f);
    ASSERT_NE(d, nullptr);
  }
  // The device was created with both the mixer and the scheduler, so it goes first, while they
  // still exist.
  void TearDown() override {
    adpcm_destroy(d);
    mixer_destroy(mixer);
    sched_free_events(&s);
  }
  // Copies the waiting samples without consuming them. The queue is a ring of 512 in which equal
  // indices mean empty, so it holds at most 511.
  std::vector<i16> queued() const {
    std::vector<i16> q;
    for (u32 i = d->queue_read; i != d->queue_write; i = (i + 1) % 512) q.push_back(d->queue[i]);
    return q;
  }
  std::vector<StereoFrame32> mix(i32 n) {
    std::vector<StereoFrame32> buf(size_t(n), StereoFrame32{0, 0});
    adpcm_mix(d, buf.data(), n);
    return buf;
  }
};

TEST_F(AdpcmTest, KnownBytesDecodeFromReset) {
  struct Case {
    u8 byte;
    i16 first, second;
    i32 step_index;
  };
  // The low nibble decodes first. For 0x70, nibble 0 at step 16 adds 16/8 = 2; nibble 7 then adds
  // 16+8+4+2 = 30 to 2 × 250 >> 8 = 1, giving 31, and raises the step index by 8.
  const Case cases[] = {
      {0x70, 2, 31, 8},
      {0x08, -2, 0, 0},
      {0x80, 2, -1, 0},  // the shift rounds toward minus infinity
      {0x00, 2, 3, 0},
      {0xF7, 30, -34, 16},  // +30, then 250/256 of it less 63 at step 34
  };
  for (const Case& c : cases) {
    // Predictor and step index carry over from byte to byte, so each case needs a fresh decoder.
    adpcm_reset(d);
    adpcm_write(d, DATA, c.byte);
    EXPECT_EQ(queued(), (std::vector<i16>{c.first, c.second})) << std::hex << int(c.byte);
    EXPECT_EQ(d->step_index, c.step_index) << std::hex << int(c.byte);
    EXPECT_EQ(adpcm_read(d, DATA), c.byte);
  }
}

TEST_F(AdpcmTest, DecoderSaturatesAtTwelveBits) {
  for (int i = 0; i < 40; ++i) adpcm_write(d, DATA, 0x77);
  EXPECT_EQ(d->predictor, 2047);
  EXPECT_EQ(d->step_index, 48);
  for (int i = 0; i < 40; ++i) adpcm_write(d, DATA, 0xFF);
  EXPECT_EQ(d->predictor, -2048);
}

TEST_F(AdpcmTest, CommandsStartAndStop) {
  EXPECT_EQ(adpcm_read(d, COMMAND), 0xC0);
  EXPECT_EQ(adpcm_read(d, 0xE92000), 0);
  // Decoded while stopped, so that the start below has a predictor and two samples to clear.
  adpcm_write(d, DATA, 0x70);
  adpcm_write(d, COMMAND, 0x02);
  EXPECT_EQ(adpcm_read(d, COMMAND), 0x40);
  EXPECT_EQ(d->predictor, 0) << "start clears the decoder and the queue";
  EXPECT_EQ(d->queue_write, 0u);
  // One tick per byte, and a byte is two samples: 2 × 1024 clocks at 8 MHz is 256 µs.
  EXPECT_NEAR(d->tick->period, 1024.0 / 8e6 * 2, 1e-9);
  EXPECT_NEAR(d->tick->due, d->tick->period, 1e-12);
  adpcm_write(d, DATA, 0x70);
  adpcm_write(d, COMMAND, 0x02);
  EXPECT_EQ(d->queue_write, 2u) << "a start while playing does nothing";
  adpcm_write(d, COMMAND, 0x03);
  EXPECT_EQ(adpcm_read(d, COMMAND), 0xC0) << "bit 0 wins";
  EXPECT_EQ(d->tick->due, SCHED_NEVER);
  EXPECT_EQ(d->queue_write, 2u) << "stop keeps the queue";
  adpcm_write(d, 0xE92000, 0x02);
  EXPECT_EQ(adpcm_read(d, COMMAND), 0xC0) << "even addresses are ignored";
}

TEST_F(AdpcmTest, StoppedDeviceIsSilentButStillDecodes) {
  // A nonzero phase, so that a mix which moved or cleared it would show.
  d->phase = 0.25f;
  adpcm_write(d, DATA, 0x70);
  for (const auto& f : mix(100)) {
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.right, 0);
  }
  EXPECT_EQ(d->phase, 0.25f);
  EXPECT_EQ(queued().size(), 2u);
}

TEST_F(AdpcmTest, ResamplerHoldsInsideASampleAndWeighsAtBoundaries) {
  adpcm_write(d, COMMAND, 0x02);
  // 7812.5 / 48000 input samples per output frame, so each sample lasts about 6.14 frames.
  EXPECT_NEAR(d->step, 0.16276f, 1e-5);
  const i16 samples[] = {1000, -500, 700};
  for (i16 v : samples) d->queue[d->queue_write++] = v;
  const auto out = mix(24);
  // The level given at creation times 16: a sample of 1000 comes out as 23200.
  const f32 k = 1.45f * 16.0f;
  // Frames 0-5 lie inside the held sample 0; frame 6 straddles into 1000.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[size_t(i)].left, 0) << i;
  EXPECT_GT(out[6].left, 0);
  EXPECT_LT(out[6].left, i32(1000 * k));
  EXPECT_EQ(out[7].left, i32(1000 * k));
  EXPECT_EQ(out[11].left, i32(1000 * k));
  // Frame 12 covers positions 1.95 to 2.12, so it mixes 1000 and -500 and must land between them.
  EXPECT_LT(out[12].left, i32(1000 * k));
  EXPECT_GT(out[12].left, i32(-500 * k));
  EXPECT_EQ(out[13].left, i32(-500 * k));
  EXPECT_EQ(out[13].right, out[13].left);
  // An empty queue holds the last sample (a frame across a boundary may round a unit lower).
  EXPECT_EQ(out[23].left, i32(700 * k));
  // Frame 24, the first of these, covers 3.91 to 4.07 and so crosses a boundary, hence the
  // tolerance of one.
  for (const auto& f : mix(10)) EXPECT_NEAR(f.left, i32(700 * k), 1);
}

// The DMA channel hears a yes only from inside the tick's request, while the device plays and the
// queue has room.
TEST_F(AdpcmTest, DmaReadyToItsOwnRequestWhilePlayingWithRoom) {
  struct Probe {
    AdpcmDevice* d;
    int answer = -1;
  } probe{d};
  // The request is a plain function pointer, so the lambda captures nothing and gets its state
  // through request_user.
  d->request = [](void* u) {
    auto* p = static_cast<Probe*>(u);
    return p->answer = adpcm_dma_ready(p->d, 3);
  };
  d->request_user = &probe;
  adpcm_tick(d, 0);
  EXPECT_EQ(probe.answer, 0) << "stopped";
  adpcm_write(d, COMMAND, 0x02);
  adpcm_tick(d, 0);
  EXPECT_EQ(probe.answer, 1);
  EXPECT_EQ(adpcm_dma_ready(d, 3), 0) << "between requests";
  // The probe's answer of 1 told the tick that a byte came, so it added no repeat; the queue holds
  // just these 255 × 2 samples.
  for (int i = 0; i < 255; ++i) adpcm_write(d, DATA, 0x11);
  EXPECT_EQ(queued().size(), 510u);
  adpcm_tick(d, 0);
  EXPECT_EQ(probe.answer, 1);
  adpcm_write(d, DATA, 0x11);
  EXPECT_EQ(queued().size(), 511u) << "the second sample of the byte is dropped";
  // With 511 samples waiting, one more would make the write index equal the read index, which
  // means empty.
  adpcm_tick(d, 0);
  EXPECT_EQ(probe.answer, 0);
}

TEST_F(AdpcmTest, RateFollowsDividerAndClock) {
  struct Case {
    u32 divider, clock;
    f64 sample_rate;
  };
  // The dividers are 1024, 768, 512 and 512: 8000000 / 768 = 10416.667.
  const Case cases[] = {
      {0, 8000000, 7812.5},   {1, 8000000, 10416.667}, {2, 8000000, 15625.0}, {3, 8000000, 15625.0},
      {0, 4000000, 3906.25},  {1, 4000000, 5208.333},  {2, 4000000, 7812.5},  {3, 4000000, 7812.5},
  };
  adpcm_write(d, COMMAND, 0x02);
  for (const Case& c : cases) {
    adpcm_set_clock(d, c.clock);
    adpcm_set_divider(d, c.divider);
    EXPECT_NEAR(d->byte_rate * 2.0, c.sample_rate, 0.01) << c.divider << " " << c.clock;
    EXPECT_NEAR(d->step, c.sample_rate / 48000.0, 1e-6);
    EXPECT_NEAR(d->tick->period, 1.0 / d->byte_rate, 1e-12) << "re-armed while playing";
  }
  // The last case left index 3, so an accepted 4 would be visible.
  adpcm_set_divider(d, 4);
  EXPECT_EQ(d->divider_index, 3u) << "index 4 is ignored";
}

TEST_F(AdpcmTest, PanClampsBothGains) {
  adpcm_set_pan(d, 2.0f, -1.0f);
  EXPECT_EQ(d->gain_left, 1.0f);
  EXPECT_EQ(d->gain_right, 0.0f);
  adpcm_write(d, COMMAND, 0x02);
  d->queue[d->queue_write++] = 100;
  const auto out = mix(20);
  EXPECT_GT(out[19].left, 0);
  EXPECT_EQ(out[19].right, 0);
}

TEST_F(AdpcmTest, UnderrunDecodesTheHeldByteAgain) {
  struct Feed {
    int calls = 0;
    int deliver = 0;
  } feed;
  // The return value tells the tick whether a byte was delivered; only a 0 with an empty queue
  // leads to a repeat.
  d->request = [](void* u) {
    auto* f = static_cast<Feed*>(u);
    ++f->calls;
    return f->deliver;
  };
  d->request_user = &feed;
  adpcm_write(d, COMMAND, 0x02);
  adpcm_write(d, DATA, 0x70);
  const std::vector<i16> first = queued();
  adpcm_tick(d, 0);
  EXPECT_EQ(queued(), first) << "samples are still waiting: nothing happens";
  // Empties the queue as if the mixer had played it, leaving predictor and step index alone.
  d->queue_read = d->queue_write;
  // Nibble 0 gives (31 × 250 >> 8) + 34/8 = 34 and lowers the step index to 7; nibble 7 gives 33 +
  // 56 = 89.
  adpcm_tick(d, 0);
  EXPECT_EQ(feed.calls, 2);
  // 0x70 again, from predictor 31 and step index 8.
  EXPECT_EQ(queued(), (std::vector<i16>{34, 89}));
  EXPECT_EQ(adpcm_read(d, COMMAND), 0x40) << "still playing";
  feed.deliver = 1;
  d->queue_read = d->queue_write;
  adpcm_tick(d, 0);
  EXPECT_TRUE(queued().empty()) << "a delivered byte needs no repeat";
}

TEST_F(AdpcmTest, ResetAndStateBlock) {
  adpcm_set_clock(d, 4000000);
  adpcm_write(d, COMMAND, 0x02);
  adpcm_set_divider(d, 2);
  adpcm_write(d, DATA, 0x70);
  // Seven frames advance 7 × 0.163 = 1.14 samples, so the phase is nonzero when reset has to keep
  // it.
  mix(7);
  MemoryStateStream st;
  memory_state_stream_init(&st);
  adpcm_state(d, &st.stream, true);
  // Takes the raw bytes from clock onwards, so the size must change with any field added to or
  // removed from that block.
  std::vector<u8> saved(reinterpret_cast<u8*>(&d->clock), reinterpret_cast<u8*>(&d->clock) + 1088);
  const f32 phase = d->phase;
  adpcm_reset(d);
  EXPECT_EQ(d->clock, 4000000u) << "reset keeps the clock";
  EXPECT_EQ(d->phase, phase) << "and the phase";
  EXPECT_EQ(d->divider_index, 0u);
  EXPECT_EQ(d->status, 0xC0u);
  EXPECT_EQ(d->spare, 2u);
  EXPECT_EQ(d->tick->due, SCHED_NEVER);
  EXPECT_NEAR(d->byte_rate, 4e6 / 1024 / 2, 1e-3);
  adpcm_state(d, &st.stream, false);
  EXPECT_EQ(std::memcmp(saved.data(), &d->clock, 1088), 0);
}

TEST_F(AdpcmTest, CreationNeedsAFreeMixerSlot) {
  EXPECT_EQ(mixer->channel_count, 1u);
  EXPECT_EQ(d->rate, 48000u);
  while (mixer->channel_count < 8) mixer_add_channel(mixer, adpcm_mix, d);
  // The fixture's device holds one channel and the loop took the rest of the eight, so creation
  // must report failure.
  EXPECT_EQ(adpcm_create(&s, mixer, 1.45f), nullptr);
}

// Playback on the whole machine with the device's request replaced: it hands the device one byte
// through its data register, as DMA channel 3 does, and at the end stops it, as a driver does on
// the DMA's completion. The real channel feeds it in adpcm_dma_test.cpp.
struct Feeder {
  AdpcmDevice* dev;
  // Bytes still to deliver. The request after the last one stops the device.
  int left;
};

// Runs inside the tick's request, so the stop command also arrives from within the tick.
int feed_byte(void* user) {
  auto* f = static_cast<Feeder*>(user);
  if (f->left == 0) {
    adpcm_write(f->dev, COMMAND, 0x01);
    return 0;
  }
  --f->left;
  adpcm_write(f->dev, DATA, 0xC4);  // +, -: a tone at half the sample rate
  return 1;
}

using AdpcmPlayback = MachineTest;

TEST_F(AdpcmPlayback, EachRateLastsItsTimeAndPansAsThePpiSays) {
  struct Case {
    u8 divider, ct1, pan;  // pan: PPI port C bit 1 silences the left, bit 0 the right
    f64 sample_rate;
  };
  const Case cases[] = {
      {0, 0, 0, 7812.5}, {1, 0, 1, 10416.667}, {2, 0, 2, 15625.0}, {3, 0, 0, 15625.0},
      {0, 1, 0, 3906.25}, {1, 1, 2, 5208.333}, {2, 1, 1, 7812.5},   {2, 0, 3, 15625.0},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so no clock, divider or pan setting carries over.
    machine_destroy(m);
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
    opm_write(m->opm, 0xE90001, 0x1B);
    opm_write(m->opm, 0xE90003, c.ct1 ? 0x80 : 0x00);
    ppi_write(m->ppi, 0xE9A005, u8(c.divider << 2 | c.pan));
    const f64 seconds = 0.4;
    // Two samples per byte: 7812.5 / 2 × 0.4 gives 1562 bytes.
    Feeder feeder{m->adpcm, int(c.sample_rate / 2 * seconds)};
    m->adpcm->request = feed_byte;
    m->adpcm->request_user = &feeder;
    adpcm_write(m->adpcm, COMMAND, 0x02);

    std::vector<StereoFrame16> out;
    // 36 frames are 0.6 s, which leaves time after the 0.4 s tone to see it end. Each pulls 48000
    // / 60 = 800 samples.
    for (int frame = 0; frame < 36; ++frame) {
      machine_run_frame(m, 1.0 / 60);
      const size_t at = out.size();
      out.resize(at + 800);
      mixer_pull(m->mixer, 800, out.data() + at);
    }
    EXPECT_EQ(feeder.left, 0);
    EXPECT_EQ(adpcm_read(m->adpcm, COMMAND), 0xC0);

    i32 first = -1, last = -1, peak_l = 0, peak_r = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const i32 l = std::abs(out[i].left), r = std::abs(out[i].right);
      peak_l = std::max(peak_l, l);
      peak_r = std::max(peak_r, r);
      // The threshold separates the tone from silence; first and last mark its ends.
      if (std::max(l, r) > 1000) {
        if (first < 0) first = i32(i);
        last = i32(i);
      }
    }
    const std::string what = "divider " + std::to_string(c.divider) + " CT1 " + std::to_string(c.ct1);
    EXPECT_EQ(peak_l > 1000, !(c.pan & 2)) << what;
    EXPECT_EQ(peak_r > 1000, !(c.pan & 1)) << what;
    // With both sides silent, first and last are still -1 and the length below would be zero.
    if (c.pan == 3) continue;
    EXPECT_NEAR((last - first) / 48000.0, seconds, 0.01) << what;
    // The tone sits at half the sample rate: count the sign changes of the louder side.
    int changes = 0;
    for (i32 i = first + 1; i <= last; ++i) {
      const i32 a = (c.pan & 2) ? out[size_t(i - 1)].right : out[size_t(i - 1)].left;
      const i32 b = (c.pan & 2) ? out[size_t(i)].right : out[size_t(i)].left;
      if ((a < 0) != (b < 0)) ++changes;
    }
    // One period has two sign changes, hence the halving.
    EXPECT_NEAR(changes / 2.0 / ((last - first) / 48000.0), c.sample_rate / 2, c.sample_rate * 0.005) << what;
  }
}

}  // namespace
