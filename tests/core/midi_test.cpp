// The MIDI board through the bus and through a 68000 driver: presence and bus errors, the
// transmitter at wire speed, the two timers, the level-4 interrupt and its vector, and the state
// block.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/state.h"
#include "machine_fixture.h"

namespace {

// Tests reach the board's registers through bus_read8 and bus_write8, and a callback records what
// the board sends so that bytes and their times can be checked. The board answers on the bus only
// while a host output is connected, so tests that use it call connect() before touching a
// register. R4 to R7 mean different things depending on the group last written to R01, which makes
// the order of group() and set() calls matter. Emulated time moves only through run(), which also
// keeps the recorder's clock. The last tests load a 68000 driver into RAM and read its results
// back from memory.
constexpr u32 R00 = 0xEAFA01, R01 = 0xEAFA03, R02 = 0xEAFA05, R03 = 0xEAFA07;
constexpr u32 R4 = 0xEAFA09, R5 = 0xEAFA0B, R6 = 0xEAFA0D, R7 = 0xEAFA0F;

// What the board hands the host, in emulated seconds from the first run.
struct Sent {
  u32 kind;
  u8 byte;
  f64 time;
};

struct Recorder {
  std::vector<Sent> sent;
  // Sum of the lengths of the finished runs. The board reports times relative to the current run,
  // so out() adds this to get one continuous time line.
  f64 run_start = 0.0;

  static void out(void* user, u32 kind, u8 byte, f64 time) {
    auto* r = static_cast<Recorder*>(user);
    r->sent.push_back({kind, byte, r->run_start + time});
  }
  std::vector<u8> bytes() const {
    std::vector<u8> b;
    for (const Sent& s : sent)
      if (s.kind == MIDI_OUT_BYTE) b.push_back(s.byte);
    return b;
  }
};

struct MidiTest : MachineTest {
  Recorder host;

  // Installing the callback is also what makes the board present; passing null takes it away
  // again. The machine is given the address of host, not a copy.
  void connect() { machine_set_midi_output(m, Recorder::out, &host); }
  u8 reg(u32 address) { return bus_read8(m->bus, address); }
  void set(u32 address, u8 v) { bus_write8(m->bus, address, v); }
  // Writes the whole of R01, so bit 7 must stay clear here: setting it sends a reset notice and
  // selects group 0.
  void group(u8 g) { set(R01, g); }
  // One run of the Scheduler, keeping the recorder's clock in step with the runs' real lengths.
  void run(f64 seconds) {
    // A run may stop short of or go past the requested time, and the scheduler carries the
    // difference in remainder. If 2 ms is asked for and remainder goes from 0 to 0.1 ms, the run
    // really lasted 1.9 ms, and run_start must advance by that much or later bytes would be
    // stamped wrongly.
    const f64 before = m->sched->remainder;
    machine_run_frame(m, seconds);
    host.run_start += seconds + before - m->sched->remainder;
  }
  bool level4_asserted() { return (m->cpu->irq->events[MIDI_IRQ_LEVEL]->id & CPU_IRQ_ASSERT) != 0; }
};

TEST_F(MidiTest, AbsentBoardRaisesBusErrorsAndAPresentOneOnlyOutsideItsWindow) {
  for (u32 a : {R00, R02, R6, 0xEAE001u})
    EXPECT_TRUE(bus_error([&] { reg(a); })) << std::hex << a << " read without the board";
  EXPECT_TRUE(bus_error([&] { set(R01, 0x80); })) << "write without the board";
  EXPECT_TRUE(host.sent.empty()) << "an absent board sends nothing";

  connect();
  for (u32 a : {R00, R02, R6, R7, 0xEAFA00u})
    EXPECT_FALSE(bus_error([&] { reg(a); })) << std::hex << a;
  EXPECT_EQ(reg(0xEAFA00), 0xFF) << "even addresses";
  for (u32 a : {0xEAE001u, 0xEAFA11u, 0xEAF9FFu, 0xEAFB01u})
    EXPECT_TRUE(bus_error([&] { reg(a); })) << std::hex << a << " is outside the register window";

  machine_set_midi_output(m, nullptr, nullptr);
  EXPECT_TRUE(bus_error([&] { reg(R00); })) << "taken away again";
}

TEST_F(MidiTest, AfterResetTheFifoIsEmptyButItsInterruptBitIsNotSet) {
  connect();
  machine_reset(m);
  // An assertion, not an expectation, because the next line indexes the first entry.
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].kind, MIDI_OUT_RESET);
  set(R4, 0x20);
  group(5);
  // As these tests read it, R54 gives 0xC0 for an empty FIFO, 0x40 with some bytes waiting and
  // 0x00 when full.
  EXPECT_EQ(reg(R4), 0xC0) << "R54";
  EXPECT_EQ(reg(R02) & MIDI_IRQ_TX_EMPTY, 0);
  set(R01, 0x80);
  EXPECT_EQ(host.sent.size(), 2u) << "R01 bit 7 is a reset notice";
  EXPECT_EQ(host.sent.back().kind, MIDI_OUT_RESET);
  EXPECT_EQ(reg(R4), 0) << "and selects group 0, whose R04 is write-only";
  EXPECT_EQ(m->midi->vector_base, 0x20u) << "the notice resets nothing inside";
}

