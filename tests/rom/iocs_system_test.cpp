// The IOCS dispatcher and the system calls, called by a 68000 program on the open boot ROM.

#include "iocs_fixture.h"

namespace {

constexpr u32 IOCSNUM = 0x0A0E;
constexpr u32 FIRST_MISSING = 0x0D30;
constexpr u32 MPUTYPE = 0x0CBC;
constexpr u32 DATA = 0x20000;

using IocsSystem = IocsMachine;

TEST_F(IocsSystem, DispatcherAndMemoryCalls) {
  poke_bytes(DATA, {0x12, 0x34, 0x56, 0x78, 0x9A});
  poke_text(DATA + 0x100, "copied");
  // These bytes are moveq #42,d0 and rts. A handler hooked into the call table ends with rts, not
  // rte.
  poke_bytes(DATA + 0x500, {0x70, 0x2A, 0x4E, 0x75});
  // The rows depend on their order. Call $F0 is made once while it is still unimplemented and
  // again after _B_INTVCS has hooked it, and then gives 42. _B_INTVCS takes 0x100 plus the call
  // number: 0x1F0 lies at 4 * 0x1F0 = 0x7C0, which is 0x400 + 4 * 0xF0. _B_MEMSTR and _B_MEMSET
  // both copy, in opposite directions between a1 and a2. In 0x00A60000 the high word 0xA6 is 166,
  // for 16.6 MHz.
  check({
      {"an unimplemented call gives -1", 0xF0, {}, {{D0, 0xFFFFFFFF}}},
      {"only d0's low byte picks the call", 0xFFFFFF82, {{A1, DATA}}, {{D0, 0x12}}},
      {"_B_BPEEK at an odd address", 0x82, {{A1, DATA + 1}}, {{D0, 0x34}}},
      {"_B_WPEEK at an odd address", 0x83, {{A1, DATA + 1}}, {{D0, 0x3456}}},
      {"_B_LPEEK", 0x84, {{A1, DATA + 1}}, {{D0, 0x3456789A}}},
      {"_B_BPOKE", 0x86, {{A1, DATA + 0x10}, {D1, 0xAB}}, {{D0, 0}}},
      {"_B_WPOKE at an odd address", 0x87, {{A1, DATA + 0x11}, {D1, 0xCDEF}}, {{D0, 0}}},
      {"_B_LPOKE", 0x88, {{A1, DATA + 0x14}, {D1, 0x01020304}}, {{D0, 0}}},
      {"_B_MEMSTR copies from a1 to a2", 0x85, {{A1, DATA + 0x100}, {A2, DATA + 0x200}, {D1, 7}}, {{D0, 0}}},
      {"_B_MEMSET copies from a2 to a1", 0x89, {{A1, DATA + 0x300}, {A2, DATA + 0x100}, {D1, 3}}, {{D0, 0}}},
      {"_B_MEMSTR of no bytes", 0x85, {{A1, DATA + 0x100}, {A2, DATA + 0x400}, {D1, 0}}, {{D0, 0}}},
      {"_B_INTVCS sets a call and returns the old handler", 0x80, {{D1, 0x1F0}, {A1, DATA + 0x500}}, {}, false},
      {"_B_INTVCS of an exception vector", 0x80, {{D1, 0x0B}, {A1, DATA + 0x600}}, {}, false},
      {"_B_INTVCS of a number past the call table", 0x80, {{D1, 0x200}, {A1, DATA}}, {{D0, 0xFFFFFFFF}}},
      {"the replaced call runs the new handler", 0xF0, {}, {{D0, 42}}},
      {"_BOOTINF: booted from floppy drive 0", 0xFFFFFF8E, {}, {{D0, 0x90}}},
      {"_ROMVER", 0x8F, {}, {{D0, 0x12930101}}},
      {"_B_SUPER from supervisor mode", 0x81, {{A1, 0}}, {{D0, 0xFFFFFFFF}}},
      {"_SETESCADR returns the old handler", 0x37, {{A1, DATA + 0x700}}, {{D0, 0}}},
      {"_SETESCADR again", 0x37, {{A1, 0}}, {{D0, DATA + 0x700}}},
      {"_SETBEEP", 0x39, {{D1, DATA + 0x800}, {D2, 0x1234}}, {{D0, 0}}},
      {"_ABORTRST", 0xFD, {}, {{D0, 0}}},
      {"_SYS_STAT 0: a 68000 at 16.6 MHz, without FPU and MMU", 0xAC, {{D1, 0}}, {{D0, 0x00A60000}}},
      {"_SYS_STAT 1: no caches", 0xAC, {{D1, 1}}, {{D0, 0}}},
      {"_SYS_STAT 5", 0xAC, {{D1, 5}}, {{D0, 0xFFFFFFFF}}},
  });
  EXPECT_EQ(peek32(0x0978), DATA + 0x800) << "BEEPADR";
  EXPECT_EQ(peek16(0x097C), 0x1234) << "BEEPLEN";
  EXPECT_EQ(peek32(0x400 + 4 * 0xF0), DATA + 0x500);
  // Numbers below 0x100 are the processor's own vectors, so 0x0B is stored at address 0x2C and not
  // in the call table.
  EXPECT_EQ(peek32(4 * 0x0B), DATA + 0x600);
  EXPECT_EQ(peek8(0x400 + 4 * 0xF5), 0xF5) << "a free entry's top byte is its number, as drivers test";
  EXPECT_EQ(peek8(DATA + 0x10), 0xAB);
  EXPECT_EQ(peek16(DATA + 0x11), 0xCDEF);
  EXPECT_EQ(peek32(DATA + 0x14), 0x01020304u);
  // The length of 7 is given to std::string because the expected text includes the zero byte at
  // its end.
  EXPECT_EQ(peek_text(DATA + 0x200, 7), std::string("copied\0", 7));
  EXPECT_EQ(peek_text(DATA + 0x300, 3), "cop");
  EXPECT_EQ(peek8(DATA + 0x303), 0) << "nothing past the count";
  EXPECT_EQ(peek8(DATA + 0x400), 0) << "nothing for no bytes";
  EXPECT_EQ(peek16(IOCSNUM), 0xFFFF) << "no call is running";
  // $F0 was the first unimplemented call, made before it was hooked, and none of the later calls
  // replaced the record.
  EXPECT_EQ(peek16(FIRST_MISSING), 0xF0) << "the first unimplemented call is kept";
  EXPECT_EQ(peek8(MPUTYPE), 0) << "a 68000";
  // The image starts at $FE0000, so offset 0x10008 is address $FF0008. This checks the ROM image
  // itself and not the machine's memory.
  EXPECT_EQ(ipl[0x10008] << 8 | ipl[0x10009], 0x203C) << "a move.l #version,d0 at $FF0008, as romdb expects";
}

}  // namespace

