/*
 * Drives the FM chip through its register port alone and judges the sound by measuring rendered
 * frames. A test makes a chip, writes operator and channel registers, keys a note and renders. The
 * samples then go to a pitch, power or peak measurement, whose result is compared with a value
 * computed from the chip's formulas. A chip keeps its state between renders, so writes and renders
 * act in the order they stand. The last tests compare exact output instead: two chips against each
 * other, and a whole song against a stored hash.
 */
#include "ym2151.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t kClock = 4000000;
constexpr uint32_t kRate = 48000;
constexpr int kFullScale = 8164;  // one carrier at 0 dB

struct ChipDeleter {
  void operator()(FmChip* c) const { fm_destroy(c); }
};
using Chip = std::unique_ptr<FmChip, ChipDeleter>;

// The YM2151 makes one sample every 64 clocks, which is 62500 a second at kClock. Tests that ask
// for that rate can count one frame as one chip sample.
Chip make_chip(uint32_t rate = kRate) { return Chip(fm_create(kClock, rate)); }

// Register of operator op (0 M1, 1 M2, 2 C1, 3 C2) of channel ch.
uint8_t op_reg(int base, int ch, int op) { return static_cast<uint8_t>(base + op * 8 + ch); }

// The defaults give an instant attack, no decay, the fastest release and the lowest level. TL 127
// is 95.25 dB down, so an operator stays practically unheard until a test lowers tl.
struct OpSetup {
  int tl = 127, ar = 31, d1r = 0, d1l = 0, d2r = 0, rr = 15, mul = 1, dt1 = 0, dt2 = 0, ks = 0, am = 0;
};

// Fields are packed without masks, so a value beyond its width spills into the neighbouring field:
// ar must stay within 0-31, mul within 0-15 and tl within 0-127. For example dt1 7 with mul 1
// gives 0x71, and d1l 5 with rr 15 gives 0x5F.
void set_op(FmChip* c, int ch, int op, const OpSetup& s) {
  fm_write(c, op_reg(0x40, ch, op), static_cast<uint8_t>(s.dt1 << 4 | s.mul));
  fm_write(c, op_reg(0x60, ch, op), static_cast<uint8_t>(s.tl));
  fm_write(c, op_reg(0x80, ch, op), static_cast<uint8_t>(s.ks << 6 | s.ar));
  fm_write(c, op_reg(0xA0, ch, op), static_cast<uint8_t>(s.am << 7 | s.d1r));
  fm_write(c, op_reg(0xC0, ch, op), static_cast<uint8_t>(s.dt2 << 6 | s.d2r));
  fm_write(c, op_reg(0xE0, ch, op), static_cast<uint8_t>(s.d1l << 4 | s.rr));
}

// All three registers are written on each call, so changing only rl or fb on a sounding channel
// also sets its pitch again, to the default KC 0x4A unless the caller passes another. With rl 3,
// fb 6 and con 7 the first byte is 0xF7.
void set_channel(FmChip* c, int ch, int con, int fb = 0, int kc = 0x4A, int kf = 0, int rl = 3) {
  fm_write(c, static_cast<uint8_t>(0x20 + ch), static_cast<uint8_t>(rl << 6 | fb << 3 | con));
  fm_write(c, static_cast<uint8_t>(0x28 + ch), static_cast<uint8_t>(kc));
  fm_write(c, static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>(kf << 2));
}

// The write states all four slots at once: a slot missing from the mask is released, and a mask of
// 0 is key off. The mask runs M1, C1, M2, C2 while op_reg counts M1, M2, C1, C2, so an operator
// index cannot simply be shifted into a slot bit. All slots of channel 3 give 15 << 3 | 3 = 0x7B.
void key_on(FmChip* c, int ch, int slots) { fm_write(c, 0x08, static_cast<uint8_t>(slots << 3 | ch)); }

// Slot bits of register 0x08, by operator.
constexpr int kSlotM1 = 1, kSlotC1 = 2, kSlotM2 = 4, kSlotC2 = 8;

// A sine voice on channel 0: algorithm 7 with M1 alone sounding.
void sine_voice(FmChip* c, int kc, int kf, OpSetup m1 = {}) {
  // Overrides whatever level the caller put in m1; a test that wants another TL writes the
  // register afterwards.
  m1.tl = 0;
  // Algorithm 7 makes M1 a carrier and feedback 0 leaves its wave a pure sine, which the crossing
  // and peak measurements rely on.
  set_channel(c, 0, 7, 0, kc, kf);
  set_op(c, 0, 0, m1);
  // The key comes last so that the attack already starts with the rates and level written above.
  key_on(c, 0, kSlotM1);
}

// Renders the next n frames, continuing from where the previous call stopped. The buffer starts at
// zero because fm_mix adds to what it finds. Every int32_t fits a double exactly, so results may
// be compared for equality.
std::vector<double> render_left(FmChip* c, int n) {
  std::vector<FmFrame> buf(static_cast<size_t>(n), FmFrame{0, 0});
  fm_mix(c, buf.data(), n);
  std::vector<double> out(buf.size());
  for (size_t i = 0; i < buf.size(); ++i) out[i] = buf[i].left;
  return out;
}