TEST_F(MidiTest, BytesLeaveAtWireSpeedAndTheEmptyFifoInterrupts) {
  connect();
  set(R4, 0x45);  // R04: the base keeps its top three bits
  set(R6, MIDI_IRQ_TX_EMPTY);
  group(5);
  set(R5, 0x01);
  for (u8 b : {0x90, 0x3C, 0x64}) set(R6, b);
  EXPECT_EQ(reg(R4), 0x40) << "R54 with bytes waiting";
  run(0.002);
  ASSERT_EQ(host.bytes(), (std::vector<u8>{0x90, 0x3C, 0x64}));
  // A byte is reported once it has completely left: ten bits at 31250 baud take 320 us, so the
  // three arrive at 0.32, 0.64 and 0.96 ms, well within the 2 ms run.
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(host.sent[i].time, 0.00032 * (i + 1), 1e-9) << "byte " << i;
  EXPECT_EQ(reg(R02), MIDI_IRQ_TX_EMPTY);
  // The vector is the base plus twice the number of the pending bit: 0x45 is cut to 0x40, and bit
  // 6 adds 0x0C. With nothing pending, 0x10 is added instead, giving the 0x50 below.
  EXPECT_EQ(reg(R00), 0x4C);
  EXPECT_EQ(machine_irq_ack(m, 4), 0x4C);
  EXPECT_TRUE(level4_asserted());

  set(R03, MIDI_IRQ_TX_EMPTY);
  EXPECT_EQ(reg(R02), 0);
  EXPECT_EQ(reg(R00), 0x50) << "nothing pending";
  EXPECT_FALSE(level4_asserted());
}

TEST_F(MidiTest, TheFifoHoldsFifteenBytesAndR55CanEmptyIt) {
  connect();
  group(5);
  for (u32 i = 0; i < 16; ++i) set(R6, u8(i));
  EXPECT_EQ(reg(R4), 0x00) << "R54 full";
  // Fifteen bytes need 4.8 ms on the wire, so 10 ms drains the FIFO. R55 has not been written yet,
  // so this also relies on the transmitter running from the start.
  run(0.01);
  std::vector<u8> fifteen(15);
  for (u32 i = 0; i < 15; ++i) fifteen[i] = u8(i);
  EXPECT_EQ(host.bytes(), fifteen) << "the 16th is dropped";
  EXPECT_EQ(reg(R02), MIDI_IRQ_TX_EMPTY) << "drained";

  set(R6, 0x77);
  EXPECT_EQ(reg(R02), 0) << "a byte written clears the empty bit";
  set(R5, 0x80);
  EXPECT_EQ(reg(R4), 0xC0);
  EXPECT_EQ(reg(R02), MIDI_IRQ_TX_EMPTY) << "emptied through R55";
  run(0.01);
  EXPECT_EQ(host.bytes().size(), 15u) << "an emptied FIFO sends nothing more";

  set(R6, 0x11);
  set(R5, 0x00);
  run(0.01);
  EXPECT_EQ(host.bytes().size(), 15u) << "R55 bit 0 clear holds the transmitter";
  set(R5, 0x01);
  run(0.01);
  EXPECT_EQ(host.bytes().back(), 0x11) << "and bit 0 set lets it go";
}

