// The MFP through the bus and the scheduler: register rules, interrupt channels, GPIP edges, the
// timers and the keyboard receiver.

#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace {

// Registers sit on odd addresses two bytes apart, so register n is at MFP_BASE + 2 * n: VR, number
// 11, is at 0xE88017.
constexpr u32 MFP_BASE = 0xE88001;

// The chip as a boot ROM leaves it: vector base 0x40, the keyboard receiver on, the channels of
// the board's signals enabled and unmasked. A reset leaves every register 0.
struct MfpTest : MachineTest {
  // AER is written while the channels are still disabled. Input 1 rests high, so making its edge
  // rising counts as an edge, and with channel 1 already enabled it would be left pending.
  void SetUp() override {
    MachineTest::SetUp();
    set(MFP_VR, 0x40);
    set(MFP_AER, 0x06);
    // Channels 12 and 11 in the A registers and 5 down to 1 in the B registers. Timer A (13),
    // V-DISP (6) and H-blank (15) stay off until a test enables them.
    enable(0x183E);
    set(MFP_UCR, 0x88);
    set(MFP_RSR, 0x01);
  }
  // A read over the bus has the chip's side effects: UDR empties the receiver and TSR drops its
  // bit 6. Tests that must not disturb the chip look at m->mfp->regs instead.
  u8 reg(u32 n) { return bus_read8(m->bus, MFP_BASE + 2 * n); }
  void set(u32 n, u8 v) { bus_write8(m->bus, MFP_BASE + 2 * n, v); }
  // Runs one host frame of the given length. The processor is stopped, so fractions of a
  // microsecond work, and a timer's phase carries on from one call to the next.
  void run(f64 seconds) { machine_run_frame(m, seconds); }
  // Joins the A and B registers so that bit n is channel n: OPM, channel 3, is 0x0008 and H-blank,
  // channel 15, is 0x8000.
  u32 pending() { return u32(m->mfp->regs[MFP_IPRA]) << 8 | m->mfp->regs[MFP_IPRB]; }
  u32 in_service() { return u32(m->mfp->regs[MFP_ISRA]) << 8 | m->mfp->regs[MFP_ISRB]; }
  // The latest change asked of level 6: an assert after its latency, or a release.
  bool requested() { return (m->cpu->irq->events[6]->id & CPU_IRQ_ASSERT) != 0; }
  void enable_all() { enable(0xFFFF); }
  // Only these channels, so that the CRTC's inputs stay out of a test that runs frames.
  void enable(u32 channels) {
    set(MFP_IERA, u8(channels >> 8));
    set(MFP_IERB, u8(channels));
    set(MFP_IMRA, u8(channels >> 8));
    set(MFP_IMRB, u8(channels));
  }
  // The host's side of a key change: arm the key event unless it runs already.
  void host_keys_changed() {
    // Setting a running event again would push its step back, so a second key would delay the
    // first.
    if (m->keyboard->step_event->due == SCHED_NEVER) sched_set_event(m->sched, m->keyboard->step_event, 1.0 / 240);
  }
  // Changes only the host's matrix, 32 keys to a word: code 0x21 is bit 1 of word 1. The byte
  // reaches the MFP at a later step of the key event.
  void press(u32 code) {
    m->keyboard->host[code >> 5] |= 1u << (code & 31);
    host_keys_changed();
  }
  void release(u32 code) {
    m->keyboard->host[code >> 5] &= ~(1u << (code & 31));
    host_keys_changed();
  }
};

// Every register reads 0 after a reset but GPDR, which shows the input lines.
TEST_F(MfpTest, ResetValuesReadBackThroughTheBus) {
  set(MFP_TADR, 0x21);
  set(MFP_TCDCR, 0x77);
  // A falling edge on the OPM's input, which leaves its channel pending and level 6 requested for
  // the reset to clear.
  mfp_set_input(m->mfp, 3, 0);
  mfp_set_input(m->mfp, 3, 1);
  machine_reset(m);
  for (u32 n = 1; n < MFP_REGISTERS; ++n) EXPECT_EQ(reg(n), 0) << "register " << n;
  // 0x7B has bits 7 and 2 low: H-SYNC rests low, and input 2 reads low whatever drives it.
  EXPECT_EQ(reg(MFP_GPDR), 0x7B) << "the lines at rest";
  for (SchedEvent* ev : m->mfp->timer_events) EXPECT_EQ(ev->due, SCHED_NEVER) << "timers stopped";
  EXPECT_EQ(bus_read8(m->bus, 0xE88000), 0xFF) << "even addresses";
  // 0xE89FC1 lies 127 blocks of 64 bytes past MFP_BASE and so is register 0. In the next check
  // 0xE88045 is one block and 4 bytes on, register 2.
  EXPECT_EQ(bus_read8(m->bus, 0xE89FC1), 0x7B) << "the block repeats every 64 bytes";
  EXPECT_EQ(bus_read8(m->bus, 0xE88045), 0x00) << "DDR seen again";
  EXPECT_FALSE(requested());
}

