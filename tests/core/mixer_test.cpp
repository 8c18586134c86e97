/*
 * Checks the mixer's ring buffer, gain stage and per-channel filter chains with sources whose
 * samples are known beforehand. mixer_render sums the channels, passing those with filters through
 * their chain, applies the gain and stores 16-bit frames in the ring; mixer_pull takes them out
 * and renders what is missing. A filter chain is found through the user pointer its channel was
 * added with, so a channel must be added before a filter is attached to it. The tests read the
 * ring, its counters and the filter state directly and so depend on those fields.
 */
#include "core/mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A channel that adds a constant, or a running count when `ramp` is set.
struct Source {
  i32 value = 0;
  bool ramp = false;
  // Advances once per rendered frame and survives between calls, so it also counts how many frames
  // the mixer has asked for.
  i32 next = 0;
};

void source_render(void* user, StereoFrame32* buf, i32 n) {
  auto* s = static_cast<Source*>(user);
  for (i32 i = 0; i < n; ++i) {
    const i32 v = s->ramp ? s->next++ : s->value;
    // Adds instead of storing, so several channels sum in one buffer. The right side gets the
    // negated value, which exercises negative rounding and clamping along with the positive side.
    buf[i].left += v;
    buf[i].right -= v;
  }
}

struct MixerTest : ::testing::Test {
  SoundMixer* m = mixer_create();
  std::vector<BiquadFilter*> filters;

  ~MixerTest() override {
    // The filters were created from the mixer, so they are destroyed while it still exists.
    for (BiquadFilter* f : filters) filter_destroy(f);
    mixer_destroy(m);
  }
  BiquadFilter* filter() {
    filters.push_back(filter_create(m));
    return filters.back();
  }
  std::vector<StereoFrame16> pull(i32 n) {
    // Filled with -1 so that a frame the pull fails to write does not pass for silence.
    std::vector<StereoFrame16> out(size_t(n), StereoFrame16{-1, -1});
    mixer_pull(m, n, out.data());
    return out;
  }
};

// The coefficients are those for 96000 Hz, because the filter runs twice per 48000 Hz frame. For
// the 3700 Hz low-pass the angle is 2 pi x 3700 / 96000 = 0.2422, which gives b0 = 0.01246;
// designing for 48000 Hz would give other values.
TEST_F(MixerTest, FilterDesignsMatchTheCookbookAtTwiceTheRate) {
  struct Case {
    bool highpass;
    f32 hz, q;
    f32 b0, b1, a1, a2;
  };
  const Case cases[] = {
      {true, 115, 0.7f, 0.99464f, -1.98928f, -1.98925f, 0.98931f},
      {false, 3700, 0.7f, 0.012456f, 0.024912f, -1.65770f, 0.70752f},
      {false, 16000, 0.6f, 0.14521f, 0.29041f, -0.58083f, 0.16165f},
      {false, 16000, 0.7f, 0.15446f, 0.30891f, -0.61782f, 0.23564f},
  };
  for (const Case& c : cases) {
    BiquadFilter* f = filter();
    f->yl1 = 5.0f;  // designing keeps the state
    if (c.highpass) filter_set_highpass(f, c.hz, c.q);
    else filter_set_lowpass(f, c.hz, c.q);
    EXPECT_NEAR(f->b0, c.b0, 2e-5) << c.hz;
    EXPECT_EQ(f->b2, f->b0);
    EXPECT_NEAR(f->b1, c.b1, 2e-5) << c.hz;
    EXPECT_NEAR(f->a1, c.a1, 2e-5) << c.hz;
    EXPECT_NEAR(f->a2, c.a2, 2e-5) << c.hz;
    EXPECT_EQ(f->yl1, 5.0f);
  }
  // A null filter is accepted and ignored.
  filter_set_lowpass(nullptr, 1000, 0.7f);
}

TEST_F(MixerTest, RenderWithoutChannelsWritesSilence) {
  // A leftover in the ring shows that silence is really written, not just counted.
  m->ring[0] = StereoFrame16{7, 7};
  mixer_render(m, 10);
  EXPECT_EQ(m->ring_fill, 10u);
  EXPECT_EQ(m->ring_write, 10u);
  for (const StereoFrame16& f : pull(10)) {
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.right, 0);
  }
  mixer_render(m, 0);
  EXPECT_EQ(m->ring_fill, 0u);
}

