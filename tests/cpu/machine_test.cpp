// The CpuCore on a real Machine built from a small hand-made IPL image: the reset vector, the
// interrupt lines with their latency, acknowledge, NMI, address and bus errors through the
// MemoryBus, the end of a slice from inside a device write, a page remapped between slices, and
// compiled C in RAM.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/scheduler.h"

extern "C" {
#include "programs/workload.h"
}

namespace {

// Builds a ROM image in memory, boots a Machine from it and judges the processor by its saved
// context, the RAM and what the callbacks saw. A test calls boot first: it writes the reset vector
// and the program, creates the Machine and points vectors 2 to 255 at STOP handlers in RAM. An
// exception therefore parks the processor in its own handler, and taken() turns the PC back into
// the vector number.
constexpr u32 kIplBase = 0xFE0000;
constexpr u32 kResetPc = 0xFF0100;
constexpr u32 kHandlers = 0x1000;  // vector n: STOP #$2700 at kHandlers + 8n, in RAM

struct CpuMachineTest : ::testing::Test {
  std::vector<u8> ipl = std::vector<u8>(IPL_SIZE);
  std::vector<u8> cgrom = std::vector<u8>(CGROM_SIZE);
  Machine* m = nullptr;

  void TearDown() override {
    if (m) machine_destroy(m);
  }
  void rom16(u32 a, u16 w) {
    ipl[a - kIplBase] = u8(w >> 8);
    ipl[a - kIplBase + 1] = u8(w);
  }
  void rom32(u32 a, u32 v) {
    rom16(a, u16(v >> 16));
    rom16(a + 2, u16(v));
  }
  // Creates the Machine with the program at the reset PC.
  void boot(std::initializer_list<u16> code, u32 ssp = 0x8000) {
    rom32(0xFF0000, ssp);
    rom32(0xFF0004, kResetPc);
    u32 a = kResetPc;
    for (u16 w : code) rom16(a, w), a += 2;
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
    for (u32 v = 2; v < 256; ++v) {
      ram32(v * 4, kHandlers + v * 8);
      ram32(kHandlers + v * 8, 0x4E722700);
    }
  }
  void ram32(u32 a, u32 v) {
    for (int b = 0; b < 4; ++b) m->ram[(a + b) ^ 1] = u8(v >> (24 - 8 * b));
  }
  pelkora::m68k::Context context() { return cpu_context(m->cpu); }
  u32 pc() { return context().pc; }
  u32 d(int n) { return context().r[n]; }
  int taken() {
    u32 p = pc();
    return p >= kHandlers && p < kHandlers + 256 * 8 ? int((p - kHandlers) / 8) : -1;
  }
  f64 seconds(i32 cycles) const { return f64(cycles) / f64(m->cpu->clock_hz); }
};

TEST_F(CpuMachineTest, FirstInstructionRunsAtTheResetVector) {
  boot({0x702A, 0x4E72, 0x2700});  // MOVEQ #42,D0; STOP #$2700
  EXPECT_EQ(pc(), kResetPc);
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(d(0), 42u);
  EXPECT_EQ(pc(), kResetPc + 6);
  EXPECT_EQ(context().stopped, 1u) << "stopped";
}

TEST_F(CpuMachineTest, LevelSixIsTakenHalfAMicrosecondAfterTheRequest) {
  boot({0x46FC, 0x2000, 0x4E71, 0x60FC});  // MOVE #$2000,SR; loop: NOP; BRA loop
  // The callback captures nothing, so it reaches the test through statics; -1 means level 6 was
  // not acknowledged.
  static f64 asked_at;
  static Machine* machine;
  machine = m;
  asked_at = -1;
  m->cpu->ack = [](void*, u32 level) {
    if (level == 6) asked_at = machine->sched->elapsed;
    return -1;
  };
  // This frame lets the MOVE to SR lower the mask before the request is posted.
  machine_run_frame(m, 0.001);
  cpu_post_irq(m->cpu, 0xA6);
  machine_run_frame(m, 0.001);
  ASSERT_GE(asked_at, 0.0);
  EXPECT_GE(asked_at, 5e-7);
  // NOP takes 4 cycles and a taken BRA 10, so 20 leaves room to finish either.
  EXPECT_LT(asked_at, 5e-7 + seconds(20)) << "at the next instruction boundary";
  EXPECT_EQ(taken(), 30) << "autovector 24 + 6";
}

TEST_F(CpuMachineTest, LevelOneWaitsUnderMaskSeven) {
  boot({0x4E71, 0x60FC});  // loop: NOP; BRA loop, with the reset mask 7
  static int acks;
  acks = 0;
  m->cpu->ack = [](void*, u32) {
    ++acks;
    return -1;
  };
  cpu_post_irq(m->cpu, 0xA1);
  machine_run_frame(m, 0.002);
  EXPECT_EQ(acks, 0);
  EXPECT_EQ(taken(), -1);
  pelkora::m68k::Context context = cpu_context(m->cpu);
  context.int_mask = 0;
  cpu_load_context(m->cpu, context);
  machine_run_frame(m, 0.002);
  EXPECT_EQ(acks, 1);
  EXPECT_EQ(taken(), 25) << "autovector of level 1";
}

// A reset vector with an odd program counter halts the processor on it (a double fault): a
// state of that processor loads as it was saved, so that saving it again gives the same bytes.
TEST_F(CpuMachineTest, AHaltedProcessorKeepsItsOddProgramCounterThroughAState) {
  rom32(0xFF0000, 0x8000);
  rom32(0xFF0004, kResetPc + 1);
  m = machine_create(ipl.data(), cgrom.data());
  ASSERT_NE(m, nullptr);
  machine_run_frame(m, 0.001);
  const pelkora::m68k::Context halted = context();
  ASSERT_TRUE(halted.pc & 1);
  MemoryStateStream s;
  memory_state_stream_init(&s);
  cpu_state(m->cpu, &s.stream, true);
  cpu_state(m->cpu, &s.stream, false);
  ASSERT_FALSE(s.stream.refused);
  EXPECT_EQ(context().pc, halted.pc);
  EXPECT_EQ(context().ppc, halted.ppc);
  EXPECT_EQ(context().stopped, halted.stopped);
}

TEST_F(CpuMachineTest, ResetInstructionResetsTheDevicesAndTheProgramGoesOn) {
  boot({0x13FC, 0x0020, 0x00E9, 0x0001,   // MOVE.B #$20,$E90001: OPM register 0x20
        0x13FC, 0x00C7, 0x00E9, 0x0003,   // MOVE.B #$C7,$E90003
        0x13FC, 0x00FF, 0x00E8, 0x8007,   // MOVE.B #$FF,$E88007: MFP IERA
        0x4E70,                           // RESET
        0x702A,                           // MOVEQ #42,D0
        0x4E72, 0x2700});                 // STOP #$2700
  machine_run_frame(m, 0.001);
  EXPECT_EQ(m->opm->regs[0x20], 0u) << "the OPM's registers are back to their reset state";
  EXPECT_EQ(bus_read8(m->bus, 0xE88007), 0x00) << "so is the MFP's IERA";
  EXPECT_EQ(d(0), 42u) << "the processor itself is not reset and runs on";
}

TEST_F(CpuMachineTest, NmiIsLatchedOnceWhileLineSevenStaysUp) {
  boot({0x4E71, 0x60FC});
  cpu_set_line(m->cpu, 7 | CPU_IRQ_ASSERT);
  EXPECT_EQ(context().nmi_pending, 1u);
  machine_run_frame(m, 0.001);
  EXPECT_EQ(taken(), 31) << "taken despite mask 7";
  EXPECT_EQ(context().nmi_pending, 0u);
  cpu_set_line(m->cpu, 7 | CPU_IRQ_ASSERT);
  EXPECT_EQ(context().nmi_pending, 0u) << "input already 7";
  cpu_release_irq(m->cpu, 7);
  EXPECT_EQ(context().int_level, 0u);
}

TEST_F(CpuMachineTest, AHeldLineSevenIsTakenOnceEvenWhenTheHandlerLowersTheMask) {
  boot({0x46FC, 0x2000,    // MOVE #$2000,SR
        0x4E71, 0x60FC});  // NOP; BRA to the NOP
  ram32(31 * 4, kHandlers);
  ram32(kHandlers, 0x52874E73);  // ADDQ.L #1,D7; RTE
  machine_run_frame(m, 0.0005);
  cpu_set_line(m->cpu, 7 | CPU_IRQ_ASSERT);
  machine_run_frame(m, 0.01);
  EXPECT_EQ(d(7), 1u) << "the switch held down for a frame is one NMI";
  cpu_release_irq(m->cpu, 7);
  cpu_set_line(m->cpu, 7 | CPU_IRQ_ASSERT);
  machine_run_frame(m, 0.01);
  EXPECT_EQ(d(7), 2u) << "a new press is a new NMI";
}

u32 spy_reads;
u8 spy_read(void*, u32) {
  ++spy_reads;
  return 0;
}

TEST_F(CpuMachineTest, OddWordAccessNeverReachesTheBus) {
  boot({0x3039, 0x00E8, 0x8001, 0x4E71});  // MOVE.W $E88001,D0
  m->bus->read_pages[0xE88000 >> BUS_PAGE_SHIFT].handler = spy_read;
  spy_reads = 0;
  machine_run_frame(m, 0.001);
  EXPECT_EQ(spy_reads, 0u);
  EXPECT_EQ(taken(), 3);
}

Machine* writer;
i32 cycles_at_write;
void ending_write(void*, u32, u8) {
  cycles_at_write = cpu_cycles_in_slice(writer->cpu);
  cpu_end_slice(writer->cpu);
}

TEST_F(CpuMachineTest, EndSliceInsideADeviceWriteCountsTheWritingInstruction) {
  boot({0x4E71, 0x13C0, 0x00E8, 0x8001, 0x4E71, 0x60FE});  // NOP; MOVE.B D0,$E88001; NOP
  writer = m;
  m->bus->write_pages[0xE88000 >> BUS_PAGE_SHIFT].handler = ending_write;
  // Uses up the 40 cycles of the reset, so that the next slice starts at the NOP.
  cpu_run_slice(m->cpu, 40);  // the reset exception
  i32 used = cpu_run_slice(m->cpu, 100000);
  // NOP is 4 cycles and MOVE.B to an absolute long address 16; the slice ends there despite a
  // budget of 100000.
  EXPECT_EQ(used, 4 + 16);
  EXPECT_EQ(cycles_at_write, 4 + 16);
  EXPECT_EQ(pc(), kResetPc + 8);
}

TEST_F(CpuMachineTest, UnfittedRamIsABusError) {
  boot({0x41F9, 0x0000, 0x1234, 0x3039, 0x0020, 0x0000, 0x4E71});  // LEA $1234,A0; MOVE.W $200000,D0
  ASSERT_EQ(m->ram_size, 0x200000u);
  machine_run_frame(m, 0.001);
  EXPECT_EQ(taken(), 2);
  u32 sp = context().r[15];
  u32 status = u32(m->ram[sp ^ 1]) << 8 | m->ram[(sp + 1) ^ 1];
  EXPECT_EQ(status & 0x1F, 0x15u) << "read, supervisor data";
  EXPECT_EQ(context().r[8], 0x1234u);
}

TEST_F(CpuMachineTest, BusErrorFrameHoldsTheAddressTheProcessorDrove) {
  struct Case {
    const char* what;
    u16 opcode;
    u32 address;
  };
  const Case cases[] = {
      {"word read of unfitted RAM", 0x3039, 0x200000},
      {"long read of the user I/O area", 0x2039, 0xEC0000},
      {"word read of the area set register", 0x3039, 0xE86000},
      {"byte read at an odd address", 0x1039, 0xE9E001},
      {"word write", 0x33C0, 0xE9E002},
      {"long write", 0x23C0, 0xEA0004},
  };
  for (const Case& c : cases) {
    if (m) machine_destroy(m);
    boot({c.opcode, u16(c.address >> 16), u16(c.address), 0x4E71});
    machine_run_frame(m, 0.001);
    ASSERT_EQ(taken(), 2) << c.what;
    u32 sp = context().r[15];
    auto word = [&](u32 a) { return u32(m->ram[a ^ 1]) << 8 | m->ram[(a + 1) ^ 1]; };
    EXPECT_EQ(word(sp + 2) << 16 | word(sp + 4), c.address) << c.what;
  }
}

TEST_F(CpuMachineTest, DoubleBusFaultHaltsAndTheMachineKeepsRunning) {
  boot({0x3039, 0x0020, 0x0000, 0x4E71}, 0x200100);  // the stack is not fitted either
  u32 cycles = machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(context().stopped & 2, 2u) << "halted";
  EXPECT_GT(cycles, m->cpu->clock_hz / 61);
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(context().stopped & 2, 2u);
}

// The processor holds on to the page it runs in during a slice; a page remapped between slices
// is fetched from its new memory.
TEST_F(CpuMachineTest, APageRemappedBetweenSlicesIsFetchedFromItsNewMemory) {
  boot({0x4EF9, 0x0000, 0x2000});  // JMP $2000
  ram32(0x2000, 0x60FE4E71);        // BRA.S *
  std::vector<u16> other(BUS_PAGE_MASK / 2 + 1);
  other[0] = 0x7007;  // MOVEQ #7,D0
  other[1] = 0x60FE;  // BRA.S *
  // Leaves the processor looping at 0x2000, inside page 1, when that page is remapped.
  cpu_run_slice(m->cpu, 1000);
  ASSERT_EQ(pc(), 0x2000u);
  bus_map_read(m->bus, 1, 1, bus_region_base(other.data(), 0x2000), nullptr, nullptr);
  cpu_run_slice(m->cpu, 1000);
  EXPECT_EQ(d(0), 7u);
  EXPECT_EQ(pc(), 0x2002u);
}

TEST_F(CpuMachineTest, LongAtTheEndOfTheAddressSpaceTakesItsSecondWordFromAddressZero) {
  // 0xFFFFFE + 2 is 0x1000000, which wraps to 0 in 24 address bits.
  rom16(0xFFFFFE, 0xABCD);
  boot({0x2039, 0x00FF, 0xFFFE, 0x4E72, 0x2700});  // MOVE.L $FFFFFE,D0; STOP
  machine_run_frame(m, 0.001);
  EXPECT_EQ(d(0), 0xABCD0000u) << "the ROM's last word, then RAM at 0 (the high word of the reset SSP)";
}

TEST_F(CpuMachineTest, CompiledWorkloadRunsFromRam) {
  boot({0x4E71});
  std::ifstream in(PELKORA_WORKLOAD_BIN, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << PELKORA_WORKLOAD_BIN;
  std::vector<u8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 0; i < image.size(); ++i) m->ram[i ^ 1] = image[i];
  cpu_reset(m->cpu);
  for (int i = 0; i < 200 && !(context().stopped & 1); ++i) machine_run_frame(m, 1.0 / 60);
  ASSERT_EQ(context().stopped, 1u) << "the workload stopped at its end";
  workload_result host{};
  workload(&host);
  for (int i = 0; i < WORKLOAD_WORDS; ++i) {
    u32 a = 0x10000 + 4 * u32(i);
    u32 v = 0;
    for (u32 b = 0; b < 4; ++b) v = v << 8 | m->ram[(a + b) ^ 1];
    EXPECT_EQ(v, host.words[i]) << "word " << i;
  }
}

}  // namespace
