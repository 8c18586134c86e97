// The line renderer: text, BG planes, sprites, their priorities and the mixers, on small
// register-and-VRAM fixtures whose expected pixels are worked out by hand.

#include <utility>
#include <vector>

#include "video_fixture.h"

namespace {

constexpr u32 CTRL = 0xEB0808;
constexpr u32 RES = 0xEB0810;
constexpr u32 MAP0 = 0xEBC000;
constexpr u32 MAP1 = 0xEBE000;
constexpr u32 BG0_TAG = 0x5040000;
constexpr u32 BG1_TAG = 0x3040000;
constexpr u32 SPRITE_TAG = 0x7040000;

struct RenderTest : BareVideoTest {
  void pcg_nibble(u32 address, u32 j, u32 value) {
    u8& b = v->sprite_mem[((address + j / 2) & 0xFFFF) ^ 1];
    b = (j & 1) ? u8((b & 0xF0) | value) : u8((b & 0x0F) | value << 4);
  }
  // Pixel j of row r of an 8 x 8 BG tile.
  void tile_pixel(u32 tile, u32 r, u32 j, u32 value) { pcg_nibble(0xEB8000 + 32 * tile + 4 * r, j, value); }
  void tile_row(u32 tile, u32 r, std::vector<u32> pixels) {
    for (u32 j = 0; j < 8; ++j) tile_pixel(tile, r, j, pixels[j]);
  }
  // Pixel j of row r of a 16 x 16 pattern: left half at 4r, right half 64 bytes on.
  void pattern_pixel(u32 pattern, u32 r, u32 j, u32 value) {
    const u32 base = 0xEB8000 + 128 * pattern + 4 * r + (j < 8 ? 0 : 64);
    pcg_nibble(base, j & 7, value);
  }
  void map(u32 area, u32 row, u32 col, u16 entry) { sprite_word(area + 2 * (row * 64 + col), entry); }
  void sprite(u32 i, u16 x, u16 y, u16 control, u16 pri) {
    sprite_word(0xEB0000 + 8 * i, x);
    sprite_word(0xEB0002 + 8 * i, y);
    sprite_word(0xEB0004 + 8 * i, control);
    sprite_word(0xEB0006 + 8 * i, pri);
  }
  // Text/sprite palette colour of block b, value c.
  static u16 sp_colour(u32 b, u32 c) { return u16(0x2000 + 0x100 * b + 2 * c); }
  void sprite_palette() {
    for (u32 b = 0; b < 16; ++b)
      for (u32 c = 0; c < 16; ++c) v->palette[256 + 16 * b + c] = sp_colour(b, c);
  }
};

TEST(HalfTone, AveragesEachChannelAndAndsTheIntensityBit) {
  struct Case {
    u16 a, b, expected;
  } cases[] = {
      {0xFFFF, 0x0000, 0x7BDE},
      {0x0842, 0x0842, 0x0842},
      {0x0001, 0x0001, 0x0001},
      {0x0001, 0x0000, 0x0000},
      // Green 31 and 1 give 16: the low bit of one channel must not spill into the next.
      {0xF800, 0x0800, 0x8000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(half_tone(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(half_tone(c.b, c.a), c.expected);
  }
}

TEST_F(RenderTest, EverythingOffWritesABlackLineAndLeavesBothBuffersUntouched) {
  fill_composed(5, 0x1234);
  v->palette[0] = 0x5555;
  v->palette[256] = 0x6666;
  render_line(v, 5);
  for (u32 x = 0; x < 768; ++x) ASSERT_EQ(composed(5, x), 0) << x;
  EXPECT_EQ(renderer->lines.graphic_untouched, 1u);
  EXPECT_EQ(renderer->lines.text_sprite_untouched, 1u);
}

TEST_F(RenderTest, LinesAndColumnsOutsideTheDisplayKeepTheirOldContent) {
  v->disp_width = 256;
  v->disp_height = 240;
  fill_composed(239, 0xABCD);
  fill_composed(240, 0xABCD);
  render_line(v, 240);
  EXPECT_EQ(composed(240, 0), 0xABCD);
  render_line(v, 239);
  EXPECT_EQ(composed(239, 255), 0);
  EXPECT_EQ(composed(239, 256), 0xABCD);
}

TEST_F(RenderTest, TextRowsAreDecodedPlaneByPlaneThroughTheirPalette) {
  vc(0, 0, 0x20);
  for (u32 c = 0; c < 16; ++c) text_palette(c, u16(0x1100 + 2 * c));
  // Pixel 0: plane 0 only; pixel 1: plane 1; pixel 7: plane 3; pixels 8-11: plane 2; 12-15: planes 2 and 0.
  v->tvram[0 ^ 1] = 0x80;
  v->tvram[(0x20000 + 0) ^ 1] = 0x40;
  v->tvram[(0x60000 + 0) ^ 1] = 0x01;
  v->tvram[(0x40000 + 1) ^ 1] = 0xFF;
  v->tvram[(0x00000 + 1) ^ 1] = 0x0F;
  v->text_row_dirty[0] = 1;
  render_line(v, 0);
  const u16 expected[16] = {0x1102, 0x1104, 0x1100, 0x1100, 0x1100, 0x1100, 0x1100, 0x1110,
                            0x1108, 0x1108, 0x1108, 0x1108, 0x110A, 0x110A, 0x110A, 0x110A};
  for (u32 x = 0; x < 16; ++x) EXPECT_EQ(composed(0, x), expected[x]) << x;
  EXPECT_EQ(v->text_row_dirty[0], 0u);
  EXPECT_EQ(v->text_palette_dirty, 0u);
  EXPECT_EQ(text_sprite()[0], 0x1102u | TAG_TEXT);
  EXPECT_EQ(text_sprite()[2], 0x1100u | TAG_TEXT_CLEAR);
}

TEST_F(RenderTest, TextRowsAndColoursAreRebuiltOnlyWhenMarked) {
  vc(0, 0, 0x20);
  text_palette(1, 0x0111);
  text_pixel(0, 0, 1);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0x0111);

  // Unmarked changes do not show: the decoded row and the colours are a cache.
  v->tvram[0 ^ 1] = 0;
  v->palette[257] = 0x0222;
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0x0111);

  v->text_palette_dirty = 1;
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0x0222);
  v->text_row_dirty[0] = 1;
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0);
}

