// ADPCM playback fed by DMA channel 3, with the registers written through the bus between frames
// as X68000 software writes them, and the sound taken out of the mixer as the host takes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/dmac.h"
#include "core/mixer.h"
#include "machine_fixture.h"

namespace {

constexpr u32 ADPCM_COMMAND = 0xE92001;
constexpr u32 ADPCM_DATA = 0xE92003;
constexpr u32 OPM_ADDRESS = 0xE90001;
constexpr u32 OPM_DATA = 0xE90003;
constexpr u32 PPI_PORT_C = 0xE9A005;
constexpr u32 PPI_CONTROL = 0xE9A007;
constexpr u32 DMAC_CH3 = 0xE840C0;
constexpr u32 STREAM = 0x10000;
constexpr u8 NIV = 0x6A, EIV = 0x6B;
constexpr u8 PLAY = 0x02, STOP = 0x01, RECORD = 0x04;
constexpr u8 PLAYING = 0x40, RECORDING = 0x00, STOPPED = 0xC0;
constexpr i32 FRAME = 800;
constexpr f64 RATE = 48000.0;
constexpr size_t MS = 48;  // output frames per millisecond

// At step index 0 (16), which nibbles 0-3 and 8-B never leave, nibble 3 adds 14 and nibble B takes
// 14 away, with 250/256 of the previous sample kept and the shift rounding down. Four bytes of
// 0x33 and four of 0xBB make a triangle of 16 samples; from 0 it decodes to
constexpr i16 FIRST_SAMPLES[] = {14, 27, 40, 53, 65, 77, 89, 100, 83, 67, 51, 35, 20, 5, -10, -24,
                                 -10, 4, 17, 30, 43, 55, 67, 79, 63, 47, 31, 16, 1, -14, -28, -42};
// and settles into -58 -43 -28 -14 0 14 27 40 25 10 -5 -19 -33 -47 -60 -73, ending at the trough.
// The lead-out 0x33 0x33 0x03 climbs on through -58 -43 -28 -14 to 0 and 2, and the pad byte 0x80
// (+2, -2) then stays within 3 of 0, also when the last one is decoded again after the transfer.
constexpr u8 LEAD_OUT[] = {0x33, 0x33, 0x03};
constexpr u32 PAD = 16;
constexpr u32 CYCLE_BYTES = 8;
constexpr f64 TONE_PEAK = 56.5;  // half the settled swing of 113
// The fixed point of 0xBB decoded again and again: floor(250p / 256) - 14 = p.
constexpr i32 BB_FLOOR = -598;
const f32 K = 1.45f * 16.0f;  // the device's volume and its 12- to 16-bit scale

std::vector<u8> tone_cycles(u32 cycles) {
  std::vector<u8> s;
  for (u32 c = 0; c < cycles; ++c) {
    s.insert(s.end(), 4, 0x33);
    s.insert(s.end(), 4, 0xBB);
  }
  return s;
}

std::vector<u8> tone_stream(u32 cycles) {
  std::vector<u8> s = tone_cycles(cycles);
  s.insert(s.end(), std::begin(LEAD_OUT), std::end(LEAD_OUT));
  s.insert(s.end(), PAD, 0x80);
  return s;
}

struct Rate {
  u8 divider;
  bool ct1;
  u8 pan;  // PPI port C bits 1-0: bit 1 silences the left, bit 0 the right
  u8 ocr;  // byte operands, packed or unpacked
  f64 sample_rate;

  f64 byte_rate() const { return sample_rate / 2; }
  std::string name() const { return "divider " + std::to_string(divider) + (ct1 ? " at 4 MHz" : " at 8 MHz"); }
};

constexpr Rate RATES[] = {
    {0, false, 0, 0x32, 7812.5},  {1, false, 1, 0x02, 10416.667}, {2, false, 2, 0x32, 15625.0},
    {3, false, 0, 0x02, 15625.0}, {0, true, 2, 0x32, 3906.25},    {1, true, 0, 0x02, 5208.333},
    {2, true, 1, 0x32, 7812.5},   {3, true, 2, 0x02, 7812.5},
};

// A stretch of one side of the sound: where it is above a threshold, its peak, and its upward
// zero crossings in between.
struct Shape {
  i32 first = -1, last = -1;
  i32 peak = 0;
  i32 rises = 0;
  i32 first_rise = -1, last_rise = -1;

