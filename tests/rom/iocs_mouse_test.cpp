// The mouse through the serial controller: the machine's mouse moved and its button held before
// the calls, read back through them; the cursor's pixels in text planes 2 and 3.

#include "iocs_fixture.h"

namespace {

// The emulated mouse is given its movement and button directly, check runs a table of calls in the
// ROM, and memory is read afterwards for the cursor's position and dots. Rows depend on those
// before them, since position, limits and visibility carry over. The first test then runs frames
// with no calls, so movement has to reach the cursor without help from the program.
constexpr u32 FAIL = 0xFFFFFFFF;
constexpr u32 PATTERN = 0x20000;
constexpr u32 LIST = 0x20100;
constexpr u32 HANDLER = 0x20200;
constexpr u32 MS_INIT = 0x70, MS_CURON = 0x71, MS_CUROF = 0x72, MS_STAT = 0x73, MS_GETDT = 0x74, MS_CURGT = 0x75,
              MS_CURST = 0x76, MS_LIMIT = 0x77, MS_OFFTM = 0x78, MS_ONTM = 0x79, MS_PATST = 0x7A, MS_SEL = 0x7B,
              MS_SEL2 = 0x7C;

// x goes in the high word and y in the low one, so y must fit 16 bits: xy(100, 50) is 0x00640032.
constexpr u32 xy(u32 x, u32 y) { return x << 16 | y; }

struct IocsMouse : IocsMachine {
  // A text plane's byte holding dot x of line y.
  u8 plane(u32 n, u32 x, u32 y) const { return bus_read8(m->bus, 0xE00000 + 0x20000 * n + 128 * y + x / 8); }
};

TEST_F(IocsMouse, MovesAndButtonsReachTheCursorAndGetdt) {
  // The first packet takes the cursor from 100, 50 to 130, 40. _MS_GETDT packs the same move as
  // bytes: 0x1E is 30, 0xF6 is -10, then 0xFF for the left button held and 0 for the right.
  m->mouse->dx = 30;
  m->mouse->dy = -10;
  m->mouse->buttons = 1;
  check({
      {"_MS_INIT", MS_INIT, {}, {{D0, 0}}},
      {"_MS_CURGT: the middle of 768 x 512", MS_CURGT, {}, {{D0, xy(384, 256)}}},
      {"_MS_LIMIT", MS_LIMIT, {{D1, xy(10, 20)}, {D2, xy(500, 400)}}, {{D0, 0}}},
      {"_MS_LIMIT the wrong way round", MS_LIMIT, {{D1, xy(500, 20)}, {D2, xy(10, 400)}}, {{D0, FAIL}}},
      {"_MS_CURST outside the limits", MS_CURST, {{D1, xy(600, 100)}}, {{D0, FAIL}}},
      {"_MS_CURST", MS_CURST, {{D1, xy(100, 50)}}, {{D0, 0}}},
      {"_MS_STAT: hidden", MS_STAT, {}, {{D0, 0}}},
      {"_MS_ONTM left: the first packet brings it", MS_ONTM, {{D1, 0}, {D2, 100}}, {{D0, 0}}, false},
      {"_MS_CURGT: moved by the packet", MS_CURGT, {}, {{D0, xy(130, 40)}}},
      {"_MS_GETDT", MS_GETDT, {}, {{D0, 0x1EF6FF00}}},
      {"_MS_GETDT: no move since", MS_GETDT, {}, {{D0, 0x0000FF00}}},
      {"_MS_OFFTM left within 1/20 s", MS_OFFTM, {{D1, 0}, {D2, 5}}, {{D0, FAIL}}},
      {"_MS_OFFTM right: not held", MS_OFFTM, {{D1, 1}, {D2, 5}}, {{D0, 0}}},
      {"_MS_CURON", MS_CURON, {}, {{D0, 0}}},
      {"_MS_STAT: shown", MS_STAT, {}, {{D0, FAIL}}},
      {"_MS_VCS cursor vector", 0x36, {{D1, 1}, {A1, HANDLER}}, {{D0, 0}}},
      {"_MS_VCS again", 0x36, {{D1, 1}, {A1, 0}}, {{D0, HANDLER}}},
  });
  // Row 7, counting from 0, is _MS_ONTM. Its result depends on when the packet comes, so only
  // failure is ruled out.
  EXPECT_NE(out(7, D0), FAIL) << "the press seen in time";
  EXPECT_EQ(plane(2, 130, 40), 0x30) << "the arrow's shadow, top row";
  EXPECT_EQ(plane(3, 130, 41), 0x10) << "its pattern, second row";
  EXPECT_EQ(plane(2, 130, 48), 0x3F) << "the shadow across the byte boundary";
  EXPECT_EQ(plane(2, 138, 48), 0xF0);

  m->mouse->dx = 1000;  // the packet says 127 with the overflow bit; the cursor stops at 500
  for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  // 130 + 127. The second run of frames shows that the rest of the 1000 is dropped, not delivered
  // later.
  EXPECT_EQ(peek16(0x0ACE), 257) << "x";
  for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(peek16(0x0ACE), 257);
  m->mouse->dx = 400;
  for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(peek16(0x0ACE), 384);
  // From 384 a single step of 127 would already give 511, past the limit of 500 set by _MS_LIMIT.
  for (int n = 0; n < 2; ++n) {
    m->mouse->dx = 127;
    for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  }
  EXPECT_EQ(peek16(0x0ACE), 500) << "held at the limit";
  EXPECT_EQ(plane(2, 130, 40), 0) << "what the cursor covered put back";
  // Dot 500 is the fifth in its byte, so the arrow's two top dots read 0x0C here where they read
  // 0x30 at x = 130.
  EXPECT_EQ(plane(2, 500, 40), 0x0C) << "the cursor at its new place";
}

TEST_F(IocsMouse, PatternsAndHiding) {
  poke16(PATTERN, 8);  // hot spot 8, 8; a solid square as shadow and pattern
  poke16(PATTERN + 2, 8);
  // 32 words fill both 16-line halves, shadow and pattern, after the two hot spot words.
  for (u32 row = 0; row < 32; ++row) poke16(PATTERN + 4 + 2 * row, 0xFFFF);
  // Pattern 1 is valid and 20 is not, so the whole list is refused and the choice made by _MS_SEL
  // stays.
  poke16(LIST, 1);
  poke16(LIST + 2, 20);
  poke16(LIST + 4, 0xFFFF);
  check({
      {"_MS_INIT", MS_INIT, {}, {{D0, 0}}},
      {"_MS_CURST", MS_CURST, {{D1, xy(200, 100)}}, {{D0, 0}}},
      {"_MS_PATST 1", MS_PATST, {{D1, 1}, {A1, PATTERN}}, {{D0, 0}}},
      {"_MS_PATST 16", MS_PATST, {{D1, 16}, {A1, PATTERN}}, {{D0, FAIL}}},
      {"_MS_SEL 1", MS_SEL, {{D1, 1}}, {{D0, 0}}},
      {"_MS_SEL2 with pattern 20", MS_SEL2, {{A1, LIST}}, {{D0, FAIL}}},
      {"_MS_CURON", MS_CURON, {}, {{D0, 0}}},
  });
  // 200, 100 less the hot spot puts the corner at 192, 92. The square ends at 207, 107, so 208 and
  // 108 are the first dots outside it.
  EXPECT_EQ(plane(3, 192, 92), 0xFF) << "the square from its hot spot";
  EXPECT_EQ(plane(3, 200, 107), 0xFF);
  EXPECT_EQ(plane(3, 208, 92), 0x00);
  EXPECT_EQ(plane(3, 192, 108), 0x00);
  EXPECT_EQ(plane(2, 192, 92), 0xFF);
}

TEST_F(IocsMouse, CuroffPutsTheTextBack) {
  std::vector<IocsCall> calls;
  // The text must be there before the cursor appears. The block lies around 384, 256, where
  // _MS_INIT puts the cursor.
  for (u32 y = 250; y < 270; ++y)
    for (u32 x = 376; x < 400; x += 8)
      calls.push_back({"text of ours", 0x86, {{D1, 0xA5}, {A1, 0xE40000 + 128 * y + x / 8}}, {{D0, 0}}});
  calls.push_back({"_MS_INIT", MS_INIT, {}, {{D0, 0}}});
  calls.push_back({"_MS_CURON", MS_CURON, {}, {{D0, 0}}});
  calls.push_back({"_MS_CUROF", MS_CUROF, {}, {{D0, 0}}});
  check(calls);
  for (u32 y = 250; y < 270; ++y)
    for (u32 x = 376; x < 400; x += 8) ASSERT_EQ(plane(2, x, y), 0xA5) << x << ", " << y;
  // Nothing was written to plane 3, so a leftover dot here could only be the arrow's.
  EXPECT_EQ(plane(3, 384, 257), 0x00);
}

}  // namespace
