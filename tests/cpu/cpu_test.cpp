// The interpreter's interface to its host: reset, slices, interrupt lines and acknowledge, bus
// errors from inside an access, halting, trace, STOP, the RESET hook and the state record.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "m68k.h"
#include "m68k_flat.h"

namespace {

using namespace pelkora::m68k;

// Drives the processor core through small hand-assembled programs on a flat memory, and checks the
// registers, cycle counts and stacked frames that result. TestBus holds the static accessors Cpu
// is built on; their context pointer is the Board, which logs an access, reports a bus error
// inside the fault window, and keeps the memory. CpuTest wires the two together and fills the
// vector table with handlers that stop at once, so the program counter tells which exception was
// taken. Many tests open with execute(0), which takes the pending reset charge so that later cycle
// counts start from zero.
struct TestBus;

// A flat memory with a bus-error window and a device register at 0xE00000.
struct Board {
  FlatMemory mem;
  Cpu<TestBus>* cpu = nullptr;
  // First above last makes the window empty, so no address faults until a test sets both.
  uint32_t fault_first = 1, fault_last = 0;
  std::vector<uint32_t> accesses;
  std::function<void(uint32_t, uint32_t)> on_device_write;
  int reads_of_ffff01 = 0;

  // Called before the memory is read or written, so a faulting access is already in the log when
  // the processor hears of it. The cpu pointer must be set before a fault window is opened.
  void touch(uint32_t a, Access kind) {
    accesses.push_back(a);
    if (a == 0xFFFF01) ++reads_of_ffff01;
    if (a >= fault_first && a <= fault_last) cpu->bus_error(a, kind);
  }
};

struct TestBus {
  static Board& b(void* ctx) { return *static_cast<Board*>(ctx); }
  static uint32_t read8(void* ctx, uint32_t a) {
    b(ctx).touch(a, Access::Read);
    return b(ctx).mem.peek8(a);
  }
  static uint32_t read16(void* ctx, uint32_t a) {
    b(ctx).touch(a, Access::Read);
    return b(ctx).mem.peek16(a);
  }
  static uint32_t fetch16(void* ctx, uint32_t a) {
    b(ctx).touch(a, Access::Fetch);
    return b(ctx).mem.peek16(a);
  }
  // A long is two word accesses, each logged and checked for a fault by itself. The second address
  // wraps at 24 bits: after 0xFFFFFE comes 0.
  static uint32_t read32(void* ctx, uint32_t a) { return read16(ctx, a) << 16 | read16(ctx, (a + 2) & 0xFFFFFF); }
  static void write8(void* ctx, uint32_t a, uint32_t v) {
    b(ctx).touch(a, Access::Write);
    if (a >= 0xE00000 && a < 0xE00010 && b(ctx).on_device_write) b(ctx).on_device_write(a, v);
    b(ctx).mem.poke8(a, uint8_t(v));
  }
  static void write16(void* ctx, uint32_t a, uint32_t v) {
    b(ctx).touch(a, Access::Write);
    b(ctx).mem.poke16(a, uint16_t(v));
  }
  static void write32(void* ctx, uint32_t a, uint32_t v) {
    write16(ctx, a, v >> 16);
    write16(ctx, (a + 2) & 0xFFFFFF, v & 0xFFFF);
  }
};

constexpr uint32_t kStack = 0x1000;
constexpr uint32_t kStart = 0x400;
constexpr uint32_t kHandlers = 0x8000;  // vector n: STOP #$2700 at kHandlers + 8n

// The bus pointer and the vectors must be in place before pulse_reset, which loads the stack
// pointer and program counter from addresses 0 and 4. Vectors 0 and 1 are those two longs, so the
// handler table starts at 2.
struct CpuTest : ::testing::Test {
  Board board;
  Cpu<TestBus> cpu;

