// Font addresses, glyph copies, user characters and code conversions, called by a 68000 program
// on the open boot ROM.

#include "iocs_fixture.h"

namespace {

// Bases on the bus, to which the tests add code times glyph size: 16 bytes for 8x16, 24 for 6x12,
// 48 for 12x24, 32 for 16x16 and 72 for 24x24. 'A' in 8x16 is at 0xF3A800 + 0x41 * 16 = 0xF3AC10.
constexpr u32 CG_KANJI16 = 0xF00000, CG_ANK8X16 = 0xF3A800, CG_SMALL12 = 0xF3B800, CG_ANK12X24 = 0xF3D000,
              CG_KANJI24 = 0xF40000;
constexpr u32 USKFONT = 0x099A;
// These lie above the case table at 0x10000, which has room for 1585 records of 124 bytes before
// USER_HALF.
constexpr u32 USER_HALF = 0x40000, PATTERN = 0x41000, GLYPH = 0x42000;
constexpr u32 FAIL = 0xFFFFFFFF;
// JIS 0x3021, the first kanji: row 8 of the CGROM's sets, which skip rows 0x29-0x2F.
constexpr u32 FIRST_KANJI = 8 * 94;

using IocsFont = IocsMachine;

// D1 and D2 come back as bytes per row less one and rows less one: 1 and 15 mean 2 * 16 = 32
// bytes. A refused call names only D0, so check() also requires D1 and D2 to keep what went in.
TEST_F(IocsFont, GlyphAddressesAndConversions) {
  // _JISSFT steps over trail byte 0x7F: JIS 0x2160 is cell 63 of its row, counted from 0, and 0x40
  // + 63 = 0x7F becomes 0x80. _AKCONV takes the code in one word of D1 and 0 or 1 in the other,
  // which picks hiragana or katakana for 0xB1.
  check({
      {"_FNTADR 8x16", 0x16, {{D1, 'A'}, {D2, 8}}, {{D0, CG_ANK8X16 + 'A' * 16}, {D1, 0}, {D2, 15}}},
      {"_FNTADR size 0 is 16 dots", 0x16, {{D1, 'A'}, {D2, 0}}, {{D0, CG_ANK8X16 + 'A' * 16}, {D1, 0}, {D2, 15}}},
      {"_FNTADR 6x12", 0x16, {{D1, 'A'}, {D2, 6}}, {{D0, CG_SMALL12 + 'A' * 24}, {D1, 1}, {D2, 11}}},
      {"_FNTADR 12x24", 0x16, {{D1, 'A'}, {D2, 12}}, {{D0, CG_ANK12X24 + 'A' * 48}, {D1, 1}, {D2, 23}}},
      {"_FNTADR half-width hiragana", 0x16, {{D1, 0x80A0}, {D2, 8}}, {{D0, CG_ANK8X16 + 0xA0 * 16}, {D1, 0}, {D2, 15}}},
      {"_FNTADR 16x16", 0x16, {{D1, 0x8140}, {D2, 8}}, {{D0, CG_KANJI16}, {D1, 1}, {D2, 15}}},
      {"_FNTADR a kanji", 0x16, {{D1, 0x889F}, {D2, 8}}, {{D0, CG_KANJI16 + FIRST_KANJI * 32}, {D1, 1}, {D2, 15}}},
      {"_FNTADR 24x24", 0x16, {{D1, 0x889F}, {D2, 12}}, {{D0, CG_KANJI24 + FIRST_KANJI * 72}, {D1, 2}, {D2, 23}}},
      {"_FNTADR no 12-dot kanji", 0x16, {{D1, 0x889F}, {D2, 6}}, {{D0, FAIL}}},
      {"_FNTADR no such size", 0x16, {{D1, 'A'}, {D2, 7}}, {{D0, FAIL}}},
      {"_FNTADR a code between the JIS rows", 0x16, {{D1, 0x8540}, {D2, 8}}, {{D0, FAIL}}},
      {"_FNTADR not a code", 0x16, {{D1, 0x12345}, {D2, 8}}, {{D0, FAIL}}},
      {"_SFTJIS", 0xA0, {{D1, 0x8140}}, {{D0, 0x2121}}},
      {"_SFTJIS a kanji", 0xA0, {{D1, 0x889F}}, {{D0, 0x3021}}},
      {"_SFTJIS the last lead byte", 0xA0, {{D1, 0xEAA4}}, {{D0, 0x7426}}},
      {"_SFTJIS a bad trail byte", 0xA0, {{D1, 0x817F}}, {{D0, FAIL}}},
      {"_SFTJIS not Shift-JIS", 0xA0, {{D1, 0x2121}}, {{D0, FAIL}}},
      {"_JISSFT", 0xA1, {{D1, 0x2121}}, {{D0, 0x8140}}},
      {"_JISSFT a kanji", 0xA1, {{D1, 0x3021}}, {{D0, 0x889F}}},
      {"_JISSFT past 0x7F in the trail", 0xA1, {{D1, 0x2160}}, {{D0, 0x8180}}},
      {"_JISSFT the last row", 0xA1, {{D1, 0x7426}}, {{D0, 0xEAA4}}},
      {"_JISSFT not JIS", 0xA1, {{D1, 0x7F21}}, {{D0, FAIL}}},
      {"_AKCONV code in the high word", 0xA2, {{D1, 'A' << 16 | 1}}, {{D0, 0x8260}}},
      {"_AKCONV code in the low word", 0xA2, {{D1, 1 << 16 | 'A'}}, {{D0, 0x8260}}},
      {"_AKCONV space", 0xA2, {{D1, 0x20 << 16 | 1}}, {{D0, 0x8140}}},
      {"_AKCONV yen sign", 0xA2, {{D1, 0x5C << 16 | 1}}, {{D0, 0x818F}}},
      {"_AKCONV katakana", 0xA2, {{D1, 0xB1 << 16 | 1}}, {{D0, 0x8341}}},
      {"_AKCONV hiragana", 0xA2, {{D1, 0xB1 << 16 | 0}}, {{D0, 0x82A0}}},
      {"_AKCONV hiragana n", 0xA2, {{D1, 0xDD << 16 | 0}}, {{D0, 0x82F1}}},
      {"_AKCONV a mark stays", 0xA2, {{D1, 0xA1 << 16 | 0}}, {{D0, 0x8142}}},
      {"_AKCONV a control code", 0xA2, {{D1, 0x07 << 16 | 1}}, {{D0, FAIL}}},
  });
}

// The calls run in the order they are queued, so the buffer is registered before a character is
// defined in it, and the character defined before it is fetched. The pokes take effect while
// queueing, before the boot.
TEST_F(IocsFont, UserCharactersAreDefinedInTheirBufferAndFetched) {
  // One set bit a row, moving from 0x80 down to 0x01 and starting again, so a glyph copied one row
  // off would not match.
  for (u32 n = 0; n < 16; ++n) poke8(PATTERN + n, u8(0x80 >> (n % 8)));
  const u32 registered = add(0x38, {{D1, USER_HALF}, {D2, 1}});
  const u32 bad_area = add(0x38, {{D1, USER_HALF}, {D2, 6}});
  const u32 extended = add(0x38, {{D1, USER_HALF}, {D2, 0x80}});
  const u32 defined = add(0x0F, {{D1, 8 << 16 | 0xF441}, {A1, PATTERN}});
  const u32 address = add(0x16, {{D1, 0xF441}, {D2, 8}});
  const u32 fetched = add(0x19, {{D1, 8 << 16 | 0xF441}, {A1, GLYPH}});
  const u32 cgrom_glyph = add(0x19, {{D1, 8 << 16 | 0x8140}, {A1, GLYPH + 0x100}});
  // Only the half-width area was registered, so this code has no buffer to go to.
  const u32 full_without_buffer = add(0x0F, {{D1, 8 << 16 | 0x8541}, {A1, PATTERN}});
  const u32 cgrom_code = add(0x0F, {{D1, 8 << 16 | 'A'}, {A1, PATTERN}});
  const u32 no_pattern = add(0x0F, {{D1, 8 << 16 | 0xF441}, {A1, 0}});
  const u32 no_buffer = add(0x19, {{D1, 8 << 16 | 0xF441}, {A1, 0}});
  ASSERT_TRUE(run());
  EXPECT_EQ(out(registered, D0), 0u) << "no buffer before";
  // Area 1's long is at + 4; the two refused registrations that follow must leave it alone.
  EXPECT_EQ(peek32(USKFONT + 4), USER_HALF);
  EXPECT_EQ(out(bad_area, D0), FAIL);
  EXPECT_EQ(out(extended, D0), FAIL) << "no extended user characters";
  EXPECT_EQ(out(defined, D0), 0u);
  // 0xF441: the second code of lead 0xF4.
  EXPECT_EQ(out(address, D0), USER_HALF + 16);
  for (u32 n = 0; n < 16; ++n) EXPECT_EQ(peek8(USER_HALF + 16 + n), peek8(PATTERN + n)) << n;
  EXPECT_EQ(peek8(USER_HALF), 0) << "the code before is untouched";
  EXPECT_EQ(peek8(USER_HALF + 32), 0) << "the code after is untouched";
  EXPECT_EQ(out(fetched, D0), 0u);
  // A fetched glyph starts with its width and height in dots as words; the rows follow at + 4.
  EXPECT_EQ(peek16(GLYPH), 8);
  EXPECT_EQ(peek16(GLYPH + 2), 16);
  for (u32 n = 0; n < 16; ++n) EXPECT_EQ(peek8(GLYPH + 4 + n), peek8(PATTERN + n)) << n;
  EXPECT_EQ(out(cgrom_glyph, D0), 0u);
  EXPECT_EQ(peek16(GLYPH + 0x100), 16);
  // 0x8140 is glyph 0 at CG_KANJI16, so its 16 rows of 2 bytes are the first 32 bytes of the CGROM
  // image.
  for (u32 n = 0; n < 32; ++n) EXPECT_EQ(peek8(GLYPH + 0x104 + n), cgrom[n]) << n;
  EXPECT_EQ(out(full_without_buffer, D0), FAIL);
  EXPECT_EQ(out(cgrom_code, D0), FAIL) << "the CGROM's glyphs stay";
  EXPECT_EQ(out(no_pattern, D0), FAIL);
  EXPECT_EQ(out(no_buffer, D0), FAIL);
}

}  // namespace