TEST_F(MixerTest, GainScalesAndClampsTheSum) {
  struct Case {
    i32 gain, sum;
    i16 left, right;
  };
  // The gain is in 256ths and comes before the clamp: 40000 x 204 >> 8 = 31875. Clamping first
  // would give 32767 x 204 >> 8 = 26111.
  const Case cases[] = {
      {256, 40000, 32767, -32768}, {204, 40000, 31875, -31875}, {256, 1234, 1234, -1234},
      {204, 1, 0, -1},  // arithmetic shift: -204 >> 8 is -1
      {204, 3000000, 32767, -32768},
  };
  for (const Case& c : cases) {
    // Splitting the sum over two channels shows that the gain works on the total.
    Source a{c.sum / 2}, b{c.sum - c.sum / 2};
    SoundMixer* mx = mixer_create();
    mixer_add_channel(mx, source_render, &a);
    mixer_add_channel(mx, source_render, &b);
    mx->gain = c.gain;
    mixer_render(mx, 4);
    EXPECT_EQ(mx->ring[3].left, c.left) << c.gain << " " << c.sum;
    EXPECT_EQ(mx->ring[3].right, c.right) << c.gain << " " << c.sum;
    mixer_destroy(mx);
  }
}

TEST_F(MixerTest, RingOverrunDropsTheOldestFrames) {
  Source s{0, true};
  mixer_add_channel(m, source_render, &s);
  mixer_render(m, 32768);
  mixer_render(m, 7232);
  EXPECT_EQ(m->ring_fill, 32768u);
  // 40000 frames went into 32768 places. The write position wrapped to 7232, and the read position
  // was pushed there too, past the overwritten frames.
  EXPECT_EQ(m->ring_read, 7232u);
  EXPECT_EQ(m->ring_write, 7232u);
  // The oldest frame left is frame 7232; the newest, frame 39999, clamps.
  const auto out = pull(32768);
  EXPECT_EQ(out.front().left, 7232);
  // Index 25535 holds frame 32767, the last value that fits in 16 bits. The frames after it clamp
  // to the same number.
  EXPECT_EQ(out[32767 - 7232].left, 32767);
  EXPECT_EQ(m->ring_fill, 0u);
}

TEST_F(MixerTest, PullTopsUpWhatTheRingLacks) {
  Source s{0, true};
  mixer_add_channel(m, source_render, &s);
  mixer_render(m, 792);
  const auto out = pull(800);
  EXPECT_EQ(s.next, 800) << "eight more frames rendered";
  for (i32 i = 0; i < 800; ++i) ASSERT_EQ(out[size_t(i)].left, i);
  EXPECT_EQ(m->ring_fill, 0u);
  EXPECT_EQ(m->ring_read, 800u);
  // From an empty ring the pull renders the whole request; frames already waiting are kept.
  mixer_render(m, 900);
  const auto more = pull(800);
  EXPECT_EQ(more.front().left, 800);
  EXPECT_EQ(m->ring_fill, 100u);
  // 800 + 900 frames: the second pull found enough waiting and rendered nothing.
  EXPECT_EQ(s.next, 1700);
}

TEST_F(MixerTest, UndesignedFilterPassesTheSignal) {
  Source s{1000};
  mixer_add_channel(m, source_render, &s);
  mixer_attach_filter(m, filter(), &s);
  mixer_render(m, 16);
  EXPECT_EQ(m->ring[15].left, 1000);
  EXPECT_EQ(m->ring[15].right, -1000);
}

TEST_F(MixerTest, TwoFilterChainRunsInPlaceThenAdds) {
  Source adpcm{8000}, opm{0};
  mixer_add_channel(m, source_render, &opm);
  mixer_add_channel(m, source_render, &adpcm);
  BiquadFilter* hp = filter();
  BiquadFilter* lp = filter();
  filter_set_highpass(hp, 115, 0.7f);
  filter_set_lowpass(lp, 3700, 0.7f);
  mixer_attach_filter(m, hp, &adpcm);
  mixer_attach_filter(m, lp, &adpcm);
  // Chains are indexed by channel number, and adpcm was added second.
  ASSERT_EQ(m->filter_count[1], 2u);
  // The step's first frames pass the low-pass slowly: the raw input must not reach the mix.
  mixer_render(m, 1);
  // Two passes of the low-pass let through less than 500 of the 8000, while a leak of the raw
  // input would show at full size.
  EXPECT_LT(m->ring[0].left, 8000 / 4);
  mixer_render(m, 9599);
  EXPECT_GT(m->ring[40].left, 1000) << "the step comes through at first";
  EXPECT_EQ(m->ring[9599].left, 0) << "a constant input decays to 0 through the high-pass";
  EXPECT_EQ(m->ring[9599].right, 0);
}

TEST_F(MixerTest, FilterRunsTwicePerFrame) {
  // One frame through a designed filter equals two passes of the difference equation.
  BiquadFilter* f = filter();
  filter_set_lowpass(f, 3700, 0.7f);
  StereoFrame32 src{10000, -10000}, dst{5, 5};
  filter_process(f, &src, &dst, 1, false);
  // From zero state the first pass gives b0 x input. The second sees that input and result as its
  // history, and only its result is added to dst, which is why the initial 5 remains in the sum.
  const f32 y1 = f->b0 * 10000.0f;
  const f32 y2 = f->b0 * 10000.0f + f->b1 * 10000.0f - f->a1 * y1;
  EXPECT_EQ(dst.left, 5 + i32(y2));
  EXPECT_EQ(dst.right, 5 - i32(y2));
  EXPECT_EQ(src.left, 10000) << "not in place: the source stays";
}

