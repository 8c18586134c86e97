// The Z8530 through the bus and the scheduler: register pointer, read registers, the mouse packet
// on channel B a character at a time with its interrupts and vectors, and the RS-232C line on
// channel A.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/state.h"
#include "machine_fixture.h"

namespace {

// Programs the serial chip through bus writes, lets emulated time pass with short frame runs, then
// checks registers, interrupt level and received or sent bytes. A typical test sets up a channel,
// triggers traffic (an RTS edge for the mouse, host bytes or a data port write for the line), runs
// a fraction or multiple of a character time and polls. Interrupt tests also go through the
// handler's sequence: acknowledge, read the data, then reset the highest interrupt under service.
// Timings are derived from the programmed time constant, so a change to a setup routine needs the
// matching change in its character time constant.
constexpr u32 B = SCC_CHANNEL_B;
constexpr u32 A = SCC_CHANNEL_A;
// Indexed by channel number, so channel A's port comes first even though its address is the higher
// one. The ports sit on odd addresses.
constexpr u32 COMMAND[2] = {0xE98005, 0xE98001};
constexpr u32 DATA[2] = {0xE98007, 0xE98003};

// Adds register access by number, ready-made setups for the two channels and a log of transmitted
// characters to the machine fixture.
struct SccTest : MachineTest {
  // Each character that left channel A with its completion time in seconds, filled by the callback
  // that line_setup installs.
  std::vector<std::pair<u8, f64>> sent;