// With all lines low, bits 0, 1 and 5 still read 1, giving 0x23. With all of them high, bit 2
// still reads 0, giving 0xFB.
TEST_F(MfpTest, GpdrForcesTheUndrivenInputs) {
  for (u32 bit = 0; bit < 8; ++bit) mfp_set_input(m->mfp, bit, 0);
  EXPECT_EQ(reg(MFP_GPDR), 0x23);
  for (u32 bit = 0; bit < 8; ++bit) mfp_set_input(m->mfp, bit, 1);
  EXPECT_EQ(reg(MFP_GPDR), 0xFB);
  set(MFP_GPDR, 0x00);
  EXPECT_EQ(reg(MFP_GPDR), 0xFB) << "GPDR ignores writes";
}

TEST_F(MfpTest, RegisterWriteRules) {
  struct Case {
    u32 n;
    u8 before, write, after;
  };
  // Pending and in-service registers take the AND of old and written values, so a write can clear
  // bits but not set them: 0xF0 written with 0x3C leaves 0x30. In RSR only bit 0 is written.
  // Setting the enable bit of TSR clears bits 6 and 4, so 0xD0 becomes 0x81, and a write to UDR
  // leaves the received byte alone.
  const Case cases[] = {
      {MFP_AER, 0x06, 0xA5, 0xA5},    {MFP_DDR, 0x00, 0x5A, 0x5A},   {MFP_IMRA, 0x18, 0x81, 0x81},
      {MFP_VR, 0x40, 0x48, 0x48},     {MFP_SCR, 0x00, 0x7E, 0x7E},   {MFP_UCR, 0x88, 0x00, 0x00},
      {MFP_IPRA, 0xF0, 0x3C, 0x30},   {MFP_IPRB, 0xFF, 0xFE, 0xFE},  {MFP_ISRA, 0x0F, 0xF5, 0x05},
      {MFP_ISRB, 0x81, 0x00, 0x00},   {MFP_RSR, 0x01, 0xFE, 0x00},   {MFP_RSR, 0x80, 0x01, 0x81},
      {MFP_TSR, 0x81, 0x00, 0x80},    {MFP_TSR, 0x00, 0xFF, 0xAF},   {MFP_TSR, 0xD0, 0x00, 0xD0},
      {MFP_TSR, 0xD0, 0x01, 0x81},    {MFP_UDR, 0x00, 0x55, 0x00},
  };
  for (const Case& c : cases) {
    // Stored directly, because a bus write would already apply the rule under test.
    m->mfp->regs[c.n] = c.before;
    set(c.n, c.write);
    EXPECT_EQ(m->mfp->regs[c.n], c.after) << "register " << c.n << " " << int(c.before) << " <- " << int(c.write);
  }
  // The even neighbour of AER, which still holds 0xA5 from the first case.
  bus_write8(m->bus, 0xE88002, 0x00);
  EXPECT_EQ(m->mfp->regs[MFP_AER], 0xA5) << "even addresses ignore writes";
}

TEST_F(MfpTest, TsrReadClearsBit6AndUdrNeedsAFullReceiver) {
  // Set directly, because a bus write does not set bit 6. The read returns the old value first and
  // clears the bit afterwards, so the change shows in the second read.
  m->mfp->regs[MFP_TSR] = 0xC1;
  EXPECT_EQ(reg(MFP_TSR), 0xC1);
  EXPECT_EQ(reg(MFP_TSR), 0x81);
  m->mfp->regs[MFP_UDR] = 0x42;
  EXPECT_EQ(reg(MFP_UDR), 0x00) << "RSR bit 7 clear";
  // Bit 7 is full, bit 6 overrun and bit 0 the receiver enable, which is the one that reading UDR
  // leaves set.
  m->mfp->regs[MFP_RSR] = 0xC1;
  EXPECT_EQ(reg(MFP_UDR), 0x42);
  EXPECT_EQ(reg(MFP_RSR), 0x01) << "reading the byte clears full and overrun";
  EXPECT_EQ(reg(MFP_UDR), 0x00);
}

TEST_F(MfpTest, RegistersPastUdrReachTheReloadAndSpareBytes) {
  set(MFP_TBDR, 0x33);
  EXPECT_EQ(reg(25), 0x33) << "a data write also sets the reload byte";
  // Numbers 24 to 27 are the reload bytes of timers A to D and 28 to 31 the spare bytes. The
  // 64-byte block ends there, so spare[4] cannot be reached and stays 0.
  for (u32 n = 24; n < 32; ++n) set(n, u8(0x90 + n));
  EXPECT_EQ(reg(MFP_TBDR), 0x33) << "writing the reload byte leaves the counter";
  EXPECT_EQ(m->mfp->reload[3], 0x90 + 27);
  EXPECT_EQ(m->mfp->spare[3], 0x90 + 31);
  EXPECT_EQ(m->mfp->spare[4], 0);
  machine_reset(m);
  EXPECT_EQ(reg(24), 0x90 + 24) << "reset keeps the reload bytes";
  EXPECT_EQ(reg(28), 0x00) << "and clears the spare bytes";
  EXPECT_EQ(reg(MFP_TBDR), 0x00);
}