TEST_F(RenderTest, TextColourZeroIsTransparentAndAnyOtherIsABackground) {
  // Graphics behind text and sprites; graphic page 0 shows colour 0x0AAA at column 0.
  vc(0, 0x02E4, 0x21);
  v->palette[1] = 0x0AAA;
  gpixel(0, 0, 0, 1);
  text_palette(1, 0x0111);
  text_pixel(0, 2, 1);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0x0AAA);
  EXPECT_EQ(composed(0, 1), 0);
  EXPECT_EQ(composed(0, 2), 0x0111);

  text_palette(0, 0x0555);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0x0555);
  EXPECT_EQ(composed(0, 1), 0x0555);
  EXPECT_EQ(composed(0, 2), 0x0111);
}

TEST_F(RenderTest, TextXScrollStartsInsideAGroupAndWrapsAt1024) {
  struct Case {
    u16 scroll;
    u32 column, text_x;
  } cases[] = {
      {3, 0, 3}, {3, 767, 770}, {1020, 3, 1023}, {1020, 4, 0}, {0, 767, 767}, {1023, 1, 0},
  };
  text_palette(1, 0x0111);
  text_palette(0, 0x0001);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << " column " << c.column);
    std::fill_n(v->tvram, sizeof v->tvram, 0);
    text_pixel(0, c.text_x, 1);
    crtc(10, c.scroll);
    vc(0, 0, 0x20);
    render_line(v, 0);
    EXPECT_EQ(composed(0, c.column), 0x0111);
    if (c.column > 0) {
      EXPECT_EQ(composed(0, c.column - 1), 0x0001);
    }
    if (c.column < 767) {
      EXPECT_EQ(composed(0, c.column + 1), 0x0001);
    }
  }
}

TEST_F(RenderTest, TextYScrollWrapsAt1024Rows) {
  vc(0, 0, 0x20);
  text_palette(1, 0x0111);
  text_palette(2, 0x0222);
  text_pixel(0, 0, 1);
  text_pixel(1023, 0, 2);
  crtc(11, 1023);
  render_line(v, 0);
  render_line(v, 1);
  EXPECT_EQ(composed(0, 0), 0x0222);
  EXPECT_EQ(composed(1, 0), 0x0111);
}

TEST_F(RenderTest, DoubledScanReadsEverySecondSourceLineIntoConsecutiveRows) {
  crtc(20, 0x0018);
  vc(0, 0, 0x20);
  text_palette(1, 0x0111);
  text_pixel(6, 0, 1);
  render_line(v, 3);
  EXPECT_EQ(composed(3, 0), 0x0111);
}