  // Register 0 takes the value directly; others need a pointer write first, low three bits plus
  // 0x08 (point high) from register 8 up, so 12 becomes 0x0C. It relies on the pointer being 0 on
  // entry and leaves it there, since the second access consumes it.
  void wr(u32 ch, u32 reg, u8 v) {
    if (reg) bus_write8(m->bus, COMMAND[ch], u8(reg & 7) | (reg >= 8 ? 0x08 : 0));
    bus_write8(m->bus, COMMAND[ch], v);
  }
  // Uses the same pointer sequence as wr, with a read as the second access. RR0 needs no pointer
  // write, so polling it is a single bus read.
  u8 rr(u32 ch, u32 reg) {
    if (reg) bus_write8(m->bus, COMMAND[ch], u8(reg & 7) | (reg >= 8 ? 0x08 : 0));
    return bus_read8(m->bus, COMMAND[ch]);
  }
  u8 data(u32 ch) { return bus_read8(m->bus, DATA[ch]); }
  void run(f64 seconds) { machine_run_frame(m, seconds); }
  // Looks at the assert flag of the CPU's level 5 event, so it shows what the processor would see
  // and not just the chip's own pending bits.
  bool level5() const { return m->cpu->irq->events[5]->id & CPU_IRQ_ASSERT; }
  // Stands in for the processor's interrupt acknowledge. It returns the vector, or -1 when the
  // chip supplies none, and puts the acknowledged source under service until a 0x38 command to
  // WR0.
  i32 acknowledge() { return machine_irq_ack(m, 5); }
  // Channel B as the mouse driver sets it up: 4734 baud (time constant 31, clock × 16), 8 data
  // bits, one stop bit, receiver on, receive mode `wr1`, vector 0x50.
  void mouse_setup(u8 wr1 = 0x10, u8 wr9 = 0x08) {
    wr(B, 4, 0x44);
    wr(B, 12, 31);
    wr(B, 13, 0);
    wr(B, 3, 0xC1);
    wr(B, 1, wr1);
    wr(B, 2, 0x50);
    // The master interrupt enable (0x08) comes last, after mode and vector are in place. Tests
    // pass other values to vary the vector or keep interrupts off.
    wr(B, 9, wr9);
  }
  // Ten bits (start, eight data, stop) at PCLK / (2 × 16 × (31 + 2)), about 2.11 ms. The chip adds
  // 2 to the time constant, hence 33.
  static constexpr f64 MOUSE_CHAR = 10.0 / (SCC_PCLK / (2.0 * 16 * 33));
  // Drops RTS before raising it, because the mouse answers the rising edge and not the level. A
  // call made while a packet is still being sent starts nothing new.
  void request_packet() {
    wr(B, 5, 0x00);
    wr(B, 5, 0x02);
  }
  // Channel A at 9765.6 baud (time constant 14, clock × 16), 8 data bits, one stop bit.
  void line_setup() {
    wr(A, 4, 0x44);
    wr(A, 12, 14);
    wr(A, 13, 0);
    wr(A, 3, 0xC1);
    // Eight transmit bits with the transmitter enabled. WR1 is left alone, so tests that want
    // interrupts on this channel set it themselves.
    wr(A, 5, 0x68);
    // The callback is a lambda without captures, so the fixture travels through the user pointer
    // and is cast back there.
    m->scc->serial_user = this;
    m->scc->serial_out = [](void* user, u8 byte, f64 time) {
      static_cast<SccTest*>(user)->sent.emplace_back(byte, time);
    };
  }
  // Ten bits with divisor 14 + 2 = 16, about 1.02 ms a character.
  static constexpr f64 CHAR_TIME = 10.0 / (SCC_PCLK / (2.0 * 16 * 16));
};

// The mouse latches its movement at the rising RTS and sends status, X and Y one character time
// apart at channel B's rate, each followed by its own receive interrupt.
TEST_F(SccTest, MouseBytesArriveOneCharacterTimeApartEachWithItsInterrupt) {
  mouse_setup();
  m->mouse->dx = 3;
  m->mouse->dy = -2;
  m->mouse->buttons = 2;
  request_packet();
  EXPECT_EQ(m->mouse->dx, 0) << "latched at RTS";
  const u8 packet[] = {0x02, 0x03, 0xFE};
  for (u8 expected : packet) {
    run(MOUSE_CHAR * 0.9);
    EXPECT_EQ(rr(B, 0) & 0x01, 0x00) << "still on the line";
    EXPECT_FALSE(level5());
    // The extra microsecond steps just past the arrival time. Over three bytes it adds up to only
    // 3 µs, far less than the tenth of a character (about 211 µs) left before the next "still on
    // the line" check.
    run(MOUSE_CHAR * 0.1 + 1e-6);
    EXPECT_EQ(rr(B, 0) & 0x01, 0x01);
    ASSERT_TRUE(level5());
    EXPECT_EQ(acknowledge(), 0x50);
    EXPECT_FALSE(level5()) << "the acknowledge releases the level";
    EXPECT_EQ(data(B), expected);
    EXPECT_EQ(rr(B, 0) & 0x01, 0x00);
    // Reset highest interrupt under service; without it the next byte would arrive but raise no
    // interrupt.
    wr(B, 0, 0x38);
  }
  run(MOUSE_CHAR * 3);
  EXPECT_FALSE(level5()) << "three bytes a packet";
  EXPECT_EQ(data(B), 0x00) << "nothing more to read";
}

TEST_F(SccTest, MouseTimingFollowsChannelBsRate) {
  mouse_setup();
  wr(B, 12, 64);  // half the rate
  wr(B, 4, 0x4C);  // two stop bits
  request_packet();
  // Time constant 64 gives divisor 66, twice the usual 33, and the second stop bit makes eleven
  // bits a character.
  const f64 slow = 11.0 / (SCC_PCLK / (2.0 * 16 * 66));
  // Splitting the run at 2.9 and 3.1 characters brackets the third arrival, so both a rate that is
  // too fast and one that is too slow fail.
  run(slow * 2.9);
  EXPECT_EQ(m->scc->channel[B].rx_count, 2u);
  run(slow * 0.2);
  EXPECT_EQ(m->scc->channel[B].rx_count, 3u);
}

TEST_F(SccTest, OnlyARisingRtsWithTheReceiverOnTakesASnapshot) {
  mouse_setup();
  request_packet();
  run(MOUSE_CHAR * 3.5);
  // Empties the buffer so that a set receive bit further down could only come from a new packet.
  for (int i = 0; i < 3; ++i) data(B);
  m->mouse->dx = 9;
  wr(B, 5, 0x02);
  run(MOUSE_CHAR * 3.5);
  EXPECT_EQ(rr(B, 0) & 0x01, 0x00) << "RTS already set";
  EXPECT_EQ(m->mouse->dx, 9);
  // Eight-bit setting kept, receiver enable bit cleared.
  wr(B, 3, 0xC0);
  request_packet();
  run(MOUSE_CHAR * 3.5);
  EXPECT_EQ(rr(B, 0) & 0x01, 0x00) << "receiver off";
  EXPECT_EQ(m->mouse->dx, 9) << "the movement waits for a packet that is received";
  wr(B, 3, 0xC1);
  request_packet();
  EXPECT_EQ(m->mouse->dx, 0);
  // Half way through the second character the mouse is still sending, so the RTS edge that follows
  // must leave the new movement unlatched.
  run(MOUSE_CHAR * 1.5);
  wr(B, 5, 0x00);
  m->mouse->dx = 4;
  wr(B, 5, 0x02);
  EXPECT_EQ(m->mouse->dx, 4) << "a packet still being sent is not restarted";
}

// Movement saturates to -128..127 and the status byte carries the overflow: 0x10 for X too high,
// 0x20 X too low, 0x40 Y too high, 0x80 Y too low, with the buttons in the low two bits. For
// example dx -129, dy 128 and buttons 3 give 0x20 + 0x40 + 0x03 = 0x63, then 0x80 and 0x7F.
TEST_F(SccTest, PacketClampsMovementAndFlagsOverflow) {
  struct Case {
    i32 dx, dy;
    u32 buttons;
    u8 status, x, y;
  } cases[] = {
      {300, -5, 1, 0x11, 0x7F, 0xFB},
      {-129, 128, 3, 0x63, 0x80, 0x7F},
      {127, -128, 0, 0x00, 0x7F, 0x80},
      {-65535, -65535, 2, 0xA2, 0x80, 0x80},
  };
  mouse_setup();
  for (const Case& c : cases) {
    m->mouse->dx = c.dx;
    m->mouse->dy = c.dy;
    m->mouse->buttons = c.buttons;
    request_packet();
    run(MOUSE_CHAR * 3.5);
    EXPECT_EQ(data(B), c.status) << c.dx << "," << c.dy;
    EXPECT_EQ(data(B), c.x) << c.dx;
    EXPECT_EQ(data(B), c.y) << c.dy;
  }
}

// WR9 bit 0 puts the source code into the vector, bit 4 moves it from bits 3-1 to bits 6-4, and
// bit 1 suppresses the vector. Channel B receive is code 010, so 0xFF becomes 0xF1 + 0x04 = 0xF5
// with status low and 0x8F + 0x20 = 0xAF with status high. With no vector the acknowledge returns
// -1 but still releases the level.
TEST_F(SccTest, AcknowledgeVectorFollowsWr9) {
  struct Case {
    u8 wr9, vector;
    i32 expected;
  } cases[] = {
      {0x08, 0x50, 0x50},  {0x09, 0x50, 0x54}, {0x09, 0xFF, 0xF5}, {0x19, 0x50, 0x20},
      {0x19, 0xFF, 0xAF},  {0x0A, 0x50, -1},   {0x0B, 0x50, -1},
  };
  for (const Case& c : cases) {
    scc_reset(m->scc);
    // The mouse keeps sending across a chip reset, and a request during that time would be
    // ignored, so the old packet has to run out first.
    run(MOUSE_CHAR * 4);  // the packet before goes to a receiver that is off
    mouse_setup(0x10, c.wr9);
    wr(B, 2, c.vector);
    request_packet();
    run(MOUSE_CHAR * 1.1);
    ASSERT_TRUE(level5());
    EXPECT_EQ(acknowledge(), c.expected) << std::hex << "WR9 " << int(c.wr9) << " vector " << int(c.vector);
    EXPECT_FALSE(level5());
  }
}

// Every character, the first only (after the mode is set or an "enable on next character"
// command), or none.
TEST_F(SccTest, ReceiveModeDecidesHowManyInterruptsAPacketRaises) {
  struct Case {
    u8 wr1;
    int first_packet, second_packet;
  } cases[] = {{0x08, 1, 0}, {0x10, 3, 3}, {0x00, 0, 0}, {0x18, 0, 0}};
  for (const Case& c : cases) {
    scc_reset(m->scc);
    run(MOUSE_CHAR * 4);
    mouse_setup(c.wr1);
    int interrupts[2] = {};
    for (int& count : interrupts) {
      request_packet();
      // Eight half-character steps cover four character times, enough for all three bytes, while
      // each interrupt is still served before the next byte arrives.
      for (int step = 0; step < 8; ++step) {
        run(MOUSE_CHAR * 0.5);
        if (!level5()) continue;
        ++count;
        acknowledge();
        data(B);  // one byte an interrupt, as a handler takes them
        wr(B, 0, 0x38);
      }
      while (rr(B, 0) & 0x01) data(B);
      wr(B, 5, 0x00);
    }
    EXPECT_EQ(interrupts[0], c.first_packet) << "WR1 " << int(c.wr1);
    EXPECT_EQ(interrupts[1], c.second_packet) << "WR1 " << int(c.wr1);
  }
  scc_reset(m->scc);
  run(MOUSE_CHAR * 4);
  mouse_setup(0x08);
  request_packet();
  run(MOUSE_CHAR * 3.5);
  acknowledge();
  for (int i = 0; i < 3; ++i) data(B);
  wr(B, 0, 0x38);
  // The command is needed because the first-character mode disarms itself after one interrupt, as
  // the zero for the second packet in the table shows.
  wr(B, 0, 0x20);  // enable the interrupt on the next character
  wr(B, 5, 0x00);
  request_packet();
  run(MOUSE_CHAR * 1.1);
  EXPECT_TRUE(level5()) << "the command arms the first-character interrupt again";
}

TEST_F(SccTest, TheNextInterruptWaitsForTheResetOfTheHighestIus) {
  mouse_setup();
  request_packet();
  run(MOUSE_CHAR * 1.1);
  ASSERT_TRUE(level5());
  acknowledge();
  // The first byte is deliberately left unread and its service not ended, so the other two pile up
  // behind it.
  run(MOUSE_CHAR * 2);
  EXPECT_EQ(m->scc->channel[B].rx_count, 3u);
  EXPECT_FALSE(level5()) << "no second interrupt while the first is under service";
  wr(B, 0, 0x38);
  // A tiny run lets the scheduler deliver the request before the level is checked.
  run(1e-6);
  EXPECT_TRUE(level5()) << "the unread bytes are still pending";
}

// An acknowledge that finds nothing pending must not mark a source as under service, or the next
// character would be blocked. No 0x38 command is sent in between, so the second interrupt proves
// it. Its vector is 0x50 with channel A receive, code 110, in bits 3-1: 0x50 + 0x0C = 0x5C.
TEST_F(SccTest, ARequestPolledAwayBeforeItsAcknowledgeLeavesNothingUnderService) {
  line_setup();
  wr(A, 1, 0x10);
  wr(A, 2, 0x50);
  wr(A, 9, 0x09);
  const u8 first = 'a', second = 'b';
  scc_serial_receive(m->scc, &first, 1);
  run(CHAR_TIME * 1.5);
  ASSERT_TRUE(level5());
  EXPECT_EQ(data(A), 'a') << "read before the processor takes the interrupt";
  EXPECT_EQ(acknowledge(), -1) << "no source left to give a vector";
  scc_serial_receive(m->scc, &second, 1);
  run(CHAR_TIME * 1.5);
  EXPECT_TRUE(level5()) << "the next character interrupts";
  EXPECT_EQ(acknowledge(), 0x5C);
}

TEST_F(SccTest, InterruptsWaitForTheMasterEnable) {
  mouse_setup(0x10, 0x00);
  request_packet();
  // Longer than the roughly 6.3 ms of a packet, so all three bytes are waiting when the master
  // enable is set.
  run(0.01);
  EXPECT_FALSE(level5());
  wr(B, 9, 0x08);
  run(1e-6);
  EXPECT_TRUE(level5());
}

TEST_F(SccTest, RegisterPointerSelectsOneAccessThenReturnsToZero) {
  // A single write to WR0: 0x08 is point high and 3 the low pointer bits, which together select
  // register 11 for the next access.
  wr(B, 0, 0x0B);
  bus_write8(m->bus, COMMAND[B], 0x5A);
  EXPECT_EQ(m->scc->channel[B].wr[11], 0x5A) << "point high reaches WR11";
  EXPECT_EQ(m->scc->channel[B].wr[0], 0x0B);
  bus_write8(m->bus, COMMAND[B], 0x03);
  bus_write8(m->bus, COMMAND[B], 0xC1);
  EXPECT_EQ(m->scc->channel[B].wr[3], 0xC1);
  EXPECT_EQ(m->scc->channel[B].reg_pointer, 0u);
  wr(B, 12, 0x34);
  wr(B, 13, 0x12);
  wr(B, 15, 0xFF);
  EXPECT_EQ(rr(B, 12), 0x34);
  EXPECT_EQ(rr(B, 13), 0x12);
  EXPECT_EQ(rr(B, 15), 0xFA) << "WR15 bits 0 and 2 read 0";
  EXPECT_EQ(rr(A, 12), 0x00) << "each channel has its own registers";
  bus_write8(m->bus, COMMAND[B], 0x0C);
  // This read consumes the pointer and returns RR12; the read after it has to see RR0.
  bus_read8(m->bus, COMMAND[B]);
  EXPECT_EQ(bus_read8(m->bus, COMMAND[B]), 0x44) << "a read returns the pointer to RR0";
}

// After a reset RR0 shows Tx buffer empty and the Tx underrun/EOM latch with the line bits, RR1
// all sent with residue code 011, WR15 its reset value; RR4-RR7, RR9, RR11 and RR14 are images.
TEST_F(SccTest, ReadRegistersAtRest) {
  struct Case {
    u32 ch, reg;
    u8 expected;
  } cases[] = {
      {B, 0, 0x44},  {A, 0, 0x6C},  {B, 1, 0x07},  {A, 1, 0x07},  {A, 2, 0x50},  {B, 2, 0x56},
      {A, 3, 0x00},  {B, 3, 0x00},  {B, 4, 0x44},  {A, 4, 0x6C},  {B, 5, 0x07},  {A, 5, 0x07},
      {A, 6, 0x50},  {B, 6, 0x56},  {A, 7, 0x00},  {B, 7, 0x00},  {A, 8, 0x00},  {B, 9, 0x00},
      {B, 10, 0x00}, {A, 11, 0xF8}, {B, 11, 0xF8}, {A, 14, 0x00}, {A, 15, 0xF8}, {B, 15, 0xF8},
  };
  machine_reset(m);
  // Written through B but read back unchanged as RR2 on A. On B the same register includes the
  // status, and with nothing pending the code is 011, hence 0x50 + 0x06 = 0x56.
  wr(B, 2, 0x50);
  for (const Case& c : cases)
    EXPECT_EQ(rr(c.ch, c.reg), c.expected) << (c.ch == A ? "A" : "B") << " RR" << c.reg;
  wr(A, 9, 0x10);
  // With status high the code goes into bits 4 to 6 in reversed order, so 011 becomes 110 and 0x50
  // turns into 0x60.
  EXPECT_EQ(rr(B, 2), 0x60) << "no source pending, status high";
  EXPECT_EQ(data(A), 0x00);
  EXPECT_EQ(bus_read8(m->bus, 0xE98000), 0xFF);
  EXPECT_EQ(bus_read8(m->bus, 0xE99FF6), 0xFF);
  // The low three address bits are 1, as in channel B's command port, so this reads B's RR0.
  EXPECT_EQ(bus_read8(m->bus, 0xE99FF9), 0x44) << "the ports repeat through the page";
}

TEST_F(SccTest, ImagesFollowTheirRegistersAndTheUnderrunLatchResets) {
  wr(B, 13, 0x5A);
  // Bits 0 and 2 are dropped on the way back, so 0x0F reads as 0x0A.
  wr(B, 15, 0x0F);
  EXPECT_EQ(rr(B, 9), 0x5A) << "RR9 shows RR13";
  EXPECT_EQ(rr(B, 11), 0x0A) << "RR11 shows RR15";
  mouse_setup();
  request_packet();
  run(MOUSE_CHAR * 1.1);
  EXPECT_EQ(rr(B, 4), rr(B, 0));
  EXPECT_EQ(rr(B, 4) & 0x01, 0x01);
  EXPECT_EQ(rr(A, 7), rr(A, 3));
  EXPECT_EQ(rr(A, 7), SCC_IP_B_RX);
  wr(A, 0, 0xC0);
  EXPECT_EQ(rr(A, 0) & 0x40, 0x00) << "reset Tx underrun/EOM latch, channel A only";
  EXPECT_EQ(rr(B, 0) & 0x40, 0x40);
  wr(A, 9, 0x80);
  EXPECT_EQ(rr(A, 0) & 0x40, 0x40) << "set again by the channel reset";
  EXPECT_EQ(rr(A, 15), 0xF8);
}

TEST_F(SccTest, Wr2AndWr9AreSharedByBothChannels) {
  wr(A, 2, 0x70);
  // The mask leaves out bits 3-1, where channel B's RR2 shows the interrupt status instead of the
  // written vector.
  EXPECT_EQ(rr(B, 2) & 0xF1, 0x70);
  wr(A, 9, 0x08);
  // Also rewrites the shared vector to 0x50 and turns the master enable off again, so the
  // interrupt below depends on the WR9 write through channel A.
  mouse_setup(0x10, 0x00);
  wr(A, 9, 0x09);
  request_packet();
  run(MOUSE_CHAR * 1.1);
  ASSERT_TRUE(level5()) << "WR9 written through channel A enables the mouse interrupt";
  EXPECT_EQ(acknowledge(), 0x54);
  EXPECT_EQ(rr(A, 3), SCC_IP_B_RX);
  wr(A, 3, 0xC1);
  EXPECT_EQ(rr(A, 3), SCC_IP_B_RX) << "channel A's WR3 leaves channel B's pending bit alone";
  data(B);
  EXPECT_EQ(rr(A, 3), 0x00) << "reading the byte ends the request";
}

// Receiver on and RTS rising are the very conditions that make channel B latch the movement; on
// channel A they must have no such effect.
TEST_F(SccTest, RtsOnChannelALeavesTheMouseAlone) {
  wr(A, 3, 0x01);
  m->mouse->dx = 40;
  wr(A, 5, 0x02);
  EXPECT_EQ(m->mouse->dx, 40);
  EXPECT_EQ(rr(A, 0) & 0x01, 0x00);
}

TEST_F(SccTest, TransmitterPacesCharactersAtTheBaudRate) {
  line_setup();
  EXPECT_DOUBLE_EQ(scc_char_time(m->scc, true), CHAR_TIME);
  const f64 start = scc_time(m->scc);
  // The first byte goes straight into the idle shifter, which frees the one-byte buffer for the
  // second. That second byte starts when the first has finished, so the completions lie exactly
  // one character apart.
  bus_write8(m->bus, DATA[A], 'H');
  EXPECT_EQ(rr(A, 0) & 0x04, 0x04) << "the byte moved on to the line at once";
  EXPECT_EQ(rr(A, 1), 0x06) << "not all sent";
  wr(A, 8, 'i');
  EXPECT_EQ(rr(A, 0) & 0x04, 0x00) << "the buffer holds the second byte";
  run(CHAR_TIME * 1.5);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(rr(A, 0) & 0x04, 0x04);
  run(CHAR_TIME);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 'H');
  EXPECT_EQ(sent[1].first, 'i');
  EXPECT_NEAR(sent[0].second - start, CHAR_TIME, 1e-6);
  EXPECT_NEAR(sent[1].second - sent[0].second, CHAR_TIME, 1e-6);
  EXPECT_EQ(rr(A, 1), 0x07);
}

