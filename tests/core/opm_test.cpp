/*
 * Drives the sound chip through its bus writes and checks its timers, interrupt line, control
 * outputs, volume, sound timing and state block. Each test runs against a real Scheduler and mixer
 * with a fake CPU. Registers are set with an address write followed by a data write, time passes
 * through sched_run, and the two callbacks log what the chip signals. The Scheduler's stream
 * settings must be in place before it runs, since it renders sound through them.
 */
#include "core/opm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mixer.h"
#include "core/scheduler.h"
#include "core/state.h"
#include "fake_cpu.h"

namespace {

constexpr u32 CPU_HZ = 10000000;

struct OpmTest : ::testing::Test {
  Scheduler s{};
  FakeCpu cpu{CPU_HZ};
  SoundMixer* mixer = mixer_create();
  OpmDevice* opm = nullptr;
  std::vector<u32> irq_log;
  std::vector<u32> ct_log;
  f64 now = 0.0;

  void SetUp() override {
    cpu.attach(s);
    s.stream_render = mixer_render;
    s.stream_user = mixer;
    s.stream_rate = 48000;
    // Large enough that the budget never cuts rendering short in these tests.
    s.stream_budget = 1 << 30;
    opm = opm_create(&s, mixer, 0.8f);
    ASSERT_NE(opm, nullptr);
    opm->irq = [](void* u, u32 level) { static_cast<OpmTest*>(u)->irq_log.push_back(level); };
    opm->irq_user = this;
    opm->ct = [](void* u, u32 v) { static_cast<OpmTest*>(u)->ct_log.push_back(v); };
    opm->ct_user = this;
  }
  void TearDown() override {
    // The chip goes first, while the mixer it is registered with and the Scheduler holding its
    // timer events still exist.
    opm_destroy(opm);
    mixer_destroy(mixer);
    sched_free_events(&s);
  }