  f64 seconds() const { return (last - first) / RATE; }
  f64 frequency() const { return (rises - 1) * RATE / (last_rise - first_rise); }
};

// What one playback left behind, as indices into the sound pulled.
struct Playback {
  size_t start = 0;    // the start command
  size_t stopped = 0;  // the stop command after completion
  i32 frames = -1;     // frames run from the start command until the channel showed completion
};

struct AdpcmDma : MachineTest {
  std::vector<StereoFrame16> out;

  void w8(u32 a, u8 v) { bus_write8(m->bus, a, v); }
  u8 r8(u32 a) { return bus_read8(m->bus, a); }
  u8 csr() { return r8(DMAC_CH3 + DMAC_CSR); }
  const DmacChannel& ch3() const { return m->dmac->channel[3]; }
  bool level3() const { return m->cpu->irq->events[3]->id & CPU_IRQ_ASSERT; }

  void renew() {
    machine_destroy(m);
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
    out.clear();
  }
  void place(u32 at, const std::vector<u8>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) w8(at + u32(i), bytes[i]);
  }
  // CT1 of OPM register 0x1B: set for 4 MHz.
  void clock_4mhz(bool ct1) {
    w8(OPM_ADDRESS, 0x1B);
    w8(OPM_DATA, ct1 ? 0x80 : 0x00);
  }
  // Memory to the data register, 8-bit port, external request, memory counting up, normal
  // completion interrupting.
  void dma_start(u32 mar, u16 count, u8 ocr = 0x32) {
    w8(DMAC_CH3 + DMAC_CSR, 0xFF);
    w8(DMAC_CH3 + DMAC_DCR, 0x80);
    w8(DMAC_CH3 + DMAC_OCR, ocr);
    w8(DMAC_CH3 + DMAC_SCR, 0x04);
    bus_write32(m->bus, DMAC_CH3 + DMAC_MAR, mar);
    bus_write32(m->bus, DMAC_CH3 + DMAC_DAR, ADPCM_DATA);
    bus_write16(m->bus, DMAC_CH3 + DMAC_MTC, count);
    w8(DMAC_CH3 + DMAC_NIV, NIV);
    w8(DMAC_CH3 + DMAC_EIV, EIV);
    w8(DMAC_CH3 + DMAC_CCR, DMAC_STR | DMAC_INT);
  }
  void frame() {
    machine_run_frame(m, 1.0 / 60);
    const size_t at = out.size();
    out.resize(at + FRAME);
    mixer_pull(m->mixer, FRAME, out.data() + at);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Runs frames until channel 3 completes, at most `limit`; the number run, or -1.
  i32 frames_to_completion(i32 limit) {
    for (i32 n = 1; n <= limit; ++n) {
      frame();
      if (csr() & DMAC_COC) return n;
    }
    return -1;
  }
  // The whole of one playback: the DMA is programmed first and waits, the ADPCM starts two frames
  // later, and when the channel has completed the driver takes its interrupt and stops the ADPCM.
  Playback play(const Rate& r, const std::vector<u8>& stream) {
    Playback p;
    place(STREAM, stream);
    clock_4mhz(r.ct1);
    w8(PPI_PORT_C, u8(r.divider << 2 | r.pan));
    dma_start(STREAM, u16(stream.size()), r.ocr);
    EXPECT_EQ(csr(), DMAC_ACT) << "waiting: the ADPCM asks for nothing while stopped";
    frames(2);
    EXPECT_EQ(ch3().mar, STREAM) << "nothing moves before the start";
    p.start = out.size();
    w8(ADPCM_COMMAND, PLAY);
    p.frames = frames_to_completion(i32(stream.size() / r.byte_rate() * 60) + 3);
    if (p.frames < 0) return p;
    EXPECT_EQ(csr(), DMAC_COC);
    EXPECT_EQ(r8(DMAC_CH3 + DMAC_CER), 0);
    EXPECT_EQ(ch3().mtc, 0);
    EXPECT_EQ(ch3().mar, STREAM + stream.size());
    EXPECT_EQ(ch3().dar, ADPCM_DATA) << "the device address does not count";
    EXPECT_EQ(m->dmac->irq_pending, 1u << 3);
    EXPECT_TRUE(level3());
    EXPECT_EQ(dmac_acknowledge(m->dmac), NIV);
    EXPECT_FALSE(level3());
    EXPECT_EQ(r8(ADPCM_COMMAND), PLAYING) << "until the driver stops it";
    w8(ADPCM_COMMAND, STOP);
    p.stopped = out.size();
    frames(3);
    return p;
  }

  i32 sample(size_t i, bool right) const { return right ? out[i].right : out[i].left; }
  Shape shape(size_t from, size_t to, bool right, i32 threshold) const {
    Shape s;
    for (size_t i = from; i < to; ++i) {
      const i32 v = std::abs(sample(i, right));
      if (v > threshold) {
        if (s.first < 0) s.first = i32(i);
        s.last = i32(i);
      }
      s.peak = std::max(s.peak, v);
    }
    for (i32 i = s.first + 1; s.first >= 0 && i <= s.last; ++i) {
      if (sample(size_t(i - 1), right) >= 0 || sample(size_t(i), right) < 0) continue;
      if (s.first_rise < 0) s.first_rise = i;
      s.last_rise = i;
      ++s.rises;
    }
    return s;
  }
  i32 loudest(size_t from, size_t to) const {
    i32 p = 0;
    for (size_t i = from; i < std::min(to, out.size()); ++i)
      p = std::max({p, std::abs(i32(out[i].left)), std::abs(i32(out[i].right))});
    return p;
  }
  void detach_filters() {
    mixer_detach_filter(m->mixer, m->adpcm_lowpass, m->adpcm);
    mixer_detach_filter(m->mixer, m->adpcm_highpass, m->adpcm);
  }
};

// As the host hears it, through the machine's high-pass and low-pass.
TEST_F(AdpcmDma, EachRateLastsItsTimeEndsWithItsVectorAndPansAsThePpiSays) {
  constexpr u32 CYCLES = 128;
  const std::vector<u8> stream = tone_stream(CYCLES);
  const u32 tone_bytes = CYCLES * CYCLE_BYTES + sizeof LEAD_OUT;
  for (const Rate& r : RATES) {
    SCOPED_TRACE(r.name());
    renew();
    const Playback p = play(r, stream);
    ASSERT_GT(p.frames, 0);
    // The last byte moves inside frame `frames`, whose end is frames / 60 s after the start.
    const f64 expected = f64(stream.size()) / r.byte_rate();
    EXPECT_LE(expected, p.frames / 60.0);
    EXPECT_GT(expected, (p.frames - 1) / 60.0);

    for (size_t i = 0; i < p.start; ++i) ASSERT_EQ(out[i].left | out[i].right, 0) << "silent before the start, at " << i;
    const bool right = r.pan & 2;  // a side that plays
    const Shape s = shape(p.start, p.stopped, right, 200);
    EXPECT_EQ(shape(p.start, p.stopped, !right, 0).peak > 0, r.pan == 0) << "the other side follows the PPI";
    ASSERT_GE(s.first, 0);
    const f64 onset = (s.first - i32(p.start)) / RATE;
    const f64 tone = tone_bytes / r.byte_rate();
    EXPECT_NEAR(onset, 1 / r.byte_rate(), 0.0005) << "the first byte comes with the first request";
    EXPECT_NEAR(s.seconds(), tone, 0.002);
    EXPECT_NEAR(s.rises, CYCLES, 1);
    EXPECT_NEAR(s.frequency(), r.sample_rate / 16, r.sample_rate / 16 * 0.01);
    const size_t quarter = size_t(s.last - s.first) / 4;
    const i32 steady = shape(size_t(s.first) + quarter, size_t(s.last) - quarter, right, 0).peak;
    EXPECT_NEAR(steady, TONE_PEAK * K, TONE_PEAK * K * 0.25);
    EXPECT_LT(loudest(size_t(s.last) + 5 * MS, p.stopped), 60) << "the pad bytes are quiet";
    EXPECT_LE(loudest(p.stopped + 20 * MS, out.size()), 1) << "silent after the stop";
  }
}

// Without the filters the mixer gives back the decoded samples themselves: every input sample
// covers at least two whole output frames, which repeat it exactly.
TEST_F(AdpcmDma, UnfilteredSoundIsTheDecodedStreamForItsLength) {
  constexpr u32 CYCLES = 32;
  const std::vector<u8> stream = tone_stream(CYCLES);
  for (const Rate& r : RATES) {
    SCOPED_TRACE(r.name());
    renew();
    detach_filters();
    const Playback p = play(r, stream);
    ASSERT_GT(p.frames, 0);
    for (size_t i = 0; i < p.start; ++i) ASSERT_EQ(out[i].left | out[i].right, 0);
    const bool right = r.pan & 2;
    // Runs of frames that agree within the float resampler's rounding.
    std::vector<i32> held;
    size_t run = 1;
    for (size_t i = p.start + 1; i < p.stopped && held.size() < std::size(FIRST_SAMPLES); ++i) {
      const i32 v = sample(i, right), before = sample(i - 1, right);
      if (std::abs(v - before) <= 1) {
        if (++run == 2 && v != 0) held.push_back(v);
      } else {
        run = 1;
      }
    }
    ASSERT_EQ(held.size(), std::size(FIRST_SAMPLES));
    for (size_t i = 0; i < held.size(); ++i) EXPECT_NEAR(held[i], i32(f32(FIRST_SAMPLES[i]) * K), 1) << "sample " << i;
    // Loud from the first sample of the stream to the -14 of the lead-out, the 4th sample after
    // the last cycle.
    const Shape s = shape(p.start, p.stopped, right, 100);
    const f64 tone = (CYCLES * 16 + 4) / r.sample_rate;
    EXPECT_NEAR(s.seconds(), tone, 2 / RATE + 1 / r.sample_rate);
    EXPECT_LE(loudest(size_t(s.last) + 1, p.stopped), i32(3 * K)) << "the pad and its repeats stay within 3";
    EXPECT_EQ(loudest(p.stopped, out.size()), 0) << "a stopped ADPCM adds nothing";
  }
}

constexpr Rate FAST = RATES[2];  // divider 2 at 8 MHz: 15625 Hz, 7812.5 bytes a second

// The transfer count ends before the stream does and the driver leaves the ADPCM playing: the
// ADPCM keeps its pace and decodes the last byte again, the channel stays complete and reads
// nothing past its count, and a new block started later plays on from there.
TEST_F(AdpcmDma, DmaRunningDryBeforeTheStreamEndsHoldsTheLastByteUntilMoreComes) {
  constexpr u32 CYCLES = 64;
  const std::vector<u8> stream = tone_stream(CYCLES);
  const u32 first = CYCLES / 2 * CYCLE_BYTES;  // ends on 0xBB, at the trough
  const u32 second = u32(stream.size()) - first;
  place(STREAM, stream);
  w8(PPI_PORT_C, u8(FAST.divider << 2));
  dma_start(STREAM, u16(first));
  w8(ADPCM_COMMAND, PLAY);
  const size_t start = out.size();
  const i32 n = frames_to_completion(10);
  ASSERT_GT(n, 0);
  EXPECT_GT(first / FAST.byte_rate(), (n - 1) / 60.0);
  EXPECT_EQ(dmac_acknowledge(m->dmac), NIV);
  const size_t dry = out.size();
  frames(6);
  EXPECT_EQ(r8(ADPCM_COMMAND), PLAYING);
  EXPECT_NE(m->adpcm->tick->due, SCHED_NEVER) << "the ADPCM keeps asking";
  EXPECT_EQ(csr(), DMAC_COC) << "asked while complete: no error";
  EXPECT_EQ(ch3().mar, STREAM + first) << "nothing read past the count";
  EXPECT_EQ(m->dmac->irq_pending, 0u);
  EXPECT_EQ(r8(ADPCM_DATA), 0xBB);
  EXPECT_EQ(m->adpcm->predictor, BB_FLOOR) << "0xBB decoded again and again";
  EXPECT_EQ(m->adpcm->step_index, 0);
  const Shape before = shape(start, dry, false, 200);
  EXPECT_NEAR(before.rises, CYCLES / 2.0, 1);
  // A held level, not a tone: the high-pass takes it out.
  EXPECT_EQ(shape(dry + 20 * MS, out.size(), false, 0).rises, 0);
  EXPECT_LE(loudest(dry + 30 * MS, out.size()), 1);

  const size_t resumed = out.size();
  dma_start(STREAM + first, u16(second));
  EXPECT_EQ(ch3().mar, STREAM + first) << "the start's own turn moves nothing: the ADPCM takes a byte when it asks";
  const i32 n2 = frames_to_completion(10);
  ASSERT_GT(n2, 0);
  EXPECT_EQ(ch3().mar, STREAM + stream.size());
  EXPECT_LE(second / FAST.byte_rate(), n2 / 60.0);
  EXPECT_GT(second / FAST.byte_rate(), (n2 - 1) / 60.0);
  EXPECT_EQ(dmac_acknowledge(m->dmac), NIV);
  // The tone comes back from -598 and settles within a few cycles.
  const Shape after = shape(resumed, out.size(), false, 200);
  EXPECT_NEAR(after.rises, CYCLES / 2.0, 2);
  const Shape settled = shape(resumed + 10 * MS, out.size(), false, 200);
  EXPECT_NEAR(settled.frequency(), FAST.sample_rate / 16, FAST.sample_rate / 16 * 0.01);
}

// The driver stops the ADPCM with the transfer half done: no more requests, the channel waits
// with its count, silence; it then aborts the channel, which ends with its error vector, and
// the next playback runs as the first.
TEST_F(AdpcmDma, StoppingTheAdpcmMidTransferLeavesTheChannelWaitingUntilAborted) {
  const std::vector<u8> stream = tone_stream(128);
  place(STREAM, stream);
  w8(PPI_PORT_C, u8(FAST.divider << 2));
  dma_start(STREAM, u16(stream.size()));
  w8(ADPCM_COMMAND, PLAY);
  frames(4);
  const u32 moved = ch3().mar - STREAM;
  EXPECT_NEAR(moved, 4 / 60.0 * FAST.byte_rate(), 1.0);
  EXPECT_GT(loudest(out.size() - FRAME, out.size()), 1000);
  w8(ADPCM_COMMAND, STOP);
  const size_t stopped = out.size();
  EXPECT_EQ(r8(ADPCM_COMMAND), STOPPED);
  frames(4);
  EXPECT_EQ(ch3().mar, STREAM + moved) << "no request from a stopped ADPCM";
  EXPECT_EQ(ch3().mtc, stream.size() - moved);
  EXPECT_EQ(csr(), DMAC_ACT) << "waiting, which is no error";
  EXPECT_EQ(m->dmac->irq_pending, 0u);
  EXPECT_FALSE(level3());
  EXPECT_LE(loudest(stopped + 20 * MS, out.size()), 1);

  w8(DMAC_CH3 + DMAC_CCR, DMAC_SAB | DMAC_INT);
  EXPECT_EQ(csr(), DMAC_COC | DMAC_ERR);
  EXPECT_EQ(r8(DMAC_CH3 + DMAC_CER), DMAC_SOFTWARE_ABORT);
  EXPECT_TRUE(level3());
  EXPECT_EQ(dmac_acknowledge(m->dmac), EIV);

  const std::vector<u8> again = tone_stream(16);
  place(STREAM, again);
  dma_start(STREAM, u16(again.size()));
  EXPECT_EQ(r8(DMAC_CH3 + DMAC_CER), 0) << "a cleared CSR lets the start through";
  const size_t restart = out.size();
  w8(ADPCM_COMMAND, PLAY);
  ASSERT_GT(frames_to_completion(5), 0);
  EXPECT_EQ(csr(), DMAC_COC);
  EXPECT_EQ(dmac_acknowledge(m->dmac), NIV);
  EXPECT_NEAR(shape(restart, out.size(), false, 200).rises, 16, 1);
}

// The PPI's bit commands switch the sides and port C the divider while the stream plays; the
// transfer goes on at the pace of the divider whichever side is heard.
TEST_F(AdpcmDma, PpiSwitchesSidesAndRateWhilePlaying) {
  const std::vector<u8> stream = tone_stream(400);
  place(STREAM, stream);
  w8(PPI_PORT_C, u8(FAST.divider << 2));
  dma_start(STREAM, u16(stream.size()));
  w8(ADPCM_COMMAND, PLAY);
  struct Step {
    std::vector<u8> commands;  // to the control port: bit n of port C = command & 1, n = (command >> 1) & 7
    bool left, right;
  };
  const Step steps[] = {
      {{}, true, true},
      {{0x03}, false, true},
      {{0x02, 0x01}, true, false},
      {{0x03}, false, false},
      {{0x02, 0x00}, true, true},
  };
  for (const Step& st : steps) {
    for (u8 c : st.commands) w8(PPI_CONTROL, c);
    const u32 mar = ch3().mar;
    const size_t from = out.size();
    frames(4);
    EXPECT_NEAR(ch3().mar - mar, 4 / 60.0 * FAST.byte_rate(), 1.0) << "port C " << int(r8(PPI_PORT_C));
    // Past the filters' ringing from the switch.
    const Shape l = shape(from + 20 * MS, out.size(), false, 200), r = shape(from + 20 * MS, out.size(), true, 200);
    EXPECT_EQ(l.peak > 1000, st.left) << "port C " << int(r8(PPI_PORT_C));
    EXPECT_EQ(r.peak > 1000, st.right) << "port C " << int(r8(PPI_PORT_C));
    if (!st.left) {
      EXPECT_LE(l.peak, 1);
    }
    if (!st.right) {
      EXPECT_LE(r.peak, 1);
    }
  }
  // Divider 0: half the rate, at the next request.
  w8(PPI_PORT_C, 0x00);
  const u32 mar = ch3().mar;
  const size_t from = out.size();
  frames(4);
  EXPECT_NEAR(ch3().mar - mar, 4 / 60.0 * RATES[0].byte_rate(), 1.0);
  const Shape s = shape(from + 5 * MS, out.size(), false, 200);
  EXPECT_NEAR(s.frequency(), RATES[0].sample_rate / 16, RATES[0].sample_rate / 16 * 0.03);
}

// The same playback with the driver on the 68000: it programs the PPI, the OPM, the channel and the
// ADPCM, waits in STOP, and its NIV routine stops the ADPCM at once. The processor's acknowledge
// gives the moment the channel completed.
constexpr u32 PROGRAM = 0x1000;
constexpr u32 ON_NIV = 0x1100, ON_EIV = 0x1110;
constexpr u32 COUNTS = 0x3000;  // words: normal completions, errors

struct AdpcmDmaDriver : AdpcmDma {
  struct Ack {
    f64 time;  // from the first frame's start
    i32 vector;
    u32 level;
  };
  std::vector<Ack> acks;
  i32 frames_run = 0;