// After a sound the filters come to rest within a second of silence: every value they remember
// is exactly zero, and silence then passes through them as silence.
TEST_F(MixerTest, FiltersComeToRestAfterASound) {
  for (const bool highpass : {false, true}) {
    SCOPED_TRACE(highpass ? "high-pass" : "low-pass");
    BiquadFilter* f = filter();
    if (highpass) filter_set_highpass(f, 115, 0.7f);
    else filter_set_lowpass(f, 3700, 0.7f);
    std::vector<StereoFrame32> block(256), out(256);
    for (size_t i = 0; i < block.size(); ++i) block[i] = {i32(i % 32 < 16 ? 12000 : -12000), i32(i * 97 % 20000) - 10000};
    filter_process(f, block.data(), out.data(), i32(block.size()), false);
    EXPECT_NE(f->yl1, 0.0f);
    std::fill(block.begin(), block.end(), StereoFrame32{0, 0});
    // 187 blocks of 256 are 47872 frames, just under a second.
    for (int n = 0; n < 48000 / 256; ++n) filter_process(f, block.data(), out.data(), i32(block.size()), false);
    for (f32 v : {f->xl1, f->xl2, f->xr1, f->xr2, f->yl1, f->yl2, f->yr1, f->yr2}) EXPECT_EQ(v, 0.0f);
    // filter_process adds to out, which by now holds the earlier sound. Refilling it shows that
    // silence adds exactly nothing.
    std::fill(out.begin(), out.end(), StereoFrame32{7, 7});
    filter_process(f, block.data(), out.data(), i32(block.size()), false);
    for (const StereoFrame32& o : out) ASSERT_TRUE(o.left == 7 && o.right == 7);
  }
}

TEST_F(MixerTest, AttachRefusesWhatCannotBe) {
  Source a, b, stranger;
  mixer_add_channel(m, source_render, &a);
  mixer_add_channel(m, source_render, &b);
  BiquadFilter* f1 = filter();
  BiquadFilter* f2 = filter();
  BiquadFilter* f3 = filter();
  mixer_attach_filter(m, f1, &a);
  // Attaching twice to one channel, or to a second channel, leaves the first chain as it was.
  mixer_attach_filter(m, f1, &a);
  mixer_attach_filter(m, f1, &b);
  EXPECT_EQ(m->filter_count[0], 1u);
  EXPECT_EQ(m->filter_count[1], 0u) << "already in a chain";
  mixer_attach_filter(m, f2, &a);
  mixer_attach_filter(m, f3, &a);
  EXPECT_EQ(m->filter_count[0], 2u) << "a chain holds two";
  mixer_attach_filter(m, f3, &stranger);
  mixer_attach_filter(m, nullptr, &b);
  mixer_attach_filter(m, f3, nullptr);
  mixer_attach_filter(nullptr, f3, &b);
  EXPECT_EQ(m->filter_count[1], 0u);
}

TEST_F(MixerTest, DetachAndAttachAgainKeepTheFilterState) {
  Source a;
  mixer_add_channel(m, source_render, &a);
  BiquadFilter* hp = filter();
  BiquadFilter* lp = filter();
  mixer_attach_filter(m, hp, &a);
  mixer_attach_filter(m, lp, &a);
  mixer_detach_filter(m, hp, &a);
  EXPECT_EQ(m->filter_count[0], 1u);
  EXPECT_EQ(m->filters[0][0], lp) << "the following entry moves forward";
  EXPECT_EQ(m->filters[0][1], nullptr);
  mixer_detach_filter(m, hp, &a);
  EXPECT_EQ(m->filter_count[0], 1u) << "not in the chain: nothing happens";

  filter_set_lowpass(lp, 3700, 0.7f);
  a.value = 6000;
  mixer_render(m, 50);
  const f32 state = lp->yl1;
  mixer_detach_filter(m, lp, &a);
  EXPECT_EQ(m->filter_count[0], 0u);
  mixer_render(m, 10);
  EXPECT_EQ(m->ring[59].left, 6000) << "detached: the channel is heard unfiltered";
  EXPECT_EQ(lp->yl1, state);
  mixer_attach_filter(m, lp, &a);
  mixer_render(m, 1);
  // A low-pass settled on a constant passes it unchanged. Restarted from zero state it would give
  // about 350 here.
  EXPECT_NEAR(m->ring[60].left, 6000, 200) << "attached again: it resumes from its settled state";
}

TEST_F(MixerTest, ANinthChannelIsRefused) {
  Source s;
  // The same source may be added repeatedly; only the total of eight is limited.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mixer_add_channel(m, source_render, &s), 1);
  EXPECT_EQ(mixer_add_channel(m, source_render, &s), 0);
  EXPECT_EQ(m->channel_count, 8u);
}

}  // namespace
