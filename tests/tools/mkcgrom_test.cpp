/*
 * Checks the character ROM generator by building the image in memory once and comparing chosen
 * glyphs with FreeType's own rendering of the source fonts. Both sides are brought into the same
 * form, 32 rows of 32 bits, and compared as text pictures. Further tests scan the shared image for
 * gaps that must be blank and for sets that must be well filled. The rest run the generator as a
 * separate program to check its exit status and messages, and compare the file made by the build
 * with the image in memory. The tests need the Shinonome and IPA Gothic fonts installed.
 */
#include "cgrom_build.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A folder, to which each case adds a file name, whereas the next constant is a complete file
// path.
const std::string shinonome = "/usr/share/fonts/X11/misc/";
const std::string ipa_gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

using Rows = std::array<std::uint32_t, 32>;  // leftmost pixel in bit 31

// FreeType's own picture of one glyph, the pen at the cell's left on row `baseline`.
Rows freetype_glyph(const std::string& file, unsigned long code, int em_x, int em_y, int baseline) {
  Rows rows{};
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0) << file;
  // Only an outline font needs a size. A bitmap font has its own, and its first character map is
  // chosen explicitly so that codes such as 0x2422 are looked up in the font's own coding.
  if (FT_IS_SCALABLE(face)) FT_Set_Pixel_Sizes(face, em_x, em_y);
  else FT_Set_Charmap(face, face->charmaps[0]);
  const FT_UInt index = FT_Get_Char_Index(face, code);
  EXPECT_NE(index, 0u) << file << " has no " << std::hex << code;
  // The mono target gives one bit per pixel, which the loop below relies on.
  EXPECT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
  const FT_GlyphSlot g = face->glyph;
  for (unsigned r = 0; r < g->bitmap.rows; ++r)
    for (unsigned c = 0; c < g->bitmap.width; ++c) {
      // bitmap_top is the height of the bitmap's first row above the baseline. With the baseline
      // at 14 and a top of 12, that row lands on row 2 of the cell.
      const int y = baseline - g->bitmap_top + static_cast<int>(r);
      const int x = g->bitmap_left + static_cast<int>(c);
      // Bits are packed from the high end of each byte and rows are `pitch` bytes apart. Dots
      // outside the 32 x 32 picture are dropped, which also keeps the shift below 32.
      if (g->bitmap.buffer[r * g->bitmap.pitch + c / 8] & (0x80 >> (c % 8)) && y >= 0 && y < 32 && x >= 0 && x < 32)
        rows[y] |= 0x80000000u >> x;
    }
  // The glyph slot belongs to the face, so the rows must be copied out before this, and the face
  // is released before its library.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return rows;
}

// Halves a picture: a pixel is set when any of the pixels it stands for is.
Rows halve(const Rows& in, bool across, bool down) {
  // Pixels are merged rather than skipped so that thin strokes survive: halving down puts rows 8
  // and 9 both into row 4.
  Rows out{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (in[y] & (0x80000000u >> x)) out[down ? y / 2 : y] |= 0x80000000u >> (across ? x / 2 : x);
  return out;
}

// Reads a glyph from the ROM image into the same left-aligned form as the FreeType picture. The
// first byte goes to bits 31-24, the second to 23-16 and the third to 15-8; rows below `height`
// stay zero.
Rows stored_glyph(const std::vector<std::uint8_t>& image, std::size_t offset, int height, int row_bytes) {
  Rows rows{};
  for (int y = 0; y < height; ++y)
    for (int b = 0; b < row_bytes; ++b)
      rows[y] |= static_cast<std::uint32_t>(image.at(offset + y * row_bytes + b)) << (24 - 8 * b);
  return rows;
}

// Counts the set pixels, so that a match of two blank pictures can be told from a real one.
int ink(const Rows& rows) {
  int n = 0;
  for (std::uint32_t r : rows) n += __builtin_popcount(r);
  return n;
}

// Draws the cell as lines of '#' and '.', which makes a failed comparison readable as two
// pictures. Pixels beyond `width` are not shown and so not compared.
std::string picture(const Rows& rows, int width, int height) {
  std::string s;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) s += rows[y] & (0x80000000u >> x) ? '#' : '.';
    s += '\n';
  }
  return s;
}

class Cgrom : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // The default font locations must hold the same fonts as the paths used for the expected
    // glyphs.
    ASSERT_TRUE(cgrom_build(CgromFonts{}, image_, error)) << error;
  }
  static std::vector<std::uint8_t> image_;
};

std::vector<std::uint8_t> Cgrom::image_;

struct GlyphCase {
  const char* what;
  std::size_t offset;  // worked out by hand from the ROM's layout
  int width, height, row_bytes;
  std::string font;
  unsigned long code;  // in the font's own character map
  // The em sizes are in pixels and stay 0 for bitmap fonts, which ignore them. The baseline is
  // counted in rows from the top of the cell.
  int em_x, em_y, baseline;
  bool halve_across, halve_down;
};

