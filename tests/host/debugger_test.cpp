// The program's debugger on a small program in RAM: steps, steps over a call, runs to an address
// and to breakpoints, and reads the devices' registers without touching them.

#include "host/debugger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../core/machine_fixture.h"
#include "core/cpu.h"
#include "host/symbols.h"

namespace {

// Drives the debugger through a six-word 68000 program in RAM and checks where the machine stops.
// The fixture loads the program, points the CPU at it and opens the debugger with an idle
// callback. While the machine is held during a frame, that callback records the PC and issues the
// next queued command, so a test must fill the queue before it runs the frame. The later tests run
// no frame and check the listing, search, memory dump and device registers directly.
constexpr u32 ORIGIN = 0x10000;
// moveq #1,d0 / bsr.s sub / moveq #3,d0 / bra.s * / sub: moveq #2,d0 / rts
constexpr u16 PROGRAM[] = {0x7001, 0x6104, 0x7003, 0x60FE, 0x7002, 0x4E75};

struct DebuggerTest : MachineTest {
  Debugger* d = nullptr;
  // What the held machine is told next; each stop records its PC first.
  std::vector<std::function<void()>> commands;
  // The hold from opening is the first entry, so three commands that each lead to another stop
  // give four entries.
  std::vector<u32> stops;

  static bool idle(void* user) {
    auto* t = static_cast<DebuggerTest*>(user);
    t->stops.push_back(cpu_register(t->m->cpu, 17));
    // With no command left the machine is let go; otherwise the frame would stay held and never
    // return to the test.
    if (t->commands.empty()) {
      debugger_continue(t->d);
      return true;
    }
    // Copied out first, because the erase destroys the queued function.
    auto next = t->commands.front();
    t->commands.erase(t->commands.begin());
    next();
    return true;
  }

