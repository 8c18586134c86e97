// Screen modes, the text palette, contrast and the use state, through IOCS calls one at a time.

#include "console_fixture.h"
#include "core/sysport.h"

namespace console_test {
namespace {

// Calls are made one at a time on a running machine, and each answer is checked together with the
// hardware register or work area byte behind it. Settings carry over from step to step, so many
// expected values are simply what an earlier call left. Refused arguments are followed by a look
// at the old value to show that it survived.
constexpr u32 CRTMOD = 0x093C, GRPAGE = 0x093D, CSXMAX = 0x0970, CSYMAX = 0x0972, TXXMAX = 0x0958, TXYMAX = 0x095A,
              GRXMAX = 0x096C, CSRX = 0x0974, CSRY = 0x0976;
constexpr u8 CRTMOD_CALL = 0x10, CONTRAST = 0x11, TPALET = 0x13, TPALET2 = 0x14, TGUSEMD = 0x0E;
constexpr u32 FAIL = 0xFFFFFFFF;

using Screen = ConsoleMachine;

TEST_F(Screen, EveryModeProgramsTheDisplayAndFitsTheConsole) {
  // 0xFFFF asks for the mode without setting one.
  EXPECT_EQ(call_d0(CRTMOD_CALL, 0xFFFF), 16u) << "the start-up's mode";
  const struct {
    u32 mode;
    u16 r20, r00;
    u16 columns, lines, pages, graphic_max;
  } modes[] = {
      {0, 0x0415, 91, 64, 32, 1, 1023},  {1, 0x0405, 75, 64, 32, 1, 1023},  {2, 0x0410, 45, 32, 16, 1, 1023},
      {3, 0x0400, 37, 32, 16, 1, 1023},  {4, 0x0015, 91, 64, 32, 4, 511},   {5, 0x0005, 75, 64, 32, 4, 511},
      {6, 0x0010, 45, 32, 16, 4, 511},   {7, 0x0000, 37, 32, 16, 4, 511},   {8, 0x0115, 91, 64, 32, 2, 511},
      {11, 0x0100, 37, 32, 16, 2, 511},  {12, 0x0315, 91, 64, 32, 1, 511},  {15, 0x0300, 37, 32, 16, 1, 511},
      {16, 0x0416, 137, 96, 32, 1, 1023},
  };
  for (const auto& c : modes) {
    SCOPED_TRACE(c.mode);
    // Gives the mode change something to clear and moves the cursor off 0, 0, so the checks for
    // both mean something.
    print("text");
    EXPECT_EQ(call_d0(CRTMOD_CALL, c.mode), c.mode);
    EXPECT_EQ(crtc_reg(m->video, 20), c.r20);
    EXPECT_EQ(crtc_reg(m->video, 0), c.r00);
    // The high byte of R20 has to match the video controller: 0x0415 goes with 4.
    EXPECT_EQ(bus_read16(m->bus, 0xE82400), c.r20 >> 8) << "the video controller's mode";
    EXPECT_EQ(peek8(CRTMOD), c.mode);
    EXPECT_EQ(peek8(GRPAGE), c.pages);
    EXPECT_EQ(peek16(GRXMAX), c.graphic_max);
    // The work area keeps last positions, not sizes. With cells of 8 x 16 dots, 96 columns and 32
    // lines give 95 and 31 here, then 767 and 511 in dots.
    EXPECT_EQ(peek16(CSXMAX), c.columns - 1);
    EXPECT_EQ(peek16(CSYMAX), c.lines - 1);
    EXPECT_EQ(peek16(TXXMAX), c.columns * 8 - 1);
    EXPECT_EQ(peek16(TXYMAX), c.lines * 16 - 1);
    EXPECT_EQ(peek16(CSRX), 0);
    EXPECT_EQ(peek16(CSRY), 0);
    EXPECT_EQ(line_text(0, 4), "    ") << "the text is cleared";
    EXPECT_EQ(call_d0(CRTMOD_CALL, 0xFFFF), c.mode);
  }
  EXPECT_EQ(call_d0(CRTMOD_CALL, 17), FAIL);
  EXPECT_EQ(call_d0(CRTMOD_CALL, 0x7FFF), FAIL);
  EXPECT_EQ(peek8(CRTMOD), 16) << "a mode that does not exist changes nothing";
  EXPECT_EQ(call_d0(CRTMOD_CALL, 0x104), 4u) << "bit 8 picks the same mode";
  // Human68k's test for the 768-dot mode.
  EXPECT_EQ(call_d0(CRTMOD_CALL, 16), 16u);
  // R20 is the word at 0xE80028, so this is its low byte, 0x16 of 0x0416. The call above is needed
  // because mode 4 was set just before.
  EXPECT_EQ(bus_read8(m->bus, 0xE80029), 0x16);
}

TEST_F(Screen, TextPaletteEntriesAndGroupsWithTheSramDefaults) {
  auto palette = [&](u32 n) { return u32(bus_read16(m->bus, 0xE82200 + 2 * n)); };
  // SRAM words have their high byte first. Entries 1 and 3 are at 0x30 and 0x34, the shared colour
  // of 4-7 at 0x36 and that of 8-15 at 0x38.
  auto sram_word = [&](u32 offset) { return u32(m->sram[offset] << 8 | m->sram[offset + 1]); };
  call_d0(CRTMOD_CALL, 16);
  EXPECT_EQ(palette(1), sram_word(0x30)) << "the mode sets the SRAM's palette";
  // TPALET answers the colour it replaces, so each expected result is the entry's previous value.
  EXPECT_EQ(call_d0(TPALET, 1, 0x1234), sram_word(0x30));
  EXPECT_EQ(palette(1), 0x1234u);
  EXPECT_EQ(call_d0(TPALET, 4, 0x4444), sram_word(0x36));
  for (u32 n = 4; n < 8; ++n) EXPECT_EQ(palette(n), 0x4444u) << n;
  EXPECT_EQ(call_d0(TPALET, 8, 0x8888), sram_word(0x38));
  for (u32 n = 8; n < 16; ++n) EXPECT_EQ(palette(n), 0x8888u) << n;
  EXPECT_EQ(call_d0(TPALET, 5, 0x5555), FAIL) << "only 0-3, 4 and 8";
  EXPECT_EQ(palette(5), 0x4444u);
  EXPECT_EQ(call_d0(TPALET, 1, FAIL), 0x1234u) << "-1 asks";
  // The answer is still the old colour; the SRAM's shows only in the palette afterwards.
  EXPECT_EQ(call_d0(TPALET, 1, 0xFFFFFFFE), 0x1234u);
  EXPECT_EQ(palette(1), sram_word(0x30)) << "-2 is the SRAM's";
  // TPALET2 reaches all 16 entries singly, so 6 keeps the colour its group was given.
  EXPECT_EQ(call_d0(TPALET2, 5, 0x0505), 0x4444u);
  EXPECT_EQ(palette(5), 0x0505u);
  EXPECT_EQ(palette(6), 0x4444u);
  EXPECT_EQ(call_d0(TPALET2, 16, 0), FAIL);
  // A colour must fit 16 bits; 0x10000 is refused and entry 3 stays as it was.
  EXPECT_EQ(call_d0(TPALET2, 3, 0x10000), FAIL);
  EXPECT_EQ(palette(3), sram_word(0x34));
}

TEST_F(Screen, ContrastAndUseState) {
  const u32 before = m->sysport->latch[SYSPORT_CONTRAST];
  // Order matters, as a successful call answers the value before it: 9 returns the start-up
  // contrast, then -1 and -2 both return 9. For TGUSEMD d1 picks one of two screens and d2 is a
  // state up to 3, or -1 to ask.
  const struct {
    u8 call;
    u32 d1, d2, result;
  } cases[] = {
      {CONTRAST, 9, 0, before}, {CONTRAST, FAIL, 0, 9},  {CONTRAST, 16, 0, FAIL},
      {CONTRAST, 0xFFFFFFFE, 0, 9},    {TGUSEMD, 1, 2, 0},      {TGUSEMD, 1, FAIL, 2},
      {TGUSEMD, 0, 3, 0},              {TGUSEMD, 0, 4, FAIL},   {TGUSEMD, 2, 0, FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.d1) + " " + std::to_string(c.d2));
    EXPECT_EQ(call_d0(c.call, c.d1, c.d2), c.result);
  }
  // The -2 above brought back the SRAM's contrast, of which the low four bits count.
  EXPECT_EQ(m->sysport->latch[SYSPORT_CONTRAST], m->sram[0x28] & 0x0F);
  EXPECT_EQ(peek8(0x09DD), 2);
  // Still 3, since the 4 that followed was refused.
  EXPECT_EQ(peek8(0x09DC), 3);
}

}  // namespace
}  // namespace console_test