TEST_F(MidiTest, TimersRunOnlyWithTheirConditionsAndANonZeroPeriod) {
  connect();
  struct Case {
    const char* name;
    u32 gen_count, clock_count, clock_div, mode, enable;
    f64 gen_period, clock_period;  // SCHED_NEVER: stopped
  };
  // Counts are in steps of 8 us, and the clock timer multiplies its period by the divider: 1250
  // steps make 10 ms, and 100 steps with divider 3 make 2.4 ms. The results are compared exactly,
  // so the order of the multiplications matters for rounding.
  const Case cases[] = {
      {"general timer", 1250, 0, 0, 0, 0x80, 1250 * 8e-6, SCHED_NEVER},
      {"zero count stops it", 0, 0, 0, 0, 0x80, SCHED_NEVER, SCHED_NEVER},
      {"general timer disabled", 1250, 0, 0, 0, 0x00, SCHED_NEVER, SCHED_NEVER},
      {"clock timer", 0, 100, 3, 0, 0x02, SCHED_NEVER, 100 * 8e-6 * 3},
      {"clock timer without divider", 0, 100, 0, 0, 0x02, SCHED_NEVER, SCHED_NEVER},
      {"clock timer in mode bit 3", 0, 100, 3, 0x08, 0x02, SCHED_NEVER, SCHED_NEVER},
      {"both, largest counts", 0x3FFF, 0x3FFF, 15, 0, 0x82, 0x3FFF * 8e-6, 0x3FFF * 8e-6 * 15},
  };
  for (const Case& c : cases) {
    // Clears what the previous case programmed. No time is run in this test, so each due time
    // equals a full period.
    machine_reset(m);
    group(7);
    set(R5, u8(c.clock_div));
    // The counts are 14 bits wide, split over two registers. The high bytes are written with their
    // top two bits set to show that these are ignored.
    group(8);
    set(R4, u8(c.gen_count));
    set(R5, u8(c.gen_count >> 8) | 0xC0);
    set(R6, u8(c.clock_count));
    set(R7, u8(c.clock_count >> 8) | 0xC0);
    group(0);
    set(R5, u8(c.mode));
    set(R6, u8(c.enable));
    EXPECT_EQ(m->midi->gen_timer->due, c.gen_period) << c.name;
    EXPECT_EQ(m->midi->clock_timer->due, c.clock_period) << c.name;
    EXPECT_EQ(m->midi->gen_timer->period, c.gen_period) << c.name << ": repeats by itself";
  }
}

TEST_F(MidiTest, TimerInterruptsCarryTheirVectors) {
  connect();
  set(R4, 0x80);
  group(7);
  set(R5, 2);
  group(8);
  set(R6, 100);  // clock timer: 100 x 8 us x 2 = 1.6 ms
  set(R4, 0xE2);
  set(R5, 0x04);  // general timer: 10 ms
  // Must come before the enable write, since in group 8 R6 is the low byte of the clock count.
  group(0);
  set(R6, MIDI_IRQ_GENERAL_TIMER | MIDI_IRQ_CLOCK_TIMER);
  run(0.0015);
  EXPECT_EQ(reg(R02), 0);
  EXPECT_FALSE(level4_asserted());
  run(0.0002);
  EXPECT_EQ(reg(R02), MIDI_IRQ_CLOCK_TIMER);
  EXPECT_EQ(machine_irq_ack(m, 4), 0x82);
  EXPECT_EQ(machine_irq_ack(m, 2), 0x82) << "level 2 answers alike";
  EXPECT_TRUE(level4_asserted());
  // Brings the total to about 10.7 ms, just past the general timer's 10 ms. Its bit 7 gives 0x80 +
  // 14 = 0x8E, while the clock timer's bit 1 gives 0x82.
  run(0.009);
  EXPECT_EQ(reg(R02), MIDI_IRQ_GENERAL_TIMER | MIDI_IRQ_CLOCK_TIMER);
  EXPECT_EQ(reg(R00), 0x8E) << "the highest pending bit chooses";
  set(R03, MIDI_IRQ_GENERAL_TIMER);
  EXPECT_EQ(reg(R00), 0x82);
  set(R6, MIDI_IRQ_GENERAL_TIMER);
  EXPECT_FALSE(level4_asserted()) << "the clock bit is pending but no longer enabled";
  EXPECT_EQ(reg(R02), MIDI_IRQ_CLOCK_TIMER) << "enable masks, it does not clear";
  EXPECT_EQ(m->midi->clock_timer->due, SCHED_NEVER) << "and it stops the clock timer";
}