TEST_F(SccTest, TransmitterWaitsForItsEnableAndMasksToTheCharacterLength) {
  line_setup();
  // Seven data bits (0x20) with the transmit enable, 0x08, still clear. The byte stays in the
  // buffer until the write of 0x28.
  wr(A, 5, 0x20);
  bus_write8(m->bus, DATA[A], 0xFF);
  run(0.01);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(rr(A, 0) & 0x04, 0x00);
  wr(A, 5, 0x28);
  run(0.01);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 0x7F) << "seven data bits";
  // Start, seven data bits and stop make nine bits; 512 is 2 × 16 × 16.
  EXPECT_NEAR(scc_char_time(m->scc, true), 9.0 / (SCC_PCLK / 512), 1e-12);
}

TEST_F(SccTest, ReceiverTakesHostBytesAtTheBaudRateInOrder) {
  line_setup();
  const u8 text[] = {'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(scc_serial_receive(m->scc, text, 5), 5u);
  run(CHAR_TIME * 0.9);
  EXPECT_EQ(rr(A, 0) & 0x01, 0x00) << "the first byte is still on the line";
  run(CHAR_TIME * 0.2);
  EXPECT_EQ(rr(A, 0) & 0x01, 0x01);
  // Long enough for all five bytes, yet the receiver stops at three. The other two stay in the
  // host queue and are paced in once the buffer has been read, so none is lost.
  run(CHAR_TIME * 10);
  EXPECT_EQ(m->scc->channel[A].rx_count, 3u) << "three bytes fill the receive buffer; the rest wait";
  std::vector<u8> got;
  while (rr(A, 0) & 0x01) got.push_back(data(A));
  run(CHAR_TIME * 3);
  while (rr(A, 0) & 0x01) got.push_back(rr(A, 8));
  EXPECT_EQ(got, std::vector<u8>(text, text + 5));
}

TEST_F(SccTest, HostQueueRefusesWhatDoesNotFit) {
  // No time runs between the two calls, so the queue stays full and the second one has to return
  // 0.
  std::vector<u8> bytes(SCC_HOST_QUEUE + 10, 0x41);
  EXPECT_EQ(scc_serial_receive(m->scc, bytes.data(), u32(bytes.size())), SCC_HOST_QUEUE);
  EXPECT_EQ(scc_serial_receive(m->scc, bytes.data(), 1), 0u);
}

TEST_F(SccTest, ChannelAInterruptsWithItsOwnStatusCodes) {
  line_setup();
  wr(B, 2, 0x40);
  // Receive interrupt on every character (0x10) plus the transmit interrupt (0x02).
  wr(A, 1, 0x12);
  wr(A, 9, 0x09);
  bus_write8(m->bus, DATA[A], 'x');
  EXPECT_EQ(rr(A, 3), SCC_IP_A_TX);
  // Much shorter than a character: the interrupt comes from the buffer emptying into the shifter,
  // not from the end of 'x'. Code 100 in bits 3-1 adds 0x08 to the vector 0x40.
  run(0.0001);
  ASSERT_TRUE(level5()) << "the empty transmit buffer interrupts";
  EXPECT_EQ(acknowledge(), 0x48) << "channel A transmit, code 100";
  wr(A, 0, 0x28);
  EXPECT_EQ(rr(A, 3), 0x00) << "reset transmit interrupt pending";
  wr(A, 0, 0x38);
  const u8 byte = 'y';
  scc_serial_receive(m->scc, &byte, 1);
  run(CHAR_TIME * 1.1);
  ASSERT_TRUE(level5()) << "a received character interrupts at once";
  EXPECT_EQ(acknowledge(), 0x4C) << "channel A receive, code 110";
  EXPECT_EQ(data(A), 'y');
  EXPECT_EQ(rr(A, 3), 0x00);
  wr(A, 0, 0x38);
  run(0.01);
  EXPECT_FALSE(level5());
}

TEST_F(SccTest, ChannelResetsThroughWr9) {
  line_setup();
  const u8 bytes[] = {1, 2};
  scc_serial_receive(m->scc, bytes, 2);
  run(CHAR_TIME * 3);
  mouse_setup();
  request_packet();
  run(MOUSE_CHAR * 3.5);
  // 0x80 resets channel A alone and 0x40 channel B alone. Both hold received bytes beforehand, so
  // a reset that reached the wrong channel would show in the counts.
  wr(A, 9, 0x80);
  EXPECT_EQ(m->scc->channel[A].rx_count, 0u);
  EXPECT_EQ(m->scc->channel[B].rx_count, 3u);
  wr(B, 9, 0x40);
  EXPECT_EQ(m->scc->channel[B].rx_count, 0u);
}

TEST_F(SccTest, ResetClearsBothChannelsAndReleasesTheLevel) {
  mouse_setup();
  request_packet();
  // Stops after the first byte, so two more are still to come from the mouse when the machine is
  // reset.
  run(MOUSE_CHAR * 1.1);
  ASSERT_TRUE(level5());
  machine_reset(m);
  EXPECT_FALSE(level5());
  EXPECT_EQ(rr(B, 0), 0x44);
  run(MOUSE_CHAR * 3);
  EXPECT_EQ(rr(B, 0), 0x44) << "the rest of the packet finds the receiver off";
  EXPECT_EQ(m->scc->irq_active, 0u);
  EXPECT_EQ(m->scc->channel[B].wr[9], 0);
}

TEST_F(SccTest, StateRoundTripsAndBoundsWhatItLoads) {
  mouse_setup();
  m->mouse->dx = 5;
  request_packet();
  // One byte received and two still to be sent, so the saved state has a pending interrupt, a
  // mouse packet in progress and, after the next lines, a character on channel A's line.
  run(MOUSE_CHAR * 1.1);
  line_setup();
  bus_write8(m->bus, DATA[A], 'q');
  MemoryStateStream saved;
  memory_state_stream_init(&saved);
  scc_state(m->scc, &saved.stream, true);
  const SccChannel before = m->scc->channel[B];
  const u32 ticks = u32(m->scc->ticks);

  // Wipes the live state first so that the values compared below can only come from the load.
  scc_reset(m->scc);
  m->scc->ticks = 0;
  scc_state(m->scc, &saved.stream, false);
  EXPECT_EQ(std::memcmp(&m->scc->channel[B], &before, sizeof before), 0);
  EXPECT_EQ(m->scc->irq_active, 1u);
  EXPECT_EQ(m->scc->ticks, ticks);
  EXPECT_EQ(m->scc->tx.sending, 1u);
  EXPECT_EQ(m->scc->mouse.left, 2u);
  // Covers both the remaining mouse bytes and the single line character, showing that the loaded
  // transfers resume and run to their end.
  run(0.01);
  ASSERT_EQ(sent.size(), 1u) << "the character on the line finishes after the load";
  EXPECT_EQ(sent[0].first, 'q');
  EXPECT_EQ(data(B), 0x00) << "status";
  EXPECT_EQ(data(B), 0x05) << "X, received after the load";

  // A damaged file: pointer, count and flags out of range.
  MemoryStateStream damaged;
  memory_state_stream_init(&damaged);
  const u32 flag = 0xFFFFFFFF, nine = 9;
  damaged.stream.write_chunk(&damaged.stream, fourcc("XSCC"), fourcc("C0RP"), &flag, 4);
  damaged.stream.write_chunk(&damaged.stream, fourcc("XSCC"), fourcc("C0RC"), &flag, 4);
  damaged.stream.write_chunk(&damaged.stream, fourcc("XSCC"), fourcc("C1RC"), &nine, 4);
  damaged.stream.write_chunk(&damaged.stream, fourcc("XSCC"), fourcc("IIRQ"), &flag, 4);
  damaged.stream.write_chunk(&damaged.stream, fourcc("XSCC"), fourcc("PEND"), &flag, 4);
  // Each value is brought into range on load: the pointer to 15, the counts to the three-byte
  // buffer, the active flag to 1, and the pending set to the three known sources.
  scc_state(m->scc, &damaged.stream, false);
  EXPECT_EQ(m->scc->channel[A].reg_pointer, 15u);
  EXPECT_EQ(m->scc->channel[A].rx_count, 3u);
  EXPECT_EQ(m->scc->channel[B].rx_count, 3u);
  EXPECT_EQ(m->scc->irq_active, 1u);
  EXPECT_EQ(m->scc->pending, u32(SCC_IP_A_RX | SCC_IP_A_TX | SCC_IP_B_RX));
}

TEST_F(SccTest, StateChunksHaveTheirFixedSizes) {
  MemoryStateStream saved;
  memory_state_stream_init(&saved);
  scc_state(m->scc, &saved.stream, true);
  const std::pair<u32, u32> sizes[] = {{fourcc("C0WR"), 16}, {fourcc("C1RP"), 4}, {fourcc("C1RX"), 3},
                                       {fourcc("C0RC"), 4},  {fourcc("IIRQ"), 4}, {fourcc("TXBF"), 1},
                                       {fourcc("TICK"), 8}};
  // Holds the largest chunk listed, the 16 write registers of a channel.
  u8 buffer[16];
  for (const auto& [tag, size] : sizes)
    EXPECT_EQ(saved.stream.read_chunk(&saved.stream, fourcc("XSCC"), tag, buffer, size), 1) << tag;
}

TEST_F(SccTest, EmulatedTimeRunsFromCreation) {
  // Two frames, so the check covers time adding up across calls and not just the length of one.
  run(1.0 / 60);
  run(1.0 / 60);
  EXPECT_NEAR(scc_time(m->scc), 2.0 / 60, 1e-9);
}

}  // namespace