  AdpcmDmaDriver() { ipl = make_ipl(0x2000, PROGRAM); }

  void load(u32 address, std::initializer_list<u16> words) {
    for (u16 w : words) {
      bus_write16(m->bus, address, w);
      address += 2;
    }
  }
  void load_driver(const Rate& r, u16 count) {
    load(PROGRAM, {
                      0x13FC, u16(r.divider << 2 | r.pan), 0x00E9, 0xA005,  // move.b #port_c,$E9A005
                      0x13FC, 0x001B, 0x00E9, 0x0001,                      // move.b #$1B,$E90001
                      0x13FC, u16(r.ct1 ? 0x80 : 0x00), 0x00E9, 0x0003,    // move.b #ct,$E90003
                      0x41F9, 0x00E8, 0x40C0,                              // lea $E840C0,a0
                      0x10BC, 0x00FF,                                      // move.b #$FF,(a0): CSR
                      0x117C, 0x0080, 0x0004,                              // move.b #$80,4(a0): DCR
                      0x117C, r.ocr, 0x0005,                               // move.b #ocr,5(a0): OCR
                      0x117C, 0x0004, 0x0006,                              // move.b #$04,6(a0): SCR
                      0x217C, u16(STREAM >> 16), u16(STREAM), 0x000C,      // move.l #STREAM,12(a0): MAR
                      0x217C, 0x00E9, 0x2003, 0x0014,                      // move.l #$E92003,20(a0): DAR
                      0x317C, count, 0x000A,                               // move.w #count,10(a0): MTC
                      0x117C, NIV, 0x0025,                                 // move.b #NIV,37(a0)
                      0x117C, EIV, 0x0027,                                 // move.b #EIV,39(a0)
                      0x117C, 0x0088, 0x0007,                              // move.b #$88,7(a0): CCR
                      0x13FC, 0x0002, 0x00E9, 0x2001,                      // move.b #2,$E92001: play
                      0x4E72, 0x2000,                                      // wait: stop #$2000
                      0x60FA,                                              // bra.s wait
                  });
    load(ON_NIV, {
                     0x13FC, 0x0001, 0x00E9, 0x2001,  // move.b #1,$E92001: stop
                     0x5278, u16(COUNTS),             // addq.w #1,COUNTS
                     0x4E73,                          // rte
                 });
    load(ON_EIV, {0x5278, u16(COUNTS + 2), 0x4E73});  // addq.w #1,COUNTS+2; rte
    bus_write32(m->bus, NIV * 4u, ON_NIV);
    bus_write32(m->bus, EIV * 4u, ON_EIV);
    m->cpu->ack = [](void* user, u32 level) {
      auto* t = static_cast<AdpcmDmaDriver*>(user);
      const Scheduler* s = t->m->sched;
      const f64 now = t->frames_run / 60.0 + s->elapsed + s->cpu_debt +
                      f64(cpu_cycles_in_slice(t->m->cpu)) / t->m->cpu->clock_hz;
      const i32 v = machine_irq_ack(t->m, level);
      t->acks.push_back({now, v, level});
      return v;
    };
    m->cpu->ack_user = this;
  }
  void run_frames(int n) {
    for (int i = 0; i < n; ++i, ++frames_run) frame();
  }
  // The driver plays `block` at STREAM over and over: its NIV routine restarts the channel and
  // counts the blocks.
  void load_ring_driver(const std::vector<u8>& block) {
    place(STREAM, block);
    load_driver(FAST, u16(block.size()));
    load(ON_NIV, {
                     0x10BC, 0x00FF,                                  // move.b #$FF,(a0): CSR
                     0x217C, u16(STREAM >> 16), u16(STREAM), 0x000C,  // move.l #STREAM,12(a0): MAR
                     0x317C, u16(block.size()), 0x000A,               // move.w #count,10(a0): MTC
                     0x117C, 0x0088, 0x0007,                          // move.b #$88,7(a0): CCR
                     0x5278, u16(COUNTS),                             // addq.w #1,COUNTS
                     0x4E73,                                          // rte
                 });
  }
};

TEST_F(AdpcmDmaDriver, EachRateEndsOnTimeWithTheProcessorTakingNiv) {
  constexpr u32 CYCLES = 128;
  const std::vector<u8> stream = tone_stream(CYCLES);
  for (const Rate& r : RATES) {
    SCOPED_TRACE(r.name());
    renew();
    acks.clear();
    frames_run = 0;
    place(STREAM, stream);
    load_driver(r, u16(stream.size()));
    const f64 expected = f64(stream.size()) / r.byte_rate();
    run_frames(i32(expected * 60) + 4);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].level, 3u);
    EXPECT_EQ(acks[0].vector, NIV);
    EXPECT_EQ(bus_read16(m->bus, COUNTS), 1);
    EXPECT_EQ(bus_read16(m->bus, COUNTS + 2), 0);
    EXPECT_EQ(csr(), DMAC_COC);
    EXPECT_EQ(r8(ADPCM_COMMAND), STOPPED);
    EXPECT_FALSE(level3());
    // The program reaches its start command within a few dozen microseconds of the reset.
    EXPECT_GT(acks[0].time, expected);
    EXPECT_LT(acks[0].time, expected + 1e-4);
    const bool right = r.pan & 2;
    const Shape s = shape(0, out.size(), right, 200);
    EXPECT_NEAR(s.rises, CYCLES, 1);
    EXPECT_NEAR(s.frequency(), r.sample_rate / 16, r.sample_rate / 16 * 0.01);
    EXPECT_LE(loudest(size_t(acks[0].time * RATE) + 20 * MS, out.size()), 1) << "silent from the stop on";
  }
}