// Calls f with each chunk's header, payload and payload size.
template <class F>
void each_chunk(std::vector<u8>& bytes, F f) {
  // A chunk is a four-byte tag, a four-byte name, a four-byte size and the payload, so a 4-byte
  // payload moves pos by 16. The size is used as stored, so the bytes must be a well-formed saved
  // stream.
  for (size_t pos = 0; pos + 12 <= bytes.size();) {
    const u8* h = bytes.data() + pos;
    // The size is big-endian, unlike the payload values. The casts keep a high first byte from
    // being shifted into the sign bit of an int.
    const u32 size = u32(h[8]) << 24 | u32(h[9]) << 16 | u32(h[10]) << 8 | h[11];
    f(h, bytes.data() + pos + 12, size);
    pos += 12 + size;
  }
}

TEST_F(MidiTest, StateRoundTripsAndLoadedValuesAreMasked) {
  connect();
  set(R4, 0x60);
  group(8);
  set(R4, 0x34);
  set(R5, 0x12);
  group(5);
  set(R6, 0x90);
  set(R6, 0x3C);
  MemoryStateStream saved;
  memory_state_stream_init(&saved);
  midi_state(m->midi, &saved.stream, true);
  // The payload of each named chunk, in the order saved.
  std::map<std::string, std::vector<u8>> chunks;
  each_chunk(saved.bytes, [&chunks](const u8* h, u8* payload, u32 size) {
    EXPECT_EQ(std::memcmp(h, "XMID", 4), 0);
    chunks[std::string(reinterpret_cast<const char*>(h + 4), 4)].assign(payload, payload + size);
  });
  EXPECT_EQ(chunks["GCNT"], (std::vector<u8>{0x34, 0x12, 0, 0})) << "gen_count, little-endian";
  ASSERT_EQ(chunks["TXFF"].size(), MIDI_FIFO_SIZE);
  EXPECT_EQ(chunks["TXFF"][0], 0x90) << "the FIFO";
  EXPECT_EQ(chunks["TXWR"], (std::vector<u8>{2, 0, 0, 0})) << "tx_write";

  // Wipes the live values first, so that the checks below can pass only through the load.
  machine_reset(m);
  midi_state(m->midi, &saved.stream, false);
  EXPECT_EQ(m->midi->group, 5u);
  EXPECT_EQ(m->midi->gen_count, 0x1234u);
  EXPECT_EQ(m->midi->vector_base, 0x60u);
  EXPECT_EQ(reg(R4), 0x40) << "two bytes waiting";

  MemoryStateStream damaged = saved;
  // The copy still carries the user pointer held by saved, so it is pointed at the new object.
  damaged.stream.user = &damaged;
  // Only payloads are overwritten; the headers stay intact so the chunks are still recognised.
  // Each field must then come back cut to its legal bits, for instance 0xC2 for the three
  // interrupt sources and 15 for the FIFO indices.
  each_chunk(damaged.bytes, [](const u8*, u8* payload, u32 size) { std::memset(payload, 0xFF, size); });
  midi_state(m->midi, &damaged.stream, false);
  const MidiBoard* b = m->midi;
  EXPECT_EQ(b->group, 0x0Fu);
  EXPECT_EQ(b->gen_count, 0x3FFFu);
  EXPECT_EQ(b->clock_count, 0x3FFFu);
  EXPECT_EQ(b->mode, 0x0Fu);
  EXPECT_EQ(b->pending, 0xC2u);
  EXPECT_EQ(b->enable, 0xFFu);
  EXPECT_EQ(b->vector_base, 0xE0u);
  EXPECT_EQ(b->vector, 0xFFu);
  EXPECT_EQ(b->clock_div, 0x0Fu);
  EXPECT_EQ(b->tx_write, 15u);
  EXPECT_EQ(b->tx_read, 15u);
  EXPECT_EQ(b->out_user, &host) << "the host's output survives a load";
}

