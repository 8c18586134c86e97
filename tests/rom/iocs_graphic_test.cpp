// The graphics calls: register results per call, each colour mode and page layout, clipping, the
// work area's limits, and a scene drawn through the IOCS against the same scene drawn here.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "iocs_fixture.h"

namespace {

// Both the answer of a refused call and, as D1 or D2 on the way in, the value that asks for a
// setting without changing it.
constexpr u32 FAIL = 0xFFFFFFFF;
// Work area addresses in RAM. The tests read GRPAGE as a byte, GRADR and GRLLEN as longs and the
// others as words; a read of the wrong size would take in a neighbouring field.
constexpr u32 GRPAGE = 0x093D, GRADR = 0x095C, GRLLEN = 0x0960, GRCOLMAX = 0x0964, GRXMIN = 0x0968, GRYMIN = 0x096A,
              GRXMAX = 0x096C, GRYMAX = 0x096E;
// Call numbers, which add() stores in the D0 slot of a record.
constexpr u32 CRTMOD = 0x10, HSVTORGB = 0x12, SCROLL = 0x1D, G_CLR_ON = 0x90, G_MOD = 0x91, PRIORITY = 0x92,
              VC_R2 = 0x93, GPALET = 0x94, GCOLOR = 0x95, GVRAMGET = 0x97, GVRAMPUT2 = 0x98, GVRAMPUT = 0x99,
              DRAWMODE = 0xB0, APAGE = 0xB1, VPAGE = 0xB2, HOME = 0xB3, WINDOW = 0xB4, WIPE = 0xB5, PSET = 0xB6,
              POINT = 0xB7, LINE = 0xB8, BOX = 0xB9, FILL = 0xBA, CIRCLE = 0xBB, PAINT = 0xBC, SYMBOL = 0xBD,
              GETGRM = 0xBE, PUTGRM = 0xBF;
// Memory the tests own for parameter blocks, strings and buffers.
constexpr u32 BLOCKS = 0x40000, BLOCK_SIZE = 32, TEXT = 0x60000, BUFFER = 0x70000;
// CG_BASE turns a font's bus address into an offset in the CGROM image: 0xF3A800 becomes 0x3A800.
constexpr u32 CG_8X16 = 0xF3A800, CG_BASE = 0xF00000;
// The side of the Canvas and of a 512-dot page. The 1024-dot page of mode 16 is larger and gets
// checks of its own.
constexpr u32 SIZE = 512;

// Adds parameter blocks for the calls that take them through A1, and reads dots straight from
// graphics memory, so that a drawing call is judged without relying on _POINT. Blocks and calls
// are set up first; run() then makes the calls in the order queued.
struct Graphic : IocsMachine {
  // Index of the next free parameter block. It only grows until restart(), so no two queued calls
  // share a block unless a test passes the same address twice.
  u32 blocks = 0;

  // A parameter block of words (and longs as two words) for a1.
  u32 block(std::initializer_list<u32> words) {
    // A block has room for 16 words, and the longest used here has 8; a longer list would run into
    // the next block. The first is at 0x40000, the second at 0x40020, and 4096 fit below TEXT.
    const u32 at = BLOCKS + blocks++ * BLOCK_SIZE;
    u32 a = at;
    for (u32 w : words) {
      poke16(a, u16(w));
      a += 2;
    }
    return at;
  }
  u32 call(u32 number, std::vector<std::pair<Reg, u32>> in = {}) { return add(number, in); }
  u32 call_block(u32 number, std::initializer_list<u32> words) { return add(number, {{A1, block(words)}}); }
  // Gives a loop a fresh boot for its next mode. The call table and the blocks start again from
  // zero with the new machine, so indices and block addresses from before are void, and text or
  // buffers a test needs must be poked again. The clock has to be set again too.
  void restart() {
    machine_destroy(m);
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
    m->rtc_clock = {fixed_time, &now};
    cases = blocks = 0;
  }

