// Video memory and registers through the bus: the graphic VRAM window, text VRAM writes, the
// palette, the video controller registers and the sprite offsets.

#include <gtest/gtest.h>

#include <cstring>

#include "machine_fixture.h"

namespace {

// Drives video memory and the CRTC, palette, video controller and sprite registers through the bus
// and compares the results with the fields of the machine's VideoState. The helpers wrap the
// register writes that choose an access mode, so a test first sets the mode and then writes and
// reads the same addresses under it. Registers and memory keep their values within a test, which
// is why many loops clear or restore them before each case. Dirty marks and computed fields are
// overwritten by hand first, so that a later change can come only from the access being tested.
struct VideoTest : MachineTest {
  VideoState* v() { return m->video; }

  // Writes only the high byte of R20 (0xE80000 + 2 * 20); the low byte at 0xE80029 keeps its
  // value.
  void access_mode(u8 a) { bus_write8(m->bus, 0xE80028, a); }
  void r21(u16 value) { bus_write16(m->bus, 0xE8002A, value); }
  void r23(u16 value) { bus_write16(m->bus, 0xE8002E, value); }
  // The planes lie 0x20000 bytes apart, so the same offset in each plane holds bits of the same
  // pixels.
  u8 text(u32 plane, u32 offset) { return bus_read8(m->bus, 0xE00000 + plane * 0x20000 + offset); }
  // One bit stands for a row of 128 bytes, 32 rows to a word: row 1023 is bit 31 of word 31.
  bool row_dirty(u32 row) { return (v()->text_row_dirty[row >> 5] >> (row & 31)) & 1; }
  void clean_rows() { std::memset(v()->text_row_dirty, 0, sizeof v()->text_row_dirty); }
};

TEST_F(VideoTest, Gvram16ColourPages) {
  access_mode(0x00);
  // Pages lie 0x80000 apart but share words: page p owns nibble p. 0x0A in page 0 and 0x05 in page
  // 1 therefore give 0x005A.
  bus_write8(m->bus, 0xC00001, 0x0A);
  bus_write8(m->bus, 0xC80001, 0x05);
  EXPECT_EQ(v()->gvram[0], 0x005A);
  EXPECT_EQ(bus_read8(m->bus, 0xC00001), 0x0A);
  EXPECT_EQ(bus_read8(m->bus, 0xC80001), 0x05);
  EXPECT_EQ(bus_read8(m->bus, 0xC00000), 0x00);
  bus_write8(m->bus, 0xC00000, 0xFF);
  EXPECT_EQ(v()->gvram[0], 0x005A) << "even offsets ignore writes";
  // Only the low nibble is written, into page 3's nibble; the other pages keep theirs.
  bus_write8(m->bus, 0xD80001, 0xF7);
  EXPECT_EQ(v()->gvram[0], 0x705A);
  EXPECT_EQ(bus_read8(m->bus, 0xD80001), 0x07);
  // Row 3, column 5 of page 2.
  bus_write8(m->bus, 0xC00000 + 2 * 0x80000 + (3 * 512 + 5) * 2 + 1, 0x0C);
  // Page 2 owns bits 8-11, so 0x0C arrives as 0x0C00 in word 3 * 512 + 5.
  EXPECT_EQ(v()->gvram[3 * 512 + 5], 0x0C00);
  // The last pixel of page 1.
  bus_write8(m->bus, 0xCFFFFF, 0x03);
  EXPECT_EQ(v()->gvram[512 * 512 - 1], 0x0030);
}

TEST_F(VideoTest, Gvram1024Screen) {
  access_mode(0x04);
  struct Case {
    u32 address;
    u32 word;
    u32 nibble;
  };
  // A line takes 2048 bytes here, and each 512x512 quadrant is one nibble of the same words: word
  // = (y % 512) * 512 + x % 512, nibble = (x >= 512) + 2 * (y >= 512). Offset 0x7FF is x 1023, y
  // 0, hence word 511, nibble 1.
  const Case cases[] = {
      {0xC00001, 0, 0},                      // x 0, y 0
      {0xC00801, 512, 0},                    // x 0, y 1
      {0xC00401, 0, 1},                      // x 512, y 0
      {0xD00001, 0, 2},                      // x 0, y 512
      {0xD00401, 0, 3},                      // x 512, y 512
      {0xC007FF, 511, 1},                    // x 1023, y 0
      {0xDFFFFF, 511 * 512 + 511, 3},        // x 1023, y 1023
  };
  for (const Case& c : cases) {
    // Several cases share word 0, so a nibble left by an earlier one would spoil the comparison of
    // the whole word.
    std::memset(v()->gvram, 0, sizeof v()->gvram);
    // The 1 in the high nibble must be dropped: only the 7 is stored and read back.
    bus_write8(m->bus, c.address, 0x17);
    EXPECT_EQ(v()->gvram[c.word], 0x7 << (4 * c.nibble)) << std::hex << c.address;
    EXPECT_EQ(bus_read8(m->bus, c.address), 0x07) << std::hex << c.address;
    EXPECT_EQ(bus_read8(m->bus, c.address - 1), 0x00) << std::hex << c.address;
  }
}

TEST_F(VideoTest, Gvram256Colours) {
  // These three modes must act alike: two pages of bytes, page 0 in the low byte of each word and
  // page 1 in the high byte.
  for (u8 a : {0x01, 0x02, 0x05}) {
    std::memset(v()->gvram, 0, sizeof v()->gvram);
    access_mode(a);
    bus_write8(m->bus, 0xC00001, 0x12);
    bus_write8(m->bus, 0xC80001, 0x34);
    EXPECT_EQ(v()->gvram[0], 0x3412) << int(a);
    EXPECT_EQ(bus_read8(m->bus, 0xC80001), 0x34);
    EXPECT_EQ(bus_read8(m->bus, 0xC00000), 0x00);
    bus_write8(m->bus, 0xD00001, 0x56);
    bus_write8(m->bus, 0xC00000, 0x56);
    EXPECT_EQ(v()->gvram[0], 0x3412) << "only odd offsets below 0x100000 act";
    // If the window repeated after 0x100000 bytes, this write would land in the last word, where
    // the next line would see it.
    bus_write8(m->bus, 0xDFFFFF, 0x56);
    EXPECT_EQ(v()->gvram[512 * 512 - 1], 0);
    EXPECT_EQ(bus_read8(m->bus, 0xD00001), 0x00);
    bus_write8(m->bus, 0xCFFFFF, 0x9A);
    EXPECT_EQ(v()->gvram[512 * 512 - 1], 0x9A00);
  }
}

TEST_F(VideoTest, Gvram65536Colours) {
  // One page of whole words in these modes: the even address is the high byte, as in a 16-bit
  // access, and the window is only 0x80000 bytes long.
  for (u8 a : {0x03, 0x08, 0x0F}) {
    std::memset(v()->gvram, 0, sizeof v()->gvram);
    access_mode(a);
    bus_write8(m->bus, 0xC00000, 0x12);
    bus_write8(m->bus, 0xC00001, 0x34);
    EXPECT_EQ(v()->gvram[0], 0x1234) << int(a);
    EXPECT_EQ(bus_read16(m->bus, 0xC00000), 0x1234);
    bus_write16(m->bus, 0xC7FFFE, 0xBEEF);
    EXPECT_EQ(v()->gvram[512 * 512 - 1], 0xBEEF);
    bus_write8(m->bus, 0xC80000, 0x55);
    bus_write8(m->bus, 0xC80001, 0x55);
    EXPECT_EQ(bus_read8(m->bus, 0xC80000), 0x00);
    EXPECT_EQ(v()->gvram[0], 0x1234) << "the window ends at 0xC7FFFF";
  }
}

TEST_F(VideoTest, TextWriteToOnePlane) {
  clean_rows();
  bus_write8(m->bus, 0xE20000 + 5 * 128 + 7, 0xA5);
  EXPECT_EQ(text(1, 5 * 128 + 7), 0xA5);
  EXPECT_EQ(text(0, 5 * 128 + 7), 0x00);
  EXPECT_TRUE(row_dirty(5));
  // The row comes from the offset within the plane, so a write to plane 1 marks row 5 and no other
  // bit in this word.
  EXPECT_EQ(v()->text_row_dirty[0], 1u << 5);
  clean_rows();
  bus_write8(m->bus, 0xE20000 + 5 * 128 + 7, 0xA5);
  EXPECT_FALSE(row_dirty(5)) << "the same value marks nothing";
  // The last byte of plane 3: offset 0x1FFFF / 128 is row 1023.
  bus_write8(m->bus, 0xE7FFFF, 0x01);
  EXPECT_TRUE(row_dirty(1023));
}

TEST_F(VideoTest, TextSimultaneousWrite) {
  // R21 bit 8 turns simultaneous writing on and bits 4-7 select planes 0-3, so 0x01F0 selects all
  // four.
  r21(0x01F0);
  clean_rows();
  bus_write8(m->bus, 0xE40100, 0x3C);  // through plane 2's address: the offset counts
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(text(k, 0x100), 0x3C) << k;
  EXPECT_TRUE(row_dirty(2));
  r21(0x0150);  // planes 0 and 2
  bus_write8(m->bus, 0xE00100, 0x81);
  EXPECT_EQ(text(0, 0x100), 0x81);
  EXPECT_EQ(text(1, 0x100), 0x3C);
  EXPECT_EQ(text(2, 0x100), 0x81);
  EXPECT_EQ(text(3, 0x100), 0x3C);
  clean_rows();
  // Planes 0 and 2 already hold 0x81, so the write goes to them but changes nothing, and row 2
  // must stay clean.
  bus_write8(m->bus, 0xE60100, 0x81);
  EXPECT_EQ(text(3, 0x100), 0x3C) << "plane 3 is not selected, even through its own address";
  EXPECT_FALSE(row_dirty(2)) << "no selected plane changed";
  r21(0x0100);
  bus_write8(m->bus, 0xE00100, 0x00);
  EXPECT_EQ(text(0, 0x100), 0x81) << "no plane selected: nothing is written";
  EXPECT_FALSE(row_dirty(2));
}

TEST_F(VideoTest, TextWriteMask) {
  struct Case {
    u16 r21, r23;
    u32 address;
    u8 old, value, result;
  };
  // A mask bit of 1 keeps the old bit: result = (old & mask) | (value & ~mask). With 0xF00F an
  // even address uses 0xF0, so 0x5A overwritten by 0x00 leaves 0x50.
  const Case cases[] = {
      {0x0200, 0xFF00, 0xE00010, 0x5A, 0x00, 0x5A},  // even address, high mask byte protects all
      {0x0200, 0xFF00, 0xE00011, 0x5A, 0x00, 0x00},  // odd address uses the low mask byte
      {0x0200, 0xF00F, 0xE00010, 0x5A, 0x00, 0x50},
      {0x0200, 0xF00F, 0xE00011, 0x00, 0xFF, 0xF0},
      {0x0000, 0xFFFF, 0xE00010, 0x5A, 0x00, 0x00},  // without R21 bit 9 the mask is off
  };
  for (const Case& c : cases) {
    // Turns the mask off before the old value is planted; the previous case's mask would otherwise
    // protect bits from it.
    r21(0);
    bus_write8(m->bus, c.address, c.old);
    r21(c.r21);
    r23(c.r23);
    bus_write8(m->bus, c.address, c.value);
    EXPECT_EQ(bus_read8(m->bus, c.address), c.result) << std::hex << c.r21 << " " << c.r23 << " " << c.address;
  }
  // Simultaneous write with the mask: each plane keeps its own protected bits.
  r21(0);
  // Plane k gets 0x11 * k, so the low nibble the mask protects differs from plane to plane: plane
  // 2 goes from 0x22 to 0xA2.
  for (u32 k = 0; k < 4; ++k) bus_write8(m->bus, 0xE00021 + k * 0x20000, u8(0x11 * k));
  r21(0x03F0);
  r23(0x000F);
  clean_rows();
  bus_write8(m->bus, 0xE00021, 0xA0);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(text(k, 0x21), u8(0xA0 | k)) << k;
  EXPECT_TRUE(row_dirty(0));
  clean_rows();
  r23(0xFFFF);
  bus_write8(m->bus, 0xE00021, 0x00);
  EXPECT_FALSE(row_dirty(0)) << "a fully masked write changes nothing";
}

TEST_F(VideoTest, PaletteBytes) {
  bus_write16(m->bus, 0xE82000, 0x1234);
  EXPECT_EQ(v()->palette[0], 0x1234);
  EXPECT_EQ(bus_read8(m->bus, 0xE82000), 0x12);
  EXPECT_EQ(bus_read8(m->bus, 0xE82001), 0x34);
  bus_write8(m->bus, 0xE823FF, 0x77);
  EXPECT_EQ(v()->palette[511], 0x0077);
  EXPECT_EQ(bus_read8(m->bus, 0xE83000), 0x12) << "the page repeats every 4 KB";
  struct Case {
    u32 address;
    bool text_dirty;
  };
  // The text entries are 256 to 271, bytes 0xE82200 to 0xE8221F; the cases take both ends, their
  // outer neighbours and a repeat of the page.
  const Case cases[] = {{0xE82200, true}, {0xE8221F, true}, {0xE82220, false}, {0xE821FF, false}, {0xE83201, true}};
  for (const Case& c : cases) {
    v()->text_palette_dirty = 0;
    bus_write8(m->bus, c.address, 0x42);
    EXPECT_EQ(v()->text_palette_dirty != 0, c.text_dirty) << std::hex << c.address;
  }
}

TEST_F(VideoTest, VideoControllerRegisters) {
  struct Case {
    u32 address;
    u16* reg;
    bool high;
  };
  // Address bits 8-10 choose the register (4, 5 or 6) and bit 0 the byte; the other bits are
  // ignored, so 0xE82C00 and 0xE82402 both reach R0's high byte.
  const Case cases[] = {
      {0xE82400, &v()->vc_r0, true},  {0xE82401, &v()->vc_r0, false}, {0xE82500, &v()->vc_r1, true},
      {0xE82501, &v()->vc_r1, false}, {0xE82600, &v()->vc_r2, true},  {0xE82601, &v()->vc_r2, false},
      {0xE82C00, &v()->vc_r0, true},  {0xE82402, &v()->vc_r0, true},  {0xE824FF, &v()->vc_r0, false},
      {0xE82D01, &v()->vc_r1, false}, {0xE83600, &v()->vc_r2, true},
  };
  for (const Case& c : cases) {
    v()->vc_r0 = v()->vc_r1 = v()->vc_r2 = 0;
    bus_write8(m->bus, c.address, 0xFF);
    EXPECT_EQ(*c.reg, c.high ? 0xFF00 : 0x00FF) << std::hex << c.address;
    // The other two were cleared above, so the OR equals this register only if they are still 0.
    EXPECT_EQ(v()->vc_r0 | v()->vc_r1 | v()->vc_r2, *c.reg) << "one register only";
    EXPECT_EQ(bus_read8(m->bus, c.address), 0xFF);
  }
  v()->vc_r0 = v()->vc_r1 = v()->vc_r2 = 0;
  // Bits 8-10 are 0 or 7 here, which selects no register: the write is lost and the read gives 0.
  for (u32 a : {0xE82800u, 0xE82801u, 0xE82700u, 0xE82F01u}) {
    bus_write8(m->bus, a, 0xFF);
    EXPECT_EQ(bus_read8(m->bus, a), 0x00) << std::hex << a;
  }
  EXPECT_EQ(v()->vc_r0 | v()->vc_r1 | v()->vc_r2, 0);
}

TEST_F(VideoTest, MixerFollowsTheHighBytesOfR1AndR2) {
  bus_write8(m->bus, 0xE82600, 0x10);
  EXPECT_EQ(v()->mixer_mode, 1u);
  const u32 stale = 7;
  // A planted value that a reselection would overwrite, so its survival shows that none took
  // place.
  v()->mixer_mode = stale;
  bus_write8(m->bus, 0xE82600, 0x10);
  EXPECT_EQ(v()->mixer_mode, stale) << "an unchanged high byte does not reselect";
  bus_write8(m->bus, 0xE82601, 0xFF);
  bus_write8(m->bus, 0xE82501, 0xFF);
  bus_write8(m->bus, 0xE82400, 0x18);
  EXPECT_EQ(v()->mixer_mode, stale) << "low bytes and R0 only store";
  // R1's high byte is already 0, so this too counts as unchanged.
  bus_write8(m->bus, 0xE82500, 0x00);
  EXPECT_EQ(v()->mixer_mode, stale);
  bus_write8(m->bus, 0xE82500, 0x03);
  EXPECT_EQ(v()->mixer_mode, 1u) << "R1's high byte changed";
  bus_write8(m->bus, 0xE82600, 0x18);
  EXPECT_EQ(v()->mixer_mode, 2u);
}

TEST_F(VideoTest, SpriteOffsets) {
  struct Case {
    u16 hdp, vdp, res;
    u16 r02, r06;
    u8 r20;
    i32 x, y;
  };
  // x = ((hdp & 0x3F) - R02) * 8 - 32. For y, R06 is taken from the low 8 bits of vdp; unless both
  // sides run at 31 kHz, bit 0 is then cleared and the result halved, kept or doubled. The second
  // case: 255 - 40 = 215, made even, 214.
  const Case cases[] = {
      {0x1C, 0x28, 0x00, 28, 0x28, 0x16, -32, 0},
      {0xFF, 0x1FF, 0x04, 0, 40, 0x16, 63 * 8 - 32, 214},  // 6 and 8 bits used
      {0x00, 0x10, 0x00, 0, 40, 0x16, -32, -12},           // 31 kHz, 256-line sprites: halved
      {0x00, 0x11, 0x00, 0, 40, 0x16, -32, -12},           // odd −23 becomes −24 first
      {0x00, 13, 0x00, 0, 16, 0x16, -32, -2},              // −3 → −4 → −2
      {0x00, 19, 0x00, 0, 16, 0x16, -32, 1},               // 3 → 2 → 1
      {0x00, 0x25, 0x04, 0, 16, 0x00, -32, 40},            // 15 kHz, 512-line sprites: doubled
      {0x00, 0x25, 0x00, 0, 16, 0x00, -32, 20},
      {0x3F, 0x00, 0x05, 0x1C, 0x28, 0x10, (63 - 28) * 8 - 32, -40},  // both 31 kHz: no conversion
  };
  for (const Case& c : cases) {
    bus_write16(m->bus, 0xE80004, c.r02);
    bus_write16(m->bus, 0xE8000C, c.r06);
    bus_write8(m->bus, 0xE80029, c.r20);
    bus_write16(m->bus, 0xEB080C, c.hdp);
    bus_write16(m->bus, 0xEB080E, c.vdp);
    // Written last: its low byte triggers a recompute, which by then sees all the values of this
    // case.
    bus_write16(m->bus, 0xEB0810, c.res);
    EXPECT_EQ(v()->sprite_x_offset, c.x) << c.hdp << " " << c.r02;
    EXPECT_EQ(v()->sprite_y_offset, c.y) << c.vdp << " " << c.r06 << " " << int(c.r20) << " " << c.res;
  }
}

TEST_F(VideoTest, SpriteOffsetsRecomputedByLowByteWrites) {
  struct Case {
    u32 address;
    bool recomputes;
  };
  const Case cases[] = {{0xEB080B, true},  {0xEB080D, true},  {0xEB080F, true},  {0xEB0811, true},
                        {0xEB080C, false}, {0xEB0810, false}, {0xEB0809, false}, {0xEB0813, false}};
  for (const Case& c : cases) {
    // No real offset can equal this, since they are all multiples of 8.
    v()->sprite_x_offset = 12345;
    // Writes back the byte just read, so a recompute follows from the write itself and not from a
    // changed value.
    bus_write8(m->bus, c.address, bus_read8(m->bus, c.address));
    EXPECT_EQ(v()->sprite_x_offset != 12345, c.recomputes) << std::hex << c.address;
  }
}

}  // namespace
