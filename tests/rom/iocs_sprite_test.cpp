// Sprites and BG: the registers, the pattern memory, the BG text pages and the sprite palette
// after each call; then a scene set through the IOCS, drawn as the same scene written straight
// into the hardware.

#include <array>
#include <cstring>

#include "iocs_fixture.h"

namespace {

constexpr u32 FAIL = 0xFFFFFFFF;
// Passed as an argument, -1 leaves that field as it is. It is the same bit pattern as FAIL, which
// the calls return in d0.
constexpr u32 KEEP = 0xFFFFFFFF;
// Bit 31 of d1, put on top of the sprite, BG or colour number: sprite 5 becomes 0x80000005.
constexpr u32 WAIT = 0x80000000;
constexpr u32 PAT16 = 0x20000;  // a 16 x 16 pattern, 128 bytes
constexpr u32 PAT8 = 0x20100;   // an 8 x 8 one, 32 bytes
// The two read-backs use BUFFER + 1 to + 0x80 and BUFFER + 0x100 to + 0x11F, so neither overwrites
// the other.
constexpr u32 BUFFER = 0x20200;
constexpr u32 SPRITES = 0xEB0000;
constexpr u32 BG_CONTROL = 0xEB0808;
constexpr u32 PCG = 0xEB8000;
constexpr u32 BG_TEXT1 = 0xEBE000;
constexpr u32 SPRITE_PALETTE = 0xE82200;
constexpr u32 VC_R2 = 0xE82600;

// 37 is odd, so the 128 bytes all differ modulo 256 (5, 42, 79 and so on). A byte that is swapped,
// shifted or missing therefore shows up as a wrong value.
constexpr u8 pattern16(u32 n) { return u8(n * 37 + 5); }
constexpr u8 pattern8(u32 n) { return u8(0xF0 - n); }

struct IocsSprite : IocsMachine {
  void SetUp() override {
    IocsMachine::SetUp();
    for (u32 n = 0; n < 128; ++n) poke8(PAT16 + n, pattern16(n));
    for (u32 n = 0; n < 32; ++n) poke8(PAT8 + n, pattern8(n));
  }
  // Reads a whole word through the bus, as the sprite hardware's registers are laid out. Callers
  // pass even addresses and pick the byte themselves.
  u16 hw16(u32 a) const { return bus_read16(m->bus, a); }
};

TEST_F(IocsSprite, CallsSetAndReadTheSpriteController) {
  // The rows build on each other. Code 1 takes PCG bytes 128 to 255, the 8 x 8 code 9 bytes 288 to
  // 319 and the 16 x 16 code 4 bytes 512 to 639, so the three patterns do not overlap and clearing
  // code 4 must leave the others alone. Sprite 5 is first set whole and then given only a new y,
  // so the read-back has the new 200 among three kept values. Writing _SPALET returns the colour
  // from before, and a d3 of -1 only reads.
  check({
      {"_CRTMOD 0: 512 dots", 0x10, {{D1, 0}}, {{D0, 0}}},
      {"_SP_INIT", 0xC0, {}, {{D0, 0}}},
      {"_SP_DEFCG 16 x 16, code 1", 0xC4, {{D1, 1}, {D2, 1}, {A1, PAT16}}, {{D0, 0}}},
      {"_SP_DEFCG 8 x 8, code 9", 0xC4, {{D1, 9}, {D2, 0}, {A1, PAT8}}, {{D0, 0}}},
      {"_SP_DEFCG code 256", 0xC4, {{D1, 256}, {D2, 1}, {A1, PAT16}}, {{D0, FAIL}}},
      {"_SP_DEFCG size 2", 0xC4, {{D1, 3}, {D2, 2}, {A1, PAT16}}, {{D0, FAIL}}},
      {"_SP_GTPCG 16 x 16, code 1, to an odd address", 0xC5, {{D1, 1}, {D2, 1}, {A1, BUFFER + 1}}, {{D0, 0}}},
      {"_SP_GTPCG 8 x 8, code 9", 0xC5, {{D1, 9}, {D2, 0}, {A1, BUFFER + 0x100}}, {{D0, 0}}},
      {"_SP_DEFCG 16 x 16, code 4", 0xC4, {{D1, 4}, {D2, 1}, {A1, PAT16}}, {{D0, 0}}},
      {"_SP_CGCLR code 4", 0xC3, {{D1, 4}}, {{D0, 0}}},
      {"_SP_CGCLR code 256", 0xC3, {{D1, 256}}, {{D0, FAIL}}},
      {"_SP_REGST sprite 5 after the vertical blank", 0xC6,
       {{D1, WAIT | 5}, {D2, 100}, {D3, 120}, {D4, 0x4301}, {D5, 3}}, {{D0, 0}}},
      {"_SP_REGST sprite 5, only y", 0xC6, {{D1, 5}, {D2, KEEP}, {D3, 200}, {D4, KEEP}, {D5, KEEP}}, {{D0, 0}}},
      {"_SP_REGST sprite 127, out-of-range bits cut", 0xC6,
       {{D1, 127}, {D2, 0x1401}, {D3, 0x7FF}, {D4, 0xFFFF}, {D5, 7}}, {{D0, 0}}},
      {"_SP_REGST sprite 128", 0xC6, {{D1, 128}, {D2, 1}, {D3, 1}, {D4, 1}, {D5, 1}}, {{D0, FAIL}}},
      {"_SP_REGGT sprite 5", 0xC7, {{D1, 5}}, {{D0, 0}, {D2, 100}, {D3, 200}, {D4, 0x4301}, {D5, 3}}},
      {"_SP_REGGT sprite 128", 0xC7, {{D1, 128}}, {{D0, FAIL}}},
      {"_BGSCRLST BG 1", 0xC8, {{D1, 1}, {D2, 10}, {D3, 20}}, {{D0, 0}}},
      {"_BGSCRLST BG 1, only x, after the blank", 0xC8, {{D1, WAIT | 1}, {D2, 0x40B}, {D3, KEEP}}, {{D0, 0}}},
      {"_BGSCRLGT BG 1", 0xC9, {{D1, 1}}, {{D0, 0}, {D2, 11}, {D3, 20}}},
      {"_BGSCRLST BG 2", 0xC8, {{D1, 2}, {D2, 0}, {D3, 0}}, {{D0, FAIL}}},
      {"_BGCTRLST BG 0 on text page 1, shown", 0xCA, {{D1, 0}, {D2, 1}, {D3, 1}}, {{D0, 0}}},
      {"_BGCTRLST BG 1 shown, its page kept", 0xCA, {{D1, 1}, {D2, KEEP}, {D3, 1}}, {{D0, 0}}},
      {"_BGCTRLST text page 2", 0xCA, {{D1, 1}, {D2, 2}, {D3, 1}}, {{D0, FAIL}}},
      {"_BGCTRLGT BG 0", 0xCB, {{D1, 0}}, {{D0, 0x10001}}},
      {"_BGCTRLGT BG 1", 0xCB, {{D1, 1}}, {{D0, 0x00001}}},
      {"_BGTEXTCL page 1", 0xCC, {{D1, 1}, {D2, 0x0102}}, {{D0, 0}}},
      {"_BGTEXTST page 1, 3, 4", 0xCD, {{D1, 1}, {D2, 3}, {D3, 4}, {D4, 0xC201}}, {{D0, 0}}},
      {"_BGTEXTST column 64", 0xCD, {{D1, 1}, {D2, 64}, {D3, 4}, {D4, 1}}, {{D0, FAIL}}},
      {"_BGTEXTGT page 1, 3, 4", 0xCE, {{D1, 1}, {D2, 3}, {D3, 4}}, {{D0, 0xC201}}},
      {"_BGTEXTGT page 1, 63, 63", 0xCE, {{D1, 1}, {D2, 63}, {D3, 63}}, {{D0, 0x0102}}},
      {"_BGTEXTGT page 2", 0xCE, {{D1, 2}, {D2, 0}, {D3, 0}}, {{D0, FAIL}}},
      {"_SPALET block 1 colour 3, after the blank", 0xCF, {{D1, WAIT | 3}, {D2, 1}, {D3, 0x1234}}, {{D0, 0}}, false},
      {"_SPALET reads it back", 0xCF, {{D1, 3}, {D2, 1}, {D3, FAIL}}, {{D0, 0x1234}}},
      {"_SPALET replaces it", 0xCF, {{D1, 3}, {D2, 1}, {D3, 0x0042}}, {{D0, 0x1234}}},
      {"_SPALET colour 16", 0xCF, {{D1, 16}, {D2, 1}, {D3, 0}}, {{D0, FAIL}}},
      {"_SPALET block 16", 0xCF, {{D1, 1}, {D2, 16}, {D3, 0}}, {{D0, FAIL}}},
      {"_SP_ON", 0xC1, {}, {{D0, 0}}},
  });
  for (u32 n = 0; n < 128; ++n) {
    EXPECT_EQ(peek8(BUFFER + 1 + n), pattern16(n)) << "the 16 x 16 pattern read back, byte " << n;
    // The PCG is read by words, so the address is rounded down to even. An even n is the word's
    // high byte and is shifted by 8; an odd n is the low byte.
    EXPECT_EQ(hw16(PCG + 128 + (n & ~1u)) >> ((n & 1) ? 0 : 8) & 0xFF, pattern16(n)) << "the PCG, byte " << n;
    EXPECT_EQ(hw16(PCG + 4 * 128 + (n & ~1u)), 0) << "code 4 cleared";
  }
  for (u32 n = 0; n < 32; ++n) {
    EXPECT_EQ(peek8(BUFFER + 0x100 + n), pattern8(n)) << "the 8 x 8 pattern read back";
    EXPECT_EQ(hw16(PCG + 9 * 32 + (n & ~1u)) >> ((n & 1) ? 0 : 8) & 0xFF, pattern8(n));
  }
  // A sprite has four words, eight bytes, so sprite 5 starts at 40 and sprite 127 at 1016.
  const std::array<u16, 4> sprite5{hw16(SPRITES + 40), hw16(SPRITES + 42), hw16(SPRITES + 44), hw16(SPRITES + 46)};
  EXPECT_EQ(sprite5, (std::array<u16, 4>{100, 200, 0x4301, 3}));
  const std::array<u16, 4> sprite127{hw16(SPRITES + 1016), hw16(SPRITES + 1018), hw16(SPRITES + 1020),
                                     hw16(SPRITES + 1022)};
  // The position is cut to ten bits: 0x1401 becomes 0x001 and 0x7FF becomes 0x3FF. The pattern
  // word loses bits 12 and 13, so 0xFFFF becomes 0xCFFF, and the priority keeps two bits, so 7
  // becomes 3.
  EXPECT_EQ(sprite127, (std::array<u16, 4>{0x001, 0x3FF, 0xCFFF, 3}));
  // The second call passed 0x40B for x, which ten bits cut to 11, and kept the y of 20 from the
  // first.
  EXPECT_EQ(hw16(0xEB0804), 11);
  EXPECT_EQ(hw16(0xEB0806), 20);
  // 0x020B has bit 9 for the display, bit 0 for BG 0 shown, bits 1 and 2 holding its text page 1,
  // and bit 3 for BG 1 shown with page 0 in the bits above.
  EXPECT_EQ(hw16(BG_CONTROL), 0x020B) << "shown, BG 0 on text page 1, BG 1 on text page 0";
  EXPECT_EQ(hw16(BG_TEXT1), 0x0102);
  // A text page has 64 cells of one word to a row, so column 3 of row 4 is word 64 * 4 + 3. The
  // cell at the page's start still holds the fill value.
  EXPECT_EQ(hw16(BG_TEXT1 + 2 * (64 * 4 + 3)), 0xC201);
  // A palette block is 16 words, so block 1 starts at byte 32 and its colour 3 is 6 bytes further
  // on.
  EXPECT_EQ(hw16(SPRITE_PALETTE + 32 + 6), 0x0042);
  EXPECT_TRUE(hw16(VC_R2) & 0x40) << "the sprite layer on at the video controller";
  const std::array<u16, 4> timing{hw16(0xEB080A), hw16(0xEB080C), hw16(0xEB080E), hw16(0xEB0810)};
  EXPECT_EQ(timing, (std::array<u16, 4>{0xFF, 0x15, 0x28, 0x15})) << "512 x 512 at 31 kHz";
  EXPECT_EQ(m->video->sprite_x_offset, 0) << "sprite x 16 at the left edge";
  EXPECT_EQ(m->video->sprite_y_offset, 0);
}

TEST_F(IocsSprite, InitClearsAndOffHides) {
  // The registers and the memory are filled with nonzero words first; otherwise _SP_INIT could do
  // nothing and the zero checks below would still pass. The second loop runs from the PCG to the
  // end of BG text page 1.
  for (u32 a = 0; a < 0x400; a += 2) bus_write16(m->bus, SPRITES + a, 0x1111);
  for (u32 a = PCG; a < 0xEC0000; a += 2) bus_write16(m->bus, a, 0x2222);
  // The first two calls run in the 768-dot mode the machine starts in, where both are refused.
  // _SP_INIT has to come after _CRTMOD, since the timing registers it sets depend on the mode.
  check({
      {"_SP_INIT in the 768-dot mode", 0xC0, {}, {{D0, FAIL}}},
      {"_SP_ON in the 768-dot mode", 0xC1, {}, {{D0, FAIL}}},
      {"_CRTMOD 3: 256 dots, 15 kHz", 0x10, {{D1, 3}}, {{D0, 3}}},
      {"_SP_INIT", 0xC0, {}, {{D0, 0}}},
      {"_SP_ON", 0xC1, {}, {{D0, 0}}},
      {"_SP_OFF", 0xC2, {}, {{D0, 0}}},
  });
  for (u32 a = 0; a < 0x400; a += 2) ASSERT_EQ(hw16(SPRITES + a), 0) << "sprite register at " << a;
  for (u32 a = PCG; a < 0xEC0000; a += 2) ASSERT_EQ(hw16(a), 0) << "PCG and BG text at " << std::hex << a;
  // _SP_OFF comes after _SP_ON, so the zeros here and in the video controller's bit 6 are its work
  // and not just what _SP_INIT left.
  EXPECT_EQ(hw16(BG_CONTROL), 0);
  EXPECT_FALSE(hw16(VC_R2) & 0x40);
  const std::array<u16, 4> timing{hw16(0xEB080A), hw16(0xEB080C), hw16(0xEB080E), hw16(0xEB0810)};
  EXPECT_EQ(timing, (std::array<u16, 4>{0x25, 0x04, 0x10, 0x00})) << "256 x 256 at 15 kHz";
}

// The scene: two sprites of pattern 1, one flipped in palette block 2, over BG 0's 16 x 16 cells
// of pattern 2 in block 1 with one cell of pattern 1, scrolled by 5, 7; no text cursor, the
// contrast at its full level in both.
constexpr u32 SCENE_PALETTE[2][4] = {{0x0000, 0xF800, 0x07C0, 0x003E}, {0x0000, 0xFFFE, 0x8420, 0x4210}};

struct IocsSpritePicture : IocsSprite {
  std::vector<u32> picture() {
    // The 40 frames let the machine draw the finished scene before it is copied. The pixels are
    // then taken row by row with the frame's own stride, so padding at a row's end stays out of
    // the comparison.
    for (int frame = 0; frame < 40; ++frame) machine_run_frame(m, 1.0 / 60);
    const FrameBuffer* f = m->frame;
    std::vector<u32> pixels;
    for (i32 y = 0; y < f->height; ++y)
      for (i32 x = 0; x < f->width; ++x) {
        u32 p;
        // Copies four bytes for each pixel, which needs a frame buffer format of at least that
        // size. Using memcpy keeps the read valid whatever the alignment of the row.
        std::memcpy(&p, f->origin + y * f->stride + x * f->bytes_per_pixel, 4);
        pixels.push_back(p);
      }
    return pixels;
  }