TEST_F(RenderTest, SpriteLayerWithoutBgFillsTheLineWithTextColourZero) {
  vc(0, 0, 0x40);
  sprite_word(CTRL, 0x200);
  v->palette[256] = 0x1234;
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[0], 0x1234u | TAG_TEXT_CLEAR);
  EXPECT_EQ(text_sprite()[767], 0x1234u | TAG_TEXT_CLEAR);
  EXPECT_EQ(composed(0, 767), 0x1234);

  // Without the control word's display bit the BG stays away, but the fill still comes.
  sprite_word(CTRL, 0x001);
  map(MAP0, 0, 0, 0x0001);
  tile_row(1, 0, {1, 1, 1, 1, 1, 1, 1, 1});
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[0], 0x1234u | TAG_TEXT_CLEAR);
}

TEST_F(RenderTest, Bg8TilesTakeTheirRowFlipsAndPaletteBlock) {
  vc(0, 0, 0x40);
  sprite_word(CTRL, 0x201);
  sprite_palette();
  tile_row(1, 0, {1, 2, 3, 0, 5, 6, 7, 8});
  tile_row(1, 7, {15, 14, 13, 12, 11, 10, 9, 8});
  struct Case {
    u16 entry;
    std::vector<u32> values;
  } cases[] = {
      {0x0201, {1, 2, 3, 0, 5, 6, 7, 8}},
      {0x4201, {8, 7, 6, 5, 0, 3, 2, 1}},
      {0x8201, {15, 14, 13, 12, 11, 10, 9, 8}},
      {0xC201, {8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    map(MAP0, 0, 0, c.entry);
    render_line(v, 0);
    for (u32 j = 0; j < 8; ++j) {
      const u32 value = c.values[j];
      // A transparent BG pixel still takes its block's colour 0, without the BG's priority.
      const u32 expected = value ? (sp_colour(2, value) | BG0_TAG) : (sp_colour(2, 0) | TAG_SPRITE);
      EXPECT_EQ(text_sprite()[j], expected) << j;
    }
    EXPECT_EQ(text_sprite()[8], sp_colour(0, 0) | TAG_SPRITE);
    EXPECT_EQ(composed(0, 0), sp_colour(2, c.values[0]));
  }
}

TEST_F(RenderTest, Bg8ScrollsWrapAt512AndFollowTheSpriteOffsets) {
  vc(0, 0, 0x40);
  sprite_word(CTRL, 0x201);
  sprite_palette();
  // Tile 1 at map row 0, column 0: row r shows r + 1 in pixel 0 and j + 1 in pixels 1-7.
  for (u32 r = 0; r < 8; ++r) tile_row(1, r, {r + 1, 2, 3, 4, 5, 6, 7, 8});
  map(MAP0, 0, 0, 0x0001);
  struct Case {
    u16 sx, sy;
    i32 x_offset, y_offset;
    u32 line, column, value;  // value 0: the map entry there is empty
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 1},       {0, 0, 0, 0, 5, 0, 6},     {0, 0, 0, 0, 5, 7, 8},
      {508, 0, 0, 0, 0, 4, 1},     {508, 0, 0, 0, 0, 3, 0},   {508, 0, 0, 0, 0, 11, 8},
      {512, 0, 0, 0, 0, 0, 1},     {0, 509, 0, 0, 3, 0, 1},   {0, 509, 0, 0, 2, 0, 0},
      {0, 509, 0, 0, 10, 0, 8},    {0, 0, -4, 0, 0, 0, 5},    {0, 0, 0, 2, 2, 0, 1},
      {0, 0, 0, 2, 0, 0, 0},       {0xFFFF, 0, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.sx << "," << c.sy << " offset " << c.x_offset << ","
                                    << c.y_offset << " line " << c.line << " column " << c.column);
    sprite_word(0xEB0800, c.sx);
    sprite_word(0xEB0802, c.sy);
    v->sprite_x_offset = c.x_offset;
    v->sprite_y_offset = c.y_offset;
    render_line(v, c.line);
    EXPECT_EQ(composed(c.line, c.column), c.value ? sp_colour(0, c.value) : sp_colour(0, 0));
  }
}

TEST_F(RenderTest, PaletteChangesShowOnTheNextLine) {
  vc(0, 0, 0x40);
  sprite_word(CTRL, 0x201);
  sprite_palette();
  tile_row(1, 0, {4, 0, 0, 0, 0, 0, 0, 0});
  tile_row(1, 1, {4, 0, 0, 0, 0, 0, 0, 0});
  map(MAP0, 0, 0, 0x0301);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), sp_colour(3, 4));
  EXPECT_EQ(composed(0, 1), sp_colour(3, 0));
  v->palette[256 + 48 + 4] = 0x0ABC;
  v->palette[256 + 48] = 0x0DEF;
  render_line(v, 1);
  EXPECT_EQ(composed(1, 0), 0x0ABC);
  EXPECT_EQ(composed(1, 1), 0x0DEF);
}