  // Bits 8-10 of CRTC register 20, the memory layout that dot() decodes: 0 for 16 colours, 1 for
  // 256, 3 for 65536 and 4 for the 1024-dot page.
  u32 layout() const { return crtc_reg(m->video, 20) >> 8 & 7; }
  // The dot at (x, y) of `page` as the current colour mode keeps it.
  u32 dot(u32 x, u32 y, u32 page = 0) const {
    const u16* g = m->video->gvram;
    // In layouts 0 and 1 the pages share a word: page 2 of 16 colours is bits 8-11. In the
    // 1024-dot layout each 512 x 512 quarter has its own four bits of the word: dot (600, 20) is
    // in word 20 * 512 + 88, shifted by 4. Layout 3 has one page, so `page` plays no part.
    switch (layout()) {
      case 0: return g[y * 512 + x] >> (4 * page) & 15;
      case 1: return g[y * 512 + x] >> (8 * page) & 255;
      case 3: return g[y * 512 + x];
      default: return g[(y & 511) * 512 + (x & 511)] >> (4 * ((x >> 9) + 2 * (y >> 9))) & 15;
    }
  }
  u32 d0(u32 index) const { return out(index, D0); }
};

// The rows are one session on one boot. Many answers are the setting an earlier row left, as when
// _GCOLOR 9 answers 15 and the next row reads 9, so a row moved or added can change what later
// rows must expect.
TEST_F(Graphic, CallsAnswerAndRefuseAsDocumented) {
  // The block for the _POINT at (0, 0). Its third word is where the call writes the colour it
  // finds.
  const u32 a = block({0, 0, 0});
  // _HSVTORGB takes hue in bits 16-23 of D1, saturation in bits 8-15 and value in bits 0-7, and
  // answers green in bits 11-15, red in 6-10 and blue in 1-5. Half value grey has 15 in all three,
  // which gives 0x7BDE. _VPAGE 5 sets bits 0 and 2, which show again in _VC_R2's 0x0025 beside the
  // text's 0x20.
  check({
      {"_CRTMOD 4: 512 x 512, 16 colours, four pages", CRTMOD, {{D1, 4}}, {{D0, 4}}},
      {"_G_CLR_ON", G_CLR_ON, {}, {{D0, 0}}},
      {"_GPALET sets", GPALET, {{D1, 3}, {D2, 0x1234}}, {}, false},
      {"_GPALET asks", GPALET, {{D1, 3}, {D2, FAIL}}, {{D0, 0x1234}}},
      {"_GPALET past the mode's colours", GPALET, {{D1, 16}, {D2, 0}}, {{D0, FAIL}}},
      {"_GPALET not a colour", GPALET, {{D1, 3}, {D2, 0x10000}}, {{D0, FAIL}}},
      {"_GCOLOR", GCOLOR, {{D1, 9}}, {{D0, 15}}},
      {"_GCOLOR asks", GCOLOR, {{D1, FAIL}}, {{D0, 9}}},
      {"_GCOLOR past the mode's colours", GCOLOR, {{D1, 16}}, {{D0, FAIL}}},
      {"_DRAWMODE", DRAWMODE, {{D1, 1}}, {{D0, 0}}},
      {"_DRAWMODE asks", DRAWMODE, {{D1, FAIL}}, {{D0, 1}}},
      {"_DRAWMODE unknown", DRAWMODE, {{D1, 2}}, {{D0, FAIL}}},
      {"_DRAWMODE back", DRAWMODE, {{D1, 0}}, {{D0, 1}}},
      {"_APAGE 3", APAGE, {{D1, 3}}, {{D0, 0}}},
      {"_APAGE asks", APAGE, {{D1, FAIL}}, {{D0, 3}}},
      {"_APAGE past the pages", APAGE, {{D1, 4}}, {{D0, FAIL}}},
      {"_APAGE2 0", 0x96, {{D1, 0}}, {{D0, 3}}},
      {"_VPAGE pages 0 and 2", VPAGE, {{D1, 5}}, {{D0, 0}}},
      {"_VPAGE past the pages", VPAGE, {{D1, 0x10}}, {{D0, FAIL}}},
      {"_WINDOW", WINDOW, {{D1, 100}, {D2, 200}, {D3, 10}, {D4, 20}}, {{D0, 0}}},
      {"_WINDOW off the page", WINDOW, {{D1, 0}, {D2, 0}, {D3, 512}, {D4, 20}}, {{D0, FAIL}}},
      {"_WINDOW negative", WINDOW, {{D1, 0xFFFF}, {D2, 0}, {D3, 5}, {D4, 5}}, {{D0, FAIL}}},
      {"_POINT off the page", POINT, {{A1, block({512, 0, 0})}}, {{D0, FAIL}}},
      {"_POINT", POINT, {{A1, a}}, {{D0, 0}}},
      {"_G_MOD asks", G_MOD, {{D1, FAIL}}, {{D0, 0}}},
      {"_G_MOD unknown", G_MOD, {{D1, 2}}, {{D0, FAIL}}},
      {"_PRIORITY asks", PRIORITY, {{D1, FAIL}}, {{D0, 0x06E4}}},
      {"_PRIORITY bits it does not have", PRIORITY, {{D1, 0xC000}}, {{D0, FAIL}}},
      {"_VC_R2 asks: pages 0 and 2 and the text", VC_R2, {{D1, FAIL}}, {{D0, 0x0025}}},
      {"_VC_R2 sets", VC_R2, {{D1, 0x006F}}, {{D0, 0x0025}}},
      {"_VC_R2 not a register's value", VC_R2, {{D1, 0x10000}}, {{D0, FAIL}}},
      {"_SCROLL text", SCROLL, {{D1, 8}}, {{D0, 0}}},
      {"_SCROLL no such screen", SCROLL, {{D1, 5}}, {{D0, FAIL}}},
      {"_HOME no such page", HOME, {{D1, 4}}, {{D0, FAIL}}},
      {"_CIRCLE a negative radius", CIRCLE, {{A1, block({10, 10, 0xFFFF, 1, 0, 360, 256})}}, {{D0, FAIL}}},
      {"_CIRCLE an angle past a turn", CIRCLE, {{A1, block({10, 10, 5, 1, 0, 361, 256})}}, {{D0, FAIL}}},
      {"_CIRCLE no ratio", CIRCLE, {{A1, block({10, 10, 5, 1, 0, 360, 0})}}, {{D0, FAIL}}},
      {"_SYMBOL no such font", SYMBOL, {{A1, block({0, 0, TEXT >> 16, TEXT & 0xFFFF, 0x0101, 1, 0x0300})}}, {{D0, FAIL}}},
      {"_SYMBOL no such angle", SYMBOL, {{A1, block({0, 0, TEXT >> 16, TEXT & 0xFFFF, 0x0101, 1, 0x0104})}}, {{D0, FAIL}}},
      {"_SYMBOL no string", SYMBOL, {{A1, block({0, 0, 0, 0, 0x0101, 1, 0x0100})}}, {{D0, FAIL}}},
      {"_SYMBOL scale 0", SYMBOL, {{A1, block({0, 0, TEXT >> 16, TEXT & 0xFFFF, 0x0001, 1, 0x0100})}}, {{D0, FAIL}}},
      {"_GETGRM corners backwards", GETGRM, {{A1, block({9, 0, 0, 0, BUFFER >> 16, 0, BUFFER >> 16, 0xFFFF})}}, {{D0, FAIL}}},
      {"_PAINT off the window", PAINT, {{A1, block({0, 0, 1, BUFFER >> 16, 0, BUFFER >> 16, 0xFF})}}, {{D0, FAIL}}},
      {"_HSVTORGB red", HSVTORGB, {{D1, 0x00001F1F}}, {{D0, 0x07C0}}},
      {"_HSVTORGB green", HSVTORGB, {{D1, 0x00401F1F}}, {{D0, 0xF800}}},
      {"_HSVTORGB blue", HSVTORGB, {{D1, 0x00801F1F}}, {{D0, 0x003E}}},
      {"_HSVTORGB yellow", HSVTORGB, {{D1, 0x00201F1F}}, {{D0, 0xFFC0}}},
      {"_HSVTORGB white: no saturation", HSVTORGB, {{D1, 0x0057001F}}, {{D0, 0xFFFE}}},
      {"_HSVTORGB black: no value", HSVTORGB, {{D1, 0x00571F00}}, {{D0, 0}}},
      {"_HSVTORGB half value grey", HSVTORGB, {{D1, 0x0000000F}}, {{D0, 15u << 11 | 15u << 6 | 15u << 1}}},
      {"_G_MOD 65536 colours", G_MOD, {{D1, 3}}, {{D0, 0}}},
  });
  // The last row of the table switched to 65536 colours. Unlike layout(), this does not mask the
  // field, so the register's bits above it must be clear as well.
  EXPECT_EQ(crtc_reg(m->video, 20) >> 8, 3u) << "the memory map follows";
  EXPECT_EQ(m->video->vc_r0, 3);
  EXPECT_EQ(peek8(GRPAGE), 1);
  EXPECT_EQ(peek16(GRCOLMAX), 0xFFFF);
  // Palette entry 3, at 0xE82000 + 2 * 3. It still has the colour the second _GPALET row read,
  // after a refused change and after the change of colour mode.
  EXPECT_EQ(bus_read16(m->bus, 0xE82006), 0x1234);
  EXPECT_EQ(m->video->vc_r2, 0x006F);
  // The _WINDOW row had left 10 to 100 across and 20 to 200 down, so these bounds can only come
  // from the last _G_MOD.
  EXPECT_EQ(peek16(GRXMIN), 0) << "a new colour mode opens the window";
  EXPECT_EQ(peek16(GRXMAX), 511);
}

// The second corner is the smaller one on both axes, so the work area has to hold sorted bounds
// rather than the corners as given.
TEST_F(Graphic, TheWindowTakesEitherCornerFirst) {
  call(CRTMOD, {{D1, 4}});
  call(WINDOW, {{D1, 100}, {D2, 200}, {D3, 10}, {D4, 20}});
  ASSERT_TRUE(run());
  EXPECT_EQ(peek16(GRXMIN), 10);
  EXPECT_EQ(peek16(GRYMIN), 20);
  EXPECT_EQ(peek16(GRXMAX), 100);
  EXPECT_EQ(peek16(GRYMAX), 200);
}

// Each colour mode and page layout: where a dot of each page lands, and what the work area says.
TEST_F(Graphic, EveryColourModeAndPageAddressesItsOwnDots) {
  // `colour_max` is also the mask a colour is cut to before it is stored. A dot takes two bytes of
  // address space, so `line_bytes` / 2 is the page's width and height: 512, or 1024 in mode 16.
  // `shown` is the low five bits of the video controller's register 2 after _G_CLR_ON.
  const struct {
    u32 mode, layout, pages, colour_max, line_bytes, shown;
  } modes[] = {
      {4, 0, 4, 15, 1024, 0x0F}, {8, 1, 2, 255, 1024, 0x0F}, {12, 3, 1, 65535, 1024, 0x0F}, {16, 4, 1, 15, 2048, 0x10},
  };
  for (const auto& c : modes) {
    SCOPED_TRACE(c.mode);
    restart();
    const u32 mode = call(CRTMOD, {{D1, c.mode}});
    call(G_CLR_ON);
    // Filled in page order, so that entry `page` belongs to that page: case indices in `pset` and
    // `point`, block addresses in `points`, where _POINT leaves its answer.
    std::vector<u32> pset, point, points;
    for (u32 page = 0; page < c.pages; ++page) {
      call(APAGE, {{D1, page}});
      // Position and colour both depend on the page, so a dot written to the wrong page shows.
      // Page 2 gets 0x1234 * 3 = 0x369C at (12, 26), which 16 colours cut to 0xC.
      pset.push_back(call_block(PSET, {10 + page, 20 + 3 * page, 0x1234u * (page + 1)}));
      call_block(FILL, {100 + 10 * page, 50, 105 + 10 * page, 52, 0x0F0Fu + page});
      points.push_back(block({10 + page, 20 + 3 * page, 0}));
      point.push_back(add(POINT, {{A1, points.back()}}));
    }
    // Drawn on the last page, since that is the one the loop's last _APAGE left active. The corner
    // is 511 or 1023; one column further is already off the page.
    const u32 far_dot = call_block(PSET, {c.line_bytes / 2 - 1, c.line_bytes / 2 - 1, 7});
    const u32 off_page = call_block(PSET, {c.line_bytes / 2, 3, 7});
    ASSERT_TRUE(run());
    EXPECT_EQ(d0(mode), c.mode);
    EXPECT_EQ(layout(), c.layout);
    EXPECT_EQ(m->video->vc_r0 & 7, c.layout);
    EXPECT_EQ(peek8(GRPAGE), c.pages);
    EXPECT_EQ(peek16(GRCOLMAX), c.colour_max);
    EXPECT_EQ(peek32(GRLLEN), c.line_bytes);
    EXPECT_EQ(peek16(GRXMAX), c.line_bytes / 2 - 1);
    EXPECT_EQ(peek16(GRYMAX), c.line_bytes / 2 - 1);
    EXPECT_EQ(m->video->vc_r2 & 0x1F, c.shown) << "_G_CLR_ON shows the graphics";
    // Pages are 0x80000 apart on the bus: 0xD80000 for page 3 of four, 0xC80000 for page 1 of two.
    EXPECT_EQ(peek32(GRADR), 0xC00000 + 0x80000 * (c.pages - 1)) << "the last page drawn on";
    for (u32 page = 0; page < c.pages; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(d0(pset[page]), 0u);
      const u32 colour = (0x1234u * (page + 1)) & c.colour_max;
      EXPECT_EQ(dot(10 + page, 20 + 3 * page, page), colour);
      EXPECT_EQ(d0(point[page]), 0u);
      EXPECT_EQ(peek16(points[page] + 4), colour) << "_POINT reads it back";
      // Pages can share a word of graphics memory, so a write that failed to mask out the other
      // pages' bits would show here.
      for (u32 other = 0; other < c.pages; ++other)
        if (other != page) {
          EXPECT_EQ(dot(10 + page, 20 + 3 * page, other), 0u) << "page " << other << " keeps its dot";
        }
      // The rectangle is 6 x 3 dots; the loops take in a border one dot wide round it, so a fill
      // that is too large fails as well as one that is too small.
      for (u32 y = 49; y <= 53; ++y)
        for (u32 x = 99 + 10 * page; x <= 106 + 10 * page; ++x) {
          const bool inside = y >= 50 && y <= 52 && x >= 100 + 10 * page && x <= 105 + 10 * page;
          EXPECT_EQ(dot(x, y, page), inside ? (0x0F0Fu + page) & c.colour_max : 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(d0(far_dot), 0u);
    EXPECT_EQ(dot(c.line_bytes / 2 - 1, c.line_bytes / 2 - 1, c.pages - 1), 7u) << "the page's last dot";
    EXPECT_EQ(d0(off_page), 0u) << "a dot off the page is clipped, not refused";
  }
}

// In 65536 colours. The full fill comes before _G_CLR_ON so that there is something to clear, and
// the exclusive-or drawing comes after it so that it starts on zeros.
TEST_F(Graphic, ClearingThePaletteAndTheExclusiveOrMode) {
  call(CRTMOD, {{D1, 12}});
  call_block(FILL, {0, 0, 511, 511, 0xFFFF});
  call(G_CLR_ON);
  call(DRAWMODE, {{D1, 1}});
  // The two squares overlap from 15 to 20 on both axes, where the second fill has to take the
  // first one's colour out again.
  call_block(FILL, {10, 10, 20, 20, 0x00FF});
  call_block(FILL, {15, 15, 30, 30, 0x00FF});
  call_block(LINE, {0, 100, 50, 100, 0x1111, 0xFFFF});
  call_block(LINE, {0, 100, 50, 100, 0x1111, 0xFFFF});
  call(DRAWMODE, {{D1, 0}});
  call(APAGE, {{D1, 0}});
  ASSERT_TRUE(run());
  for (u32 y = 0; y < 40; ++y)
    for (u32 x = 0; x < 40; ++x) {
      // A dot keeps 0x00FF if exactly one square covers it: (12, 12) has the colour, (17, 17) lies
      // in both and is 0.
      const bool a = x >= 10 && x <= 20 && y >= 10 && y <= 20, b = x >= 15 && x <= 30 && y >= 15 && y <= 30;
      ASSERT_EQ(dot(x, y), (a != b) ? 0xFFu : 0u) << x << "," << y;
    }
  for (u32 x = 0; x <= 50; ++x) EXPECT_EQ(dot(x, 100), 0u) << "drawn twice, gone";
  EXPECT_EQ(dot(511, 511), 0u) << "_G_CLR_ON clears";
  auto palette = [&](u32 n) { return bus_read16(m->bus, 0xE82000 + 2 * n); };
  // The 65536-colour palette passes both bytes through.
  EXPECT_EQ(palette(0), 0x0001);
  // Entry n holds the bytes n & 0xFE and n | 1, so entries come in equal pairs: 0 and 1 both hold
  // 0x0001, 0x80 holds 0x8081 and 0xFF holds 0xFEFF.
  EXPECT_EQ(palette(1), 0x0001);
  EXPECT_EQ(palette(0x80), 0x8081);
  EXPECT_EQ(palette(0xFF), 0xFEFF);
}

// Page n is filled with colour n + 1, so before the wipe a word of graphics memory is 0x4321 and a
// page left out would leave its own digit. Page 3 is the active one when _WIPE is called.
TEST_F(Graphic, WipeClearsEveryPage) {
  call(CRTMOD, {{D1, 4}});
  for (u32 page = 0; page < 4; ++page) {
    call(APAGE, {{D1, page}});
    call_block(FILL, {0, 0, 511, 511, 1 + page});
  }
  const u32 wipe = call(WIPE);
  ASSERT_TRUE(run());
  EXPECT_EQ(d0(wipe), 0u);
  // Whole words are compared, which covers the four pages at once. ASSERT stops at the first dot
  // left over instead of reporting up to 262144 of them.
  for (u32 n = 0; n < 512 * 512; ++n) ASSERT_EQ(m->video->gvram[n], 0) << n;
  EXPECT_EQ(layout(), 0u) << "the colour mode stays";
}

// _HOME takes a page and moves all the planes it is made of; _SCROLL takes one plane, or 8 for the
// text. Plane p has its x in CRTC register 12 + 2p and its y in 13 + 2p, and the text uses 10 and
// 11.
TEST_F(Graphic, DisplayStartOfPagesAndText) {
  call(CRTMOD, {{D1, 8}});
  call(HOME, {{D1, 1}, {D2, 100}, {D3, 200}});
  call(SCROLL, {{D1, 0}, {D2, 7}, {D3, 9}});
  call(SCROLL, {{D1, 8}, {D2, 0x123}, {D3, 0x45}});
  ASSERT_TRUE(run());
  auto reg = [&](u32 n) { return crtc_reg(m->video, n); };
  EXPECT_EQ(reg(12), 7u) << "plane 0 by _SCROLL";
  EXPECT_EQ(reg(13), 9u);
  EXPECT_EQ(reg(14), 0u) << "page 0's other plane stays";
  EXPECT_EQ(reg(16), 100u) << "page 1 of 256 colours is planes 2 and 3";
  EXPECT_EQ(reg(17), 200u);
  EXPECT_EQ(reg(18), 100u);
  EXPECT_EQ(reg(19), 200u);
  EXPECT_EQ(reg(10), 0x123u) << "the text";
  EXPECT_EQ(reg(11), 0x45u);
}

TEST_F(Graphic, TheClipWindowHoldsEveryDrawingCall) {
  call(CRTMOD, {{D1, 4}});
  call(G_CLR_ON);
  // The fill that follows covers the whole page, but only the 100 x 50 dots of this window may
  // take colour 3.
  call(WINDOW, {{D1, 100}, {D2, 100}, {D3, 199}, {D4, 149}});
  call_block(FILL, {0, 0, 511, 511, 3});
  call(WINDOW, {{D1, 0}, {D2, 0}, {D3, 511}, {D4, 511}});
  // From here only 300 to 340 on both axes may change. What the first window let through has to
  // stay as it was.
  call(WINDOW, {{D1, 300}, {D2, 300}, {D3, 340}, {D4, 340}});
  // Both fills of colour 4 miss the window, the second only to the right: its rows 310 to 320 are
  // within it. No dot of colour 4 may appear.
  call_block(FILL, {0, 0, 50, 50, 4});
  call_block(FILL, {350, 310, 360, 320, 4});
  call_block(LINE, {250, 250, 400, 400, 5, 0xFFFF});
  // The circle reaches from 290 to 350, so the window cuts it on all four sides. It crosses the
  // line's diagonal about 21 dots from the centre, at 299 and 341, just outside the window; a
  // smaller radius would cover dots of the line and upset the count below.
  call_block(CIRCLE, {320, 320, 30, 6, 0, 360, 256});
  // The sides of this box are at 290 and 350, all outside the window, so colour 7 must not appear
  // at all.
  call_block(BOX, {290, 290, 350, 350, 7, 0xFFFF});
  ASSERT_TRUE(run());
  u32 line_dots = 0;
  for (u32 y = 0; y < SIZE; ++y)
    for (u32 x = 0; x < SIZE; ++x) {
      const u32 d = dot(x, y);
      const bool first = x >= 100 && x <= 199 && y >= 100 && y <= 149;
      const bool second = x >= 300 && x <= 340 && y >= 300 && y <= 340;
      if (first) {
        ASSERT_EQ(d, 3u) << x << "," << y;
      } else if (!second) {
        ASSERT_EQ(d, 0u) << x << "," << y;
      }
      // Inside the second window only the line and the circle may have left dots. The circle's
      // exact shape is not checked here.
      if (second) {
        ASSERT_TRUE(d == 0 || d == 5 || d == 6) << x << "," << y;
      }
      line_dots += d == 5;
    }
  // The line runs at 45 degrees through the corners of the window, so one dot a column from 300 to
  // 340 makes 41.
  EXPECT_EQ(line_dots, 41u) << "the diagonal within the window";
}

TEST_F(Graphic, PaintStopsCleanlyWhenItsWorkAreaIsFull) {
  call(CRTMOD, {{D1, 4}});
  call(G_CLR_ON);
  // Two combs: every other column a tooth, so each line of the gaps needs a seed of its own.
  for (u32 ox : {0u, 200u}) {
    call_block(BOX, {ox, 0, ox + 101, 60, 1, 0xFFFF});
    // Teeth stand at even columns from 2 to 98 and end at row 50. Rows 51 to 59 stay open and join
    // the gaps, so one seed at the top of a gap can reach the whole inside, by way of the bottom.
    for (u32 x = 2; x < 100; x += 2) call_block(LINE, {ox + x, 1, ox + x, 50, 1, 0xFFFF});
  }
  // Starts 0x100 past BUFFER, so that the large paints do not write over the small area and the
  // guard bytes behind it.
  constexpr u32 BIG = BUFFER + 0x100, BIG_END = BUFFER + 0x8000;
  const u32 big = call_block(PAINT, {1, 1, 3, BIG >> 16, BIG & 0xFFFF, BIG_END >> 16, BIG_END & 0xFFFF});
  // The same seed and colour again: the seed's dot is already 3 by now, and the call has to answer
  // 0 and change nothing.
  const u32 same = call_block(PAINT, {1, 1, 3, BIG >> 16, BIG & 0xFFFF, BIG_END >> 16, BIG_END & 0xFFFF});
  // The end address is the last byte that belongs to the area, so this one has 16 bytes, room for
  // four seeds of four bytes.
  constexpr u32 SMALL = BUFFER, SMALL_END = BUFFER + 16 - 1;
  // Marks 32 bytes, twice the area's size. The second 16 are the guard that is read back after the
  // run.
  for (u32 n = 0; n < 32; ++n) poke8(SMALL + n, 0xAA);
  const u32 small = call_block(PAINT, {201, 1, 2, SMALL >> 16, SMALL & 0xFFFF, SMALL_END >> 16, SMALL_END & 0xFFFF});
  ASSERT_TRUE(run());
  EXPECT_EQ(d0(big), 0u);
  EXPECT_EQ(d0(same), 0u) << "the area already has the colour";
  EXPECT_EQ(d0(small), FAIL) << "four seeds do not reach";
  for (u32 n = 16; n < 32; ++n) EXPECT_EQ(peek8(SMALL + n), 0xAA) << "nothing past the work area's end";
  for (u32 y = 0; y <= 62; ++y)
    for (u32 x = 0; x <= 320; ++x) {
      // Folds the second comb onto the first, so that one set of conditions describes both.
      const u32 cx = x >= 200 ? x - 200 : x;
      const bool in_box = cx <= 101 && y <= 60;
      // The frame and the teeth, which neither paint may change. In the second comb the dots
      // between them are not checked, since the refused paint may have coloured some before it ran
      // out of room.
      const bool edge = cx == 0 || cx == 101 || y == 0 || y == 60 || (cx % 2 == 0 && cx < 100 && y <= 50);
      if (!in_box) {
        ASSERT_EQ(dot(x, y), 0u) << x << "," << y;
      } else if (edge) {
        ASSERT_EQ(dot(x, y), 1u) << x << "," << y;
      } else if (x < 200) {
        ASSERT_EQ(dot(x, y), 3u) << x << "," << y;
      }
    }
}

TEST_F(Graphic, BlocksGoToMemoryAndBack) {
  call(CRTMOD, {{D1, 8}});
  call(G_CLR_ON);
  // Twelve dots, four to a row, in colours 0x10 to 0x1B: n = 5 is at (11, 11) with 0x15. No two
  // are alike, so a wrong order shows.
  for (u32 n = 0; n < 12; ++n) call_block(PSET, {10 + n % 4, 10 + n / 4, 0x10 + n});
  // 4 x 3 dots at a word each are 24 bytes, so + 23 is the last byte and the area fits exactly.
  // The next call gives one byte less and must be refused before it writes.
  const u32 get = call_block(GETGRM, {10, 10, 13, 12, BUFFER >> 16, BUFFER & 0xFFFF, BUFFER >> 16, (BUFFER + 23) & 0xFFFF});
  const u32 small = call_block(GETGRM, {10, 10, 13, 12, (BUFFER + 0x100) >> 16, (BUFFER + 0x100) & 0xFFFF,
                                        (BUFFER + 0x100) >> 16, (BUFFER + 0x100 + 22) & 0xFFFF});
  const u32 put = call_block(PUTGRM, {200, 100, 203, 102, BUFFER >> 16, BUFFER & 0xFFFF, BUFFER >> 16, (BUFFER + 23) & 0xFFFF});
  // The right edge at 301 lets through columns 300 and 301 of the put and cuts 302 and 303. The
  // window is opened again afterwards, or the calls at column 400 would be clipped away.
  call(WINDOW, {{D1, 0}, {D2, 0}, {D3, 301}, {D4, 511}});
  const u32 clipped = call_block(GVRAMPUT, {300, 50, 303, 52, BUFFER >> 16, BUFFER & 0xFFFF, BUFFER >> 16, (BUFFER + 23) & 0xFFFF});
  call(WINDOW, {{D1, 0}, {D2, 0}, {D3, 511}, {D4, 511}});
  call_block(FILL, {400, 50, 403, 52, 0x77});
  // Two dots for the masked put, 0x21 and then 0. The pokes take effect here, while the calls are
  // only being queued, so memory is ready when the first call runs; that holds for the 0xAA bytes
  // below as well.
  poke16(BUFFER + 0x200, 0x21);
  poke16(BUFFER + 0x202, 0);
  const u32 masked = call_block(GVRAMPUT2, {400, 50, 401, 50, BUFFER >> 16, (BUFFER + 0x200) & 0xFFFF, BUFFER >> 16, (BUFFER + 0x203) & 0xFFFF});
  for (u32 n = 0; n < 24; ++n) poke8(BUFFER + 0x100 + n, 0xAA);
  ASSERT_TRUE(run());
  EXPECT_EQ(d0(get), 0u);
  for (u32 n = 0; n < 12; ++n) EXPECT_EQ(peek16(BUFFER + 2 * n), 0x10 + n) << "a word a dot, line by line";
  EXPECT_EQ(d0(small), FAIL) << "one byte short";
  EXPECT_EQ(peek8(BUFFER + 0x100), 0xAA);
  EXPECT_EQ(d0(put), 0u);
  EXPECT_EQ(d0(clipped), 0u);
  EXPECT_EQ(d0(masked), 0u);
  for (u32 n = 0; n < 12; ++n) {
    EXPECT_EQ(dot(200 + n % 4, 100 + n / 4), 0x10 + n);
    // The source offset still advances over the dots the window cuts, so the second row starts
    // with 0x14 and not with 0x12.
    EXPECT_EQ(dot(300 + n % 4, 50 + n / 4), n % 4 < 2 ? 0x10 + n : 0u) << "the window cuts the put";
  }
  EXPECT_EQ(dot(400, 50), 0x21u);
  EXPECT_EQ(dot(401, 50), 0x77u) << "the masked put keeps what colour 0 covers";
}

// The bit-pattern puts draw in _GCOLOR's colour: over the dots, with a background, or exclusive-or.
TEST_F(Graphic, BitPatternsInThePenColour) {
  constexpr u32 PATTERN = BUFFER + 0x300;
  // Rows of 10 dots, padded to two bytes: 0xA5 0xC0 sets dots 0, 2, 5, 7, 8 and 9, and 0xFF 0x00
  // sets the first eight.
  const u8 rows[2][2] = {{0xA5, 0xC0}, {0xFF, 0x00}};
  // Width 10 and height 2 as words, then the rows.
  poke_bytes(PATTERN, {0, 10, 0, 2, rows[0][0], rows[0][1], rows[1][0], rows[1][1]});
  call(CRTMOD, {{D1, 4}});
  call(G_CLR_ON);
  call(GCOLOR, {{D1, 5}});
  // Colour 2 lies under columns 50 to 60, one more than the pattern is wide, so the first dot to
  // its right shows whether a put stays within its width.
  call_block(FILL, {50, 50, 60, 60, 2});
  // The three puts are three rows apart and each is two rows high, so none touches another's dots.
  const u32 over = call(0x9A, {{D1, 50}, {D2, 50}, {A1, PATTERN}});
  const u32 background = call(0x9B, {{D1, 50}, {D2, 53}, {A1, PATTERN}});
  const u32 exclusive = call(0x9C, {{D1, 50}, {D2, 56}, {A1, PATTERN}});
  const u32 no_pattern = call(0x9A, {{D1, 50}, {D2, 50}, {A1, 0}});
  ASSERT_TRUE(run());
  EXPECT_EQ(d0(over), 0u);
  EXPECT_EQ(d0(background), 0u);
  EXPECT_EQ(d0(exclusive), 0u);
  EXPECT_EQ(d0(no_pattern), FAIL);
  // Twelve columns: 0 to 9 are the pattern, 10 is still on the filled ground and 11 is beyond it.
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 12; ++x) {
      // The bit for column x, highest first: column 8 of the first row is bit 7 of 0xC0, which is
      // set.
      const bool set = x < 10 && (rows[y][x / 8] >> (7 - x % 8) & 1);
      const u32 under = x <= 10 ? 2 : 0;
      EXPECT_EQ(dot(50 + x, 50 + y), set ? 5u : under) << x << "," << y;
      // Only this put also writes the clear bits, as colour 0, and only within the pattern's 10
      // columns.
      EXPECT_EQ(dot(50 + x, 53 + y), set ? 5u : x < 10 ? 0u : under) << x << "," << y;
      // A set dot becomes 5 ^ 2 = 7; a clear one keeps the ground.
      EXPECT_EQ(dot(50 + x, 56 + y), set ? 5u ^ 2u : under) << x << "," << y;
    }
}

// ---- The scene: drawn through the IOCS, and here by the rules the calls follow --------------------

struct Canvas {
  // One element a dot, row by row, whatever the machine's colour mode. Zero stands for a screen
  // just cleared.
  std::vector<u32> dots = std::vector<u32>(SIZE * SIZE, 0);
  // Drops dots off the 512 x 512 area, which does the clipping for all the shapes below.
  void set(i32 x, i32 y, u32 c) {
    if (x >= 0 && y >= 0 && x < i32(SIZE) && y < i32(SIZE)) dots[u32(y) * SIZE + u32(x)] = c;
  }
  // Does not check its range, so callers have to.
  u32 at(i32 x, i32 y) const { return dots[u32(y) * SIZE + u32(x)]; }

  // The ideal line rounded half up on the minor axis; the style's bit 15 first, one bit a dot.
  void line(i32 x1, i32 y1, i32 x2, i32 y2, u32 c, u32& phase, u16 style) {
    const i32 dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const i32 major = std::max(dx, dy), minor = std::min(dx, dy);
    for (i32 k = 0; k <= major; ++k) {
      // floor(k * minor / major + 1/2) in whole numbers; the terms are never negative, so the
      // division rounds down. From (10, 30) to (200, 90) the axes are 190 and 60: k = 1 gives 310
      // / 380 = 0 and k = 2 gives 430 / 380 = 1. A line of one dot has major 0 and skips the
      // division.
      const i32 step = major ? (2 * k * minor + major) / (2 * major) : 0;
      const i32 x = x1 + sx * (dx >= dy ? k : step), y = y1 + sy * (dx >= dy ? step : k);
      if (style >> (15 - phase % 16) & 1) set(x, y, c);
      // Advances for dots that are skipped or clipped too, so the pattern keeps its place along
      // the line. The caller's variable is changed, which lets box() carry the pattern round its
      // corners.
      ++phase;
    }
  }
  void line(i32 x1, i32 y1, i32 x2, i32 y2, u32 c, u16 style) {
    u32 phase = 0;
    line(x1, y1, x2, y2, c, phase, style);
  }
  void box(i32 x1, i32 y1, i32 x2, i32 y2, u32 c, u16 style) {
    // One phase for all four sides: top to the right, right side down, bottom to the left, left
    // side up. The corners belong to the horizontal sides, so none uses two bits of the style. The
    // corners must be given in order, with at least one row between top and bottom.
    u32 phase = 0;
    line(x1, y1, x2, y1, c, phase, style);
    line(x2, y1 + 1, x2, y2 - 1, c, phase, style);
    line(x2, y2, x1, y2, c, phase, style);
    line(x1, y2 - 1, x1, y1 + 1, c, phase, style);
  }
  // The corners must be given in order; with them reversed nothing is drawn.
  void fill(i32 x1, i32 y1, i32 x2, i32 y2, u32 c) {
    for (i32 y = y1; y <= y2; ++y)
      for (i32 x = x1; x <= x2; ++x) set(x, y, c);
  }
  // Every dot joined to the seed by edges through dots of the seed's colour.
  void paint(i32 x, i32 y, u32 c) {
    // The seed must lie on the canvas, and `c` must differ from the colour found there: a dot is
    // taken only once because it no longer has the old colour, and with equal colours the loop
    // would not end.
    const u32 old = at(x, y);
    std::vector<std::pair<i32, i32>> todo{{x, y}};
    while (!todo.empty()) {
      auto [px, py] = todo.back();
      todo.pop_back();
      // The range tests come first because at() does not check. Neighbours are pushed unchecked,
      // so dots off the canvas and dots already painted both end here.
      if (px < 0 || py < 0 || px >= i32(SIZE) || py >= i32(SIZE) || at(px, py) != old) continue;
      set(px, py, c);
      // Only the four neighbours that share an edge, so a line that steps diagonally is enough to
      // stop the paint.
      todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
    }
  }
};

// Holds the machine's picture and the expected one side by side. A test draws a shape with the
// calls and again with the functions here, in the same order, since later shapes cover earlier
// ones.
struct Scene : Graphic {
  Canvas want;

  // Half-width glyphs of the CGROM's fonts 0-2 (6 x 12, 8 x 16, 12 x 24) scaled and turned as
  // _SYMBOL does.
  void symbol(i32 x, i32 y, const std::string& text, i32 sx, i32 sy, u32 c, u32 angle, u32 font = 1) {
    // `row_bytes` is what a row takes in the CGROM, not the width divided by eight: the 6-dot font
    // also uses two bytes a row.
    const struct {
      u32 base, row_bytes;
      i32 width, height;
    } fonts[3] = {{0xF3B800, 2, 6, 12}, {CG_8X16, 1, 8, 16}, {0xF3D000, 2, 12, 24}};
    const auto& f = fonts[font];
    i32 along = 0;
    for (char ch : text) {
      // The rows of 'P' in the 8x16 font start at 0x3A800 + 0x50 * 16 = 0x3AD00 in the image.
      const u8* rows = cgrom.data() + (f.base - CG_BASE) + u8(ch) * f.row_bytes * u32(f.height);
      for (i32 row = 0; row < f.height; ++row)
        for (i32 col = 0; col < f.width; ++col) {
          // Clear bits draw nothing, so what is behind the text stays visible.
          if (!(rows[u32(row) * f.row_bytes + u32(col) / 8] >> (7 - col % 8) & 1)) continue;
          for (i32 j = 0; j < sy; ++j)
            for (i32 i = 0; i < sx; ++i) {
              // u runs along the text and v down the glyph, both already scaled: a set bit becomes
              // a block of sx by sy dots.
              const i32 u = along + col * sx + i, v = row * sy + j;
              // Quarter turns about the text's starting point: u = 3, v = 1 lands at (3, 1), (1,
              // -3), (-3, -1) or (-1, 3). As y grows downwards, angle 1 makes the text run up the
              // screen.
              const i32 ox[4] = {u, v, -u, -v}, oy[4] = {v, -u, -v, u};
              want.set(x + ox[angle], y + oy[angle], c);
            }
        }
      // Moves on by the scaled width, even past empty columns: at scale 2 the 'k' of "Pk" starts
      // 16 dots after the 'P'.
      along += f.width * sx;
    }
  }
  // The dots of colour `c` in a box round a circle's centre.
  std::set<std::pair<i32, i32>> dots_of(u32 c, i32 cx, i32 cy, i32 reach) const {
    // Positions are kept relative to the centre, so a mirror test is only a change of sign.
    std::set<std::pair<i32, i32>> s;
    for (i32 y = cy - reach; y <= cy + reach; ++y)
      for (i32 x = cx - reach; x <= cx + reach; ++x)
        if (dot(u32(x), u32(y)) == c) s.insert({x - cx, y - cy});
    return s;
  }
};

// Every dot of a closed curve touches two others of it.
void expect_closed(const std::set<std::pair<i32, i32>>& dots) {
  // Counts the eight dots around, leaving out the dot itself; the end of an open curve would have
  // only one. An empty set passes, so the callers also check that certain dots are there.
  for (auto [x, y] : dots) {
    int neighbours = 0;
    for (i32 j = -1; j <= 1; ++j)
      for (i32 i = -1; i <= 1; ++i) neighbours += (i || j) && dots.count({x + i, y + j});
    EXPECT_GE(neighbours, 2) << x << "," << y;
  }
}

// The expected scene is replayed further down in the order used here. Overlaps, and the paint
// above all, depend on that order, so a shape added to one half needs its twin at the same place
// in the other.
TEST_F(Scene, TheIocsDrawsTheSceneTheReferenceDraws) {
  poke_text(TEXT, "Pk");
  poke_text(TEXT + 0x10, "A");
  call(CRTMOD, {{D1, 4}});
  call(G_CLR_ON);
  const std::vector<std::vector<u32>> points = {{5, 5, 1}, {500, 7, 2}, {0, 0, 3}, {511, 511, 4}};
  for (const auto& p : points) call_block(PSET, {p[0], p[1], p[2]});
  const std::vector<std::vector<i32>> lines = {
      {10, 20, 200, 20, 1, 0xFFFF},   {10, 30, 200, 90, 2, 0xF0F0},  {10, 100, 60, 300, 3, 0xAAAA},
      {200, 300, 20, 120, 4, 0xFFFF}, {300, 10, 300, 200, 5, 0xFF00}, {220, 20, 290, 90, 6, 0xFFFF},
      {290, 200, 220, 199, 7, 0xFFFF}, {250, 250, 250, 250, 8, 0xFFFF},
  };
  for (const auto& l : lines) call_block(LINE, {u32(l[0]), u32(l[1]), u32(l[2]), u32(l[3]), u32(l[4]), u32(l[5])});
  call_block(BOX, {320, 10, 400, 70, 5, 0xFFFF});
  // Corners given backwards. The expected box starts its dashes at the sorted top left corner
  // (330, 80), so the call has to sort the corners before it counts the style.
  call_block(BOX, {410, 150, 330, 80, 6, 0xCCC3});
  call_block(FILL, {20, 320, 120, 380, 7});
  // Backwards and partly off the page: after sorting and clipping, 480 to 511 on both axes remain.
  call_block(FILL, {600, 600, 480, 480, 8});
  // A closed shape with a hole: the paint goes round the inner box and not into it.
  call_block(BOX, {150, 320, 250, 420, 9, 0xFFFF});
  call_block(BOX, {170, 340, 200, 360, 9, 0xFFFF});
  // Cuts off the lower left corner of the outer box. The paint must stop at this line and leave
  // the triangle behind it alone.
  call_block(LINE, {150, 390, 220, 420, 9, 0xFFFF});
  call_block(PAINT, {230, 330, 10, BUFFER >> 16, BUFFER & 0xFFFF, (BUFFER + 0x4000) >> 16, (BUFFER + 0x4000) & 0xFFFF});
  // The fifth word is the scale, across in the high byte and down in the low one: 0x0201 is twice
  // as wide. The seventh is the font in the high byte and the angle in the low one.
  call_block(SYMBOL, {270, 440, TEXT >> 16, TEXT & 0xFFFF, 0x0201, 11, 0x0100});
  for (u32 angle = 0; angle < 4; ++angle)
    call_block(SYMBOL, {60 + 60 * angle, 470, TEXT >> 16, (TEXT + 0x10) & 0xFFFF, 0x0102, 12 + angle % 2, 0x0100 | angle});
  call_block(SYMBOL, {320, 160, TEXT >> 16, TEXT & 0xFFFF, 0x0101, 3, 0x0000});
  call_block(SYMBOL, {220, 230, TEXT >> 16, TEXT & 0xFFFF, 0x0101, 4, 0x0200});
  // Centre, radius, colour, the two angles and the ratio. 256 draws a true circle, 128 halves the
  // height and 512 halves the width. The four curves have different colours, so dots_of() can pick
  // them out.
  const u32 circle = call_block(CIRCLE, {380, 250, 40, 12, 0, 360, 256});
  const u32 ellipse = call_block(CIRCLE, {380, 360, 50, 13, 0, 360, 128});
  const u32 tall = call_block(CIRCLE, {470, 330, 20, 15, 0, 360, 512});
  const u32 arc = call_block(CIRCLE, {440, 430, 30, 14, 0, 90, 256});
  ASSERT_TRUE(run());
  EXPECT_EQ(d0(circle), 0u);
  EXPECT_EQ(d0(ellipse), 0u);
  EXPECT_EQ(d0(tall), 0u);
  EXPECT_EQ(d0(arc), 0u);

  // The points and lines come from the same tables the calls used, so a row added there is drawn
  // on both sides.
  for (const auto& p : points) want.set(i32(p[0]), i32(p[1]), p[2]);
  for (const auto& l : lines) want.line(l[0], l[1], l[2], l[3], u32(l[4]), u16(l[5]));
  want.box(320, 10, 400, 70, 5, 0xFFFF);
  want.box(330, 80, 410, 150, 6, 0xCCC3);
  want.fill(20, 320, 120, 380, 7);
  want.fill(480, 480, 511, 511, 8);
  want.box(150, 320, 250, 420, 9, 0xFFFF);
  want.box(170, 340, 200, 360, 9, 0xFFFF);
  want.line(150, 390, 220, 420, 9, 0xFFFF);
  want.paint(230, 330, 10);
  symbol(270, 440, "Pk", 2, 1, 11, 0);
  for (u32 angle = 0; angle < 4; ++angle) symbol(60 + 60 * i32(angle), 470, "A", 1, 2, 12 + angle % 2, angle);
  symbol(320, 160, "Pk", 1, 1, 3, 0, 0);
  symbol(220, 230, "Pk", 1, 1, 4, 0, 2);

  // The circles' rasterisation is not documented: their boxes are checked by properties below.
  auto in_circles = [](i32 x, i32 y) {
    // The first box takes in the circle and the ellipse below it, the second the tall ellipse, the
    // third the arc. Other shapes of the scene must stay outside these boxes to be compared at
    // all.
    return (x >= 328 && x <= 432 && y >= 208 && y <= 388) || (x >= 448 && x <= 492 && y >= 308 && y <= 352) ||
           (x >= 438 && x <= 472 && y >= 398 && y <= 432);
  };
  u32 wrong = 0;
  for (i32 y = 0; y < i32(SIZE); ++y)
    for (i32 x = 0; x < i32(SIZE); ++x) {
      if (in_circles(x, y)) continue;
      // Reports the first ten wrong dots and goes on counting the rest, so one misplaced shape
      // does not flood the output.
      if (dot(u32(x), u32(y)) != want.at(x, y) && wrong++ < 10) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << dot(u32(x), u32(y)) << ", want " << want.at(x, y);
      }
    }
  EXPECT_EQ(wrong, 0u);

  // The circle: round within a dot, closed, the same under both mirrors and the diagonal, its
  // four extremes on the axes.
  const auto round = dots_of(12, 380, 250, 42);
  // Keeps the loop below from passing on an empty set. A circle of radius 40 drawn one dot thick
  // has about 226 dots.
  EXPECT_GT(round.size(), 200u);
  for (auto [x, y] : round) {
    EXPECT_LE(std::abs(std::hypot(x, y) - 40), 1.0) << x << "," << y;
    EXPECT_TRUE(round.count({-x, y}) && round.count({x, -y}) && round.count({y, x})) << x << "," << y;
  }
  for (auto e : {std::pair{40, 0}, {-40, 0}, {0, 40}, {0, -40}}) EXPECT_TRUE(round.count(e));
  expect_closed(round);
  // The ellipse, half as high: width 50, height 25 either side, both mirrors.
  const auto flat = dots_of(13, 380, 360, 52);
  for (auto [x, y] : flat) {
    // Doubling y turns the ellipse into a circle of radius 50. An error of one row then counts as
    // two, which the wider limit allows for.
    EXPECT_LE(std::abs(std::hypot(x, y * 2.0) - 50), 2.5) << x << "," << y;
    EXPECT_TRUE(flat.count({-x, y}) && flat.count({x, -y})) << x << "," << y;
  }
  for (auto e : {std::pair{50, 0}, {-50, 0}, {0, 25}, {0, -25}}) EXPECT_TRUE(flat.count(e));
  expect_closed(flat);
  // Ratio 512: half as wide.
  const auto narrow = dots_of(15, 470, 330, 22);
  // The radius of 20 stays the half height, and the half width is 10.
  for (auto e : {std::pair{10, 0}, {-10, 0}, {0, 20}, {0, -20}}) EXPECT_TRUE(narrow.count(e));
  for (auto [x, y] : narrow) EXPECT_LE(std::abs(x), 10) << x << "," << y;
  expect_closed(narrow);
  // The arc from 0 to 90 degrees: the quarter up and to the right, both ends drawn.
  const auto quarter = dots_of(14, 440, 430, 32);
  // A quarter of radius 30 has about 42 dots, so this rules out an empty or broken arc.
  EXPECT_GT(quarter.size(), 30u);
  for (auto [x, y] : quarter) {
    // y grows downwards, so up and to the right of the centre is x >= 0 with y <= 0.
    EXPECT_TRUE(x >= 0 && y <= 0) << x << "," << y;
    EXPECT_LE(std::abs(std::hypot(x, y) - 30), 1.0) << x << "," << y;
  }
  EXPECT_TRUE(quarter.count({30, 0}));
  EXPECT_TRUE(quarter.count({0, -30}));
}

// The same scene in every layout of a page: the calls address each mode's dots alike.
TEST_F(Scene, LinesAndFillsLandAlikeInEachLayout) {
  for (u32 mode : {8u, 12u, 16u}) {
    SCOPED_TRACE(mode);
    restart();
    call(CRTMOD, {{D1, mode}});
    call(G_CLR_ON);
    // Page 1 in 256 colours, so that mode is checked in the upper byte of the word; the other two
    // modes have only page 0.
    call(APAGE, {{D1, mode == 8 ? 1u : 0u}});
    // Runs past 511 on both axes: a 512-dot page clips it, while the 1024-dot page of mode 16
    // shows all of it, as it does the far side of the box below.
    call_block(LINE, {3, 500, 700, 1000, 9, 0xF3F3});
    call_block(BOX, {600, 5, 20, 40, 10, 0xFFFF});
    call_block(FILL, {40, 60, 70, 90, 11});
    ASSERT_TRUE(run());
    // The canvas clips at 511 by itself, so one expected picture serves the three modes; in mode
    // 16 it is the upper left quarter.
    Canvas c;
    c.line(3, 500, 700, 1000, 9, 0xF3F3);
    c.box(20, 5, 600, 40, 10, 0xFFFF);
    c.fill(40, 60, 70, 90, 11);
    for (i32 y = 0; y < 512; ++y)
      for (i32 x = 0; x < 512; ++x) ASSERT_EQ(dot(u32(x), u32(y), mode == 8 ? 1 : 0), c.at(x, y)) << x << "," << y;
    if (mode == 16) {
      // Past 511 on the 1024-dot page: the rest of the line and the box's far side.
      for (i32 k = 0; k <= 697; ++k) {
        // The rule of Canvas::line worked out again, because a canvas ends at 511. The axes are
        // 697 and 500, so k = 697 gives y = 500 + 500 = 1000 at x = 700.
        const i32 x = 3 + k, y = 500 + (2 * k * 500 + 697) / (2 * 697);
        // The style 0xF3F3 leaves out dots 4, 5, 12 and 13 of each 16. Dots within the first 512 x
        // 512 were compared above.
        if ((0xF3F3 >> (15 - k % 16) & 1) && (x > 511 || y > 511)) {
          EXPECT_EQ(dot(u32(x), u32(y)), 9u) << x << "," << y;
        }
      }
      // On the box's right side, which runs down from row 5 to row 40 at x = 600.
      EXPECT_EQ(dot(600, 20), 10u);
    }
  }
}

}  // namespace