  // This only queues the calls; nothing is drawn until run(). It has to stay in step with
  // write_scene_directly(), which gives the same values to the registers.
  void queue_scene_calls() {
    add(0x10, {{D1, 0}});
    add(0x1F, {});
    add(0x11, {{D1, 15}});
    add(0xC0, {});
    add(0xC4, {{D1, 1}, {D2, 1}, {A1, PAT16}});
    add(0xC4, {{D1, 2}, {D2, 1}, {A1, PAT16 + 1}});
    for (u32 c = 0; c < 4; ++c) {
      add(0xCF, {{D1, c}, {D2, 1}, {D3, SCENE_PALETTE[0][c]}});
      add(0xCF, {{D1, c}, {D2, 2}, {D3, SCENE_PALETTE[1][c]}});
    }
    // Sprite x and y count from 16 dots outside the picture, so 16 + 40 puts the sprite at dot 40;
    // the direct scene writes the sums 56 and 46. In the pattern word bits 8 to 11 are the palette
    // block and bit 14 is the horizontal flip: 0x4201 is pattern 1, block 2, flipped.
    add(0xC6, {{D1, 0}, {D2, 16 + 40}, {D3, 16 + 30}, {D4, 0x0101}, {D5, 3}});
    add(0xC6, {{D1, 1}, {D2, 200}, {D3, 100}, {D4, 0x4201}, {D5, 3}});
    add(0xCC, {{D1, 0}, {D2, 0x0102}});
    add(0xCD, {{D1, 0}, {D2, 2}, {D3, 3}, {D4, 0x8101}});
    add(0xCA, {{D1, 0}, {D2, 0}, {D3, 1}});
    add(0xC8, {{D1, 0}, {D2, 5}, {D3, 7}});
    add(0xC1, {});
  }