TEST_F(MfpTest, ClearingAnEnableClearsItsPendingBits) {
  enable_all();
  set(MFP_AER, 0x86);  // bits 1 and 2 as the boot ROM set them, so that their inputs make no edge
  // Input 7 rests low and its AER bit asks for a rising edge, while input 3 rests high and its
  // clear bit asks for a falling one, so each call makes one edge.
  mfp_set_input(m->mfp, 7, 1);  // hblank, channel 15
  mfp_set_input(m->mfp, 3, 0);  // OPM, channel 3
  ASSERT_EQ(pending(), 0x8008u);
  EXPECT_TRUE(requested());
  set(MFP_IERA, 0x00);
  EXPECT_EQ(pending(), 0x0008u) << "IPRB keeps its bits";
  set(MFP_IERB, 0x00);
  EXPECT_EQ(pending(), 0u);
  EXPECT_FALSE(requested()) << "nothing left to ask for";
  // Lowered first, because the line is still high and raising it again would be no edge.
  mfp_set_input(m->mfp, 7, 0);
  mfp_set_input(m->mfp, 7, 1);
  EXPECT_EQ(pending(), 0u) << "a disabled channel ignores its source";
}

TEST_F(MfpTest, InputEdgesFollowTheActiveEdgeRegister) {
  struct Case {
    u32 input;
    u32 aer;  // the input's AER bit
    u32 from, to;
    int channel;  // -1: nothing becomes pending
  };
  // Inputs 0, 2, 3, 4, 6 and 7 lead to channels 0, 2, 3, 6, 14 and 15; input 5 makes nothing
  // pending. Detection follows the line itself rather than GPDR: input 2 makes its edge although
  // its bit there stays 0.
  const Case cases[] = {
      {3, 0, 1, 0, 3},   {3, 0, 0, 1, -1},  {3, 1, 0, 1, 3},   {3, 1, 1, 0, -1},  {3, 0, 0, 0, -1},
      {4, 0, 1, 0, 6},   {4, 1, 0, 1, 6},   {6, 0, 1, 0, 14},  {6, 1, 1, 0, -1},  {7, 1, 0, 1, 15},
      {7, 0, 0, 1, -1},  {0, 0, 1, 0, 0},   {2, 1, 0, 1, 2},   {5, 0, 1, 0, -1},  {5, 1, 0, 1, -1},
  };
  for (const Case& c : cases) {
    machine_reset(m);
    enable_all();
    set(MFP_TACR, 0x00);  // out of event-count mode, so input 4 reaches only its own channel
    set(MFP_AER, u8(c.aer << c.input));
    // Bringing the input to its start level may itself be an edge, so the pending bits are cleared
    // before the transition under test.
    mfp_set_input(m->mfp, c.input, c.from);
    set(MFP_IPRA, 0);
    set(MFP_IPRB, 0);
    mfp_set_input(m->mfp, c.input, c.to);
    u32 expected = c.channel < 0 ? 0 : 1u << c.channel;
    EXPECT_EQ(pending(), expected) << "input " << c.input << " AER " << c.aer << " " << c.from << "->" << c.to;
  }
}

// The edge detector compares each input with its AER bit, so a write that makes a steady input
// match its new edge is a transition: the channel becomes pending when it is enabled.
TEST_F(MfpTest, AnActiveEdgeWriteThatMeetsASteadyInputIsAnEdge) {
  struct Case {
    const char* what;
    u32 input, level;
    u8 aer_from, aer_to;
    u32 enabled;
    int channel;  // -1: nothing becomes pending
  };
  // The two AER values differ in the tested input's bit at most, so the other inputs cannot make
  // an edge at the second write. 0xFFF7 leaves out channel 3, the OPM's.
  const Case cases[] = {
      {"high input, edge made rising", 3, 1, 0x00, 0x08, 0xFFFF, MFP_CH_OPM},
      {"low input, edge made falling", 3, 0, 0x08, 0x00, 0xFFFF, MFP_CH_OPM},
      {"high input, edge made falling", 3, 1, 0x08, 0x00, 0xFFFF, -1},
      {"low input, edge made rising", 3, 0, 0x00, 0x08, 0xFFFF, -1},
      {"the same edge written again", 3, 1, 0x08, 0x08, 0xFFFF, -1},
      {"a disabled channel", 3, 1, 0x00, 0x08, 0xFFF7, -1},
      {"H-SYNC high, edge made rising", 7, 1, 0x00, 0x80, 0xFFFF, MFP_CH_HBLANK},
      {"V-DISP low, edge made falling", 4, 0, 0x10, 0x00, 0xFFFF, MFP_CH_VDISP},
      {"input 1, which reads high", 1, 1, 0x00, 0x02, 0xFFFF, 1},
      {"input 2, which reads low", 2, 0, 0x04, 0x00, 0xFFFF, 2},
      {"input 2 made rising", 2, 0, 0x00, 0x04, 0xFFFF, -1},
  };
  for (const Case& c : cases) {
    machine_reset(m);
    // After the reset the channels are disabled, so setting the level and the first AER value
    // leaves nothing pending. Enabling comes just before the write under test.
    mfp_set_input(m->mfp, c.input, c.level);
    set(MFP_AER, c.aer_from);
    enable(c.enabled);
    set(MFP_AER, c.aer_to);
    const u32 expected = c.channel < 0 ? 0 : 1u << c.channel;
    EXPECT_EQ(pending(), expected) << c.what;
    EXPECT_EQ(requested(), expected != 0) << c.what;
  }
  machine_reset(m);
  // V-DISP is high while its AER bit is 0, so writing 0x10 makes the high level the active one and
  // timer A counts from 5 to 4.
  mfp_set_input(m->mfp, 4, 1);
  set(MFP_TADR, 5);
  set(MFP_TACR, 0x08);
  set(MFP_AER, 0x10);
  EXPECT_EQ(reg(MFP_TADR), 4) << "in event-count mode timer A counts that edge";
}