// Frequency from the first and last rising zero crossings, interpolated between frames.
double measure_hz(const std::vector<double>& x, double rate) {
  double first = -1, last = -1;
  // Starts at -1 because n crossings enclose only n - 1 whole periods.
  int cycles = -1;
  for (size_t i = 1; i < x.size(); ++i) {
    // Pairing < with >= counts a sample of exactly zero once, as the end of its crossing.
    if (x[i - 1] < 0 && x[i] >= 0) {
      // Places the crossing on the straight line between two samples: values -3 and 1 cross at (i
      // - 1) + -3 / -4, three quarters of the way to frame i.
      const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++cycles;
    }
  }
  // Fewer than two crossings give no period, so silence reports 0 Hz instead of dividing by zero.
  return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

// Power at frequency hz (Goertzel), normalised by the length.
double power_at(const std::vector<double>& x, double hz, double rate) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // The last two filter states are enough for the squared magnitude, with no complex arithmetic.
  // After the division below, a sine of amplitude A on the probed frequency reads about A * A / 4,
  // or 1.67e7 at full scale.
  const double p = s1 * s1 + s2 * s2 - k * s1 * s2;
  return p / (static_cast<double>(x.size()) * x.size());
}

// Peak magnitude in consecutive windows of w frames.
std::vector<double> peaks(const std::vector<double>& x, int w) {
  std::vector<double> p;
  // A tail shorter than w is dropped, so every value covers a full window. For a steady level, w
  // must span at least about half a wave, or a window could miss the crest.
  for (size_t i = 0; i + w <= x.size(); i += w) {
    double m = 0;
    for (int j = 0; j < w; ++j) m = std::max(m, std::fabs(x[i + j]));
    p.push_back(m);
  }
  return p;
}

// The floor keeps the logarithm finite when a window is all zeros; such a window reads about -258
// dB, below any threshold used here.
double db(double v, double ref = kFullScale) { return 20 * std::log10(std::max(v, 1e-9) / ref); }

// The note table: KC 0x4A sounds 440 Hz at 3.579545 MHz; note codes 0-14 skip every fourth.
double note_hz(int kc, int kf) {
  const int code = kc & 15;
  // Codes 3, 7 and 11 land on the same semitone as the code after them: 3 - 0 and 4 - 1 are both
  // 3. Code 10, an A, becomes 8, the zero point of the next line.
  const int semitone = code - code / 4;  // 0 = C#
  // KC 0x4A gives 0 semitones from A4; KC 0x0E gives -48 + (11 - 8) = -45.
  const double semis = ((kc >> 4) - 4) * 12 + (semitone - 8) + kf / 64.0;
  // Pitch is proportional to the clock, so the 440 Hz reference becomes about 491.7 Hz at 4 MHz.
  return 440.0 * std::exp2(semis / 12.0) * kClock / 3579545.0;
}

TEST(Ym2151Pitch, MatchesTheNoteTableAt4MHz) {
  struct Case {
    int kc, kf, mul, dt2;
    double factor;
  };
  const Case cases[] = {
      {0x4A, 0, 1, 0, 1.0},   // A4: 491.7 Hz at 4 MHz
      {0x4A, 32, 1, 0, 1.0},  // half a semitone up
      {0x0E, 0, 1, 0, 1.0},   // lowest octave, C
      {0x10, 63, 1, 0, 1.0},  // C# with the largest fraction
      {0x2D, 17, 1, 0, 1.0},
      {0x5C, 5, 1, 0, 1.0},
      {0x74, 40, 1, 0, 1.0},                 // top octave
      {0x4A, 0, 3, 0, 3.0},                  // MUL 3
      {0x4A, 0, 0, 0, 0.5},                  // MUL 0 is a half
      {0x3A, 0, 1, 1, std::exp2(0.5)},       // DT2 1: +600 cents
      {0x3A, 0, 1, 3, std::exp2(9.5 / 12)},  // DT2 3: +950 cents
  };
  for (const Case& k : cases) {
    Chip c = make_chip();
    OpSetup op;
    op.mul = k.mul;
    op.dt2 = k.dt2;
    sine_voice(c.get(), k.kc, k.kf, op);
    const double want = note_hz(k.kc, k.kf) * k.factor;
    // One second holds about 36 cycles even of the lowest note tested, and the interpolated
    // crossings make that enough for the tolerance below.
    const double got = measure_hz(render_left(c.get(), kRate), kRate);
    // Comparing the ratio gives every octave the same tolerance, 0.1 percent or about 1.7 cents.
    EXPECT_NEAR(got / want, 1.0, 0.001) << "KC " << k.kc << " KF " << k.kf << " MUL " << k.mul;
  }
}