TEST_F(Cgrom, GlyphsSitAtTheirOffsetsAsTheFontDrawsThem) {
  // Single-byte sets are indexed by code. The 16x16 and 24x24 sets have 94 characters per row,
  // rows 0x21-0x28 followed directly by 0x30 onwards. For "kan", 0x3441, that is (8 + 4) * 94 + 32
  // = 1160, so 1160 * 32 = 0x9100 in the 16x16 set and 0x40000 + 1160 * 72 = 0x54640 in the 24x24
  // set.
  const GlyphCase cases[] = {
      {"A, 8x16", 0x3AC10, 8, 16, 1, shinonome + "shnm8x16a.pcf.gz", 'A', 0, 0, 14, false, false},
      {"yen sign at 0x5C, 8x16", 0x3ADC0, 8, 16, 1, shinonome + "shnm8x16r.pcf.gz", 0x5C, 0, 0, 14, false, false},
      {"backslash at 0x80, 8x16", 0x3B000, 8, 16, 1, shinonome + "shnm8x16a.pcf.gz", '\\', 0, 0, 14, false, false},
      {"katakana a at 0xB1, 8x16", 0x3B310, 8, 16, 1, shinonome + "shnm8x16r.pcf.gz", 0xB1, 0, 0, 14, false, false},
      {"hiragana a at 0x91, 8x16", 0x3B110, 8, 16, 1, shinonome + "shnmk16.pcf.gz", 0x2422, 0, 0, 14, true, false},
      {"A, 8x8", 0x3A208, 8, 8, 1, shinonome + "shnm8x16a.pcf.gz", 'A', 0, 0, 14, false, true},
      {"A, 12x12", 0x3BE18, 6, 12, 2, shinonome + "shnm6x12a.pcf.gz", 'A', 0, 0, 10, false, false},
      {"hiragana n at 0xFD, 12x12", 0x3CFB8, 6, 12, 2, shinonome + "shnmk12.pcf.gz", 0x2473, 0, 0, 10, true, false},
      {"A, 12x24", 0x3DC30, 12, 24, 2, ipa_gothic, 'A', 24, 24, 21, false, false},
      {"katakana a at 0xB1, 12x24", 0x3D000 + 0xB1 * 48, 12, 24, 2, ipa_gothic, 0xFF71, 24, 24, 21, false, false},
      {"kan, 16x16", 0x9100, 16, 16, 2, shinonome + "shnmk16.pcf.gz", 0x3441, 0, 0, 14, false, false},
      {"ideographic space, 16x16", 0x0000, 16, 16, 2, shinonome + "shnmk16.pcf.gz", 0x2121, 0, 0, 14, false, false},
      {"first kanji, 16x16", 0x5E00, 16, 16, 2, shinonome + "shnmk16.pcf.gz", 0x3021, 0, 0, 14, false, false},
      {"box drawing, 16x16", 0x5240, 16, 16, 2, shinonome + "shnmk16.pcf.gz", 0x2821, 0, 0, 14, false, false},
      {"end of row 0x74, 16x16", 0x37DA0, 16, 16, 2, shinonome + "shnmk16.pcf.gz", 0x7426, 0, 0, 14, false, false},
      {"kan, 24x24", 0x54640, 24, 24, 3, ipa_gothic, 0x6F22, 24, 24, 21, false, false},
      {"hiragana a, 24x24", 0x40000 + 283 * 72, 24, 24, 3, ipa_gothic, 0x3042, 24, 24, 21, false, false},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Rows expected =
        halve(freetype_glyph(c.font, c.code, c.em_x, c.em_y, c.baseline), c.halve_across, c.halve_down);
    const Rows stored = stored_glyph(image_, c.offset, c.height, c.row_bytes);
    EXPECT_EQ(picture(stored, c.width, c.height), picture(expected, c.width, c.height));
    // The ideographic space is the one case that is meant to be blank.
    if (c.code != 0x2121) {
      EXPECT_GT(ink(stored), 4);
    }
    // The picture stops at the glyph's width, so the padding bits are checked here. For a width of
    // 12 the mask is 0x000FFFFF.
    for (int y = 0; y < c.height; ++y)
      EXPECT_EQ(stored[y] & ~(~0u << (32 - c.width)), 0u) << "pixels right of the glyph in row " << y;
  }
}