// The OPM's request is active low on the chip: machine_opm_irq(m, 1) pulls input 3 down and 0 lets
// it go. The acknowledge takes the pending bit but leaves the line low, so a new interrupt needs a
// release first.
TEST_F(MfpTest, OpmInterruptIsAFallingEdgeOnInput3) {
  machine_opm_irq(m, 1);
  EXPECT_EQ(pending(), 1u << MFP_CH_OPM) << "enabled and unmasked from reset";
  EXPECT_TRUE(requested());
  EXPECT_EQ(reg(MFP_GPDR) & 0x08, 0);
  EXPECT_EQ(mfp_acknowledge(m->mfp), 0x43);
  machine_opm_irq(m, 1);
  EXPECT_EQ(pending(), 0u) << "a line held active makes no second edge";
  machine_opm_irq(m, 0);
  EXPECT_EQ(pending(), 0u) << "the release is a rising edge";
  EXPECT_EQ(reg(MFP_GPDR) & 0x08, 0x08);
  machine_opm_irq(m, 1);
  EXPECT_EQ(pending(), 1u << MFP_CH_OPM);
}

TEST_F(MfpTest, AcknowledgeTakesTheHighestChannelWithTheVectorFromVr) {
  // VR gives the upper digit of the vector and the channel the lower one, so base 0x50 and channel
  // 15 make 0x5F. Bit 3 of VR is clear, which means automatic end of interrupt, so ISR stays 0.
  enable_all();
  set(MFP_VR, 0x50);
  set(MFP_AER, 0xC6);
  mfp_set_input(m->mfp, 0, 0);
  mfp_set_input(m->mfp, 3, 0);
  // Input 6 rests high, so it is lowered before it can rise.
  mfp_set_input(m->mfp, 6, 0);
  mfp_set_input(m->mfp, 6, 1);
  mfp_set_input(m->mfp, 7, 1);
  ASSERT_EQ(pending(), 0xC009u);
  // Highest channel first: 0xC009 holds channels 15, 14, 3 and 0. An acknowledge clears its
  // pending bit, which brings up the next one.
  for (i32 vector : {0x5F, 0x5E, 0x53, 0x50}) {
    EXPECT_TRUE(requested());
    EXPECT_EQ(mfp_acknowledge(m->mfp), vector);
  }
  EXPECT_FALSE(requested()) << "the last acknowledge releases level 6";
  EXPECT_EQ(mfp_acknowledge(m->mfp), -1) << "nothing pending: autovector";
  EXPECT_EQ(in_service(), 0u) << "automatic end of interrupt";
}

TEST_F(MfpTest, RequestPostsLevel6WithItsLatency) {
  mfp_set_input(m->mfp, 3, 0);
  SchedEvent* ev = m->cpu->irq->events[6];
  EXPECT_EQ(ev->id, 0xA6u);
  // The request is made between frames, so the due time is the latency of level 6 and nothing
  // more.
  EXPECT_EQ(ev->due, 5e-7);
  run(1e-6);
  EXPECT_EQ(ev->due, SCHED_NEVER) << "the line changed";
}

TEST_F(MfpTest, ChannelInServiceHoldsBackItselfAndEveryLowerChannel) {
  // Bit 3 of the VR value 0x48 selects software end of interrupt: an acknowledge sets the
  // channel's ISR bit, and it stays until the program clears it. One channel above timer A and one
  // below show both sides of the priority rule.
  enable(1u << MFP_CH_TIMER_A | 1u << MFP_CH_OPM | 1u << MFP_CH_HBLANK);
  set(MFP_VR, 0x48);
  set(MFP_TADR, 1);
  set(MFP_TACR, 0x01);  // one count per microsecond
  // With a data value of 1 the timer times out at every count. Stopping half a count past the
  // first timeout makes the later step of 1 µs add exactly one more.
  run(1.5e-6);
  EXPECT_EQ(mfp_acknowledge(m->mfp), 0x4D);
  EXPECT_EQ(reg(MFP_ISRA), 0x20);
  run(1e-6);
  EXPECT_EQ(reg(MFP_IPRA), 0x20) << "timer A is pending again";
  EXPECT_FALSE(requested()) << "but in service";
  EXPECT_EQ(mfp_acknowledge(m->mfp), -1);
  mfp_set_input(m->mfp, 3, 0);
  EXPECT_FALSE(requested()) << "a lower channel waits for the end of the service";
  EXPECT_EQ(mfp_acknowledge(m->mfp), -1);
  set(MFP_AER, 0x80);
  mfp_set_input(m->mfp, 7, 1);
  EXPECT_TRUE(requested()) << "a higher channel interrupts the service";
  EXPECT_EQ(mfp_acknowledge(m->mfp), 0x4F);
  // Channels 15 and 13 are in service together. Writing 0x7F next ends channel 15 alone, because a
  // 1 bit leaves its ISR bit as it is.
  EXPECT_EQ(in_service(), 0xA000u);
  set(MFP_ISRA, 0x7F);
  EXPECT_FALSE(requested()) << "timer A is still in service";
  set(MFP_TACR, 0x00);
  set(MFP_ISRA, 0xDF);
  EXPECT_TRUE(requested()) << "ending the service lets timer A interrupt again";
  EXPECT_EQ(mfp_acknowledge(m->mfp), 0x4D);
  set(MFP_ISRA, 0x00);
  EXPECT_EQ(mfp_acknowledge(m->mfp), 0x43) << "and then the lower channel";
}