TEST_F(RenderTest, BgMapAreaBitsAndBg0OverBg1) {
  vc(0, 0, 0x40);
  sprite_palette();
  tile_row(1, 0, {3, 3, 0, 0, 0, 0, 0, 0});
  tile_row(2, 0, {0, 5, 5, 0, 0, 0, 0, 0});
  map(MAP1, 0, 0, 0x0101);  // BG1 from map area 1: tile 1, block 1
  map(MAP0, 0, 0, 0x0202);  // BG0 from map area 0: tile 2, block 2
  sprite_word(CTRL, 0x200 | 0x10 | 0x08 | 0x01);
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[0], sp_colour(1, 3) | BG1_TAG);
  EXPECT_EQ(text_sprite()[1], sp_colour(2, 5) | BG0_TAG);
  EXPECT_EQ(text_sprite()[2], sp_colour(2, 5) | BG0_TAG);
  // Transparent in both: BG1's fill pixel stays, BG0 does not replace it.
  EXPECT_EQ(text_sprite()[3], sp_colour(1, 0) | TAG_SPRITE);

  // BG0 switched to map area 1 reads BG1's entry there.
  sprite_word(CTRL, 0x200 | 0x02 | 0x01);
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[0], sp_colour(1, 3) | BG0_TAG);
}

TEST_F(RenderTest, BgOverTextReplacesOnlyTextColourZero) {
  // tp > sp: text first, BG over it.
  vc(0, 0x0400, 0x60);
  sprite_word(CTRL, 0x201);
  sprite_palette();
  text_palette(0, 0x0011);
  text_palette(1, 0x0111);
  text_pixel(0, 0, 1);
  text_pixel(0, 1, 1);
  tile_row(1, 0, {0, 4, 0, 0, 0, 0, 0, 0});
  map(MAP0, 0, 0, 0x0301);
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[0], 0x0111u | TAG_TEXT);
  EXPECT_EQ(text_sprite()[1], sp_colour(3, 4) | BG0_TAG);
  EXPECT_EQ(text_sprite()[2], sp_colour(3, 0) | TAG_SPRITE);

  // BG1 from map area 1 in between: it takes the text colour-0 pixels first.
  sprite_word(CTRL, 0x200 | 0x10 | 0x08 | 0x01);
  tile_row(2, 0, {0, 0, 0, 6, 0, 0, 0, 0});
  map(MAP1, 0, 0, 0x0502);
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[0], 0x0111u | TAG_TEXT);
  EXPECT_EQ(text_sprite()[1], sp_colour(3, 4) | BG0_TAG);
  EXPECT_EQ(text_sprite()[2], sp_colour(5, 0) | TAG_SPRITE);
  EXPECT_EQ(text_sprite()[3], sp_colour(5, 6) | BG1_TAG);
}

TEST_F(RenderTest, TextAndSpriteOrderFollowsTheirPriorities) {
  sprite_word(CTRL, 0x201);
  sprite_palette();
  text_palette(1, 0x0111);
  text_pixel(0, 0, 1);
  tile_row(1, 0, {4, 4, 4, 4, 4, 4, 4, 4});
  map(MAP0, 0, 0, 0x0301);

  // Equal priorities: sprites and BG first, text over them.
  vc(0, 0x0000, 0x60);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0x0111);
  EXPECT_EQ(composed(0, 1), sp_colour(3, 4));

  // Text behind sprites: text first, BG over it.
  vc(0, 0x0400, 0x60);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), sp_colour(3, 4));
  EXPECT_EQ(composed(0, 1), sp_colour(3, 4));
}