namespace {

using IocsSystemStart = IocsMachine;

TEST_F(IocsSystemStart, AFlatBatteryGetsTheDefaultSettingsAndTheLoopCountsAreMeasured) {
  // The settings must be wiped before run(), since the ROM looks at them as it starts. All the
  // values checked below were zero here, so apart from the boot order's 0 a match shows that the
  // ROM wrote them.
  std::fill(std::begin(m->sram), std::end(m->sram), 0);
  ASSERT_TRUE(run());
  // The SRAM is an array of bytes in the 68000's order, high byte first, so a long is put together
  // by hand.
  auto sram32 = [&](u32 o) { return u32(m->sram[o]) << 24 | u32(m->sram[o + 1]) << 16 | u32(m->sram[o + 2]) << 8 | m->sram[o + 3]; };
  EXPECT_EQ(sram32(0), 0x82773638u);
  EXPECT_EQ(sram32(4), 0x30303057u);
  EXPECT_EQ(sram32(8), m->ram_size) << "the memory the ROM found";
  EXPECT_EQ(m->sram[0x1D], 16) << "CRT mode 16 at power-on";
  EXPECT_EQ(m->sram[0x18] << 8 | m->sram[0x19], 0) << "the standard boot order";
  EXPECT_EQ(m->sram[0x1A] << 8 | m->sram[0x1B], 0x4E07) << "9600 baud, 8 bits, no parity";
  EXPECT_EQ(m->sram[0x28], 14) << "contrast";
  // An empty dbra turn takes 10 cycles at 16.7 MHz: about 1700 a millisecond.
  for (u32 counter : {0x0CB8u, 0x0CBAu}) {
    EXPECT_GT(peek16(counter), 1000) << std::hex << counter;
    EXPECT_LT(peek16(counter), 2000) << std::hex << counter;
  }
}

TEST_F(IocsSystemStart, SettingsThatAreThereStay) {
  // Only one byte differs from the settings the fixture supplies. If the ROM took them for lost,
  // it would put its default of 16 back here.
  m->sram[0x1D] = 12;
  ASSERT_TRUE(run());
  EXPECT_EQ(m->sram[0x1D], 12);
}

}  // namespace