// A driver that plays a ring of blocks restarts the channel from its NIV routine while the ADPCM
// plays on. Each block then lasts exactly its bytes' time: the ADPCM takes a byte when its request
// is out, not whenever a start gives the channel a turn, or every restart would queue one byte
// more until the queue overflowed and dropped samples.
TEST_F(AdpcmDmaDriver, RestartingTheChannelFromItsInterruptKeepsTheAdpcmsPace) {
  const std::vector<u8> block = tone_cycles(8);
  load_ring_driver(block);
  run_frames(60);
  const size_t from = out.size();
  const u16 before = bus_read16(m->bus, COUNTS);
  constexpr f64 SECONDS = 3.0;
  run_frames(i32(SECONDS * 60));
  EXPECT_NEAR(bus_read16(m->bus, COUNTS) - before, SECONDS * FAST.byte_rate() / f64(block.size()), 1.0);
  EXPECT_LE((m->adpcm->queue_write - m->adpcm->queue_read) % 512, 4u) << "no bytes ahead of their time";
  const Shape s = shape(from, out.size(), true, 200);
  EXPECT_NEAR(s.rises, SECONDS * FAST.sample_rate / 16, 2);
  EXPECT_NEAR(s.frequency(), FAST.sample_rate / 16, FAST.sample_rate / 16 * 0.0005);
  EXPECT_EQ(bus_read16(m->bus, COUNTS + 2), 0) << "no error along the way";
}