TEST_F(RenderTest, Bg16TilesUseBothHalvesOfTheirPattern) {
  vc(0, 0, 0x40);
  sprite_word(CTRL, 0x201);
  sprite_word(RES, 0x0001);
  sprite_palette();
  for (u32 j = 0; j < 16; ++j) pattern_pixel(3, 0, j, (j + 1) & 15);
  for (u32 j = 0; j < 16; ++j) pattern_pixel(3, 15, j, j == 0 ? 9 : 0);
  struct Case {
    u16 entry, sx;
    u32 column, block, value;
  } cases[] = {
      {0x0103, 0, 0, 1, 1},     {0x0103, 0, 7, 1, 8},    {0x0103, 0, 8, 1, 9},   {0x0103, 0, 14, 1, 15},
      {0x0103, 0, 15, 1, 0},    {0x4103, 0, 0, 1, 0},    {0x4103, 0, 1, 1, 15},  {0x4103, 0, 15, 1, 1},
      {0x8103, 0, 0, 1, 9},     {0x8103, 0, 1, 1, 0},    {0x0103, 1016, 8, 1, 1}, {0x0103, 1016, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << std::dec << " scroll " << c.sx << " column " << c.column);
    map(MAP0, 0, 0, c.entry);
    sprite_word(0xEB0800, c.sx);
    render_line(v, 0);
    EXPECT_EQ(text_sprite()[c.column],
              c.value ? (sp_colour(c.block, c.value) | BG0_TAG) : (sp_colour(c.block, 0) | TAG_SPRITE));
  }

  // Over text: pixel 15 (value 0) over text colour 1 leaves the text, over text colour 0 shows block 1.
  sprite_word(0xEB0800, 0);
  map(MAP0, 0, 0, 0x0103);
  vc(0, 0x0400, 0x60);
  text_palette(1, 0x0111);
  text_pixel(0, 15, 1);
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[14], sp_colour(1, 15) | BG0_TAG);
  EXPECT_EQ(text_sprite()[15], 0x0111u | TAG_TEXT);
  text_pixel(0, 15, 0);
  render_line(v, 0);
  EXPECT_EQ(text_sprite()[15], sp_colour(1, 0) | TAG_SPRITE);
}

struct SpriteTest : RenderTest {
  void SetUp() override {
    RenderTest::SetUp();
    vc(0, 0, 0x40);
    sprite_word(CTRL, 0x200);
    sprite_palette();
    // Pattern 1: pixel j shows value(j) on every row.
    for (u32 r = 0; r < 16; ++r)
      for (u32 j = 0; j < 16; ++j) pattern_pixel(1, r, j, value(j));
    // Pattern 2: row r spelt in its first two pixels, the rest transparent.
    for (u32 r = 0; r < 16; ++r) {
      pattern_pixel(2, r, 0, (r & 3) + 1);
      pattern_pixel(2, r, 1, (r >> 2) + 1);
    }
  }
  static u32 value(u32 j) { return j == 15 ? 8 : j + 1; }
  u32 at(u32 x) const { return text_sprite()[x]; }
  u32 fill() const { return v->palette[256] | TAG_TEXT_CLEAR; }
};