// The mask holds back the request but not the pending bit, so an interrupt that comes while masked
// is delivered once unmasked. Clearing an enable bit drops it instead.
TEST_F(MfpTest, MaskHoldsAPendingChannelBack) {
  set(MFP_IMRB, 0x00);
  mfp_set_input(m->mfp, 3, 0);
  EXPECT_EQ(pending(), 1u << MFP_CH_OPM) << "masked channels still become pending";
  EXPECT_FALSE(requested());
  EXPECT_EQ(mfp_acknowledge(m->mfp), -1);
  set(MFP_IMRB, 0x08);
  EXPECT_TRUE(requested()) << "unmasking lets the pending channel interrupt";
  set(MFP_IMRB, 0x00);
  EXPECT_FALSE(requested()) << "masking it again withdraws the request";
  set(MFP_IMRB, 0x08);
  set(MFP_IPRB, 0xF7);
  EXPECT_FALSE(requested()) << "clearing the pending bit withdraws it too";
}

// Timers C and D share TCDCR, with C in its upper digit and D in its lower, so mode 1 is written
// as 0x10 for C and 0x01 for D.
struct TimerSetup {
  u32 control_register;
  u32 shift;  // position of the mode field in the control register
  u32 channel;
};

constexpr TimerSetup TIMER_SETUP[MFP_TIMERS] = {
    {MFP_TACR, 0, MFP_CH_TIMER_A},
    {MFP_TBCR, 0, MFP_CH_TIMER_B},
    {MFP_TCDCR, 4, MFP_CH_TIMER_C},
    {MFP_TCDCR, 0, MFP_CH_TIMER_D},
};

TEST_F(MfpTest, TimersCountAtTheirPrescale) {
  // Indexed by the mode field, where 0 is stopped. The divisors apply to 4 MHz, so a count takes 4
  // / 4000000 s = 1 µs in mode 1 and 50 µs in mode 7.
  const u32 prescale[8] = {0, 4, 10, 16, 50, 64, 100, 200};
  for (u32 t = 0; t < MFP_TIMERS; ++t) {
    for (u32 mode = 1; mode < 8; ++mode) {
      machine_reset(m);
      const TimerSetup& s = TIMER_SETUP[t];
      enable(1u << s.channel);
      f64 count = prescale[mode] / 4000000.0;
      set(MFP_TADR + t, 3);
      set(s.control_register, u8(mode << s.shift));
      // The half count keeps the reads away from the moment of a count. After 2.5 counts the value
      // went 3, 2, 1; the third count is the timeout and reloads 3, and three more counts end at
      // the next reload.
      run(2.5 * count);
      EXPECT_EQ(reg(MFP_TADR + t), 1) << "timer " << t << " mode " << mode;
      EXPECT_EQ(pending(), 0u);
      run(count);
      EXPECT_EQ(reg(MFP_TADR + t), 3) << "reloaded, timer " << t << " mode " << mode;
      EXPECT_EQ(pending(), 1u << s.channel);
      run(3 * count);
      EXPECT_EQ(reg(MFP_TADR + t), 3) << "one more period, timer " << t << " mode " << mode;
    }
  }
}

TEST_F(MfpTest, StoppedAndEventCountTimersDoNotRunOnTime) {
  struct Case {
    u32 control_register;
    u8 control;
    u32 timer;
    bool runs;
  };
  // The last two rows start the other timer of the shared register: 0x07 is D's field while C is
  // read, and 0x70 is C's while D is read.
  const Case cases[] = {
      {MFP_TACR, 0x00, 0, false}, {MFP_TACR, 0x08, 0, false},
      {MFP_TBCR, 0x00, 1, false}, {MFP_TBCR, 0x09, 1, true},
      {MFP_TCDCR, 0x07, 2, false}, {MFP_TCDCR, 0x70, 3, false},
  };
  for (const Case& c : cases) {
    machine_reset(m);
    set(MFP_TADR + c.timer, 10);
    set(c.control_register, c.control);
    run(20e-6);
    EXPECT_EQ(reg(MFP_TADR + c.timer) != 10, c.runs) << "control " << int(c.control) << " timer " << c.timer;
  }
}