TEST(Ym2151Pitch, Dt1DetunesUpAndDownBySmallAmounts) {
  double hz[3];
  // Bit 2 of DT1 is the sign, so 3 and 7 are the same amount up and down, with 0 as the reference.
  const int dt1[3] = {0, 3, 7};
  for (int i = 0; i < 3; ++i) {
    Chip c = make_chip();
    OpSetup op;
    op.dt1 = dt1[i];
    sine_voice(c.get(), 0x7A, 0, op);
    hz[i] = measure_hz(render_left(c.get(), kRate), kRate);
  }
  EXPECT_GT(hz[1], hz[0] * 1.0001);
  EXPECT_LT(hz[2], hz[0] * 0.9999);
  // The two shifts must mirror each other to within 0.1 Hz on a note near 3933 Hz.
  EXPECT_NEAR(hz[1] - hz[0], hz[0] - hz[2], 0.1);
  EXPECT_LT(hz[1] / hz[0], 1.005);
}

// Attack and decay times (0 to 96 dB), ms at 4 MHz, by effective rate: the envelope moves once
// every three samples; at rate 48 a decay takes one step per move, and the time halves every four
// rates, with 4:5:6:7 inside each group of four.
double decay_ms(int rate) {
  // The upper bits of the rate choose the doubling and the lower two the 4:5:6:7 step. Rate 32
  // gives 1024 * 16384 / (4 << 8) = 16384 moves of three samples, or 786 ms at 62.5 samples per
  // millisecond; rate 22 gives about 4194 ms.
  const int k = rate >> 2, s = rate & 3;
  return 1024.0 * 16384.0 / ((4 + s) << k) * 3 / 62.5;
}

TEST(Ym2151Envelope, DecayAndReleaseTimesFollowTheRateTable) {
  // KC 0x5A has key code 22: key scaling adds 22 >> (3 - KS).
  struct Case {
    int d1r, rr, ks;  // d1r = 0: measure the release instead
    // The effective rate is 2 * D1R, or 4 * RR + 2 for a release, plus the key scaling. D1R 10
    // gives 20 + 2 = 22 at KS 0 and 20 + 22 = 42 at KS 3; RR 4 gives 18 + 2 = 20.
    int rate;
  };
  const Case cases[] = {
      {10, 0, 0, 22}, {15, 0, 0, 32}, {21, 0, 0, 44}, {10, 0, 3, 42},
      {8, 0, 1, 21},  {0, 4, 0, 20},  {0, 7, 0, 32},  {0, 10, 0, 44},
  };
  const int window = 48;  // 1 ms
  for (const Case& k : cases) {
    Chip c = make_chip();
    OpSetup op;
    op.d1r = k.d1r;
    // D2R is 0, so the level would stay wherever the first decay ends. The lowest D1L keeps that
    // point below the -42 dB mark.
    op.d1l = 15;
    op.rr = k.rr ? k.rr : 15;
    op.ks = k.ks;
    sine_voice(c.get(), 0x5A, 0, op);
    if (k.rr) {
      // 10 ms at full level before key off, so the release starts from 0 dB.
      render_left(c.get(), 480);
      key_on(c.get(), 0, 0);
    }
    const double total_ms = decay_ms(k.rate);
    // The -42 dB mark lies 44 percent of the way down, so 60 percent of the full time plus 20 ms
    // is sure to include it without rendering the whole decay.
    const auto p = peaks(render_left(c.get(), static_cast<int>(total_ms * 48 * 0.6) + 960), window);
    // Time from -6 dB to -42 dB: 36 of the 96 dB.
    int t6 = -1, t42 = -1;
    for (size_t i = 0; i < p.size(); ++i) {
      if (t6 < 0 && db(p[i]) < -6) t6 = static_cast<int>(i);
      if (t42 < 0 && db(p[i]) < -42) t42 = static_cast<int>(i);
    }
    ASSERT_GE(t6, 0);
    ASSERT_GT(t42, t6);
    // Windows last 1 ms, so their indices are milliseconds. Taking the difference of two marks
    // cancels any delay at the start, and 96 / 36 scales the result to the full range.
    const double measured = (t42 - t6) * 96.0 / 36.0;
    EXPECT_NEAR(measured / total_ms, 1.0, 0.05) << "rate " << k.rate;
  }
}

TEST(Ym2151Envelope, AttackTimesFollowTheRateTable) {
  struct Case {
    int ar, rate;
    double ms;  // to full level
  };
  // At rates below 52 an attack takes 73 envelope moves of one step.
  const Case cases[] = {{10, 22, 0}, {16, 34, 0}, {20, 42, 0}};
  for (const Case& k : cases) {
    Chip c = make_chip(62500);
    OpSetup op;
    op.ar = k.ar;
    sine_voice(c.get(), 0x5A, 0, op);
    const int s = k.rate & 3, q = k.rate >> 2;
    // The same rate formula as decay_ms, with 73 moves in place of 1024. Rate 42 gives 73 * 16384
    // / (6 << 10) = 195 moves, about 9.3 ms.
    const double want_ms = 73.0 * 16384.0 / ((4 + s) << q) * 3 / 62.5;
    const auto x = render_left(c.get(), static_cast<int>(want_ms * 62.5 * 1.5) + 200);
    int t = -1;
    for (size_t i = 0; i < x.size(); ++i) {
      // 0.993 is 0.06 dB below full level. A limit at exactly full scale could be missed when no
      // sample falls on the crest.
      if (std::fabs(x[i]) >= 0.993 * kFullScale) {
        t = static_cast<int>(i);
        break;
      }
    }
    ASSERT_GE(t, 0) << "rate " << k.rate;
    EXPECT_NEAR(t / 62.5 / want_ms, 1.0, 0.05) << "rate " << k.rate;
  }
}