TEST_F(SpriteTest, SpritesAreClippedAtTheEdgesOfTheLine) {
  struct Case {
    u16 x;
    std::vector<std::pair<u32, u32>> shown;  // column, pattern value
    std::vector<u32> fill;
  } cases[] = {
      {16, {{0, 1}, {15, 8}}, {16}},
      {1, {{0, 8}}, {1}},
      {0, {}, {0, 1, 15}},
      {783, {{767, 1}}, {766}},
      {784, {}, {767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "X " << c.x);
    sprite(0, c.x, 16, 0x0101, 3);
    render_line(v, 0);
    for (auto [column, value] : c.shown) EXPECT_EQ(at(column), sp_colour(1, value) | SPRITE_TAG) << column;
    for (u32 column : c.fill) EXPECT_EQ(at(column), fill()) << column;
  }
}

TEST_F(SpriteTest, SpriteRowsFollowYTheOffsetsAndTheVerticalFlip) {
  struct Case {
    u16 y, control;
    i32 y_offset;
    u32 line;
    i32 row;  // -1: the sprite is not on the line
  } cases[] = {
      {16, 0x0102, 0, 0, 0},   {20, 0x0102, 0, 4, 0},  {20, 0x0102, 0, 19, 15},
      {20, 0x0102, 0, 3, -1},  {20, 0x0102, 0, 20, -1}, {20, 0x8102, 0, 4, 15},
      {20, 0x8102, 0, 19, 0},  {16, 0x0102, 2, 2, 0},  {16, 0x0102, -2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Y " << c.y << " control " << std::hex << c.control << std::dec << " line "
                                    << c.line);
    v->sprite_y_offset = c.y_offset;
    sprite(0, 16, c.y, c.control, 3);
    render_line(v, c.line);
    if (c.row < 0) {
      EXPECT_EQ(at(0), fill());
    } else {
      EXPECT_EQ(at(0), sp_colour(1, (c.row & 3) + 1) | SPRITE_TAG);
      EXPECT_EQ(at(1), sp_colour(1, (c.row >> 2) + 1) | SPRITE_TAG);
    }
  }
}

TEST_F(SpriteTest, HorizontalFlipOffsetAndTransparentPixels) {
  v->sprite_x_offset = 8;
  sprite(0, 8, 16, 0x4101, 2);  // x0 = 0, flipped
  render_line(v, 0);
  EXPECT_EQ(at(0), sp_colour(1, 8) | SPRITE_TAG);
  EXPECT_EQ(at(1), sp_colour(1, 15) | SPRITE_TAG);
  EXPECT_EQ(at(15), sp_colour(1, 1) | SPRITE_TAG);

  // Pattern 2 is transparent past pixel 1: whatever lies below stays.
  sprite(0, 8, 16, 0x0202, 2);
  render_line(v, 0);
  EXPECT_EQ(at(1), sp_colour(2, 1) | SPRITE_TAG);
  EXPECT_EQ(at(2), fill());
}

TEST_F(SpriteTest, SpriteLinesAreHalvedOrDoubledWhenLineModesDiffer) {
  sprite(0, 16, 21, 0x0102, 3);  // rows on sprite lines 5-20
  crtc(20, 0x0004);               // 512-line display, 256-line sprites
  render_line(v, 10);
  EXPECT_EQ(at(0), sp_colour(1, 1) | SPRITE_TAG);
  crtc(20, 0x0000);
  sprite_word(RES, 0x0004);  // 512-line sprites on a 256-line display
  render_line(v, 3);
  EXPECT_EQ(at(0), sp_colour(1, 2) | SPRITE_TAG);
}

TEST_F(SpriteTest, SpritePriorityAgainstTheBgPlanes) {
  // Map columns: 0 empty, 1 BG1 only, 2 BG0 over BG1. The sprite covers columns 4-19.
  sprite_word(CTRL, 0x209);
  tile_row(1, 0, {6, 6, 6, 6, 6, 6, 6, 6});
  map(MAP0, 0, 1, 0x0000);
  map(MAP0, 0, 2, 0x0401);
  // BG1 uses map area 0 too; give it its tiles at row 1 of the map, seen with a Y scroll of 8.
  sprite_word(0xEB0806, 8);
  map(MAP0, 1, 1, 0x0501);
  map(MAP0, 1, 2, 0x0501);
  const u32 bg1 = sp_colour(5, 6) | BG1_TAG;
  const u32 bg0 = sp_colour(4, 6) | BG0_TAG;
  struct Case {
    u16 pri;
    bool over_bg1, over_bg0;
  } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "priority " << c.pri);
    sprite(0, 20, 16, 0x0101, c.pri);
    render_line(v, 0);
    auto mine = [&](u32 x) { return sp_colour(1, value(x - 4)) | SPRITE_TAG; };
    for (u32 x = 4; x < 8; ++x) EXPECT_EQ(at(x), mine(x)) << x;
    for (u32 x = 8; x < 16; ++x) EXPECT_EQ(at(x), c.over_bg1 ? mine(x) : (bg1 | 0x7000000)) << x;
    for (u32 x = 16; x < 20; ++x) EXPECT_EQ(at(x), c.over_bg0 ? mine(x) : (bg0 | 0x7000000)) << x;
    EXPECT_EQ(composed(0, 8), u16(c.over_bg1 ? sp_colour(1, 5) : sp_colour(5, 6)));
  }
}