// The sound is rendered a block of frames at a time, not after every slice: the ADPCM taking
// bytes by DMA, the driver's stop and restart from its interrupt, and an FM tone under it come out
// the same to the last bit as when every slice renders its own frames.
TEST_F(AdpcmDmaDriver, SoundRenderedInBlocksIsTheSameAsAfterEverySlice) {
  const std::vector<u8> block = tone_cycles(8);
  std::vector<StereoFrame16> heard[2];
  for (const i32 frames_together : {1, SCHED_STREAM_BLOCK}) {
    SCOPED_TRACE(frames_together);
    renew();
    frames_run = 0;
    m->sched->stream_block = frames_together;
    // Channel 0, all four operators carriers at full level, struck at once.
    for (const auto& [reg, value] : std::initializer_list<std::pair<u8, u8>>{
             {0x20, 0xC7}, {0x28, 0x4A}, {0x60, 0x00}, {0x68, 0x00}, {0x70, 0x00}, {0x78, 0x00},
             {0x80, 0x1F}, {0x88, 0x1F}, {0x90, 0x1F}, {0x98, 0x1F}, {0x08, 0x78}}) {
      w8(OPM_ADDRESS, reg);
      w8(OPM_DATA, value);
    }
    load_ring_driver(block);
    run_frames(40);
    EXPECT_GT(loudest(0, out.size()), 1000);
    EXPECT_GT(shape(0, out.size(), true, 200).rises, 100) << "the ADPCM plays on the right";
    heard[frames_together == 1 ? 0 : 1] = out;
  }
  ASSERT_EQ(heard[0].size(), heard[1].size());
  for (size_t i = 0; i < heard[0].size(); ++i) {
    ASSERT_EQ(heard[0][i].left, heard[1][i].left) << "frame " << i;
    ASSERT_EQ(heard[0][i].right, heard[1][i].right) << "frame " << i;
  }
}