TEST(Ym2151Envelope, InstantAttackAtTheTopRate) {
  Chip c = make_chip(62500);
  sine_voice(c.get(), 0x5A, 0);
  const auto p = peaks(render_left(c.get(), 128), 64);
  // At KC 0x5A a wave lasts about 64 frames at this rate, so the first window holds one cycle and
  // must already reach full level.
  EXPECT_GT(p[0], 0.99 * kFullScale);
}

TEST(Ym2151Envelope, FirstDecayStopsAtD1l) {
  for (int d1l : {2, 5, 8}) {
    Chip c = make_chip();
    OpSetup op;
    op.d1r = 24;
    op.d1l = d1l;
    op.d2r = 0;
    sine_voice(c.get(), 0x5A, 0, op);
    const auto p = peaks(render_left(c.get(), kRate / 2), 96);
    // D1L steps are 3 dB; the level rests there once the fast first decay has reached it.
    const double rest = db(p.back());
    EXPECT_NEAR(rest, -3.0 * d1l, 0.75) << "D1L " << d1l;
    // D2R 0 must hold the level. D1R 24 reaches even 24 dB in about 8 ms, so the middle of the
    // half second is already at rest.
    EXPECT_NEAR(db(p[p.size() / 2]), rest, 0.2);
  }
}

TEST(Ym2151Envelope, SecondDecayContinuesBelowD1l) {
  Chip c = make_chip();
  OpSetup op;
  op.d1r = 24;
  op.d1l = 2;
  op.d2r = 14;
  sine_voice(c.get(), 0x5A, 0, op);
  const auto p = peaks(render_left(c.get(), kRate), 96);
  // The first decay stops at -6 dB, so a level under -12 dB can only come from the second.
  EXPECT_LT(db(p.back()), -12.0);
}

TEST(Ym2151Envelope, KeyOffReleasesToSilence) {
  Chip c = make_chip();
  OpSetup op;
  op.rr = 12;
  sine_voice(c.get(), 0x5A, 0, op);
  render_left(c.get(), 480);
  key_on(c.get(), 0, 0);
  const auto x = render_left(c.get(), 4800);
  const auto p = peaks(x, 96);
  // RR 12 falls about 4 dB each millisecond, so this peak comes from the first wave after key off.
  EXPECT_GT(db(p.front()), -3.0);
  // Silence has to be exact zeros. The release needs about 25 ms and 100 ms were rendered.
  EXPECT_EQ(p.back(), 0.0);
}

TEST(Ym2151Level, TotalLevelAttenuatesInThreeQuarterDecibels) {
  Chip c = make_chip(62500);
  OpSetup op;
  sine_voice(c.get(), 0x5A, 0, op);
  // Written after sine_voice, which always sets TL 0. 16 steps of 0.75 dB make the 12 dB.
  fm_write(c.get(), op_reg(0x60, 0, 0), 16);  // 12 dB
  const auto p = peaks(render_left(c.get(), 6250), 625);
  EXPECT_NEAR(db(p.back()), -12.0, 0.2);
}