TEST_F(SpriteTest, TheFirstSpriteOnAPixelClaimsIt) {
  // Equal priorities: the lower-numbered sprite shows where they overlap.
  sprite(0, 16, 16, 0x0101, 2);
  sprite(1, 20, 16, 0x0201, 2);
  render_line(v, 0);
  EXPECT_EQ(at(4), sp_colour(1, 5) | SPRITE_TAG);
  EXPECT_EQ(at(15), sp_colour(1, 8) | SPRITE_TAG);
  EXPECT_EQ(at(16), sp_colour(2, 13) | SPRITE_TAG);

  // Sprite 0 hidden behind BG0 still claims the pixel: sprite 1 of priority 3 does not show there.
  sprite_word(CTRL, 0x201);
  tile_row(1, 0, {6, 6, 6, 6, 6, 6, 6, 6});
  map(MAP0, 0, 0, 0x0401);
  sprite(0, 16, 16, 0x0101, 1);
  sprite(1, 16, 16, 0x0201, 3);
  render_line(v, 0);
  EXPECT_EQ(at(0), sp_colour(4, 6) | 0x7040000);
  EXPECT_EQ(composed(0, 0), sp_colour(4, 6));
  EXPECT_EQ(at(8), sp_colour(1, 9) | SPRITE_TAG);
}

TEST_F(SpriteTest, SpritesShowOverTextWhateverItsPriority) {
  text_palette(1, 0x0111);
  text_pixel(0, 0, 1);
  vc(0, 0x0400, 0x60);  // text drawn first, sprites over it
  sprite(0, 16, 16, 0x0101, 1);
  render_line(v, 0);
  EXPECT_EQ(at(0), sp_colour(1, 1) | SPRITE_TAG);
}

TEST_F(RenderTest, MixerSelectionFollowsPrioritiesAndSpecialModes) {
  struct Case {
    u16 r1, r2;
    u32 mode, row, front, rule, by_index;
  } cases[] = {
      {0x0000, 0x0000, 0, 0, 0, 0, 0},
      {0x0100, 0x0000, 0, 4, TAG_TEXT, 0, 0},    // graphics 1, text and sprites 0: text ahead
      {0x0D00, 0x0000, 0, 4, TAG_SPRITE, 0, 0},  // graphics 1, text 3, sprites 0
      {0x1100, 0x0000, 0, 4, TAG_TEXT, 0, 0},    // graphics 1, text 0, sprites 1
      {0x0200, 0x0000, 0, 8, 0, 0, 0},
      {0x0300, 0x0000, 0, 12, 0, 0, 0},
      {0x2700, 0x0000, 0, 12, 0, 0, 0},
      {0x0000, 0x0800, 0, 0, 0, 0, 0},
      {0x0000, 0x1000, 1, 0, 0, 2, 0},
      {0x0000, 0x1200, 1, 0, 0, 2, 0},
      {0x0000, 0x1400, 1, 0, 0, 1, 1},
      {0x0000, 0x1800, 2, 0, 0, 2, 0},
      {0x0000, 0x1A00, 2, 0, 0, 3, 0},
      {0x0000, 0x1E00, 2, 0, 0, 1, 1},
      {0x0000, 0x4000, 3, 0, 0, 0, 0},
      {0x0000, 0x5A00, 3, 0, 0, 3, 0},
      {0x0000, 0x0400, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "R1 " << c.r1 << " R2 " << c.r2);
    vc(0, c.r1, c.r2);
    EXPECT_EQ(v->mixer_mode, c.mode);
    EXPECT_EQ(v->priority_row, c.row);
    EXPECT_EQ(v->front_tag, c.front);
    EXPECT_EQ(v->graphics_rule, c.rule);
    EXPECT_EQ(v->special_by_index, c.by_index);
  }
}

// Six columns of graphic page 0 over text: (G index, text value) = (0, 0), (2, 0), (0, 1), (2, 1),
// (3, 1), (3, 0). Graphic colours: 0 transparent, 2 plain, 3 with the intensity bit (special when
// special-by-colour is on); text colour 0 is a background P0, text colour 1 is T1.
struct CompositionTest : BareVideoTest {
  static constexpr u16 G2 = 0x0AA0, G3 = 0x1CE3, P0 = 0x3331, T1 = 0x5550;
  void SetUp() override {
    BareVideoTest::SetUp();
    v->palette[2] = G2;
    v->palette[3] = G3;
    text_palette(0, P0);
    text_palette(1, T1);
    const u32 g[6] = {0, 2, 0, 2, 3, 3};
    const u32 t[6] = {0, 0, 1, 1, 1, 0};
    for (u32 x = 0; x < 6; ++x) {
      gpixel(0, x, 0, g[x]);
      text_pixel(0, x, t[x]);
    }
  }
};