// The driver in tests/core/programs/midi_driver.S, run from RAM at 0x1000.
struct MidiProgramTest : MidiTest {
  static constexpr u32 PROGRAM = 0x1000;
  // Set in the constructor because gtest calls SetUp only after construction.
  MidiProgramTest() { ipl = make_ipl(0x2000, PROGRAM); }

  void SetUp() override {
    MidiTest::SetUp();
    std::ifstream in(MIDI_DRIVER_BIN, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which the assertion below turns into a
    // clear failure naming the path.
    const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(image.empty()) << MIDI_DRIVER_BIN;
    for (size_t i = 0; i < image.size(); ++i) bus_write8(m->bus, PROGRAM + u32(i), u8(image[i]));
  }
  u16 word(u32 address) { return bus_read16(m->bus, address); }
  void run_frames(u32 n) {
    for (u32 i = 0; i < n; ++i) run(1.0 / 60);
  }
};

TEST_F(MidiProgramTest, WithoutTheBoardTheDriverTakesABusError) {
  run_frames(3);
  EXPECT_EQ(bus_read8(m->bus, 0x3000), 0xFF);
  EXPECT_TRUE(host.sent.empty());
}

TEST_F(MidiProgramTest, DriverPlaysItsTablePacedByTheGeneralTimer) {
  connect();
  run_frames(30);
  EXPECT_EQ(bus_read8(m->bus, 0x3000), 1) << "found the board";
  EXPECT_EQ(word(0x3006), 1) << "finished its table";
  const u16 ticks = word(0x3002);
  EXPECT_NEAR(ticks, 0.5 / 0.01, 1.0) << "a 10 ms timer over half a second";
  EXPECT_EQ(word(0x3004), 3) << "one transmit-empty interrupt per burst; the second and third messages are one";

  ASSERT_FALSE(host.sent.empty());
  EXPECT_EQ(host.sent[0].kind, MIDI_OUT_RESET);
  const std::vector<u8> expected = {0x90, 0x3C, 0x64, 0x3C, 0x00, 0x90, 0x40, 0x50, 0x80, 0x40, 0x00};
  ASSERT_EQ(host.bytes(), expected);
  std::vector<f64> times;
  for (const Sent& s : host.sent)
    if (s.kind == MIDI_OUT_BYTE) times.push_back(s.time);
  // Indices 3 and 8 are left out because those bytes start after a wait. Index 5 is included
  // although it starts a message, since the third message follows the second directly.
  for (size_t i : {1u, 2u, 4u, 5u, 6u, 7u, 9u, 10u})
    EXPECT_NEAR(times[i] - times[i - 1], 0.00032, 1e-6) << "byte " << i << " follows at wire speed";
  // Each message waits for its tick; the first starts on the driver's first instructions.
  EXPECT_NEAR(times[3] - times[0], 0.05, 0.001) << "five ticks";
  // The two bytes of the second message put 0.64 ms between these starts, which the 1 ms tolerance
  // covers.
  EXPECT_NEAR(times[5] - times[3], 0.0, 0.001) << "no wait";
  EXPECT_NEAR(times[8] - times[5], 0.10, 0.001) << "ten ticks";
}

}  // namespace