// Recording: channel 3 takes a byte from the data register at each tick, as in playback, and the
// machine, having no microphone, records the encoding of silence; nothing is heard meanwhile.
TEST_F(AdpcmDma, RecordingFillsMemoryWithSilenceAtTheByteRate) {
  constexpr u32 BYTES = 390;  // 50 ms at 7812.5 bytes a second
  place(STREAM, std::vector<u8>(BYTES + 4, 0x55));
  dma_start(STREAM, BYTES, 0xB2);
  w8(ADPCM_COMMAND, RECORD);
  EXPECT_EQ(r8(ADPCM_COMMAND), RECORDING);
  frames(2);
  EXPECT_FALSE(csr() & DMAC_COC) << "not before its time";
  const i32 more = frames_to_completion(4);
  ASSERT_GT(more, 0) << "the transfer completes";
  EXPECT_EQ(r8(DMAC_CH3 + DMAC_CER), 0);
  for (u32 i = 0; i < BYTES; ++i) ASSERT_EQ(r8(STREAM + i), 0x80) << "byte " << i;
  EXPECT_EQ(r8(STREAM + BYTES), 0x55) << "nothing past the count";
  for (const StereoFrame16& f : out) ASSERT_EQ(f.left | f.right, 0) << "silent while recording";
  w8(ADPCM_COMMAND, STOP);
  EXPECT_EQ(r8(ADPCM_COMMAND), STOPPED);
}

}  // namespace