TEST_F(CompositionTest, EachTableAndRowCombinesGraphicsWithTextAsItsRuleSays) {
  const u16 ht_g3_t1 = 0x3518, ht_g3_p0 = 0x23E9, ht_p0_0 = 0x1998, ht_p0_g2 = 0x1AE8;
  struct Case {
    const char* name;
    u16 r1, r2;
    u16 expected[6];
  } cases[] = {
      {"normal, graphics front", 0x00E4, 0x0021, {P0, G2, T1, G2, G3, G3}},
      {"normal, graphics middle", 0x01E4, 0x0021, {P0, G2, T1, T1, T1, G3}},
      {"normal, graphics middle behind sprites", 0x0DE4, 0x0021, {P0, G2, T1, G2, G3, G3}},
      {"normal, graphics back", 0x02E4, 0x0021, {P0, P0, T1, T1, T1, P0}},
      {"special, graphics front", 0x00E4, 0x1021, {P0, G2, T1, G2, G3, G3}},
      {"special, graphics middle", 0x01E4, 0x1021, {P0, G2, T1, T1, G3, G3}},
      {"special, graphics back", 0x02E4, 0x1021, {P0, P0, T1, T1, G3, G3}},
      {"half-tone, graphics front", 0x00E4, 0x1921, {P0, G2, T1, G2, ht_g3_t1, ht_g3_p0}},
      {"half-tone without blend", 0x00E4, 0x1821, {P0, G2, T1, G2, G3, G3}},
      {"half-tone, graphics middle", 0x01E4, 0x1921, {P0, G2, T1, T1, T1, ht_g3_p0}},
      {"half-tone, graphics back", 0x02E4, 0x1921, {P0, P0, T1, T1, T1, P0}},
      {"text colour 0, graphics front", 0x00E4, 0x4021, {ht_p0_0, ht_p0_g2, ht_p0_0, ht_p0_g2, ht_g3_p0, ht_g3_p0}},
      {"text colour 0, graphics middle", 0x01E4, 0x4021, {ht_p0_0, ht_p0_g2, T1, T1, T1, ht_g3_p0}},
      {"text colour 0, graphics back", 0x02E4, 0x4021, {P0, P0, T1, T1, T1, P0}},
      {"graphics priority 3", 0x03E4, 0x1921, {0, G2, 0, G2, G3, G3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vc(0, c.r1, c.r2);
    render_line(v, 0);
    for (u32 x = 0; x < 6; ++x) EXPECT_EQ(composed(0, x), c.expected[x]) << x;
  }
}

TEST_F(CompositionTest, OneBufferAloneShowsAsItIsExceptBehindGraphicsPriority3) {
  struct Case {
    u16 r1, r2;
    u16 expected[6];
  } cases[] = {
      {0x00E4, 0x0020, {P0, P0, T1, T1, T1, P0}},
      {0x00E4, 0x0001, {0, G2, 0, G2, G3, G3}},
      {0x03E4, 0x0020, {0, 0, 0, 0, 0, 0}},
      {0x03E4, 0x4001, {0, G2, 0, G2, G3, G3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "R1 " << c.r1 << " R2 " << c.r2);
    vc(0, c.r1, c.r2);
    render_line(v, 0);
    for (u32 x = 0; x < 6; ++x) EXPECT_EQ(composed(0, x), c.expected[x]) << x;
  }
}

TEST_F(CompositionTest, SpecialGraphicsWinEvenWithColourZero) {
  // Special by index: index 1 on the front page is palette entry 0 (transparent) marked special.
  gpixel(0, 0, 0, 1);
  vc(0, 0x00E4, 0x1421);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), 0);
  vc(0, 0x00E4, 0x0021);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 0), P0);
}

TEST_F(CompositionTest, SpritesInFrontOfMiddleGraphicsTakeTheirPlace) {
  sprite_word(CTRL, 0x201);
  v->palette[256 + 16 + 4] = 0x0440;
  for (u32 j = 0; j < 8; ++j) v->sprite_mem[(0x8000 + 32 + j / 2) ^ 1] = j < 2 ? 0x44 : 0;
  sprite_word(MAP0, 0x0101);
  // Graphics 1, text 3, sprites 0: BG pixels are in front, text is behind.
  vc(0, 0x0DE4, 0x0061);
  render_line(v, 0);
  EXPECT_EQ(composed(0, 1), 0x0440);  // BG pixel over G2
  EXPECT_EQ(composed(0, 3), G2);      // text, behind graphics
}

}  // namespace