TEST(Ym2151Algorithms, CarriersSumAndModulatorsOnlyModulate) {
  const double f = note_hz(0x4A, 0);
  // Algorithm 7: M1 at MUL 1 and C2 at MUL 3 both sound.
  {
    Chip c = make_chip();
    set_channel(c.get(), 0, 7);
    OpSetup a;
    a.tl = 0;
    set_op(c.get(), 0, 0, a);
    a.mul = 3;
    set_op(c.get(), 0, 3, a);
    key_on(c.get(), 0, kSlotM1 | kSlotC2);
    const auto x = render_left(c.get(), kRate / 4);
    // Full scale reads about 1.67e7 in power_at, so the limit asks for a carrier no more than
    // about 12 dB down.
    EXPECT_GT(power_at(x, f, kRate), 1e6);
    EXPECT_GT(power_at(x, 3 * f, kRate), 1e6);
  }
  // Every algorithm: an operator that only modulates is not heard by itself.
  const int modulators_only[8] = {kSlotM1 | kSlotC1 | kSlotM2,
                                  kSlotM1 | kSlotC1 | kSlotM2,
                                  kSlotM1 | kSlotC1 | kSlotM2,
                                  kSlotM1 | kSlotC1 | kSlotM2,
                                  kSlotM1 | kSlotM2,
                                  kSlotM1,
                                  kSlotM1,
                                  0};
  // Algorithm 7 is left out because all its operators are carriers, which its empty mask shows.
  for (int con = 0; con < 7; ++con) {
    Chip c = make_chip();
    set_channel(c.get(), 0, con);
    OpSetup a;
    a.tl = 0;
    // All four operators get full level, though only the modulators are keyed, so one wrongly
    // routed to the output would be loud.
    for (int op = 0; op < 4; ++op) set_op(c.get(), 0, op, a);
    key_on(c.get(), 0, modulators_only[con]);
    const auto x = render_left(c.get(), 4800);
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 0.0) << "algorithm " << con;
  }
  // Algorithm 4: M2 modulates C2; a modulator spreads the carrier into sidebands.
  for (int mod_tl : {127, 20}) {
    Chip c = make_chip();
    set_channel(c.get(), 0, 4);
    OpSetup a;
    a.tl = 0;
    set_op(c.get(), 0, 3, a);  // C2 carrier
    a.tl = mod_tl;
    a.mul = 2;
    set_op(c.get(), 0, 1, a);  // M2 modulates C2 in algorithm 4
    key_on(c.get(), 0, kSlotM2 | kSlotC2);
    const auto x = render_left(c.get(), kRate / 4);
    const double carrier = power_at(x, f, kRate);
    // A modulator at 2f around a carrier at f puts sidebands at f + 2f and f - 2f. The first is
    // 3f; the second folds back onto f, so only 3f tells the two cases apart.
    const double side = power_at(x, 3 * f, kRate);
    if (mod_tl == 127)
      EXPECT_LT(side, carrier * 1e-5);
    else
      EXPECT_GT(side, carrier * 0.05);
  }
}

TEST(Ym2151Algorithms, FeedbackAddsHarmonicsToM1) {
  const double f = note_hz(0x4A, 0);
  double h2[2];
  for (int i = 0; i < 2; ++i) {
    Chip c = make_chip();
    sine_voice(c.get(), 0x4A, 0);
    // Changes the feedback of a note that is already keyed; the default KC equals the one
    // sine_voice set, so f still holds.
    set_channel(c.get(), 0, 7, i ? 6 : 0);
    const auto x = render_left(c.get(), kRate / 4);
    // Dividing by the fundamental leaves the harmonic content, independent of the level.
    h2[i] = (power_at(x, 2 * f, kRate) + power_at(x, 3 * f, kRate)) / power_at(x, f, kRate);
  }
  EXPECT_LT(h2[0], 1e-4);
  EXPECT_GT(h2[1], 0.05);
}

// LFO frequency: 62500 * (16 + (LFRQ & 15)) * 2^(LFRQ >> 4) / 2^30 Hz at 4 MHz.
double lfo_hz(int lfrq) { return 62500.0 * (16 + (lfrq & 15)) * std::exp2(lfrq >> 4) / 1073741824.0; }

TEST(Ym2151Lfo, VibratoAtTheSetDepthAndRate) {
  const int lfrq = 0xC8;  // 5.7 Hz
  Chip c = make_chip();
  fm_write(c.get(), 0x18, lfrq);
  // Bit 7 sends the value to the pitch depth; the same register without it sets the amplitude
  // depth.
  fm_write(c.get(), 0x19, 0x80 | 127);
  fm_write(c.get(), 0x1B, 2);  // triangle
  sine_voice(c.get(), 0x5A, 0);
  fm_write(c.get(), 0x38, 7 << 4);  // PMS 7: 700 cents
  const auto x = render_left(c.get(), 2 * kRate);
  // Instantaneous frequency from successive rising zero crossings.
  std::vector<double> t, hz;
  double prev = -1;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double tc = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (prev >= 0) {
        t.push_back(tc);
        // Each frequency belongs to the cycle that ends at tc, so t and hz stay the same length
        // and share an index.
        hz.push_back(kRate / (tc - prev));
      }
      prev = tc;
    }
  }
  const double base = note_hz(0x5A, 0);
  const double hi = 1200 * std::log2(*std::max_element(hz.begin(), hz.end()) / base);
  const double lo = 1200 * std::log2(*std::min_element(hz.begin(), hz.end()) / base);
  // The largest depth setting, 127, falls one part in 128 short of the full range, leaving 694.5
  // cents.
  const double depth = 700.0 * 127 / 128;
  EXPECT_NEAR(hi, depth, depth * 0.05);
  EXPECT_NEAR(lo, -depth, depth * 0.05);
  // Rate: count the upward crossings of the base pitch.
  int ups = 0;
  double first = -1, last = -1;
  for (size_t i = 1; i < hz.size(); ++i) {
    if (hz[i - 1] < base && hz[i] >= base) {
      if (first < 0) first = t[i];
      last = t[i];
      ++ups;
    }
  }
  ASSERT_GT(ups, 2);
  // n crossings of the base pitch span n - 1 LFO periods. Times are in frames, hence the factor
  // kRate.
  EXPECT_NEAR((ups - 1) * kRate / (last - first) / lfo_hz(lfrq), 1.0, 0.05);
}

