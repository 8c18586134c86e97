// Interrupt hooks and the time since reset: handlers of ours count their interrupts while the
// machine runs on after the calls.

#include "iocs_fixture.h"

namespace {

constexpr u32 HANDLERS = 0x20000;
constexpr u32 COUNTERS = 0x20100;
constexpr u32 FAIL = 0xFFFFFFFF;

struct IocsTimer : IocsMachine {
  // Handler n: addq.l #1,COUNTERS + 4n; rte.
  static constexpr u32 handler(u32 n) { return HANDLERS + 8 * n; }
  static constexpr u32 counter(u32 n) { return COUNTERS + 4 * n; }

  void SetUp() override {
    IocsMachine::SetUp();
    for (u32 n = 0; n < 6; ++n) {
      poke16(handler(n), 0x52B9);
      poke32(handler(n) + 2, counter(n));
      poke16(handler(n) + 6, 0x4E73);
      poke32(counter(n), 0);
    }
  }
};

TEST_F(IocsTimer, HooksCountTheirInterrupts) {
  check({
      {"_TIMERDST: 1 ms, prescaler 200 and count 20", 0x6B, {{D1, 0x0714}, {A1, handler(0)}}, {{D0, 0}}},
      {"_TIMERDST while timer D is taken", 0x6B, {{D1, 0x0714}, {A1, handler(5)}}, {{D0, FAIL}}},
      {"_VDISPST: every display period", 0x6C, {{D1, 0x0001}, {A1, handler(1)}}, {{D0, 0}}},
      {"_CRTCRAS: raster 100", 0x6D, {{D1, 100}, {A1, handler(2)}}, {{D0, 0}}},
      {"_HSYNCST", 0x6E, {{A1, handler(3)}}, {{D0, 0}}},
      {"_HSYNCST released", 0x6E, {{A1, 0}}, {{D0, 0}}},
      {"_OPMINTST: no OPM timer runs", 0x6A, {{A1, handler(4)}}, {{D0, 0}}},
      {"_ONTIME", 0x7F, {}, {{D1, 0}}, false},
  });
  EXPECT_EQ(peek32(4 * 0x44), handler(0)) << "timer D's vector";
  EXPECT_GT(out(7, D0), 0u) << "1/100 s since reset";
  EXPECT_LT(out(7, D0), 1000u);
  const u32 h_sync = peek32(counter(3));
  for (u32 n = 0; n < 6; ++n) poke32(counter(n), 0);
  for (int frame = 0; frame < 60; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_NEAR(double(peek32(counter(0))), 1000, 20) << "timer D every millisecond for a second";
  EXPECT_NEAR(double(peek32(counter(1))), 55, 2) << "V-DISP at 55 Hz in the 31 kHz mode";
  EXPECT_NEAR(double(peek32(counter(2))), 55, 2) << "raster 100 once a frame";
  EXPECT_EQ(peek32(counter(3)), 0u) << "H-SYNC released";
  EXPECT_LT(h_sync, 100u) << "H-SYNC counted only while hooked";
  EXPECT_EQ(peek32(counter(4)), 0u);
  EXPECT_EQ(peek32(counter(5)), 0u) << "the refused handler never runs";
}

}  // namespace

namespace {

// A reset that leaves every MFP register at 0, as the chip's own reset does: the ROM programs
// all it relies on, so the tick, the hooks and the keyboard work all the same.
TEST_F(IocsTimer, TheRomSetsTheMfpUpFromNothing) {
  std::fill(std::begin(m->mfp->regs), std::end(m->mfp->regs), 0);
  check({
      {"_TIMERDST", 0x6B, {{D1, 0x0714}, {A1, handler(0)}}, {{D0, 0}}},
      {"_ONTIME", 0x7F, {}, {{D1, 0}}, false},
  });
  EXPECT_GT(out(1, D0), 0u) << "timer C ticks";
  poke32(counter(0), 0);
  for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_NEAR(double(peek32(counter(0))), 100, 5) << "timer D every millisecond";
  EXPECT_EQ(m->mfp->regs[11] & 0xF8, 0x40) << "the vector base";
}

}  // namespace