TEST_F(MfpTest, ControlWriteRestartsThePhaseWithoutReloading) {
  set(MFP_TCDR, 5);
  set(MFP_TDDR, 5);
  set(MFP_TCDCR, 0x11);  // C and D at 1 µs per count
  // Counts fall at 1 and 2 µs, taking 5 to 3. The write at 2.5 µs moves the next count from 3 to
  // 3.5 µs, so both timers still show 3 at 3.25 µs and 2 at 3.75 µs.
  run(2.5e-6);
  EXPECT_EQ(reg(MFP_TCDR), 3);
  set(MFP_TCDCR, 0x11);
  run(0.75e-6);
  EXPECT_EQ(reg(MFP_TCDR), 3) << "the count phase restarted at the write";
  EXPECT_EQ(reg(MFP_TDDR), 3) << "timer D is re-armed by the same write";
  run(0.5e-6);
  EXPECT_EQ(reg(MFP_TCDR), 2);
  EXPECT_EQ(reg(MFP_TDDR), 2);
}

TEST_F(MfpTest, DataWriteToARunningTimerTakesEffectAtItsNextTimeout) {
  set(MFP_TBDR, 4);
  set(MFP_TBCR, 0x01);
  // One count has passed, 4 to 3. The timeout comes at 4 µs, three counts later, and loads the 10
  // written in between; the count at 5 µs makes it 9.
  run(1.5e-6);
  ASSERT_EQ(reg(MFP_TBDR), 3);
  set(MFP_TBDR, 10);
  EXPECT_EQ(reg(MFP_TBDR), 3) << "the counter runs on";
  EXPECT_EQ(reg(24 + 1), 10) << "the reload value is set";
  run(3e-6);
  EXPECT_EQ(reg(MFP_TBDR), 10) << "taken at the timeout";
  run(1e-6);
  EXPECT_EQ(reg(MFP_TBDR), 9);
  set(MFP_TBCR, 0x00);
  set(MFP_TBDR, 7);
  EXPECT_EQ(reg(MFP_TBDR), 7) << "a stopped timer's counter is loaded at once";
}

// A data value of 0 stands for 256 counts: after 255 of them the counter shows 1, and the 256th is
// the timeout, which loads 0 again.
TEST_F(MfpTest, DataRegisterZeroInterruptsEvery256Counts) {
  set(MFP_IERA, 0x20);
  set(MFP_IMRA, 0x20);
  set(MFP_TADR, 0);
  set(MFP_TACR, 0x01);
  for (int period = 0; period < 3; ++period) {
    // The first run is half a count longer, which keeps all later reads between two counts. The
    // acknowledge at the end of the loop withdraws the request, so the next period starts without
    // one.
    run(period ? 255e-6 : 255.5e-6);
    EXPECT_FALSE(requested()) << period;
    EXPECT_EQ(reg(MFP_TADR), 1) << period;
    run(1e-6);
    EXPECT_TRUE(requested()) << period;
    EXPECT_EQ(reg(MFP_TADR), 0);
    EXPECT_EQ(mfp_acknowledge(m->mfp), 0x4D);
  }
}

TEST_F(MfpTest, EventCountModeCountsActiveEdgesOfTheVerticalDisplay) {
  set(MFP_IERA, 0x20);
  set(MFP_IMRA, 0x20);
  ASSERT_EQ(reg(MFP_GPDR) & 0x10, 0x10);
  set(MFP_AER, 0x16);  // rising edges, before the mode, so that the write's own edge is not counted
  set(MFP_TADR, 3);
  set(MFP_TACR, 0x08);
  mfp_set_input(m->mfp, 4, 0);
  EXPECT_EQ(reg(MFP_TADR), 3) << "falling edges do not count";
  mfp_set_input(m->mfp, 4, 1);
  mfp_set_input(m->mfp, 4, 1);
  EXPECT_EQ(reg(MFP_TADR), 2) << "one edge, one count";
  run(100e-6);
  EXPECT_EQ(reg(MFP_TADR), 2) << "time does not count";
  // Two more edges take the count from 2 to 1 and then to the timeout. V-DISP's own channel 6 is
  // not enabled by SetUp, so only timer A becomes pending.
  for (int i = 0; i < 2; ++i) {
    mfp_set_input(m->mfp, 4, 0);
    mfp_set_input(m->mfp, 4, 1);
  }
  EXPECT_EQ(reg(MFP_TADR), 3) << "reloaded";
  EXPECT_EQ(pending(), 1u << MFP_CH_TIMER_A);
  set(MFP_AER, 0x06);
  // The input is high when AER is changed to falling edges, so that write makes no edge and this
  // fall is the first to count: 3 to 2.
  mfp_set_input(m->mfp, 4, 0);
  EXPECT_EQ(reg(MFP_TADR), 2) << "with AER bit 4 clear the falling edge counts";
  set(MFP_TACR, 0x00);
  mfp_set_input(m->mfp, 4, 1);
  mfp_set_input(m->mfp, 4, 0);
  EXPECT_EQ(reg(MFP_TADR), 2) << "only event-count mode counts edges";
}

// The timer is running and a request is posted, so the reset has both to stop. Running on for 10
// µs shows that no count comes from a timer event left behind.
TEST_F(MfpTest, ResetStopsTheTimersAndReleasesLevel6) {
  set(MFP_TADR, 0x40);
  set(MFP_TACR, 0x01);
  mfp_set_input(m->mfp, 3, 0);
  ASSERT_TRUE(requested());
  machine_reset(m);
  EXPECT_FALSE(requested());
  EXPECT_EQ(m->mfp->timer_events[0]->due, SCHED_NEVER);
  EXPECT_EQ(reg(MFP_TADR), 0x00);
  EXPECT_EQ(reg(24), 0x40) << "reload A survives";
  run(10e-6);
  EXPECT_EQ(reg(MFP_TADR), 0x00);
}