TEST_F(Cgrom, UnusedCodesAndGapsAreBlank) {
  // An ASSERT, because the loop below indexes the image unchecked up to 0xC0000, which is this
  // size.
  ASSERT_EQ(image_.size(), 786432u);
  const struct {
    const char* what;
    std::size_t from, to;
  } blanks[] = {
      {"after the 16x16 set", 0x388C0, 0x3A000},
      {"after the 24x24 set", 0xBF3B0, 0xC0000},
      {"8x16 code 0x00-0x1F", 0x3A800, 0x3AA00},
      {"8x16 code 0x7F", 0x3A800 + 0x7F * 16, 0x3A800 + 0x80 * 16},
      {"8x16 code 0x90", 0x3A800 + 0x90 * 16, 0x3A800 + 0x91 * 16},
      {"8x16 code 0xFE-0xFF", 0x3A800 + 0xFE * 16, 0x3B800},
      {"16x16 row 0x28 after its box-drawing characters", 0x5640, 0x5E00},
  };
  for (const auto& b : blanks) {
    SCOPED_TRACE(b.what);
    std::size_t set = 0;
    for (std::size_t i = b.from; i < b.to; ++i) set += image_[i] != 0;
    EXPECT_EQ(set, 0u);
  }
}

TEST_F(Cgrom, EverySetIsFilled) {
  const struct {
    const char* what;
    std::size_t from, to, glyph_bytes;
    // Leaves room for codes without a character: the two-byte sets have 77 * 94 = 7238 places, the
    // single-byte sets 256.
    int at_least;
  } sets[] = {
      {"16x16", 0x00000, 0x388C0, 32, 6800}, {"8x8", 0x3A000, 0x3A800, 8, 200},
      {"8x16", 0x3A800, 0x3B800, 16, 200},   {"12x12", 0x3B800, 0x3D000, 24, 200},
      {"12x24", 0x3D000, 0x40000, 48, 200},  {"24x24", 0x40000, 0xBF3B0, 72, 6800},
  };
  for (const auto& s : sets) {
    SCOPED_TRACE(s.what);
    int glyphs = 0;
    for (std::size_t g = s.from; g < s.to; g += s.glyph_bytes) {
      bool any = false;
      for (std::size_t i = g; i < g + s.glyph_bytes; ++i) any |= image_[i] != 0;
      glyphs += any;
    }
    EXPECT_GE(glyphs, s.at_least);
  }
}

ProgramRun run_mkcgrom(const std::string& args) { return run_program(MKCGROM_EXE, args); }

using MkcgromProgram = TempDir;

TEST_F(MkcgromProgram, FailsClearlyWithoutItsFontsAndLeavesNoFile) {
  const fs::path out = dir / "CGROM.TMP";
  const ProgramRun shinonome_missing = run_mkcgrom("--shinonome " + quoted(dir / "none") + " " + quoted(out));
  EXPECT_EQ(shinonome_missing.status, 1);
  EXPECT_NE(shinonome_missing.output.find("shnmk16.pcf.gz"), std::string::npos) << shinonome_missing.output;
  EXPECT_NE(shinonome_missing.output.find("xfonts-shinonome"), std::string::npos) << shinonome_missing.output;
  const ProgramRun ipa_missing = run_mkcgrom("--ipa-gothic " + quoted(dir / "ipag.ttf") + " " + quoted(out));
  EXPECT_EQ(ipa_missing.status, 1);
  EXPECT_NE(ipa_missing.output.find("fonts-ipafont-gothic"), std::string::npos) << ipa_missing.output;
  // Both runs were given this path, so one check covers them.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(MkcgromProgram, FailsClearlyWhenTheOutputCannotBeWritten) {
  const ProgramRun run = run_mkcgrom(quoted(dir / "missing-folder" / "CGROM.TMP"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

TEST_F(MkcgromProgram, NeverWritesOverARealRomName) {
  const fs::path real = dir / "cgrom.dat";
  std::ofstream(real) << "user's ROM";
  const ProgramRun run = run_mkcgrom(quoted(real));
  EXPECT_EQ(run.status, 1);
  // The text written above is 10 bytes long, whereas a generated image would be 786432.
  EXPECT_EQ(fs::file_size(real), 10u);
}

TEST_F(MkcgromProgram, RejectsBadArguments) {
  // Wrong usage ends with status 2, unlike the 1 of a run that fails at its work: here no output
  // name, an unknown option and two output names.
  EXPECT_EQ(run_mkcgrom("").status, 2);
  EXPECT_EQ(run_mkcgrom("--frobnicate out.tmp").status, 2);
  EXPECT_EQ(run_mkcgrom("a.tmp b.tmp").status, 2);
}

TEST_F(Cgrom, TheBuildPutsTheSameImageInTheProgramFolder) {
  std::ifstream in(fs::path(PELKORA_PROGRAM_DIR) / "CGROM.TMP", std::ios::binary);
  ASSERT_TRUE(in) << "the build made no CGROM.TMP";
  // Stream buffer iterators take the raw bytes, without the skipping of white space that formatted
  // input does.
  const std::vector<std::uint8_t> built{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(built == image_);
}

}  // namespace