TEST(Ym2151Lfo, TremoloAtTheSetDepthAndRate) {
  const int lfrq = 0xB0;  // 1.9 Hz
  Chip c = make_chip(62500);
  fm_write(c.get(), 0x18, lfrq);
  fm_write(c.get(), 0x19, 127);  // AMD
  fm_write(c.get(), 0x1B, 2);
  OpSetup op;
  op.am = 1;
  sine_voice(c.get(), 0x6A, 0, op);
  fm_write(c.get(), 0x38, 1);                                  // AMS 1: 23.9 dB
  // At KC 0x6A a window holds almost four waves, so its peak follows the tremolo and not the wave
  // itself.
  const auto p = peaks(render_left(c.get(), 2 * 62500), 125);  // 2 ms windows
  double hi = 0, lo = 1e9;
  for (double v : p) {
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  const double depth = 23.90625 * 127 / 128 * 255 / 256;
  EXPECT_NEAR(db(hi) - db(lo), depth, 1.0);
  // Minima repeat at the LFO rate.
  std::vector<size_t> minima;
  // A trough counts once: a window within 0.5 dB of the lowest is taken only if it lies more than
  // 50 windows, 100 ms, after the last one. The LFO period is about 262 windows.
  for (size_t i = 1; i + 1 < p.size(); ++i)
    if (db(p[i]) < db(lo) + 0.5 && (minima.empty() || i - minima.back() > 50)) minima.push_back(i);
  ASSERT_GE(minima.size(), 2u);
  const double period_s = (minima.back() - minima.front()) * 0.002 / (minima.size() - 1);
  EXPECT_NEAR(1.0 / period_s / lfo_hz(lfrq), 1.0, 0.05);
}

TEST(Ym2151Lfo, WaveformsShapeTheTremolo) {
  // Levels in 2 ms windows over two LFO periods at 1.9 Hz.
  auto levels = [](int wave, int am_on) {
    Chip c = make_chip(62500);
    fm_write(c.get(), 0x18, 0xB0);
    fm_write(c.get(), 0x19, 127);
    fm_write(c.get(), 0x1B, static_cast<uint8_t>(wave));
    OpSetup op;
    op.am = am_on;
    sine_voice(c.get(), 0x6A, 0, op);
    fm_write(c.get(), 0x38, 1);
    std::vector<double> v;
    for (double p : peaks(render_left(c.get(), 2 * 62500), 125)) v.push_back(db(p));
    return v;
  };
  // Counts changes above 8 dB between neighbouring windows. The triangle moves its 24 dB over half
  // a period, about 0.2 dB per window, so only sudden edges count.
  auto jumps = [](const std::vector<double>& v) {
    int n = 0;
    for (size_t i = 1; i < v.size(); ++i) n += std::fabs(v[i] - v[i - 1]) > 8.0;
    return n;
  };
  const auto saw = levels(0, 1), square = levels(1, 1), triangle = levels(2, 1), noise = levels(3, 1);
  const auto off = levels(2, 0);
  EXPECT_LT(*std::max_element(off.begin(), off.end()) - *std::min_element(off.begin(), off.end()), 0.2)
      << "an operator without AMS-EN ignores the tremolo";
  EXPECT_EQ(jumps(triangle), 0);
  // Two seconds hold 3.8 LFO periods: the saw has one edge in each, so 3 or 4, and the square has
  // two, so 6 to 8.
  EXPECT_GE(jumps(saw), 3);
  EXPECT_LE(jumps(saw), 4);
  EXPECT_GE(jumps(square), 6);
  EXPECT_LE(jumps(square), 8);
  int flat = 0;
  for (size_t i = 1; i < square.size(); ++i) flat += std::fabs(square[i] - square[i - 1]) < 0.2;
  EXPECT_GT(flat, static_cast<int>(square.size()) * 9 / 10) << "a square holds two levels";
  int rising = 0;
  for (size_t i = 1; i < saw.size(); ++i) rising += saw[i] > saw[i - 1];
  EXPECT_GT(rising, static_cast<int>(saw.size()) / 2) << "the saw's attenuation falls, its level rises";
  EXPECT_GT(jumps(noise), 50);
}

TEST(Ym2151Lfo, ResetBitHoldsTheLfo) {
  Chip c = make_chip();
  fm_write(c.get(), 0x01, 0x02);
  fm_write(c.get(), 0x18, 0xC8);
  fm_write(c.get(), 0x19, 0x80 | 127);
  fm_write(c.get(), 0x1B, 0);  // saw: its held value is 0
  sine_voice(c.get(), 0x5A, 0);
  fm_write(c.get(), 0x38, 7 << 4);
  // Full vibrato depth is set, yet the pitch stays on the note while the LFO is held.
  EXPECT_NEAR(measure_hz(render_left(c.get(), kRate), kRate) / note_hz(0x5A, 0), 1.0, 0.001);
  fm_write(c.get(), 0x01, 0x00);
  const auto x = render_left(c.get(), kRate);
  // The vibrato swings equally in cents, not in hertz, so over whole periods the average frequency
  // lies about 2.7 percent above the note.
  EXPECT_GT(std::fabs(measure_hz(x, kRate) / note_hz(0x5A, 0) - 1.0), 0.01);
}

TEST(Ym2151Noise, Channel8C2PlaysNoiseWhenEnabled) {
  Chip c = make_chip();
  // Bit 7 enables the noise and 31 is its highest frequency setting.
  fm_write(c.get(), 0x0F, 0x80 | 31);
  set_channel(c.get(), 7, 7);
  OpSetup op;
  op.tl = 0;
  set_op(c.get(), 7, 3, op);
  key_on(c.get(), 7, kSlotC2);
  const auto x = render_left(c.get(), kRate / 2);
  double mean = 0, power = 0;
  for (double v : x) mean += v;
  mean /= x.size();
  for (double v : x) power += (v - mean) * (v - mean);
  power /= x.size();
  EXPECT_LT(std::fabs(mean), 0.05 * std::sqrt(power));
  // A full-scale sine has an RMS of 0.71 of its peak; the limit only rules out a weak signal.
  EXPECT_GT(std::sqrt(power), 0.3 * kFullScale);
  // A tone would be strongly correlated with itself at short lags: 492 Hz at lag 2 gives about
  // 0.99. Noise must stay near zero.
  for (int lag : {2, 5, 17, 100}) {
    double r = 0;
    for (size_t i = lag; i < x.size(); ++i) r += (x[i] - mean) * (x[i - lag] - mean);
    r /= (x.size() - lag) * power;
    EXPECT_LT(std::fabs(r), 0.2) << "lag " << lag;
  }
  // Without NE the same operator is a plain tone again.
  fm_write(c.get(), 0x0F, 0);
  EXPECT_NEAR(measure_hz(render_left(c.get(), kRate), kRate) / note_hz(0x4A, 0), 1.0, 0.001);
}

TEST(Ym2151Output, LeftRightEnables) {
  for (int rl : {1, 2}) {
    Chip c = make_chip();
    sine_voice(c.get(), 0x4A, 0);
    set_channel(c.get(), 0, 7, 0, 0x4A, 0, rl);
    std::vector<FmFrame> buf(4800, FmFrame{0, 0});
    fm_mix(c.get(), buf.data(), 4800);
    int32_t l = 0, r = 0;
    for (const FmFrame& f : buf) {
      l = std::max(l, std::abs(f.left));
      r = std::max(r, std::abs(f.right));
    }
    // RL 1 is left and 2 is right, and the channel that is switched off must hold exact zeros.
    EXPECT_EQ(rl == 1 ? r : l, 0) << "RL " << rl;
    EXPECT_GT(rl == 1 ? l : r, kFullScale / 2) << "RL " << rl;
  }
}

TEST(Ym2151Output, MixAddsAndVolumeScales) {
  auto peak_with = [](double v, int32_t bias) {
    Chip c = make_chip();
    fm_set_volume(c.get(), v);
    sine_voice(c.get(), 0x4A, 0);
    std::vector<FmFrame> buf(4800, FmFrame{bias, bias});
    fm_mix(c.get(), buf.data(), 4800);
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (const FmFrame& f : buf) {
      lo = std::min(lo, f.left);
      hi = std::max(hi, f.left);
    }
    return std::pair{lo, hi};
  };
  const auto base = peak_with(0, 0);
  const auto biased = peak_with(0, 100000);
  // Both ends move by exactly the bias, far beyond 16 bits, so the mix adds to the buffer without
  // clipping it.
  EXPECT_EQ(biased.first, base.first + 100000);
  EXPECT_EQ(biased.second, base.second + 100000);
  const auto minus6 = peak_with(-12, 0);  // 0.5 dB steps
  // The exponent is half decibels over 40: -12 gives 10^-0.3, about half the amplitude.
  EXPECT_NEAR(static_cast<double>(minus6.second) / base.second, std::pow(10.0, -12 / 40.0), 0.002);
  const auto silent = peak_with(-192, 0);
  EXPECT_EQ(silent.first, 0);
  EXPECT_EQ(silent.second, 0);
  EXPECT_NEAR(peak_with(-80, 0).second, base.second / 100, 2);  // -40 dB
}

TEST(Ym2151Registers, WriteTakesEffectForLaterFramesOnly) {
  Chip a = make_chip(), b = make_chip();
  sine_voice(a.get(), 0x4A, 0);
  sine_voice(b.get(), 0x4A, 0);
  const auto xa = render_left(a.get(), 1000);
  const auto xb = render_left(b.get(), 1000);
  // Equal writes must give bit-equal frames, so the difference after the next write can only come
  // from that write.
  EXPECT_EQ(xa, xb);
  fm_write(b.get(), 0x28, 0x6A);
  const auto ya = render_left(a.get(), 1000);
  const auto yb = render_left(b.get(), 1000);
  EXPECT_NE(ya, yb);
  EXPECT_NEAR(measure_hz(yb, kRate) / note_hz(0x6A, 0), 1.0, 0.01);
}

TEST(Ym2151Registers, ResetSilencesEveryVoice) {
  Chip c = make_chip();
  for (int ch = 0; ch < 8; ++ch) {
    set_channel(c.get(), ch, 7);
    OpSetup op;
    op.tl = 0;
    for (int o = 0; o < 4; ++o) set_op(c.get(), ch, o, op);
    key_on(c.get(), ch, 15);
  }
  render_left(c.get(), 480);
  fm_reset(c.get());
  const auto x = render_left(c.get(), 4800);
  // The maximum and minimum together demand exact zeros. The first two frames are exempt, so a
  // last trace of the old sound may remain there.
  EXPECT_LE(*std::max_element(x.begin() + 2, x.end()), 0.0);
  EXPECT_GE(*std::min_element(x.begin() + 2, x.end()), 0.0);
}

TEST(Ym2151Registers, CreateRejectsZeroRates) {
  EXPECT_EQ(fm_create(0, 48000), nullptr);
  EXPECT_EQ(fm_create(4000000, 0), nullptr);
}

// FNV-1a over the mixed frames and the running state after each step of a song.
struct SongHash {
  uint64_t h = 14695981039346656037ull;
  void add(const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void render(FmChip* c, int frames) {
    std::vector<FmFrame> buf(static_cast<size_t>(frames), FmFrame{0, 0});
    fm_mix(c, buf.data(), frames);
    // Hashes the raw bytes, so the field order and the byte order of FmFrame are part of the
    // result.
    add(buf.data(), buf.size() * sizeof(FmFrame));
    // The state is hashed as well, because a difference in it can stay inaudible until a later
    // note.
    std::vector<uint8_t> state(FM_STATE_SIZE);
    fm_save_state(c, state.data());
    add(state.data(), state.size());
  }
};

// Notes on every channel with vibrato, tremolo, feedback and noise, released to silence, a long
// silence, then new notes: the frames and the state must stay exactly those of the full
// computation of every operator, whichever shortcuts the generator takes while it is silent.
TEST(Ym2151Silence, SongThroughReleaseAndSilenceMatchesTheFullComputation) {
  Chip c = make_chip();
  FmChip* chip = c.get();
  SongHash song;
  fm_write(chip, 0x18, 0xC4);  // LFO fast
  fm_write(chip, 0x19, 0x40);  // AMD
  fm_write(chip, 0x19, 0xC0);  // PMD
  fm_write(chip, 0x1B, 2);
  fm_write(chip, 0x0F, 0x90);  // noise on channel 8
  for (int ch = 0; ch < 8; ++ch) {
    // Gives each of the eight channels its own algorithm and feedback, over octaves 2 to 6. The
    // fraction reaches 49, within its six bits.
    set_channel(chip, ch, ch, ch & 7, 0x2A + 0x10 * (ch % 5), ch * 7);
    fm_write(chip, static_cast<uint8_t>(0x38 + ch), static_cast<uint8_t>((ch % 8) << 4 | (ch & 3)));
    for (int o = 0; o < 4; ++o) {
      OpSetup s;
      s.tl = 4 * o + ch;
      s.ar = 20 + o + ch;
      s.d1r = 8 + o;
      s.d1l = 3 + o;
      s.d2r = 4 + ch;
      s.rr = 8 + o;
      s.mul = 1 + o;
      s.dt1 = (o + ch) & 7;
      s.dt2 = o & 3;
      s.ks = ch & 3;
      s.am = o & 1;
      set_op(chip, ch, o, s);
    }
  }
  for (int ch = 0; ch < 8; ++ch) key_on(chip, ch, 15);
  song.render(chip, 4801);
  // Releasing the even channels first leaves silent and sounding voices side by side for a while.
  for (int ch = 0; ch < 8; ch += 2) key_on(chip, ch, 0);
  song.render(chip, 2400);
  for (int ch = 1; ch < 8; ch += 2) key_on(chip, ch, 0);
  // Lengths from 1200 to 1239 frames make the calls end at shifting points in the chip's own
  // timing.
  for (int i = 0; i < 40; ++i) song.render(chip, 1200 + i);
  key_on(chip, 3, 15);
  key_on(chip, 7, kSlotC2);
  song.render(chip, 4800);
  key_on(chip, 3, 0);
  key_on(chip, 7, 0);
  for (int i = 0; i < 20; ++i) song.render(chip, 4800);
  // Depth and waveform change while nothing sounds, then every channel is keyed to show that the
  // silence left all counters right.
  fm_write(chip, 0x19, 0xFF);
  fm_write(chip, 0x1B, 3);
  for (int ch = 0; ch < 8; ++ch) key_on(chip, ch, 15);
  song.render(chip, 9600);
  // Pinned result for every frame and every saved state, so a change to the layout of the saved
  // state alters it as much as a change in sound.
  EXPECT_EQ(song.h, 16807299109015126422u);
}

}  // namespace