// Pulse-width mode: timer A counts at its prescale only while its input (V-DISP) is at the level
// AER bit 4 names, and holds its count in between, so the count spent measures the pulse.
TEST_F(MfpTest, PulseWidthModeCountsWhileTheInputIsActive) {
  struct Case {
    u8 aer;
    u32 active;
  };
  for (const Case& c : {Case{0x10, 1}, Case{0x00, 0}}) {
    SCOPED_TRACE(c.active ? "active high" : "active low");
    machine_reset(m);
    // The input is made inactive before the mode is set, so the timer starts out held.
    mfp_set_input(m->mfp, 4, !c.active);
    set(MFP_AER, c.aer);
    set(MFP_TADR, 100);
    set(MFP_TACR, 0x09);  // pulse width, 1 µs per count
    run(10e-6);
    EXPECT_EQ(reg(MFP_TADR), 100) << "waiting for the pulse";
    mfp_set_input(m->mfp, 4, c.active);
    // Five full counts fit into 5.5 µs, 100 to 95. The unfinished half count is not carried over:
    // the next pulse of 2.5 µs adds two counts and ends at 93, not 92.
    run(5.5e-6);
    EXPECT_EQ(reg(MFP_TADR), 95) << "counting during the pulse";
    mfp_set_input(m->mfp, 4, !c.active);
    run(10e-6);
    EXPECT_EQ(reg(MFP_TADR), 95) << "held after it";
    mfp_set_input(m->mfp, 4, c.active);
    run(2.5e-6);
    EXPECT_EQ(reg(MFP_TADR), 93) << "the next pulse counts on";
    set(MFP_TACR, 0x00);
    run(5e-6);
    EXPECT_EQ(reg(MFP_TADR), 93) << "stopped";
  }
  machine_reset(m);
  // V-DISP is high while AER names low as the active level, so the count is held until AER
  // changes. The 26 µs after that hold two counts of 12.5 µs, 50 to 48.
  mfp_set_input(m->mfp, 4, 1);
  set(MFP_TADR, 50);
  set(MFP_TACR, 0x0C);  // pulse width, 50 counts of 12.5 µs... while active low
  run(20e-6);
  EXPECT_EQ(reg(MFP_TADR), 50);
  set(MFP_AER, 0x10);
  run(26e-6);
  EXPECT_EQ(reg(MFP_TADR), 48) << "an AER write that makes the input active starts the count";
}

TEST_F(MfpTest, KeysArriveOneEvery240thOfASecondLowestCodeFirst) {
  // Pressed from the highest code down, so the order of arrival cannot come from the order of the
  // presses.
  press(0x7F);
  press(0x21);
  press(0x05);
  // Half a step in, so that each later run of one step passes exactly one key step.
  run(0.5 / 240);
  EXPECT_EQ(reg(MFP_RSR), 0x01) << "nothing before the first step";
  for (u8 byte : {0x05, 0x21, 0x7F}) {
    run(1.0 / 240);
    EXPECT_EQ(reg(MFP_RSR), 0x81);
    EXPECT_EQ(pending(), 1u << MFP_CH_RECEIVE);
    EXPECT_TRUE(requested());
    EXPECT_EQ(mfp_acknowledge(m->mfp), 0x4C);
    EXPECT_EQ(reg(MFP_UDR), byte);
    EXPECT_EQ(reg(MFP_RSR), 0x01);
  }
  // A step that finds the host's matrix equal to what was sent disarms the event. The releases
  // below arm it again, so their first byte comes a full step later.
  run(1.0 / 240);
  EXPECT_EQ(reg(MFP_RSR), 0x01);
  EXPECT_EQ(m->keyboard->step_event->due, SCHED_NEVER) << "no difference left: the event stops";
  release(0x21);
  release(0x7F);
  run(1.5 / 240);
  EXPECT_EQ(reg(MFP_UDR), 0xA1) << "a release carries bit 7";
  run(1.0 / 240);
  EXPECT_EQ(reg(MFP_UDR), 0xFF);
  // The matrix of sent keys follows the deliveries: 0x05 was not released and stays as bit 5 of
  // word 0, while the other two are gone.
  EXPECT_EQ(m->keyboard->sent[0], 1u << 5);
  EXPECT_EQ(m->keyboard->sent[1] | m->keyboard->sent[2] | m->keyboard->sent[3], 0u);
}

// A step compares the host's matrix with what was sent. Here the two agree again before the first
// step, so there is no byte to send and the event stops.
TEST_F(MfpTest, KeyPressedAndReleasedWithinAFrameSendsNothing) {
  press(0x30);
  release(0x30);
  run(1.5 / 240);
  EXPECT_EQ(reg(MFP_RSR), 0x01);
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(m->keyboard->step_event->due, SCHED_NEVER);
}