  void SetUp() override {
    MachineTest::SetUp();
    for (u32 i = 0; i < std::size(PROGRAM); ++i) {
      // The 68000 is big-endian: 0x6104 goes in as 0x61 at 0x10002 and 0x04 at 0x10003.
      cpu_debug_write8(m->cpu, ORIGIN + 2 * i, u8(PROGRAM[i] >> 8));
      cpu_debug_write8(m->cpu, ORIGIN + 2 * i + 1, u8(PROGRAM[i]));
    }
    cpu_set_register(m->cpu, 17, ORIGIN);
    // Supervisor mode with interrupt mask 7 keeps maskable interrupts from adding stops. It is set
    // before A7, so that the stack value lands in the supervisor stack pointer.
    cpu_set_register(m->cpu, 16, 0x2700);
    cpu_set_register(m->cpu, 15, 0x8000);
    DebuggerOptions options;
    options.idle = idle;
    options.idle_user = this;
    d = debugger_open(m, options);
  }
  void TearDown() override {
    // The debugger goes before the base fixture takes down the machine it was opened on.
    debugger_close(d);
    MachineTest::TearDown();
  }
  void run() {
    machine_run_frame(m, FRAME_SECONDS);
    ASSERT_FALSE(debugger_holding(d));
  }
};

// The bsr at 0x10002 counts its displacement from the next word: 0x10002 + 2 + 4 = 0x10008, which
// is the third stop. At the fourth, the moveq there has run and the rts has not, so d0 is 2.
TEST_F(DebuggerTest, OpeningHoldsAndStepsGoOneInstructionIntoTheCall) {
  u32 d0_in_call = 0;
  commands = {[&] { debugger_step(d); }, [&] { debugger_step(d); }, [&] { debugger_step(d); },
              [&] {
                d0_in_call = cpu_register(m->cpu, 0);
                debugger_continue(d);
              }};
  run();
  EXPECT_EQ(stops, (std::vector<u32>{ORIGIN, ORIGIN + 2, ORIGIN + 8, ORIGIN + 10}));
  EXPECT_EQ(d0_in_call, 2u);
}

TEST_F(DebuggerTest, StepOverRunsTheCallToTheNextInstruction) {
  // The first step-over runs the whole subroutine and stops behind the bsr at +4; the second meets
  // a plain moveq and acts as a single step to +6.
  commands = {[&] { debugger_step(d); }, [&] { debugger_step_over(d); }, [&] { debugger_step_over(d); }};
  run();
  EXPECT_EQ(stops, (std::vector<u32>{ORIGIN, ORIGIN + 2, ORIGIN + 4, ORIGIN + 6}));
}

TEST_F(DebuggerTest, RunToAndBreakpointsStopWhereAsked) {
  commands = {[&] {
                debugger_toggle_breakpoint(d, ORIGIN + 10);
                debugger_run_to(d, ORIGIN + 8);
              },
              [&] { debugger_continue(d); }, [&] { debugger_continue(d); }};
  run();
  EXPECT_EQ(stops, (std::vector<u32>{ORIGIN, ORIGIN + 8, ORIGIN + 10}));
  EXPECT_TRUE(debugger_has_breakpoint(d, ORIGIN + 10));
  // The run-to target was a one-off; toggling again takes the breakpoint away.
  EXPECT_FALSE(debugger_has_breakpoint(d, ORIGIN + 8));
  EXPECT_FALSE(debugger_toggle_breakpoint(d, ORIGIN + 10));
  stops.clear();
  // The last frame ended in the endless loop at +6. Starting over passes +8 and +10 again, so a
  // leftover target or breakpoint would show up in stops.
  cpu_set_register(m->cpu, 17, ORIGIN);
  machine_run_frame(m, FRAME_SECONDS);
  EXPECT_TRUE(stops.empty());
}

TEST_F(DebuggerTest, TheListingShowsTheProgramAndStartsOnAnInstruction) {
  const auto lines = debugger_disassemble(d, ORIGIN, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].address, ORIGIN + 2);
  EXPECT_NE(lines[0].text.find("moveq"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[1].text.find("bsr"), std::string::npos) << lines[1].text;
  // Two instructions of two bytes each before +8.
  EXPECT_EQ(debugger_listing_start(d, ORIGIN + 8, 2), ORIGIN + 4);
  const auto regs = debugger_registers(d);
  ASSERT_EQ(regs.size(), 20u);
  EXPECT_STREQ(regs[17].name, "pc");
  EXPECT_EQ(regs[17].value, ORIGIN);
  EXPECT_EQ(regs[19].value, 0x8000u);  // ssp: the active stack in supervisor mode
}

TEST_F(DebuggerTest, FindsBytesAndTextAndSaysWhyNot) {
  u32 found = 0;
  std::string error;
  EXPECT_TRUE(debugger_find(d, "70 02 4e75", 0, found, error)) << error;
  EXPECT_EQ(found, ORIGIN + 8);
  const char text[] = "PELKORA";
  // The text starts at an odd address, so a search that only tried word boundaries would miss it.
  for (u32 i = 0; i < 7; ++i) cpu_debug_write8(m->cpu, 0x20001 + i, u8(text[i]));
  EXPECT_TRUE(debugger_find(d, "\"PELKORA\"", 0, found, error)) << error;
  EXPECT_EQ(found, 0x20001u);
  struct Bad {
    const char* pattern;
    const char* says;
  };
  for (const Bad& bad : {Bad{"7g", "hex"}, Bad{"700", "odd"}, Bad{"\"open", "quote"}, Bad{"", "nothing"}}) {
    EXPECT_FALSE(debugger_find(d, bad.pattern, 0, found, error)) << bad.pattern;
    EXPECT_NE(error.find(bad.says), std::string::npos) << error;
  }
  const std::string dump = debugger_memory_dump(d, 0x20000, 16);
  EXPECT_NE(dump.find("020000  00 50 45"), std::string::npos) << dump;
  EXPECT_NE(dump.find(".PELKORA"), std::string::npos) << dump;
}

TEST_F(DebuggerTest, DeviceRegistersAreReadWithoutSideEffects) {
  ASSERT_EQ(debugger_devices().size(), 10u);
  for (const DeviceView& v : debugger_devices()) {
    const std::string text = debugger_device_registers(d, v.name);
    EXPECT_FALSE(text.empty()) << v.name;
    // Reading some device registers over the bus changes them, so the view must not go that way.
    EXPECT_EQ(debugger_device_registers(d, v.name), text) << v.name;  // a second look sees the same
  }
  EXPECT_NE(debugger_device_registers(d, "DMAC 2").find("MAR              E8408C"), std::string::npos);
  EXPECT_NE(debugger_device_registers(d, "MFP").find("UDR              E8802F"), std::string::npos);
  EXPECT_TRUE(debugger_device_registers(d, "no such").empty());
}

}  // namespace