namespace {

using IocsSystemFlow = IocsMachine;

TEST_F(IocsSystemFlow, TheInterruptSwitchReachesTrap14WithItsCode) {
  // move.l d7,$21000; move.l a6,$21004; addq.l #1,$21008; rte
  const u16 handler[] = {0x23C7, 0x0002, 0x1000, 0x23CE, 0x0002, 0x1004, 0x52B9, 0x0002, 0x1008, 0x4E73};
  for (u32 n = 0; n < 10; ++n) poke16(DATA + 2 * n, handler[n]);
  // Trap #14 is vector 32 + 14 = 0x2E. The handler ends with rte, so the interrupted runner can
  // continue and reach its end.
  check({{"_B_INTVCS: trap #14", 0x80, {{D1, 0x2E}, {A1, DATA}}, {}, false}});
  // The line falls again while the handler runs: it is taken at each rise.
  for (int press = 0; press < 2; ++press) {
    // Level 7 is taken on the rise of the line and not on its level. The line is up for 10
    // microseconds only; the full frame after it gives the handler time to finish before the next
    // press.
    cpu_set_line(m->cpu, CPU_IRQ_ASSERT | 7);
    machine_run_frame(m, 1e-5);
    cpu_set_line(m->cpu, 7);
    machine_run_frame(m, 1.0 / 60);
  }
  EXPECT_EQ(peek32(0x21008), 2u) << "each press once";
  EXPECT_EQ(peek32(0x21000), 0x301Fu) << "d7: the interrupt switch";
  const u32 frame = peek32(0x21004);
  // A 68000 interrupt frame is the status word followed by the long PC, hence the PC at frame + 2.
  // Masking the low byte accepts a PC from $2000 to $20FF.
  EXPECT_EQ(peek16(frame) & 0x2000, 0x2000) << "a6 points at the NMI's frame, whose SR is the runner's";
  EXPECT_EQ(peek32(frame + 2) & 0xFFFFFF00, 0x00002000u) << "and its PC is in the runner";
  // The mark is the text DONE in ASCII; the tests below wait for the same value to see the runner
  // finish.
  EXPECT_EQ(peek32(0xFFF0), 0x444F4E45u) << "the runner goes on";
}

// The glyph of each character of `text` in plane 0 of the cells from (column, row) on.
::testing::AssertionResult start_screen_shows(const IocsMachine& t, u32 column, u32 row, const std::string& text) {
  for (size_t n = 0; n < text.size(); ++n)
    for (u32 r = 0; r < 16; ++r) {
      // A text line has 16 rasters of 128 bytes, so column 4 of row 2 begins at byte 32 * 128 + 4.
      // The array keeps the two bytes of each word exchanged, which the exclusive or with 1
      // undoes.
      const u8 shown = t.m->video->tvram[((row * 16 + r) * 128 + column + u32(n)) ^ 1];
      const u8 glyph = t.cgrom[0x3A800 + u8(text[n]) * 16 + r];
      if (shown != glyph) return ::testing::AssertionFailure() << "character " << n << " of \"" << text << "\"";
    }
  return ::testing::AssertionSuccess();
}

TEST_F(IocsSystemFlow, IplErrGoesBackToTheStartScreenWhichKeepsTheDisk) {
  add(0x80, {{D1, 0x1F0}, {A1, DATA}});
  add(0xFE, {});
  // $FFF8 holds the address where the runner's list of cases ends. The test inserts the disk and
  // counts the frames itself, since _IPLERR never lets the runner write its done mark.
  poke32(0xFFF8, CASES + 2 * CASE_SIZE);
  ASSERT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
  for (int frame = 0; frame < 120; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_NE(peek32(0xFFF0), 0x444F4E45u) << "_IPLERR does not return";
  // Call $F0 was hooked by the first case, so finding the entry's own number in its top byte again
  // shows that the table was rebuilt.
  EXPECT_EQ(peek8(0x400 + 4 * 0xF0), 0xF0) << "the call table is the ROM's again";
  EXPECT_EQ(peek8(0x0D3D) & 1, 1) << "drive 0's disk is not booted again";
  EXPECT_TRUE(start_screen_shows(*this, 4, 2, "Pelkora  X68000 emulator  -  open boot ROM"));
  EXPECT_TRUE(start_screen_shows(*this, 4, 10, "FDD 0: the boot program gave up - insert another disk"));
  fdd_eject(m->fdd, 0);
  for (int frame = 0; frame < 10; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_TRUE(start_screen_shows(*this, 4, 10, "FDD 0: no disk - insert a boot disk"));
  // The list is cut to its first case before the disk goes back in. With both cases the runner
  // would call _IPLERR again and never finish.
  poke32(0xFFF8, CASES + CASE_SIZE);
  ASSERT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
  for (int frame = 0; frame < 30; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(peek32(0xFFF0), 0x444F4E45u) << "a disk put in again boots; its runner, asked for one call this time, ends";
}

}  // namespace

namespace {

struct IocsBootOrder : IocsMachine {
  // Stores the boot device in the SRAM with its high byte first. It must be called before the disk
  // is inserted and the machine runs.
  void choose(u16 device) {
    m->sram[0x18] = u8(device >> 8);
    m->sram[0x19] = u8(device);
  }
  // Queues _BOOTINF as the only case, puts the disk into drive 1 and runs until the done mark
  // appears or the frames are used up. out(0, D0) means something only after it has returned true.
  bool boots_from_drive_1(int frames) {
    add(0x8E, {});
    poke32(0xFFF8, CASES + CASE_SIZE);
    EXPECT_EQ(fdd_insert(m->fdd, 1, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
    for (int frame = 0; frame < frames; ++frame) {
      machine_run_frame(m, 1.0 / 60);
      if (peek32(0xFFF0) == 0x444F4E45) return true;
    }
    return false;
  }
};

TEST_F(IocsBootOrder, TheStandardOrderFindsDrive1) {
  ASSERT_TRUE(boots_from_drive_1(60));
  EXPECT_EQ(out(0, D0), 0x91u) << "_BOOTINF";
}

TEST_F(IocsBootOrder, TheSramsChoiceOfDrive1) {
  choose(0x9170);
  ASSERT_TRUE(boots_from_drive_1(60));
  EXPECT_EQ(out(0, D0), 0x91u);
}

TEST_F(IocsBootOrder, TheSramsChoiceOfDrive0LeavesDrive1Alone) {
  choose(0x9070);
  // The tests that do boot are given the same 60 frames, so one second without the done mark
  // counts as leaving the drive alone.
  EXPECT_FALSE(boots_from_drive_1(60));
}

TEST_F(IocsBootOrder, TheSramsChoiceOfAHardDiskLeavesTheFloppiesAlone) {
  choose(0x8000);
  EXPECT_FALSE(boots_from_drive_1(60));
}

}  // namespace

namespace {

using IocsSupervisor = IocsMachine;

// A program that drops to user mode on its own stack, asks _B_SUPER for supervisor mode and then
// gives it back, noting the mode and the stack each time; the runner enters it as call $F0.
TEST_F(IocsSupervisor, BSuperSwitchesModesOnTheCallersStack) {
  // The program sets the user stack to $23000 and clears SR to enter user mode. Trap #15 with d0 =
  // $81 and a1 = 0 asks for supervisor mode, and d0, SR and a7 go to $21100, $21104 and $21108. It
  // passes the saved d0 back in a1, stores SR and a7 at $2110C and $2110E, sets $21112 to 1 and
  // loops. A 68000 allows move from SR in user mode, which the second reading needs.
  const u16 program[] = {0x41F9, 0x0002, 0x3000, 0x4E60, 0x46FC, 0x0000, 0x93C9, 0x7081, 0x4E4F, 0x23C0, 0x0002, 0x1100,
                         0x40F9, 0x0002, 0x1104, 0x23CF, 0x0002, 0x1108, 0x2279, 0x0002, 0x1100, 0x7081, 0x4E4F, 0x40F9,
                         0x0002, 0x110C, 0x23CF, 0x0002, 0x110E, 0x33FC, 0x0001, 0x0002, 0x1112, 0x60FE};
  for (u32 n = 0; n < std::size(program); ++n) poke16(0x22000 + 2 * n, program[n]);
  add(0x80, {{D1, 0x1F0}, {A1, 0x22000}});
  add(0xF0, {});
  poke32(0xFFF8, CASES + 2 * CASE_SIZE);
  ASSERT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
  // The program ends in a branch to itself and never returns to the runner, so the test waits for
  // the word at $21112 and not for the done mark.
  for (int frame = 0; frame < 60 && peek16(0x21112) != 1; ++frame) machine_run_frame(m, 1.0 / 60);
  ASSERT_EQ(peek16(0x21112), 1) << "the program ran to its end";
  EXPECT_EQ(peek16(0x21104) & 0x2000, 0x2000) << "supervisor mode after _B_SUPER(0)";
  EXPECT_EQ(peek32(0x21108), 0x23000u) << "on the program's own stack";
  // The value _B_SUPER returns is the supervisor stack pointer from before the switch. The program
  // needs it to go back, so a wrong one would also spoil the second call.
  EXPECT_LT(peek32(0x21100), 0x10000u) << "d0: the supervisor stack it had, the runner's";
  EXPECT_EQ(peek16(0x2110C) & 0x2000, 0) << "user mode after _B_SUPER(ssp)";
  EXPECT_EQ(peek32(0x2110E), 0x23000u) << "still on its stack";
  EXPECT_EQ(peek16(0x0A0E), 0xFFFF) << "no call is running";
}

}  // namespace

namespace {

struct IocsTrap10 : IocsMachine {
  // Call $F0 becomes: addq.l #1,$21200; move.l #d0,d0; trap #10.
  u32 presses(u32 d0, int frames) {
    // The request is split into two words because it is the operand of the move.l. Each boot hooks
    // and enters the program again, and the counter at $21200 is never cleared here, so the result
    // is the number of passes over all boots.
    const u16 program[] = {0x52B9, 0x0002, 0x1200, 0x203C, u16(d0 >> 16), u16(d0), 0x4E4A};
    for (u32 n = 0; n < std::size(program); ++n) poke16(0x22000 + 2 * n, program[n]);
    add(0x80, {{D1, 0x1F0}, {A1, 0x22000}});
    add(0xF0, {});
    poke32(0xFFF8, CASES + 2 * CASE_SIZE);
    EXPECT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
    for (int frame = 0; frame < frames; ++frame) machine_run_frame(m, 1.0 / 60);
    return peek32(0x21200);
  }
};

// The value is the text X68k in ASCII. A count of 2 or more means that the program was entered
// again after the reset, within two seconds.
TEST_F(IocsTrap10, XSixtyEightKResetsAndTheDiskBootsAgain) { EXPECT_GE(presses(0x5836386B, 120), 2u); }

TEST_F(IocsTrap10, AnyOtherRequestStopsTheMachineAsItIs) {
  // Only the last byte differs from the request that resets, so the whole long must be compared.
  EXPECT_EQ(presses(0x58363800, 120), 1u);
  EXPECT_EQ(peek16(0x0A0E), 0xF0) << "stopped inside the call that asked";
}

}  // namespace