  void reg(u8 r, u8 v) {
    opm_write(opm, 0xE90001, r);
    opm_write(opm, 0xE90003, v);
  }
  void run(f64 seconds) {
    sched_run(&s, seconds);
    now += seconds;
  }
  // A sine voice on channel 0 (algorithm 7, M1 only).
  void voice() {
    reg(0x20, 0xC7);
    reg(0x28, 0x4A);
    reg(0x40, 0x01);
    reg(0x60, 0x00);
    reg(0x80, 0x1F);
    reg(0xE0, 0x0F);
    // Key-on comes last, so the note starts with its parameters already set.
    reg(0x08, 0x08);
  }
  i32 peak(i32 frames) {
    std::vector<StereoFrame32> buf(size_t(frames), StereoFrame32{0, 0});
    // opm_mix moves the chip forward, so a second call hears a later part of the note. Comparisons
    // therefore reset the chip and set the voice again first.
    opm_mix(opm, buf.data(), frames);
    i32 p = 0;
    for (const auto& f : buf) p = std::max(p, std::abs(f.left));
    return p;
  }
};

TEST_F(OpmTest, TimerAOverflowsRaisesTheLineAndKeepsRunning) {
  reg(0x10, 0xFA);  // na = 1000: (1024 - 1000) * 16 us = 384 us
  reg(0x11, 0x00);
  // 0x15 is LOAD A (0x01), IRQ EN A (0x04) and RESET A (0x10).
  reg(0x14, 0x15);
  EXPECT_EQ(opm->na, 1000u);
  run(383e-6);
  EXPECT_EQ(opm_read(opm, 0xE90003), 0x00);
  run(2e-6);
  EXPECT_EQ(opm_read(opm, 0xE90003), 0x01);
  EXPECT_EQ(opm_read(opm, 0xE90001), 0x01);
  EXPECT_EQ(opm_read(opm, 0xE90000), 0xFF);
  EXPECT_EQ(irq_log, (std::vector<u32>{1}));
  const f64 due = opm->timer_a->due;
  reg(0x14, 0x15);  // RESET A with LOAD A unchanged
  EXPECT_EQ(opm->status, 0u);
  EXPECT_EQ(irq_log, (std::vector<u32>{1, 0}));
  EXPECT_EQ(opm->timer_a->due, due) << "the timer is not restarted";
  // The second overflow is due at 768 us, counted from the first one at 384 us; this run ends at
  // 769 us.
  run(384e-6);
  EXPECT_EQ(opm->status, 1u);
}

TEST_F(OpmTest, PeriodWriteRestartsTheRunningTimer) {
  reg(0x10, 0x00);  // na = 0: 16.384 ms
  reg(0x14, 0x01);
  run(10e-3);
  // The same value is written again: the write itself restarts the timer, changed or not.
  // Otherwise it would overflow at 16.384 ms, inside the next run.
  reg(0x10, 0x00);
  run(10e-3);
  EXPECT_EQ(opm->status, 0u) << "restarted at 10 ms, due at 26.384 ms";
  run(6.5e-3);
  EXPECT_EQ(opm->status, 1u);
  EXPECT_TRUE(irq_log.empty()) << "interrupt not enabled";
}

TEST_F(OpmTest, FlagSetsWithoutEnableAndEnablingRaisesTheLineAtOnce) {
  reg(0x12, 0xFF);  // nb = 255: 1024 / 4 MHz = 256 us
  reg(0x14, 0x02);
  run(257e-6);
  EXPECT_EQ(opm->status, 2u);
  EXPECT_TRUE(irq_log.empty());
  reg(0x14, 0x0A);  // IRQ EN B
  EXPECT_EQ(irq_log, (std::vector<u32>{1}));
  // The line is the flag combined with its enable bit. RESET B is not written, so the flag
  // outlives the stopped timer.
  reg(0x14, 0x00);  // stop B, disable: line drops, flag stays
  EXPECT_EQ(irq_log, (std::vector<u32>{1, 0}));
  EXPECT_EQ(opm->timer_b->due, SCHED_NEVER);
  EXPECT_EQ(opm->status, 2u);
}

TEST_F(OpmTest, TimerPeriodsSpanTheirRanges) {
  struct Case {
    u8 reg, value, load;
    f64 period;
  };
  // Timer A counts (1024 - na) x 64 clocks of 4 MHz, and its high register supplies bits 2 and up:
  // 0xFF gives na = 1020, or 64 us. Timer B counts (256 - nb) x 1024 clocks: 0xF0 gives 16 x 1024,
  // or 4.096 ms.
  const Case cases[] = {
      {0x10, 0xFF, 0x01, 64 * 4 / 4e6},  // na = 1020 (low bits 0)
      {0x10, 0x00, 0x01, 16.384e-3},
      {0x12, 0x00, 0x02, 65.536e-3},
      {0x12, 0xF0, 0x02, 16 * 1024 / 4e6},
  };
  for (const Case& c : cases) {
    opm_reset(opm);
    reg(c.reg, c.value);
    reg(0x14, c.load);
    const SchedEvent* ev = c.load == 1 ? opm->timer_a : opm->timer_b;
    EXPECT_NEAR(ev->period, c.period, 1e-12);
    EXPECT_NEAR(ev->due, c.period, 1e-12);
  }
}

TEST_F(OpmTest, ControlOutputsAndShadowRegisters) {
  reg(0x1B, 0xC2);
  reg(0x1B, 0x40);
  // The outputs are the top two bits: 0xC2 >> 6 = 3 and 0x40 >> 6 = 1.
  EXPECT_EQ(ct_log, (std::vector<u32>{3, 1}));
  // Bit 8 marks a register as written, so a stored 0x40 becomes 0x140 and the untouched 0x1C stays
  // 0.
  EXPECT_EQ(opm->regs[0x1B], 0x140u);
  EXPECT_EQ(opm->regs[0x1C], 0u);
  opm_write(opm, 0xE90000, 0x30);  // even: ignored
  EXPECT_EQ(opm->addr, 0x1Bu);
  opm_write(opm, 0xE92001, 0x30);  // the page repeats every four bytes
  EXPECT_EQ(opm->addr, 0x30u);
  opm_reset(opm);
  EXPECT_EQ(opm->regs[0x1B], 0u);
  EXPECT_EQ(opm->addr, 0u);
  EXPECT_EQ(ct_log.size(), 2u) << "reset does not call ct";
}

TEST_F(OpmTest, VolumeRule) {
  voice();
  opm_set_volume(opm, 1.0f);
  const i32 unity = peak(4800);
  opm_reset(opm);
  voice();
  opm_set_volume(opm, 0.8f);
  // The volume becomes a 14-bit fraction: 0.8 x 16384 is 13107 after truncation.
  EXPECT_NEAR(f64(peak(4800)) / unity, 13107.0 / 16384.0, 0.002);
  struct Case {
    f32 a, b;
  };
  // Gains above 3.1623, which is +10 dB, are capped there, so 5 and 100 sound alike.
  for (const Case& c : {Case{5.0f, 3.1623f}, Case{100.0f, 3.1623f}}) {
    opm_reset(opm);
    voice();
    opm_set_volume(opm, c.a);
    const i32 pa = peak(4800);
    opm_reset(opm);
    voice();
    opm_set_volume(opm, c.b);
    EXPECT_NEAR(pa, peak(4800), 2) << c.a;
  }
  for (f32 silent : {0.0f, -1.0f, 1e-6f}) {
    opm_reset(opm);
    voice();
    opm_set_volume(opm, silent);
    EXPECT_EQ(peak(4800), 0) << silent;
    // The stored volume keeps the value given, even where the output is silent.
    EXPECT_EQ(opm->volume, silent);
  }
}

TEST_F(OpmTest, DataWriteInsideASliceRendersTheSoundBeforeIt) {
  s.stream_frac = 0.0;
  cpu.on_instruction = [this](FakeCpu& c) {
    // 50000 cycles at 10 MHz are 5 ms, or 240 frames at 48000 Hz.
    if (c.used == 50000) reg(0x28, 0x4A);  // 5 ms into the slice
  };
  run(10e-3);
  // The write rendered 240 frames first; the slice's end rendered the other 240.
  EXPECT_EQ(mixer->ring_fill, 480u);
  EXPECT_EQ(s.stream_budget, (1 << 30) - 480);
}

TEST_F(OpmTest, StateLoadReplaysWrittenRegistersOnly) {
  voice();
  reg(0x14, 0x05);
  const i32 before = peak(4800);
  MemoryStateStream st;
  memory_state_stream_init(&st);
  opm_state(opm, &st.stream, true);
  opm_reset(opm);
  EXPECT_EQ(peak(4800), 0);
  // Cleared after the reset, so the logs can only show calls made by the load.
  ct_log.clear();
  irq_log.clear();
  opm_state(opm, &st.stream, false);
  EXPECT_EQ(opm->timer_ctl, 0x05u);
  EXPECT_EQ(opm->regs[0x28], 0x14Au);
  // timer_ctl comes back with LOAD A set, yet the timer stays stopped.
  EXPECT_EQ(opm->timer_a->due, SCHED_NEVER) << "the replay arms no timer";
  EXPECT_TRUE(ct_log.empty());
  EXPECT_TRUE(irq_log.empty());
  EXPECT_NEAR(peak(4800), before, 2) << "the voice sounds again";
}

TEST_F(OpmTest, RegistersAsTheFirstMixerChannel) {
  EXPECT_EQ(mixer->channel_count, 1u);
  EXPECT_EQ(mixer->user[0], opm);
  EXPECT_EQ(opm->rate, 48000u);
  EXPECT_EQ(opm->clock, 4000000u);
  OpmDevice* lone = opm_create(&s, nullptr, 0.8f);
  ASSERT_NE(lone, nullptr);
  // Without a mixer to take a rate from, the chip falls back to 44100.
  EXPECT_EQ(lone->rate, 44100u);
  opm_destroy(lone);
  while (mixer->channel_count < 8) mixer_add_channel(mixer, opm_mix, opm);
  // With all eight channels taken the chip cannot register, and creation returns null.
  EXPECT_EQ(opm_create(&s, mixer, 0.8f), nullptr);
}

}  // namespace