// The X68000 was told of a key that the host of the machine loading the state does not hold.
TEST_F(MfpTest, AKeyHeldInASavedStateIsLetGoAfterTheLoad) {
  press(0x10);
  run(1.5 / 240);
  // Reading the byte also empties the receiver before the state is saved. A full one would hold
  // the release back in the other Machine.
  ASSERT_EQ(reg(MFP_UDR), 0x10);
  MemoryStateStream saved;
  memory_state_stream_init(&saved);
  machine_save_state(m, &saved.stream);
  Machine* other = machine_create(ipl.data(), cgrom.data());
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(machine_load_state(other, &saved.stream)) << state_refused_name(&saved.stream);
  // Key 0x10 is bit 16 of word 0. The new Machine's host matrix does not hold it, so the next step
  // finds a difference and sends 0x10 | 0x80 = 0x90.
  EXPECT_EQ(other->keyboard->sent[0], 0x10000u);
  machine_run_frame(other, 1.5 / 240);
  EXPECT_EQ(bus_read8(other->bus, MFP_BASE + 2 * MFP_UDR), 0x90) << "the release";
  EXPECT_EQ(other->keyboard->sent[0], 0u);
  machine_destroy(other);
}

// The host's feed is asked for one change whenever all before it were sent: a press and its
// release both arrive, and in the order given, not by key code.
TEST_F(MfpTest, TheHostsKeyFeedArrivesInItsOrderOneChangeAtATime) {
  // Hands out one code per call, with bit 7 set for a release, and -1 once it has no more.
  struct Feed {
    std::vector<i32> changes;
    size_t next = 0;
  } feed{{0x70, 0x1E, 0x9E, 0xF0, 0x30, 0xB0}};
  m->keyboard->feed = [](void* user) {
    auto* f = static_cast<Feed*>(user);
    return f->next < f->changes.size() ? f->changes[f->next++] : -1;
  };
  m->keyboard->feed_user = &feed;
  // The feed changes nothing in the host's matrix, so the key event has to be started by hand.
  keyboard_arm(m->keyboard);
  std::vector<i32> received;
  // Twelve steps for six changes leave steps over in which the empty feed can stop the event.
  // Reading UDR in the loop frees the receiver for the next change.
  for (int step = 0; step < 12; ++step) {
    run(1.0 / 240);
    if (reg(MFP_RSR) & 0x80) received.push_back(reg(MFP_UDR));
    set(MFP_RSR, 0x01);
  }
  EXPECT_EQ(received, feed.changes);
  EXPECT_EQ(m->keyboard->step_event->due, SCHED_NEVER) << "the event stops once the feed is empty";
}

TEST_F(MfpTest, AFullReceiverHoldsTheNextKeyChangeBack) {
  set(MFP_RSR, 0x00);  // the receiver enable is not examined
  press(0x10);
  press(0x11);
  run(1.5 / 240);
  // Two more steps pass while 0x10 is still unread. Key 0x11 is neither sent nor marked as sent,
  // so a later step finds the difference again and delivers it.
  run(2.0 / 240);
  EXPECT_EQ(m->keyboard->sent[0], 0x10000u) << "only the delivered change counts as sent";
  EXPECT_EQ(reg(MFP_UDR), 0x10);
  EXPECT_EQ(reg(MFP_RSR), 0x00);
  run(1.0 / 240);
  EXPECT_EQ(reg(MFP_RSR), 0x80) << "the held change follows once the byte was read";
  EXPECT_EQ(reg(MFP_UDR), 0x11);
  EXPECT_EQ(m->keyboard->sent[0], 0x30000u);
  run(1.0 / 240);
  EXPECT_EQ(m->keyboard->step_event->due, SCHED_NEVER);
}

TEST_F(MachineTest, KeyChangesReachTheMatrixAndStartTheKeyStepOnce) {
  ASSERT_EQ(m->keyboard->step_event->due, SCHED_NEVER);
  // keyboard_change takes the code in the low seven bits and a release in bit 7, so 0x9E further
  // down lets this key go again.
  keyboard_change(m->keyboard, 0x1E);  // A: word 0, bit 30
  EXPECT_EQ(m->keyboard->host[0], 1u << 30);
  EXPECT_DOUBLE_EQ(m->keyboard->step_event->due, 1.0 / 240);
  EXPECT_DOUBLE_EQ(m->keyboard->step_event->period, 1.0 / 240);

  m->keyboard->step_event->due = 0.001;  // part of the way there: a repeated press must not restart it
  keyboard_change(m->keyboard, 0x1E);
  EXPECT_DOUBLE_EQ(m->keyboard->step_event->due, 0.001);

  keyboard_change(m->keyboard, 0x70 | 0x80);  // a release of a key that is up changes nothing
  keyboard_change(m->keyboard, 0x71);         // CTRL: word 3, bit 17
  EXPECT_EQ(m->keyboard->host[3], 1u << 17);
  keyboard_change(m->keyboard, 0x9E);
  EXPECT_EQ(m->keyboard->host[0], 0u);
}

TEST_F(MachineTest, KeysTheX68000AlreadyKnowsLeaveTheKeyStepAlone) {
  // The press makes the host's matrix equal to what was sent, so there is nothing to report. Key
  // 0x23 is word 1, bit 3.
  m->keyboard->sent[1] = 1u << 3;  // key 0x23 (H) reported as down
  keyboard_change(m->keyboard, 0x23);
  EXPECT_EQ(m->keyboard->host[1], 1u << 3);
  EXPECT_EQ(m->keyboard->step_event->due, SCHED_NEVER);
}

}  // namespace
