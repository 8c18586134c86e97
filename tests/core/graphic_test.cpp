// The graphic screen of one line: colour layouts, page order, scrolls and the special and
// half-tone rules, checked pixel by pixel (with their tags) in the graphic line buffer.

#include <iterator>
#include <vector>

#include "video_fixture.h"

namespace {

constexpr u32 T = TAG_SPECIAL;
constexpr u32 SENTINEL = 0xDEADBEEF;

struct GraphicTest : BareVideoTest {
  void SetUp() override {
    BareVideoTest::SetUp();
    for (u32 i = 0; i < 256; ++i) v->palette[i] = plain(i);
  }
  // Distinct colours without the intensity bit.
  static u16 plain(u32 i) { return u16(0x1000 + 0x40 * i); }

  void run(u32 line = 0) {
    std::fill_n(renderer->lines.graphic, LINE_PIXELS, SENTINEL);
    renderer->lines.graphic_untouched = 1;
    render_graphics_line(v, line);
  }
  u32 at(u32 x) const { return graphic()[x]; }
  // Four 16-colour values of one word, plane 0 first.
  void planes(u32 x, u32 y, u32 p0, u32 p1, u32 p2, u32 p3) {
    v->gvram[y * 512 + x] = u16(p3 << 12 | p2 << 8 | p1 << 4 | p0);
  }
  void clear_gvram() { std::fill_n(v->gvram, 512 * 512, 0); }
};

TEST_F(GraphicTest, NothingOnLeavesTheBufferAndItsFlagAlone) {
  struct Case {
    u16 r0, r2;
  } cases[] = {{0, 0x0000}, {4, 0x000F}, {3, 0x0010}, {1, 0x0010}, {2, 0x1A00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "R0 " << c.r0 << " R2 " << std::hex << c.r2);
    vc(c.r0, 0xE4, c.r2);
    run();
    EXPECT_EQ(at(0), SENTINEL);
    EXPECT_EQ(renderer->lines.graphic_untouched, 1u);
  }
}

TEST_F(GraphicTest, SixteenColourPagesAreDrawnBackToFront) {
  planes(1, 0, 0, 0, 0, 5);
  planes(2, 0, 7, 0, 0, 5);
  planes(3, 0, 0, 0, 4, 0);
  planes(4, 0, 0, 9, 4, 0);
  planes(5, 0, 3, 2, 0, 0);
  struct Case {
    u16 r2;
    u32 expected[6];
  } cases[] = {
      {0x0F, {0, 5, 7, 4, 9, 3}},
      {0x05, {0, 0, 7, 4, 4, 3}},  // slot 2 fills, slot 0 overlays
      {0x02, {0, 0, 0, 0, 9, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "R2 " << std::hex << c.r2);
    vc(0, 0xE4, c.r2);
    run();
    for (u32 x = 0; x < 6; ++x) EXPECT_EQ(at(x), plain(c.expected[x])) << x;
    EXPECT_EQ(renderer->lines.graphic_untouched, 0u);
  }
}

TEST_F(GraphicTest, OnlyTheDisplayedWidthIsDrawn) {
  v->disp_width = 10;
  vc(0, 0xE4, 0x01);
  run();
  EXPECT_EQ(at(9), plain(0));
  EXPECT_EQ(at(10), SENTINEL);
}

TEST_F(GraphicTest, SlotsShowThePlanesVcR1NamesWithThosePlanesScrolls) {
  crtc(18, 4);
  crtc(19, 2);
  gpixel(3, 4, 2, 6);
  gpixel(0, 0, 0, 9);
  vc(0, 0x1B, 0x01);  // slot 0 shows plane 3
  run();
  EXPECT_EQ(at(0), plain(6));
  EXPECT_EQ(at(1), plain(0));
}

TEST_F(GraphicTest, EachPlaneScrollsByItsOwnRegistersAndWrapsAt512) {
  struct Case {
    u32 plane;
    u16 sx, sy;
    u32 line, column, x, y;
  } cases[] = {
      {0, 500, 510, 3, 20, 8, 1},
      {0, 0x3F4, 0, 0, 20, 8, 0},  // only the low 9 bits of the X scroll count
      {1, 0, 511, 1, 0, 0, 0},
      {2, 100, 1000, 30, 5, 105, 6},
      {3, 511, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "plane " << c.plane << " scroll " << c.sx << "," << c.sy);
    clear_gvram();
    for (u32 n = 12; n < 20; ++n) crtc(n, 0);
    crtc(12 + 2 * c.plane, c.sx);
    crtc(13 + 2 * c.plane, c.sy);
    gpixel(c.plane, c.x, c.y, 3);
    vc(0, 0xE4, u16(1 << c.plane));
    run(c.line);
    EXPECT_EQ(at(c.column), plain(3));
    EXPECT_EQ(at(c.column + 1), plain(0));
  }
}

TEST_F(GraphicTest, TwoFiftySixColourPairsCombineTwoPlanesAndSkipPagesThatAreOff) {
  v->gvram[0] = 0x1230;
  v->gvram[1] = 0x1235;
  v->gvram[2] = 0x0000;
  struct Case {
    u16 r1, r2;
    u32 expected[3];
  } cases[] = {
      {0xE4, 0x03, {0x30, 0x35, 0x00}},
      {0xE4, 0x01, {0x30, 0x35, 0x00}},  // filling writes every pixel, whatever the mask
      {0xE4, 0x0D, {0x12, 0x35, 0x00}},  // pair 0 with its high page off: 0x30 is transparent
      {0xE4, 0x0C, {0x12, 0x12, 0x00}},
      {0x4E, 0x03, {0x12, 0x12, 0x00}},  // pair 0 shows planes 2 and 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "R1 " << c.r1 << " R2 " << c.r2);
    vc(1, c.r1, c.r2);
    run();
    for (u32 x = 0; x < 3; ++x) EXPECT_EQ(at(x), plain(c.expected[x])) << x;
  }

  // The low and high nibble of a pair each follow their own plane's scroll.
  v->gvram[0] = 0x0050;
  v->gvram[1] = 0x0007;
  crtc(12, 1);
  vc(1, 0xE4, 0x03);
  run();
  EXPECT_EQ(at(0), plain(0x57));
}

TEST_F(GraphicTest, The1024ScreenKeepsItsQuartersInTheFourNibbles) {
  struct Case {
    u16 sx, sy;
    u32 line, column, x, y, nibble;
  } cases[] = {
      {1000, 0, 0, 30, 6, 0, 0},   {1000, 0, 0, 0, 488, 0, 1}, {0, 600, 0, 0, 0, 88, 2},
      {512, 512, 0, 3, 3, 0, 3},   {0, 1020, 10, 0, 0, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.sx << "," << c.sy << " column " << c.column);
    clear_gvram();
    crtc(12, c.sx);
    crtc(13, c.sy);
    gpixel(c.nibble, c.x, c.y, 7);
    vc(4, 0, 0x10);
    run(c.line);
    EXPECT_EQ(at(c.column), plain(7));
    EXPECT_EQ(at(c.column + 1), plain(0));
  }
}

struct Colour65536Test : GraphicTest {
  void SetUp() override {
    GraphicTest::SetUp();
    // H = 0x12 reads entry 19, L = 0x34 entry 52: high bytes for even values, low bytes for odd.
    v->palette[19] = 0xAB11;
    v->palette[52] = 0xCD22;
    v->palette[53] = 0x33EF;
    v->palette[67] = 0x00EE;
    v->palette[32] = 0x00FF;
  }
};

TEST_F(Colour65536Test, WordsReadThroughThePaletteBytes) {
  v->gvram[0] = 0x1234;
  v->gvram[1] = 0x1335;
  vc(3, 0xE4, 0x01);
  run();
  EXPECT_EQ(at(0), 0xABCDu);
  EXPECT_EQ(at(1), 0x1122u);

  // Planes in another order: H from planes 0 and 1, L from planes 2 and 3.
  vc(3, 0x1B, 0x01);
  run();
  EXPECT_EQ(at(0), 0xEEFFu);

  // One plane scrolled apart: each plane is read at its own position.
  v->gvram[0] = 0x1230;
  v->gvram[1] = 0x0004;
  crtc(12, 1);
  vc(3, 0xE4, 0x08);
  run();
  EXPECT_EQ(at(0), 0xABCDu);

  // All four scrolled together.
  v->gvram[5] = 0x1234;
  for (u32 n = 12; n < 20; n += 2) crtc(n, 5);
  run();
  EXPECT_EQ(at(0), 0xABCDu);
}

TEST_F(Colour65536Test, PaletteChangesShowOnTheNextLine) {
  v->gvram[0] = 0x1234;
  v->gvram[512] = 0x1234;
  vc(3, 0xE4, 0x01);
  run(0);
  EXPECT_EQ(at(0), 0xABCDu);
  v->palette[19] = 0x5511;
  run(1);
  EXPECT_EQ(at(0), 0x55CDu);
}

TEST_F(GraphicTest, SpecialByIndexTagsOddIndicesOfTheFrontPageOnly) {
  planes(0, 0, 5, 5, 0, 0);
  planes(1, 0, 4, 0, 0, 0);
  planes(2, 0, 1, 6, 0, 0);
  planes(3, 0, 3, 6, 0, 0);
  vc(0, 0xE4, 0x1401);
  run();
  EXPECT_EQ(at(0), plain(4) | T);
  EXPECT_EQ(at(1), plain(4));
  EXPECT_EQ(at(2), plain(0) | T);
  vc(0, 0xE4, 0x1402);
  run();
  EXPECT_EQ(at(0), plain(4));
  // Slot 1 fills, slot 0 overlays: index 1 counts as transparent.
  vc(0, 0xE4, 0x1403);
  run();
  EXPECT_EQ(at(2), plain(6));
  EXPECT_EQ(at(3), plain(2) | T);

  clear_gvram();
  v->gvram[0] = 0x0031;
  v->gvram[1] = 0x2201;
  vc(1, 0xE4, 0x1403);
  run();
  EXPECT_EQ(at(0), plain(0x30) | T);
  vc(1, 0xE4, 0x140F);
  run();
  EXPECT_EQ(at(0), plain(0x30) | T);
  EXPECT_EQ(at(1), plain(0x22));

  clear_gvram();
  gpixel(0, 0, 0, 5);
  vc(4, 0, 0x1410);
  run();
  EXPECT_EQ(at(0), plain(4) | T);
}

TEST_F(Colour65536Test, SpecialByIndexAndByColourUseTheLowByte) {
  v->gvram[0] = 0x1235;
  v->gvram[1] = 0x1234;
  v->gvram[2] = 0x1335;
  vc(3, 0xE4, 0x1401);
  run();
  EXPECT_EQ(at(0), 0xABCDu | T);
  EXPECT_EQ(at(1), 0xABCDu);
  vc(3, 0xE4, 0x1001);
  run();
  EXPECT_EQ(at(0), 0xAB22u);  // Lbyte(0x35) is the low byte of entry 52, even
  EXPECT_EQ(at(1), 0xABCDu | T);
  EXPECT_EQ(at(2), 0x1122u);
}

TEST_F(GraphicTest, SpecialByColourTagsEveryPage) {
  v->palette[3] = plain(3) | 1;
  planes(0, 0, 0, 0, 0, 3);
  planes(1, 0, 3, 0, 0, 0);
  planes(2, 0, 2, 0, 0, 0);
  vc(0, 0xE4, 0x100F);
  run();
  EXPECT_EQ(at(0), v->palette[3] | T);
  EXPECT_EQ(at(1), v->palette[3] | T);
  EXPECT_EQ(at(2), plain(2));
}

TEST_F(GraphicTest, BackPagesWithHalfToneBlendTheirIntensityColoursWithEntryZero) {
  v->palette[0] = 0x0842;
  v->palette[1] = 0x0100;
  v->palette[4] = 0x7BDF;
  v->palette[6] = 0x3000;
  const u32 blended = 0x4210 | T;  // half_tone(0x7BDF, 0x0842)
  planes(0, 0, 0, 0, 0, 4);
  planes(1, 0, 0, 0, 0, 5);
  planes(2, 0, 0, 0, 0, 6);
  planes(3, 0, 0, 0, 0, 7);
  planes(4, 0, 0, 0, 1, 6);
  vc(0, 0xE4, 0x1A08);
  run();
  EXPECT_EQ(at(0), blended);
  EXPECT_EQ(at(1), blended);
  EXPECT_EQ(at(2), 0x3000u);
  EXPECT_EQ(at(3), 0x0100u);
  // Slot 2 overlays slot 3: index 0 is skipped, index 1 (even entry 0 without the intensity bit) gives entry 1.
  vc(0, 0xE4, 0x1A0C);
  run();
  EXPECT_EQ(at(2), 0x3000u);
  EXPECT_EQ(at(4), 0x0100u);
}

struct HalfToneTest : GraphicTest {
  void SetUp() override {
    GraphicTest::SetUp();
    const u16 colours[10] = {0x0000, 0x18C6, 0x2108, 0x294A, 0x7BDF, 0xFFFF, 0x4211, 0xC630, 0x6318, 0x6B5B};
    for (u32 i = 0; i < 10; ++i) v->palette[i] = colours[i];
  }
  u16 pal(u32 i) const { return v->palette[i]; }
  // Front slot 0 (plane 0) value h over slot 1 (plane 1) value k at column x, plane 3 value b behind.
  void front16(u32 x, u32 h, u32 k, u32 b = 0) { planes(x, 0, h, k, 0, b); }
};

TEST_F(HalfToneTest, Screen1024ByIndexAndByColour) {
  const u32 idx[7] = {0, 1, 4, 5, 2, 3, 6};
  for (u32 x = 0; x < 7; ++x) gpixel(0, x, 0, idx[x]);
  vc(4, 0, 0x1E10);
  run();
  const u32 by_index[7] = {pal(0), pal(0), pal(4), 0xBDEF | T, pal(2), 0x2108 | T, pal(6)};
  for (u32 x = 0; x < 7; ++x) EXPECT_EQ(at(x), by_index[x]) << x;
  vc(4, 0, 0x1A10);
  run();
  const u32 by_colour[7] = {pal(0), pal(1), 0xBDEF | T, 0xBDEF | T, pal(2), pal(3), 0x8420 | T};
  for (u32 x = 0; x < 7; ++x) EXPECT_EQ(at(x), by_colour[x]) << x;
  v->palette[0] = 0x4211;
  run();
  EXPECT_EQ(at(0), 0x4211u | T);
}

TEST_F(HalfToneTest, FrontSixteenColourPagesByColour) {
  struct Case {
    u32 h, k;
    u32 expected;
  } cases[] = {
      {2, 0, 0x2108},     {4, 0, 0x4A52 | T}, {4, 6, 0x9CE6 | T}, {5, 6, 0x9CE6 | T}, {3, 6, 0xC630},
      {1, 6, 0xC630},     {1, 0, 0x18C6},     {0, 8, 0x6318},     {0, 4, 0xBDEF | T}, {0, 0, 0x0000},
      {7, 0, 0x294A | T},
  };
  for (u32 x = 0; x < std::size(cases); ++x) front16(x, cases[x].h, cases[x].k);
  vc(0, 0xE4, 0x1A03);
  run();
  for (u32 x = 0; x < std::size(cases); ++x)
    EXPECT_EQ(at(x), cases[x].expected) << "h " << cases[x].h << " k " << cases[x].k;

  // Slot 1 off: its value still counts, but the blend partner falls back to entry 1.
  vc(0, 0xE4, 0x1A01);
  run();
  EXPECT_EQ(at(8), 0x4A52u | T);
}

TEST_F(HalfToneTest, FrontSixteenColourPagesByColourWithEntryZeroSpecial) {
  v->palette[0] = 0x4211;
  front16(0, 1, 4);
  front16(1, 1, 0);
  front16(2, 0, 0);
  vc(0, 0xE4, 0x1A03);
  run();
  EXPECT_EQ(at(0), 0x9CE7u | T);
  EXPECT_EQ(at(1), 0x18C6u | T);
  EXPECT_EQ(at(2), 0x4211u | T);
}

TEST_F(HalfToneTest, FrontSixteenColourPagesByIndex) {
  struct Case {
    u32 h, k;
    u32 expected;
  } cases[] = {{4, 0, 0x7BDF}, {5, 6, 0x9CE6 | T}, {1, 6, 0x4211}, {0, 1, 0x0000}, {0, 7, 0x4211}};
  for (u32 x = 0; x < std::size(cases); ++x) front16(x, cases[x].h, cases[x].k);
  vc(0, 0xE4, 0x1E03);
  run();
  for (u32 x = 0; x < std::size(cases); ++x)
    EXPECT_EQ(at(x), cases[x].expected) << "h " << cases[x].h << " k " << cases[x].k;
  vc(0, 0xE4, 0x1E01);
  run();
  EXPECT_EQ(at(4), 0x0000u);
}

TEST_F(HalfToneTest, FrontSixteenColourPagesOverlayTheBackPages) {
  // Slot 3 (plane 3) value 2 fills; where the front pages have nothing it stays.
  front16(0, 0, 0, 2);
  front16(1, 0, 1, 2);
  front16(2, 2, 0, 2);
  vc(0, 0xE4, 0x1A0B);
  run();
  EXPECT_EQ(at(0), 0x2108u);
  EXPECT_EQ(at(2), 0x2108u);
  vc(0, 0xE4, 0x1E0B);
  run();
  EXPECT_EQ(at(0), 0x2108u);
  EXPECT_EQ(at(1), 0x2108u);
}

struct HalfTone256Test : GraphicTest {
  void SetUp() override {
    GraphicTest::SetUp();
    v->palette[0x00] = 0x0000;
    v->palette[0x01] = 0x18C6;
    v->palette[0x20] = 0x2108;
    v->palette[0x21] = 0x294A;
    v->palette[0x30] = 0x7BDF;
    v->palette[0x31] = 0xFFFF;
    v->palette[0x40] = 0x6318;
    v->palette[0x41] = 0x6B5B;
  }
  // Pair 1 (planes 2 and 3) in the high byte, pair 0 (planes 0 and 1) in the low byte.
  void words(std::vector<u16> w) {
    for (u32 x = 0; x < w.size(); ++x) v->gvram[x] = w[x];
  }
};

TEST_F(HalfTone256Test, ByIndex) {
  words({0x2031, 0x2030, 0x2001, 0x0100});
  vc(1, 0xE4, 0x1E0F);
  run();
  EXPECT_EQ(at(0), 0x5294u | T);
  EXPECT_EQ(at(1), 0x7BDFu);
  EXPECT_EQ(at(2), 0x2108u);
  EXPECT_EQ(at(3), 0x0000u);
  vc(1, 0xE4, 0x1E0D);
  run();
  EXPECT_EQ(at(1), 0x2108u);
}

TEST_F(HalfTone256Test, ByColour) {
  words({0x0020, 0x0030, 0x4021, 0x4031, 0x3000, 0x4000, 0x0000});
  vc(1, 0xE4, 0x1A0F);
  run();
  const u32 expected[7] = {0x2108, 0x4A52 | T, 0x6B5B, 0x739D | T, 0xBDEF | T, 0x6318, 0x0000};
  for (u32 x = 0; x < 7; ++x) EXPECT_EQ(at(x), expected[x]) << x;
  // Pair 0's high page off: 0x30 counts as empty, and entry 0 takes the tag of entry 0x30.
  vc(1, 0xE4, 0x1A0D);
  run();
  EXPECT_EQ(at(1), 0x0000u | T);
}

TEST_F(Colour65536Test, HalfToneByIndexAndByColour) {
  v->palette[0] = 0x0101;
  v->palette[1] = 0x7700;
  v->gvram[0] = 0x1235;
  v->gvram[1] = 0x1234;
  v->gvram[2] = 0x0000;
  vc(3, 0xE4, 0x1E01);
  run();
  EXPECT_EQ(at(0), 0xABDDu | T);  // half_tone(0xABCD, 0xABEF)
  EXPECT_EQ(at(1), 0xABCDu);
  vc(3, 0xE4, 0x1A01);
  run();
  EXPECT_EQ(at(0), 0xABCDu | T);
  EXPECT_EQ(at(1), 0xABCDu | T);
  EXPECT_EQ(at(2), 0x0101u | T);
}

}  // namespace