  void SetUp() override {
    board.cpu = &cpu;
    cpu.bus = &board;
    board.mem.poke32(0, kStack);
    board.mem.poke32(4, kStart);
    for (uint32_t v = 2; v < 256; ++v) {
      board.mem.poke32(v * 4, kHandlers + v * 8);
      board.mem.poke16(kHandlers + v * 8, 0x4E72);
      board.mem.poke16(kHandlers + v * 8 + 2, 0x2700);
    }
    cpu.pulse_reset();
  }

  // Pokes the words straight into memory, so loading a program adds nothing to the access log and
  // cannot fault.
  void program(std::initializer_list<uint16_t> words, uint32_t at = kStart) {
    for (uint16_t w : words) {
      board.mem.poke16(at, w);
      at += 2;
    }
  }
  // The vector whose handler the processor entered (and maybe stopped in), or -1.
  int taken() const {
    // A handler's STOP is four bytes in an eight-byte slot, so the division gives the same vector
    // before and after it runs: 0x80E0 and 0x80E4 both give 28.
    uint32_t pc = cpu.ctx.pc;
    if (pc < kHandlers || pc >= kHandlers + 256 * 8) return -1;
    return int((pc - kHandlers) / 8);
  }
  // Offsets count from the active stack pointer. An interrupt, trace or privilege frame has SR at
  // 0 and the return PC at 2; a bus or address error frame has the status word at 0, the address
  // at 2, the opcode at 6 and SR at 8.
  uint16_t stacked16(uint32_t offset) const { return board.mem.peek16(cpu.ctx.r[15] + offset); }
  uint32_t stacked32(uint32_t offset) const { return board.mem.peek32(cpu.ctx.r[15] + offset); }
};

TEST_F(CpuTest, ResetLoadsTheVectorsAndChargesItsCyclesToTheNextExecute) {
  EXPECT_EQ(cpu.ctx.r[15], kStack);
  EXPECT_EQ(cpu.ctx.pc, kStart);
  EXPECT_EQ(cpu.get_sr() & 0xFF00, 0x2700u);
  program({0x4E71, 0x4E71});  // NOP; NOP
  EXPECT_EQ(cpu.execute(int(kResetCycles)), int(kResetCycles)) << "the reset uses the budget up";
  EXPECT_EQ(cpu.ctx.pc, kStart);
  cpu.pulse_reset();
  // One cycle beyond the reset charge is enough to start a NOP, which then runs to its end and
  // adds its full 4 cycles.
  EXPECT_EQ(cpu.execute(int(kResetCycles) + 1), int(kResetCycles) + 4);
  EXPECT_EQ(cpu.ctx.pc, kStart + 2);
  EXPECT_EQ(cpu.execute(1), 4) << "charged once";
}

TEST_F(CpuTest, ExecuteRunsWholeInstructionsAndReportsTheOvershoot) {
  cpu.execute(0);
  program({0x7003, 0xC0FC, 0x00FF, 0x4E71});  // MOVEQ #3,D0; MULU #$FF,D0; NOP
  // MOVEQ 4, MULU #imm with eight ones 4 + 4 + 34 + 16 = 58.
  EXPECT_EQ(cpu.execute(5), 62);
  EXPECT_EQ(cpu.ctx.r[0], 3u * 0xFF);
  EXPECT_EQ(cpu.execute(1), 4);
}

struct AckCase {
  uint32_t mask;
  int level;
  int answer;
  int vector;  // -1: no exception
};

class CpuAckTest : public CpuTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(CpuAckTest, AcknowledgeAnswers) {
  const AckCase& c = GetParam();
  // The acknowledge lambda captures nothing, so its answer and its record of the level go through
  // statics, set again for each case because they outlive it.
  static int answer;
  static int asked;
  answer = c.answer;
  asked = -1;
  cpu.ack = [](void*, int level) {
    asked = level;
    return answer;
  };
  // The case that answers 0x40 finds this zero entry and takes vector 15, the uninitialised
  // interrupt, instead.
  board.mem.poke32(0x100, 0);  // vector 64 left empty
  cpu.execute(0);
  cpu.set_sr(0x2000 | c.mask << 8);
  program({0x4E71, 0x4E71});
  cpu.set_irq_line(c.level, true);
  cpu.execute(1);
  EXPECT_EQ(taken(), c.vector);
  if (c.vector >= 0) {
    EXPECT_EQ(asked, c.level);
    EXPECT_EQ((cpu.get_sr() >> 8) & 7, uint32_t(c.level)) << "the mask becomes the level";
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, CpuAckTest,
                         ::testing::Values(AckCase{3, 4, kAutovector, 28}, AckCase{4, 4, kAutovector, -1},
                                           AckCase{0, 6, kSpurious, 24}, AckCase{0, 5, 0x41, 0x41},
                                           AckCase{0, 5, 256, -1}, AckCase{0, 2, 0x40, 15},
                                           AckCase{7, 7, kAutovector, 31}));

TEST_F(CpuTest, InterruptsAreExaminedOnlyWhenExecuteBegins) {
  cpu.execute(0);
  cpu.set_sr(0x2000);
  // MOVE.B D0,$E00001 (a device write), then NOPs.
  program({0x13C0, 0x00E0, 0x0001, 0x4E71, 0x4E71, 0x4E71});
  // The line goes up in the middle of a slice that still has budget for two NOPs; both run, and
  // the interrupt waits for the next execute.
  board.on_device_write = [&](uint32_t, uint32_t) { cpu.set_irq_line(3, true); };
  cpu.execute(24);  // MOVE 16, two NOPs
  EXPECT_EQ(taken(), -1);
  EXPECT_EQ(cpu.ctx.pc, kStart + 10);
  cpu.execute(1);
  EXPECT_EQ(taken(), 27);
  EXPECT_EQ(stacked32(2), kStart + 10) << "the frame returns to the next instruction";
}

TEST_F(CpuTest, AnInterruptLetInByANewMaskIsTakenBeforeTheNextInstruction) {
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> code;
    uint32_t returns_to;
  };
  const uint32_t after_rte = kStart + 0x100;
  const Case cases[] = {
      {"MOVE to SR", {0x46FC, 0x2000, 0x4E71}, kStart + 4},
      {"ANDI to SR", {0x027C, 0xF8FF, 0x4E71}, kStart + 4},
      {"EORI to SR", {0x0A7C, 0x0700, 0x4E71}, kStart + 4},
      {"STOP", {0x4E72, 0x2000, 0x4E71}, kStart + 4},
      {"RTE", {0x4E73}, after_rte},
  };
  // Reset leaves the mask at 7, so the raised line is held off when execute begins, and the
  // instruction under test is what lets it in. For example ANDI turns SR 0x2700 into 0x2000, and
  // level 3 is taken in the same execute. The reset also ends the stop the previous case finished
  // in.
  for (const Case& c : cases) {
    cpu.pulse_reset();
    cpu.execute(0);
    program(c.code);
    program({0x4E71, 0x4E71}, after_rte);
    cpu.ctx.r[15] = kStack - 6;  // the frame RTE returns through: SR $2000, then the PC
    board.mem.poke16(kStack - 6, 0x2000);
    board.mem.poke32(kStack - 4, after_rte);
    cpu.set_irq_line(3, true);
    cpu.execute(100);
    EXPECT_EQ(taken(), 27) << c.what;
    EXPECT_EQ(stacked32(2), c.returns_to) << c.what << ": no instruction ran in between";
    cpu.set_irq_line(3, false);
  }
}

TEST_F(CpuTest, AMaskThatStillCoversTheLevelTakesNothing) {
  cpu.execute(0);
  // A level equal to the mask is held off, so with mask 3 both the NOP and the STOP run: 4 + 2 + 4
  // bytes bring the program counter to kStart + 10.
  program({0x46FC, 0x2300, 0x4E71, 0x4E72, 0x2300});  // MOVE #$2300,SR; NOP; STOP #$2300
  cpu.set_irq_line(3, true);
  cpu.execute(100);
  EXPECT_EQ(taken(), -1);
  EXPECT_EQ(cpu.ctx.pc, kStart + 10) << "stopped after the NOP";
}

TEST_F(CpuTest, NmiIsLatchedOnAChangeOfTheInputToSeven) {
  cpu.execute(0);
  program({0x4E71, 0x4E71, 0x4E71});
  cpu.set_irq_line(5, true);
  cpu.set_irq_line(7, true);  // input 5 -> 7: latched, taken despite mask 7
  EXPECT_EQ(cpu.ctx.nmi_pending, 1u);
  cpu.execute(1);
  EXPECT_EQ(taken(), 31);
  // The handler's STOP left the processor stopped; clearing that and going back to kStart lets the
  // program run again.
  cpu.ctx.stopped = 0;
  cpu.ctx.pc = kStart;
  cpu.set_irq_line(7, true);  // already 7: nothing new
  EXPECT_EQ(cpu.ctx.nmi_pending, 0u);
  cpu.execute(1);
  EXPECT_EQ(cpu.ctx.pc, kStart + 2);
  cpu.set_irq_line(7, false);
  cpu.set_irq_line(7, true);
  EXPECT_EQ(cpu.ctx.nmi_pending, 1u);
}

TEST_F(CpuTest, StoppedOrHaltedProcessorConsumesTheWholeBudget) {
  cpu.execute(0);
  program({0x4E72, 0x2000, 0x4E71});  // STOP #$2000
  EXPECT_EQ(cpu.execute(1000), 1000);
  EXPECT_EQ(cpu.execute(500), 500) << "still stopped";
  cpu.set_irq_line(2, true);
  cpu.execute(1);
  EXPECT_EQ(taken(), 26);
  EXPECT_EQ(stacked32(2), kStart + 4);
  cpu.ctx.stopped = kHalted;
  cpu.set_irq_line(6, true);
  EXPECT_EQ(cpu.execute(300), 300);
  EXPECT_EQ(cpu.ctx.stopped, kHalted) << "interrupts do not wake a halted processor";
}

TEST_F(CpuTest, BusErrorRestartsFromTheRegistersTheInstructionBeganWith) {
  cpu.execute(0);
  board.fault_first = 0x300000;
  board.fault_last = 0x3FFFFF;
  cpu.ctx.r[8] = 0x2000;    // A0: readable source
  cpu.ctx.r[9] = 0x300010;  // A1: faulting destination
  // The read through A0 succeeds before the write through A1 faults, so A0's increment is the one
  // that has to be undone.
  program({0x22D8, 0x4E71});  // MOVE.L (A0)+,(A1)+
  int used = cpu.execute(1);
  EXPECT_EQ(taken(), 2) << "the handler ran in the same execute";
  EXPECT_EQ(cpu.ctx.r[8], 0x2000u) << "A0 as the instruction found it";
  EXPECT_EQ(cpu.ctx.r[9], 0x300010u);
  uint32_t sp = cpu.ctx.r[15];
  EXPECT_EQ(sp, kStack - 14);
  // The low five bits of the status word are the read flag (bit 4), the not-instruction flag (bit
  // 3) and the function code: 0x05 is a write with function code 5.
  EXPECT_EQ(board.mem.peek16(sp) & 0x1F, 0x05u) << "write, data, supervisor data";
  EXPECT_EQ(board.mem.peek32(sp + 2), 0x300010u);
  EXPECT_EQ(board.mem.peek16(sp + 6), 0x22D8u);
  EXPECT_EQ(board.mem.peek16(sp + 8) & 0xFF00, 0x2700u);
  EXPECT_GT(used, 50);
}

TEST_F(CpuTest, FetchFromAFaultingPageIsAnInstructionBusError) {
  cpu.execute(0);
  board.fault_first = 0x300000;
  board.fault_last = 0x3FFFFF;
  program({0x4EF9, 0x0030, 0x0000});  // JMP $300000
  cpu.execute(100);
  EXPECT_EQ(taken(), 2);
  EXPECT_EQ(stacked16(0) & 0x1F, 0x16u) << "read, instruction, supervisor program";
  EXPECT_EQ(stacked32(2), 0x300000u);
}

TEST_F(CpuTest, DoubleBusFaultReadsFFFF01AndHalts) {
  cpu.execute(0);
  board.fault_first = 0x300000;
  board.fault_last = 0x3FFFFF;
  // The read from A0 raises the first fault; pushing its frame below 0x300100 lands in the same
  // window and raises the second, which halts.
  cpu.ctx.r[15] = 0x300100;  // the frame itself faults
  program({0x2010});         // MOVE.L (A0),D0
  cpu.ctx.r[8] = 0x300000;
  EXPECT_EQ(cpu.execute(200), 200);
  EXPECT_TRUE(cpu.ctx.stopped & kHalted);
  EXPECT_EQ(board.reads_of_ffff01, 1);
  EXPECT_EQ(cpu.execute(100), 100);
}

TEST_F(CpuTest, OddWordAccessIsAnAddressErrorThatNeverReachesTheBus) {
  cpu.execute(0);
  cpu.ctx.r[8] = 0x2001;
  program({0x3010});  // MOVE.W (A0),D0
  board.accesses.clear();
  cpu.execute(1);
  EXPECT_EQ(taken(), 3);
  // Clearing bit 0 covers 0x2000 as well as 0x2001, so an access rounded down to the even address
  // would also fail the test.
  for (uint32_t a : board.accesses) EXPECT_NE(a & ~1u, 0x2000u);
  EXPECT_EQ(stacked32(2), 0x2001u);
  EXPECT_EQ(stacked16(0) & 0x1F, 0x15u);
}

TEST_F(CpuTest, EndSliceInsideADeviceWriteCountsTheWritingInstruction) {
  cpu.execute(0);
  program({0x4E71, 0x13C0, 0x00E0, 0x0001, 0x4E71, 0x4E71});  // NOP; MOVE.B D0,$E00001; NOPs
  int seen = -1;
  board.on_device_write = [&](uint32_t, uint32_t) {
    seen = cpu.cycles_run();
    cpu.end_slice();
  };
  EXPECT_EQ(cpu.execute(1000), 4 + 16);
  EXPECT_EQ(seen, 4 + 16) << "cycles so far, up to and including the access";
  // The slice ends after the writing instruction, not inside it: NOP is 2 bytes and MOVE.B 6, so
  // the trailing NOPs have not run.
  EXPECT_EQ(cpu.ctx.pc, kStart + 8);
}

TEST_F(CpuTest, TraceFollowsEveryInstructionWithTheNextPc) {
  cpu.execute(0);
  program({0x4E71, 0x4E71});
  // 0xA700 is trace, supervisor and mask 7. Trace is not an interrupt, so the mask does not hold
  // it off.
  cpu.set_sr(0xA700);
  cpu.execute(1);
  EXPECT_EQ(taken(), 9);
  EXPECT_EQ(stacked32(2), kStart + 2);
  EXPECT_EQ(stacked16(0) & 0xFF00, 0xA700u);
}

TEST_F(CpuTest, PrivilegedInstructionInUserMode) {
  cpu.execute(0);
  cpu.ctx.sp[4] = kStack;
  cpu.set_sr(0x0000);
  // Set after the switch to user mode, when r[15] is the user stack. The exception changes back to
  // the supervisor stack, where the frame is read, and puts 0x3000 in sp[0].
  cpu.ctx.r[15] = 0x3000;
  program({0x4E70});  // RESET
  cpu.execute(1);
  EXPECT_EQ(taken(), 8);
  EXPECT_EQ(stacked32(2), kStart) << "the frame holds the refused instruction";
  EXPECT_EQ(cpu.ctx.sp[0], 0x3000u) << "user stack kept aside";
}

TEST_F(CpuTest, ResetInstructionCallsTheHookAndContinues) {
  static int resets;
  resets = 0;
  cpu.reset_hook = [](void*) { ++resets; };
  cpu.execute(0);
  program({0x4E70, 0x4E71});
  EXPECT_EQ(cpu.execute(1), 132);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(cpu.ctx.pc, kStart + 2);
}

TEST_F(CpuTest, TasWritesBitSevenBack) {
  cpu.execute(0);
  cpu.ctx.r[8] = 0x2000;
  board.mem.poke8(0x2000, 0x05);
  program({0x4AD0});  // TAS (A0)
  cpu.execute(1);
  EXPECT_EQ(board.mem.peek8(0x2000), 0x85);
  // The flags come from the value read, 0x05, not from the 0x85 written, so N stays clear.
  EXPECT_EQ(cpu.get_sr() & 0x0F, 0x0u);
}

TEST_F(CpuTest, StateRecordEncodingsAndRoundTrip) {
  cpu.execute(0);
  cpu.set_sr(0x2314);  // supervisor, mask 3, X and Z
  cpu.set_irq_line(2, true);
  cpu.ctx.r[3] = 0x12345678;
  Context out = cpu.saved_context();
  EXPECT_EQ(out.cpu_type, 1u);
  EXPECT_EQ(out.r[3], 0x12345678u);
  EXPECT_EQ(out.s, 4u);
  EXPECT_EQ(out.x, 0x100u) << "X in bit 8";
  EXPECT_EQ(out.n, 0u);
  EXPECT_EQ(out.not_z, 0u) << "Z set is stored as 0";
  EXPECT_EQ(out.c, 0u);
  EXPECT_EQ(out.int_mask, 0x300u);
  EXPECT_EQ(out.int_level, 0x200u);
  EXPECT_EQ(out.address_mask, 0xFFFFFFu);
  EXPECT_EQ(out.sr_mask, 0xA71Fu);
  EXPECT_EQ(out.irq_lines, 0x4u);
  EXPECT_EQ(out.sp[4], kStack) << "supervisor stack in bank entry 4";
  const int32_t adjust[9] = {-2, 2, -2, 2, 2, 2, 3, 1, 132};
  EXPECT_EQ(std::memcmp(out.cycle_adjust, adjust, sizeof adjust), 0);

  Cpu<TestBus> other;
  other.bus = &board;
  const void* pointers = other.ctx.tables[0];
  // Junk in the pointer fields shows that load_context leaves them alone: other must keep its own
  // table pointer.
  std::memset(out.tables, 0xEE, sizeof out.tables);
  std::memset(out.callbacks, 0xEE, sizeof out.callbacks);
  other.load_context(out);
  EXPECT_EQ(other.get_sr(), 0x2314u);
  EXPECT_EQ(other.ctx.r[3], 0x12345678u);
  EXPECT_EQ(other.ctx.int_level, 0x200u);
  EXPECT_EQ(other.ctx.tables[0], pointers) << "the pointers are never loaded";
  const Context again = other.saved_context();
  // Compares the fields before tables only, since the junk put in out from there on is not carried
  // over.
  EXPECT_EQ(std::memcmp(&out, &again, offsetof(Context, tables)), 0);
}

TEST_F(CpuTest, LoadedStateWithOutOfRangeFlagsIsNormalised) {
  cpu.execute(0);
  Context in = cpu.saved_context();
  // Values no processor state can hold must come out in range: s as 4, m as 0 and the mask as 7.
  // The NOP then shows that the processor still runs.
  in.s = in.m = in.int_mask = 0xFFFFFFFF;
  cpu.load_context(in);
  EXPECT_EQ(cpu.ctx.s, 4u);
  EXPECT_EQ(cpu.ctx.m, 0u);
  EXPECT_EQ(cpu.get_sr() & 0x2700, 0x2700u);
  program({0x4E71});
  cpu.ctx.pc = kStart;
  cpu.execute(1);
  EXPECT_EQ(cpu.ctx.pc, kStart + 2);
}

}  // namespace
