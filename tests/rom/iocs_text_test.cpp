// The text console through IOCS calls: what control codes, escape sequences and two-byte codes put
// on the screen and where they leave the cursor, the console window, the cursor switches and the
// text VRAM block calls.

#include "console_fixture.h"

namespace console_test {
namespace {

constexpr u32 CSXMAX = 0x0970, CSYMAX = 0x0972, CSRX = 0x0974, CSRY = 0x0976;
constexpr u32 TXTADR = 0x0944, TXOFST = 0x0948, FIRSTBYTE = 0x0990, CSRSTAT = 0x0991, CSRSWITCH = 0x0992, CSRSW = 0x0993, TXTCOL = 0x0994;
constexpr u32 ESCVEC = 0x097E;
constexpr u8 B_PUTC = 0x20, B_COLOR = 0x22, B_LOCATE = 0x23, B_CLR_ST = 0x2A, B_ERA_ST = 0x2B, B_INS = 0x2C,
             B_DEL = 0x2D, B_CONSOL = 0x2E, B_PUTMES = 0x2F;

// The cursor hidden, so that the cells read back hold only what was printed.
struct TextConsole : ConsoleMachine {
  void SetUp() override {
    ConsoleMachine::SetUp();
    call_d0(0xAF);
  }
};

// column and line are where the cursor must be after the text, counted from 0. line0 and line1 are
// compared only over their own length, so spaces at their end check that cells were erased, and an
// empty one checks nothing.
struct PrintCase {
  const char* name;
  std::string text;
  std::string line0, line1;
  u32 column, line;
};

TEST_F(TextConsole, PrintedTextShowsWithItsControlCodesAndEscapeSequences) {
  const PrintCase cases[] = {
      {"plain", "Hello", "Hello", "", 5, 0},
      {"carriage return", "ab\rc", "cb", "", 1, 0},
      {"backspace", "ab\bc", "ac", "", 2, 0},
      {"tab", "a\tb", "a       b", "", 9, 0},
      {"line feed keeps the column", "ab\ncd", "ab", "  cd", 4, 1},
      {"cursor up and right", "ab\n\x0b\x0c" "c", "ab c", "", 4, 0},
      {"home", "abc\x1e" "X", "Xbc", "", 1, 0},
      {"locate", "\x1b[2;3Hx", "", "  x", 3, 1},
      {"locate by bytes", "\x1b=!\"x", "", "  x", 3, 1},
      {"cursor left", "abc\x1b[2DX", "aXc", "", 2, 0},
      {"cursor down", "a\x1b[Bb", "a", " b", 2, 1},
      {"erase to the line end", "abcdef\x1b[3D\x1b[K", "abc   ", "", 3, 0},
      {"erase the whole line", "abcdef\x1b[2K", "      ", "", 6, 0},
      {"save and restore", "ab\x1b[s\ncd\x1b[uX", "abX", "  cd", 3, 0},
      {"clear screen", "abc\r\ndef\x1a" "X", "X  ", "   ", 1, 0},
      {"escape clear", "abc\x1b*Y", "Y  ", "", 1, 0},
      {"attributes end", "\x1b[1m\x1b[mA", "A", "", 1, 0},
      {"unknown sequence is dropped", "a\x1b[5zb", "ab", "", 2, 0},
      {"other control codes do nothing", "a\x01\x02\x1f" "b", "ab", "", 2, 0},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a cleared screen with the cursor at home. Otherwise text from the case
    // before would show up in the lines compared.
    call_d0(B_CLR_ST, 2);
    call_d0(B_LOCATE, 0, 0);
    // print() gives back d0 of the console call, with the column in the high word and the line in
    // the low one.
    EXPECT_EQ(print(c.text), c.column << 16 | c.line);
    EXPECT_EQ(line_text(0, u32(c.line0.size())), c.line0);
    EXPECT_EQ(line_text(1, u32(c.line1.size())), c.line1);
    EXPECT_EQ(peek16(CSRX), c.column);
    EXPECT_EQ(peek16(CSRY), c.line);
  }
}

TEST_F(TextConsole, TheRightEdgeWrapsAndTheBottomScrolls) {
  EXPECT_EQ(peek16(CSXMAX), 95);
  EXPECT_EQ(peek16(CSYMAX), 31);
  // 96 characters fill columns 0 to 95 exactly. The cursor then stands at 96, one past CSXMAX, and
  // no new line has been started.
  print(std::string(96, 'a'));
  EXPECT_EQ(peek16(CSRX), 96) << "the wrap waits for the next character";
  EXPECT_EQ(peek16(CSRY), 0);
  print("b");
  EXPECT_EQ(line_text(0, 96), std::string(96, 'a'));
  EXPECT_EQ(line_text(1, 2), "b ");
  print(std::string(95, 'c') + "\r\nd");
  EXPECT_EQ(line_text(2, 1), "d") << "a full line and CR LF take one line";
  call_d0(B_CLR_ST, 2);
  call_d0(B_LOCATE, 0, 0);
  std::string lines;
  for (int n = 0; n <= 32; ++n) lines += "L" + std::to_string(10 + n) + "\r\n";
  print(lines);
  EXPECT_EQ(line_text(0, 3), "L12");
  EXPECT_EQ(line_text(30, 3), "L42");
  EXPECT_EQ(line_text(31, 3), "   ");
  EXPECT_EQ(peek16(CSRY), 31);
}

TEST_F(TextConsole, LinesAreInsertedAndDeletedAtTheCursor) {
  print("L0\r\nL1\r\nL2\r\nL3");
  call_d0(B_LOCATE, 0, 1);
  call_d0(B_INS, 2);
  EXPECT_EQ(line_text(0, 2) + line_text(1, 2) + line_text(2, 2) + line_text(3, 2) + line_text(4, 2), "L0    L1L2");
  call_d0(B_DEL, 3);
  EXPECT_EQ(line_text(1, 2) + line_text(2, 2) + line_text(3, 2), "L2L3  ");
  // ESC [L inserts one line at the cursor, and X is then printed on the new empty line.
  print("\x1b[LX");
  EXPECT_EQ(line_text(1, 2) + line_text(2, 2), "X L2");
}

TEST_F(TextConsole, ClearAndEraseCoverTheirPart) {
  const struct {
    u8 call;
    u32 how;
    std::string line0, line1, line2;
  } cases[] = {
      {B_CLR_ST, 0, "aaaa", "bb  ", "    "},
      {B_CLR_ST, 1, "    ", "   b", "cccc"},
      {B_CLR_ST, 2, "    ", "    ", "    "},
      {B_ERA_ST, 0, "aaaa", "bb  ", "cccc"},
      {B_ERA_ST, 1, "aaaa", "   b", "cccc"},
      {B_ERA_ST, 2, "aaaa", "    ", "cccc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.how));
    call_d0(B_LOCATE, 0, 0);
    // The same three lines are printed over whatever the case before erased, so the table needs no
    // clear between its rows.
    print("aaaa\r\nbbbb\r\ncccc");
    call_d0(B_LOCATE, 2, 1);
    EXPECT_EQ(call_d0(c.call, c.how), 0u);
    EXPECT_EQ(line_text(0, 4), c.line0);
    EXPECT_EQ(line_text(1, 4), c.line1);
    EXPECT_EQ(line_text(2, 4), c.line2);
  }
  EXPECT_EQ(call_d0(B_CLR_ST, 3), 0xFFFFFFFFu);
  EXPECT_EQ(call_d0(B_ERA_ST, 7), 0xFFFFFFFFu);
  EXPECT_EQ(line_text(0, 4), "aaaa") << "a refused call clears nothing";
  EXPECT_EQ(call_d0(B_CLR_ST, 2), 0u);
  EXPECT_EQ(peek16(CSRX) + peek16(CSRY), 0) << "a whole clear puts the cursor home";
  // In reverse the erased cells take the attribute's colour.
  call_d0(B_COLOR, 0x09);
  call_d0(B_ERA_ST, 2);
  // Attribute 9 is plane 0 with reverse. A blank in reverse has all its dots set, so plane 0 reads
  // 0xFF while plane 1, which the attribute leaves out, reads 0.
  EXPECT_EQ(tvram(0, 5 * 128 + 3), 0xFF);
  EXPECT_EQ(tvram(1, 5 * 128 + 3), 0x00);
}

TEST_F(TextConsole, CursorCallsMoveWithinTheWindowOrRefuse) {
  const struct {
    u8 call;
    u32 d1, d2;
    u32 result, column, line;
  } cases[] = {
      {B_LOCATE, 10, 5, 0, 10, 5},           // from the home position
      {B_LOCATE, 96, 0, 0xFFFFFFFF, 10, 5},  // past the right edge
      {B_LOCATE, 0, 32, 0xFFFFFFFF, 10, 5},
      {0x26, 3, 0, 0, 10, 2},                // _B_UP
      {0x26, 3, 0, 0xFFFFFFFF, 10, 2},       // refused past the top
      {0x26, 0, 0, 0, 10, 1},                // a count of 0 is 1
      {0x27, 29, 0, 0, 10, 30},              // _B_DOWN
      {0x27, 0x105, 0, 0, 10, 31},           // the count's low byte, stopping at the bottom
      {0x28, 85, 0, 0, 95, 31},              // _B_RIGHT
      {0x28, 1, 0, 0, 95, 31},               // stopping at the right edge
      {0x29, 90, 0, 0, 5, 31},               // _B_LEFT
      {0x29, 9, 0, 0, 0, 31},                // stopping at the left edge
      {0x25, 0, 0, 0, 0, 30},                // _B_UP_S
      {0x24, 0, 0, 0, 0, 31},                // _B_DOWN_S
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.d1));
    EXPECT_EQ(call_d0(c.call, c.d1, c.d2), c.result);
    EXPECT_EQ(peek16(CSRX), c.column);
    EXPECT_EQ(peek16(CSRY), c.line);
  }
  Regs in;
  in.d(1) = 0xFFFFFFFF;
  const Regs out = call(B_LOCATE, in, {D1});
  EXPECT_EQ(out.d(0), 0u << 16 | 31) << "a query";
  EXPECT_EQ(out.d(1), out.d(0));
}

TEST_F(TextConsole, AttributesPickPlanesBoldAndReverse) {
  EXPECT_EQ(peek8(TXTCOL), 3);
  EXPECT_EQ(call_d0(B_COLOR, 0xFFFF), 3u) << "a query";
  EXPECT_EQ(call_d0(B_COLOR, 16), 0xFFFFFFFFu);
  const u32 A = 'A';
  const u32 glyph = CG_8X16 + A * 16;
  // In the attribute bits 0 and 1 pick the planes, bit 2 is bold and bit 3 reverse. ESC [30 + n m
  // gives attribute n, so 37 is 7, and 40 + n adds the reverse bit, so 43 is 8 + 3 = 11.
  const struct {
    const char* name;
    std::string set;
    u8 attribute;
  } cases[] = {{"colour 1", "\x1b[31m", 1}, {"colour 2", "\x1b[32m", 2}, {"reverse 3", "\x1b[43m", 11},
               {"bold 3", "\x1b[37m", 7},   {"reset", "\x1b[0m", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    call_d0(B_LOCATE, 0, 0);
    print(c.set + "A");
    EXPECT_EQ(peek8(TXTCOL), c.attribute);
    for (u32 r = 0; r < 16; ++r) {
      u8 row = cg(glyph + r);
      // Bold widens each dot by one to the right: a row of 0x18 becomes 0x1C. This has to come
      // before the reverse, which inverts the widened row.
      if (c.attribute & 4) row |= row >> 1;
      for (u32 plane = 0; plane < 2; ++plane) {
        // A plane outside the attribute is written with zeros, also in reverse. The cast is needed
        // because ~ works on an int and would leave bits above the byte.
        u8 want = (c.attribute >> plane & 1) ? ((c.attribute & 8) ? u8(~row) : row) : 0;
        EXPECT_EQ(tvram(plane, r * 128), want) << "plane " << plane << " raster " << r;
      }
    }
  }
  // The call returns the attribute it replaces, here the 3 that the reset above left.
  EXPECT_EQ(call_d0(B_COLOR, 9), 3u);
  EXPECT_EQ(peek8(TXTCOL), 9);
}

TEST_F(TextConsole, TwoByteCodesDrawFullWidthFromTheCgrom) {
  // Shift-JIS 0x82A0 is JIS 0x2422, glyph (3 * 94 + 1) of the 16-dot set; byte by byte and whole.
  const u32 glyph = CG_BASE + (3 * 94 + 1) * 32;
  call_d0(B_PUTC, 0x82);
  EXPECT_EQ(peek8(FIRSTBYTE), 0x82) << "the lead byte waits";
  EXPECT_EQ(call_d0(B_PUTC, 0xA0), 2u << 16);
  EXPECT_EQ(call_d0(B_PUTC, 0x82A0), 4u << 16);
  for (u32 column : {0u, 2u})
    for (u32 r = 0; r < 16; ++r) {
      // A full-width glyph has two bytes for each raster. The left one is checked in plane 0 and
      // the right one in plane 1, as the default attribute 3 draws in both.
      EXPECT_EQ(tvram(0, r * 128 + column), cg(glyph + 2 * r)) << column;
      EXPECT_EQ(tvram(1, r * 128 + column + 1), cg(glyph + 2 * r + 1)) << column;
    }
  EXPECT_EQ(peek8(FIRSTBYTE), 0);
  // 0xFE is a glyph of its own: the function-key labels start with it.
  print("\xfe" "A");
  for (u32 r = 0; r < 16; ++r) EXPECT_EQ(tvram(0, r * 128 + 4), cg(CG_8X16 + 0xFE * 16 + r));
  EXPECT_EQ(cell(5, 0), 'A');
  // A user character from the buffer Human68k registers, and a code without a glyph as blanks.
  for (u32 n = 0; n < 16; ++n) poke8(SCRATCH + 0x100 + n, u8(0x81 + n));
  call_d0(0x38, 0x40000, 1);
  Regs def;
  // The high word is the width of 8 dots and the low word the character's code. Sixteen bytes, one
  // for each raster, are read from a1.
  def.d(1) = 8u << 16 | 0xF441;
  def.a(1) = SCRATCH + 0x100;
  EXPECT_EQ(call(0x0F, def).d(0), 0u);
  call_d0(B_LOCATE, 10, 0);
  // The Zs are there to be overwritten. Without them the check that $F000 draws blanks would pass
  // on cells that were never touched.
  print("ZZ");
  call_d0(B_LOCATE, 10, 0);
  call_d0(B_PUTC, 0xF441);
  call_d0(B_PUTC, 0xF000);
  for (u32 r = 0; r < 16; ++r) {
    EXPECT_EQ(tvram(0, r * 128 + 10), 0x81 + r) << r;
    EXPECT_EQ(tvram(0, r * 128 + 11), 0) << r;
  }
  EXPECT_EQ(peek16(CSRX), 12) << "both half-width";
  // A full-width code that does not fit wraps whole.
  call_d0(B_LOCATE, 95, 0);
  call_d0(B_PUTC, 0x82A0);
  // Only column 95 was free, so the whole character went to columns 0 and 1 of the next line and
  // the cursor follows at column 2.
  EXPECT_EQ(peek16(CSRX), 2);
  EXPECT_EQ(peek16(CSRY), 1);
}

TEST_F(TextConsole, TheConsoleWindowIsSetAndReadBack) {
  Regs in;
  // -1 in both registers only reads the window. d1 is the origin in dots, x in the high word and y
  // in the low one, and d2 is the last column and the last line, so 95 and 31 mean 96 by 32 cells.
  in.d(1) = in.d(2) = 0xFFFFFFFF;
  Regs out = call(B_CONSOL, in, {1, 2});
  EXPECT_EQ(out.d(1), 0u);
  EXPECT_EQ(out.d(2), 95u << 16 | 31);
  in.d(1) = 0 << 16 | 16;  // from text line 1
  in.d(2) = 95u << 16 | 29;
  out = call(B_CONSOL, in, {1, 2});
  EXPECT_EQ(out.d(0), 0u);
  EXPECT_EQ(out.d(2), 95u << 16 | 31) << "the window before";
  EXPECT_EQ(peek32(TXTADR), TVRAM);
  EXPECT_EQ(peek32(TXOFST), 16u * 128);
  EXPECT_EQ(peek16(CSYMAX), 29);
  EXPECT_EQ(peek16(CSRX) + peek16(CSRY), 0) << "the cursor goes home";
  print("top");
  EXPECT_EQ(line_text(1, 3), "top");
  // The bottom of the window scrolls the window only.
  std::string lines;
  for (int n = 0; n < 31; ++n) lines += "\r\n";
  print(lines + "end");
  EXPECT_EQ(line_text(30, 3), "end");
  EXPECT_EQ(line_text(31, 3), "   ");
  in.d(1) = in.d(2) = 0xFFFFFFFF;
  out = call(B_CONSOL, in, {1, 2});
  EXPECT_EQ(out.d(1), 16u);
  EXPECT_EQ(out.d(2), 95u << 16 | 29);
  // Windows that leave the text VRAM are refused.
  in.d(1) = 0;
  // A last column of 200 would reach past the 128 bytes of a raster. In the next case 11 lines of
  // 16 rasters from raster 1000 on would end at 1176, past the 1024 rasters of a plane.
  in.d(2) = 200u << 16 | 10;
  EXPECT_EQ(call(B_CONSOL, in, {1, 2}).d(0), 0xFFFFFFFFu);
  in.d(1) = 1000;
  in.d(2) = 10u << 16 | 10;
  EXPECT_EQ(call(B_CONSOL, in, {1, 2}).d(0), 0xFFFFFFFFu) << "lines below the last raster";
  EXPECT_EQ(peek16(CSYMAX), 29);
  // An origin is taken to a whole column and to four rasters.
  in.d(1) = 12u << 16 | 19;
  in.d(2) = 0xFFFFFFFF;
  EXPECT_EQ(call(B_CONSOL, in, {1, 2}).d(0), 0u);
  EXPECT_EQ(peek32(TXOFST), 16u * 128 + 1);
}

TEST_F(TextConsole, PutmesPrintsAtAPlaceWithoutMovingTheCursor) {
  call_d0(B_LOCATE, 7, 3);
  poke_text(SCRATCH, "F1 list");
  Regs in;
  // The registers are the attribute, the column, the line, the number of columns less one, and the
  // text in a1. The text is cut at the fourth column, and d2 returns the column after it: 2 + 4 =
  // 6.
  in.d(1) = 3;
  in.d(2) = 2;
  in.d(3) = 31;
  in.d(4) = 3;  // four columns
  in.a(1) = SCRATCH;
  const Regs out = call(B_PUTMES, in, {2});
  EXPECT_EQ(line_text(31, 8), "  F1 l  ");
  EXPECT_EQ(out.d(2), 6u);
  EXPECT_EQ(peek16(CSRX), 7);
  EXPECT_EQ(peek16(CSRY), 3);
  in.d(2) = 94;
  // 128 columns from column 94 on would pass the end of the raster. The output stops at column
  // 128, though only 96 columns are visible, and d2 returns that end.
  in.d(4) = 127;
  EXPECT_EQ(call(B_PUTMES, in, {2}).d(2), 128u) << "padded with spaces up to the end of text VRAM";
  EXPECT_EQ(line_text(31, 96).substr(94), "F1");
  poke_text(SCRATCH, "\xfe" "F1");
  in.d(2) = 0;
  in.d(4) = 5;
  EXPECT_EQ(call(B_PUTMES, in, {2}).d(2), 6u);
  EXPECT_EQ(line_text(31, 6), " F1   ") << "0xFE as a space, then spaces to the count";
  in.a(1) = 0;
  EXPECT_EQ(call(B_PUTMES, in, {2}).d(0), 0xFFFFFFFFu);
}

TEST_F(TextConsole, CursorSwitchesAndTheBlink) {
  // After the x below is printed the cursor stands at column 1, so its bottom raster is byte 1 of
  // raster 15. The lambda looks at that one cell only and is of use as long as the cursor stays
  // there.
  auto cursor_drawn = [&] { return tvram(0, 15 * 128 + 1) == 0xFF; };
  EXPECT_EQ(peek8(CSRSW), 0xFF) << "hidden by _OS_CUROF";
  EXPECT_EQ(peek8(CSRSWITCH), 0);
  // CSRSW is the system's switch, where 0xFF means hidden, and CSRSWITCH the one that makes the
  // cursor blink. The system's takes precedence: _B_CURON has no effect until _OS_CURON has
  // cleared it.
  call_d0(0x1E);
  EXPECT_EQ(peek8(CSRSWITCH), 0) << "_B_CURON waits for _OS_CURON";
  call_d0(0xAE);
  EXPECT_EQ(peek8(CSRSW), 0);
  EXPECT_EQ(peek8(CSRSWITCH), 0xFF);
  print("x");
  EXPECT_TRUE(run_until(cursor_drawn, 2)) << "the cursor shows where the next character goes at once";
  EXPECT_EQ(peek8(CSRSTAT), 0xFF);
  call_d0(0x1F);
  EXPECT_EQ(peek8(CSRSWITCH), 0);
  EXPECT_EQ(peek8(CSRSTAT), 0);
  EXPECT_FALSE(cursor_drawn());
  // Waiting this long catches a blink that is still running after _B_CUROFF and would draw the
  // cursor again.
  run_ticks(120);
  EXPECT_FALSE(cursor_drawn()) << "a paused cursor stays away";
  call_d0(0x1E);
  EXPECT_TRUE(run_until(cursor_drawn, 2));
  EXPECT_TRUE(run_until([&] { return !cursor_drawn(); }, 100)) << "it blinks";
  // The cursor is awaited in its drawn phase so that _OS_CUROF has something to erase. If it were
  // already dark, the next check would prove nothing.
  EXPECT_TRUE(run_until(cursor_drawn, 100));
  call_d0(0xAF);
  EXPECT_FALSE(cursor_drawn());
  run_ticks(120);
  EXPECT_FALSE(cursor_drawn());
}

TEST_F(TextConsole, UnknownSequencesGoToTheExtensionHandler) {
  // A handler that counts its calls and keeps d1 and the first byte at a0, at 0x31F00-0x31F03.
  const u16 handler[] = {0x5279, 0x0003, 0x1F00, 0x13C1, 0x0003, 0x1F02, 0x13D0, 0x0003, 0x1F03, 0x4E75};
  for (u32 n = 0; n < 10; ++n) poke16(SCRATCH + 0x800 + 2 * n, handler[n]);
  poke32(ESCVEC, SCRATCH + 0x800);
  // ESC [6n and ESC [>1h are both unknown here, so the handler runs twice and the h of the second
  // replaces the n. The a moves the cursor off column 0 so that ESC [1;1H has a visible effect.
  print("\x1b[6n\x1b[>1h" "a\x1b[1;1H");
  EXPECT_EQ(peek16(0x31F00), 2) << "two sequences offered";
  EXPECT_EQ(peek8(0x31F02), 'h') << "d1: the last byte";
  EXPECT_EQ(peek8(0x31F03), '[') << "a0: the bytes after ESC";
  EXPECT_EQ(peek16(CSRX), 0) << "a known one is not offered";
  EXPECT_EQ(peek8(FIRSTBYTE), 0);
  print("\x1b[>5l");
  EXPECT_EQ(peek8(CSRSW), 0) << "ESC [>5l shows the cursor";
  print("\x1b[>5h");
  EXPECT_EQ(peek8(CSRSW), 0xFF) << "ESC [>5h hides it";
  // The count is still 2, so the ROM handled both ESC [>5 sequences itself and did not offer them.
  EXPECT_EQ(peek16(0x31F00), 2);
}

TEST_F(TextConsole, VramBlocksCopyBothWaysAndStayInTextVram) {
  for (u32 n = 0; n < 8; ++n) poke8(SCRATCH + n, u8(0x11 * (n + 1)));
  Regs in;
  in.d(1) = 1;  // two bytes per raster
  in.d(2) = 3;  // four rasters
  // d3 is added after the two bytes of a raster are copied, and 2 + 126 = 128 leads to the same
  // column of the next raster.
  in.d(3) = 126;
  in.a(1) = SCRATCH;
  in.a(2) = TVRAM + 0xF800;
  EXPECT_EQ(call(0x18, in).d(0), 0u);
  for (u32 n = 0; n < 4; ++n) {
    EXPECT_EQ(tvram(0, 0xF800 + 128 * n), 0x11 * (2 * n + 1));
    EXPECT_EQ(tvram(0, 0xF801 + 128 * n), 0x11 * (2 * n + 2));
  }
  // The same counts now read from text VRAM into another buffer, so a match needs both directions
  // to step alike.
  in.a(1) = SCRATCH + 0x100;
  EXPECT_EQ(call(0x17, in).d(0), 0u);
  for (u32 n = 0; n < 8; ++n) EXPECT_EQ(peek8(SCRATCH + 0x100 + n), peek8(SCRATCH + n));
  // The first raster would just fit in front of the end of plane 3, but the next three would not,
  // so the call must look at the whole block and not only at its start.
  in.a(2) = TVRAM + 4 * TEXT_PLANE - 2;
  EXPECT_EQ(call(0x18, in).d(0), 0xFFFFFFFFu);
  in.a(2) = TVRAM;
  in.a(1) = 0;
  EXPECT_EQ(call(0x17, in).d(0), 0xFFFFFFFFu);
}

TEST_F(TextConsole, PatternsGoToTheChosenPlanesAndComeBack) {
  // A 12 x 2 pattern at dot (4, 8): rows 0xF0F, 0x0F0.
  const u8 pattern[] = {0, 12, 0, 2, 0xF0, 0xF0, 0x0F, 0x00};
  for (u32 n = 0; n < sizeof pattern; ++n) poke8(SCRATCH + n, pattern[n]);
  // The planes are a bit mask: 0x02 draws in plane 1 only, and the next call reads from the same
  // plane. The value returned, 0x0F, had all four planes chosen.
  EXPECT_EQ(call_d0(0x15, 0x02), 0x0Fu) << "_TCOLOR gives the planes before";
  EXPECT_EQ(call_d0(0x1B, 4, 8, SCRATCH), 0u);
  EXPECT_EQ(tvram(1, 8 * 128), 0x0F);
  EXPECT_EQ(tvram(1, 8 * 128 + 1), 0x0F);
  EXPECT_EQ(tvram(1, 9 * 128), 0x00);
  EXPECT_EQ(tvram(1, 9 * 128 + 1), 0xF0);
  EXPECT_EQ(tvram(0, 8 * 128), 0x00) << "plane 0 was not chosen";
  const u8 empty[] = {0, 12, 0, 2, 0, 0, 0, 0};
  for (u32 n = 0; n < sizeof empty; ++n) poke8(SCRATCH + 0x100 + n, empty[n]);
  // Reading needs the size in the buffer's header as well, so the header is filled in first and
  // only the four bytes behind it come back from the screen.
  EXPECT_EQ(call_d0(0x1A, 4, 8, SCRATCH + 0x100), 0u);
  for (u32 n = 4; n < 8; ++n) EXPECT_EQ(peek8(SCRATCH + 0x100 + n), pattern[n]) << n;
  // Clipped to x 0-7: only the first four dots of each row.
  const u16 clip[] = {0, 0, 7, 100};
  for (u32 n = 0; n < 4; ++n) poke16(SCRATCH + 0x200 + 2 * n, clip[n]);
  call_d0(0x15, 0x01);
  Regs in;
  in.d(1) = 4;
  in.d(2) = 20;
  in.a(1) = SCRATCH;
  in.a(2) = SCRATCH + 0x200;
  EXPECT_EQ(call(0x1C, in).d(0), 0u);
  EXPECT_EQ(tvram(0, 20 * 128), 0x0F);
  EXPECT_EQ(tvram(0, 20 * 128 + 1), 0x00);
  EXPECT_EQ(call_d0(0x1B, 0, 0, 0), 0xFFFFFFFFu);
  // A pattern that says it is 65535 dots square costs only the corner it covers.
  poke32(SCRATCH + 0x300, 0xFFFFFFFF);
  // A plane is 1024 dots wide and high, so from (1020, 1020) only 4 by 4 dots are inside.
  EXPECT_EQ(call_d0(0x1B, 1020, 1020, SCRATCH + 0x300), 0u);
}

TEST_F(TextConsole, LinesBoxesAndAreasGoToOnePlane) {
  const u32 block = SCRATCH + 0x400;
  // Writes the words one after another to the same block and returns its address, so a parameter
  // list holds only until the next use of the lambda.
  auto area = [&](std::initializer_list<u16> words) {
    u32 a = block;
    for (u16 w : words) {
      poke16(a, w);
      a += 2;
    }
    return block;
  };
  // The first word is the plane. A width of 0xFFF8 is -8, so the line runs from dot 23 down to dot
  // 16; the style's first bit falls on dot 23, the lowest bit of its byte, and 0xAAAA shows as
  // 0x55. The fill pattern follows the screen and not the area: from dot 36 on, 0xF0F0 lights only
  // dots 40 to 43. The invert row needs the fill before it, as it turns that raster's 0x00 0xF0
  // into 0xFF 0x0F.
  const struct {
    const char* name;
    u8 call;
    std::initializer_list<u16> words;
    u32 plane, raster, column;
    std::initializer_list<u8> bytes;
  } cases[] = {
      {"horizontal line", 0xD3, {1, 4, 100, 12, 0xFFFF}, 1, 100, 0, {0x0F, 0xFF, 0x00}},
      {"leftwards, the style from the first dot", 0xD3, {1, 23, 110, 0xFFF8, 0xAAAA}, 1, 110, 2, {0x55, 0x00}},
      {"vertical line", 0xD4, {0, 9, 10, 3, 0xFFFF}, 0, 12, 1, {0x40}},
      {"vertical line ends", 0xD4, {0, 9, 10, 3, 0xFFFF}, 0, 13, 1, {0x00}},
      {"diagonal", 0xD5, {2, 0, 200, 7, 7, 0xFFFF}, 2, 203, 0, {0x10}},
      {"box top", 0xD6, {3, 16, 300, 16, 3, 0xFFFF}, 3, 300, 2, {0xFF, 0xFF}},
      {"box side", 0xD6, {3, 16, 300, 16, 3, 0xFFFF}, 3, 301, 2, {0x80, 0x01}},
      {"box bottom", 0xD6, {3, 16, 300, 16, 3, 0xFFFF}, 3, 302, 2, {0xFF, 0xFF}},
      {"fill", 0xD7, {0, 36, 400, 12, 2, 0xF0F0}, 0, 401, 4, {0x00, 0xF0, 0x00}},
      {"invert", 0xD8, {0, 32, 401, 16, 1}, 0, 401, 4, {0xFF, 0x0F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call_d0(c.call, 0, 0, area(c.words)), 0u);
    u32 n = 0;
    for (u8 b : c.bytes) EXPECT_EQ(tvram(c.plane, c.raster * 128 + c.column + n++), b) << n;
  }
  EXPECT_EQ(call_d0(0xD3, 0, 0, area({4, 0, 0, 8, 0xFFFF})), 0xFFFFFFFFu) << "no plane 4";
  EXPECT_EQ(call_d0(0xD7, 0, 0, 0), 0xFFFFFFFFu);
  // Dots 760 to 859 are asked for. Byte 95 holds dots 760 to 767 and is filled, while byte 96
  // begins at dot 768 and must stay empty, although the plane itself goes on to dot 1023.
  EXPECT_EQ(call_d0(0xD7, 0, 0, area({0, 760, 0, 100, 1, 0xFFFF})), 0u) << "clipped at the right edge";
  EXPECT_EQ(tvram(0, 95), 0xFF);
  EXPECT_EQ(tvram(0, 96), 0x00);
}

TEST_F(TextConsole, RasterCopyMovesBlocksOfFourRasters) {
  print("abc");
  Regs in;
  // d1 is the source block in the high byte and the target in the low one, in units of four
  // rasters: block 40 is raster 160. Four blocks make one text line, and the low byte of d3 picks
  // planes 0 and 1, the two the text was drawn in.
  in.d(1) = 0 << 8 | 40;  // line 0's first block to raster 160, line 10
  in.d(2) = 4;
  in.d(3) = 0x0003;
  EXPECT_EQ(call(0xDF, in).d(0), 0u);
  EXPECT_EQ(line_text(10, 3), "abc");
  in.d(1) = 43 << 8 | 83;  // line 10 to line 20, last block first
  in.d(3) = 0xFF03;
  EXPECT_EQ(call(0xDF, in).d(0), 0u);
  EXPECT_EQ(line_text(20, 3), "abc");
}

}  // namespace
}  // namespace console_test