  void write_scene_directly() {
    auto w16 = [this](u32 a, u16 v) { bus_write16(m->bus, a, v); };
    // These are the values that CallsSetAndReadTheSpriteController reads back after _CRTMOD 0 and
    // _SP_INIT. The direct scene never calls _SP_INIT, so it must write them itself.
    const u16 timing[4] = {0xFF, 0x15, 0x28, 0x15};
    for (u32 n = 0; n < 4; ++n) w16(0xEB080A + 2 * n, timing[n]);
    for (u32 n = 0; n < 128; n += 2) w16(PCG + 128 + n, u16(pattern16(n) << 8 | pattern16(n + 1)));
    for (u32 n = 0; n < 128; n += 2) w16(PCG + 256 + n, u16(pattern16(n + 1) << 8 | pattern16(n + 2)));
    for (u32 c = 0; c < 4; ++c) {
      w16(SPRITE_PALETTE + 32 + 2 * c, u16(SCENE_PALETTE[0][c]));
      w16(SPRITE_PALETTE + 64 + 2 * c, u16(SCENE_PALETTE[1][c]));
    }
    const u16 sprites[2][4] = {{56, 46, 0x0101, 3}, {200, 100, 0x4201, 3}};
    for (u32 s = 0; s < 2; ++s)
      for (u32 n = 0; n < 4; ++n) w16(SPRITES + 8 * s + 2 * n, sprites[s][n]);
    for (u32 n = 0; n < 64 * 64; ++n) w16(0xEBC000 + 2 * n, 0x0102);
    w16(0xEBC000 + 2 * (64 * 3 + 2), 0x8101);
    w16(0xEB0800, 5);
    w16(0xEB0802, 7);
    // Bit 9 switches the display on and bit 0 shows BG 0 on text page 0, the page filled above at
    // $EBC000.
    w16(BG_CONTROL, 0x0201);
    // Only bit 6, the sprite layer, is added. The other bits stay as _CRTMOD set them, so the
    // remaining layers are alike in both pictures.
    w16(VC_R2, u16(bus_read16(m->bus, VC_R2) | 0x40));
  }
};

TEST_F(IocsSpritePicture, TheIocsSceneLooksAsTheSameRegistersWrittenDirectly) {
  queue_scene_calls();
  ASSERT_TRUE(run());
  const std::vector<u32> through_iocs = picture();

  // A new machine from the same ROMs guarantees that nothing from the first scene is still in the
  // sprite hardware. The queue is rewound with cases = 0, so the next calls go into the first
  // slots. Mode, cursor and contrast are set by the same three calls as in the first scene, and
  // only the sprite and BG part takes the other way.
  machine_destroy(m);
  m = machine_create(ipl.data(), cgrom.data());
  ASSERT_NE(m, nullptr);
  cases = 0;
  add(0x10, {{D1, 0}});
  add(0x1F, {});
  add(0x11, {{D1, 15}});
  ASSERT_TRUE(run());
  write_scene_directly();
  const std::vector<u32> direct = picture();

  ASSERT_EQ(through_iocs.size(), direct.size());
  ASSERT_GT(direct.size(), 0u);
  // The top byte of a pixel does not count as light. More than an eighth of the direct picture
  // must be lit, since two black pictures would also be equal.
  size_t differ = 0, lit = 0;
  for (size_t n = 0; n < direct.size(); ++n) {
    differ += through_iocs[n] != direct[n];
    lit += (direct[n] & 0xFFFFFF) != 0;
  }
  EXPECT_EQ(differ, 0u) << "pixels that differ";
  EXPECT_GT(lit, direct.size() / 8) << "the scene is drawn, not a blank screen";
}

}  // namespace
