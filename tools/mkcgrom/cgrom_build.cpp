#include "cgrom_build.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

/*
Layout of the X68000 character-generator ROM, as offsets from the start of the image (the machine maps
it at 0xF00000). The IOCS font-address call computes a glyph's address from these bases, so every set
sits at a fixed place. A glyph is stored row by row from the top; each row takes whole bytes, with the
leftmost pixel in bit 7 of its first byte.

| set               | offset  | glyph   | bytes/row | bytes/glyph | codes                          | ends at |
|-------------------|---------|---------|-----------|-------------|--------------------------------|---------|
| 16x16 full-width  | 0x00000 | 16 x 16 | 2         | 32          | JIS rows 0x21-0x28, 0x30-0x74  | 0x388C0 |
| 8x8 half-width    | 0x3A000 | 8 x 8   | 1         | 8           | 0x00-0xFF                      | 0x3A800 |
| 8x16 half-width   | 0x3A800 | 8 x 16  | 1         | 16          | 0x00-0xFF                      | 0x3B800 |
| 12x12 half-width  | 0x3B800 | 6 x 12  | 2         | 24          | 0x00-0xFF                      | 0x3D000 |
| 12x24 half-width  | 0x3D000 | 12 x 24 | 2         | 48          | 0x00-0xFF                      | 0x40000 |
| 24x24 full-width  | 0x40000 | 24 x 24 | 3         | 72          | as the 16x16 set               | 0xBF3B0 |

Half-width glyph: offset + code * bytes/glyph. The 12x12 set is the half-width companion of the 12-dot
font: 6-pixel glyphs in two-byte rows.
Full-width glyph of JIS code (hi, lo), both 0x21-0x7E: offset + (row * 94 + lo - 0x21) * bytes/glyph,
with row = hi - 0x21 for hi 0x21-0x28 and row = hi - 0x28 for hi 0x30-0x74. Rows 0x29-0x2F hold no
characters and take no space. Bytes outside the sets are zero.

Half-width character set:

| codes                 | characters                                                         |
|-----------------------|--------------------------------------------------------------------|
| 0x20-0x7E             | JIS X 0201 Roman: ASCII with the yen sign at 0x5C, overline at 0x7E |
| 0x80, 0x81, 0x82      | backslash, tilde, broken bar                                       |
| 0x86-0x8F, 0x91-0x9F  | hiragana in the order of the katakana at 0xA6-0xAF, 0xB1-0xBF      |
| 0xA1-0xDF             | JIS X 0201 katakana                                                |
| 0xE0-0xFD             | hiragana in the order of the katakana at 0xC0-0xDD                 |
| all others            | blank                                                              |

A half-width character that no font has at half width (the hiragana; backslash and tilde in IPA
Gothic, which draws those codes as yen sign and overline) is its full-width glyph of the same height
drawn at half width.
*/

namespace {

constexpr int JIS_ROWS = 77;
constexpr int JIS_CELLS = 94;

int jis_row_index(int hi) {
  if (hi >= 0x21 && hi <= 0x28) return hi - 0x21;
  if (hi >= 0x30 && hi <= 0x74) return hi - 0x28;
  return -1;
}

enum class CodeSpace { unicode, jisx0208, jisx0201 };

enum FontId {
  K16,
  K12,
  R16,
  A16,
  R12,
  A12,
  IPA_16,
  IPA_24,
  IPA_12,
  IPA_8X16,
  IPA_6X12,
  IPA_12X24,
  IPA_16X8,
  FONT_COUNT
};

struct FontFile {
  const char* name;  // in the Shinonome folder; null for IPA Gothic
  CodeSpace codes;
  int em_x, em_y;  // pixels per em of an outline font
};

// IPA Gothic draws U+005C as a yen sign and U+007E as an overline, as Japanese fonts do, and has no
// half-width backslash or tilde; the Shinonome fonts follow their character sets exactly.
constexpr bool jis_roman_at_ascii(const FontFile& file) { return file.name == nullptr; }

constexpr FontFile font_files[FONT_COUNT] = {
    {"shnmk16.pcf.gz", CodeSpace::jisx0208, 0, 0},
    {"shnmk12.pcf.gz", CodeSpace::jisx0208, 0, 0},
    {"shnm8x16r.pcf.gz", CodeSpace::jisx0201, 0, 0},
    {"shnm8x16a.pcf.gz", CodeSpace::unicode, 0, 0},
    {"shnm6x12r.pcf.gz", CodeSpace::jisx0201, 0, 0},
    {"shnm6x12a.pcf.gz", CodeSpace::unicode, 0, 0},
    {nullptr, CodeSpace::unicode, 16, 16},
    {nullptr, CodeSpace::unicode, 24, 24},
    {nullptr, CodeSpace::unicode, 12, 12},
    {nullptr, CodeSpace::unicode, 8, 16},
    {nullptr, CodeSpace::unicode, 6, 12},
    {nullptr, CodeSpace::unicode, 12, 24},
    {nullptr, CodeSpace::unicode, 16, 8},
};

// A font drawn into a set, its bitmap reduced by whole factors (a pixel is set when any pixel of its
// block is): how a size a bitmap font lacks is drawn from the nearest size it has.
struct Source {
  FontId font = FONT_COUNT;
  int fx = 1, fy = 1;
};

struct GlyphSet {
  std::uint32_t offset;
  int width, height, row_bytes;
  bool full_width;
  std::array<Source, 3> narrow;  // tried in order; the full-width sets use only these
  std::array<Source, 2> wide;    // full-width glyphs drawn at half width
};

constexpr GlyphSet glyph_sets[] = {
    {0x00000, 16, 16, 2, true, {{{K16}, {IPA_16}}}, {}},
    {0x3A000, 8, 8, 1, false, {{{R16, 1, 2}, {A16, 1, 2}, {IPA_16X8}}}, {{{K16, 2, 2}, {IPA_8X16, 1, 2}}}},
    {0x3A800, 8, 16, 1, false, {{{R16}, {A16}, {IPA_16}}}, {{{K16, 2, 1}, {IPA_8X16}}}},
    {0x3B800, 6, 12, 2, false, {{{R12}, {A12}, {IPA_12}}}, {{{K12, 2, 1}, {IPA_6X12}}}},
    {0x3D000, 12, 24, 2, false, {{{IPA_24}}}, {{{IPA_12X24}}}},
    {0x40000, 24, 24, 3, true, {{{IPA_24}}}, {}},
};

// A character in every code space a font may use; 0 where it has no code.
struct Codes {
  char32_t unicode = 0;
  std::uint16_t jisx0208 = 0;
  std::uint8_t jisx0201 = 0;
};

// A half-width character is drawn from its own glyph, else from the full-width form at half width.
struct Char {
  Codes own;
  Codes wide;
};

// Pixels with the leftmost in bit 31 of each row.
struct Glyph {
  std::array<std::uint32_t, 32> rows{};
};

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts one whole character; returns the number of output bytes, 0 if it has no mapping.
  std::size_t convert(const unsigned char* in, std::size_t in_size, unsigned char* out, std::size_t out_size) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = in_size, ol = out_size;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return 0;
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return 0;
    return out_size - ol;
  }

 private:
  iconv_t cd_;
};

struct JisMapping {
  Iconv to_unicode{"UTF-32LE", "EUC-JP"};
  Iconv to_jis{"EUC-JP", "UTF-32LE"};

  char32_t unicode_of(std::uint16_t jis) {
    const unsigned char euc[2] = {static_cast<unsigned char>((jis >> 8) | 0x80),
                                  static_cast<unsigned char>((jis & 0xFF) | 0x80)};
    unsigned char u[8];
    if (to_unicode.convert(euc, 2, u, sizeof u) != 4) return 0;
    return static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | u[3] << 24);
  }

  std::uint16_t jis_of(char32_t c) {
    const unsigned char u[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    unsigned char euc[8];
    if (to_jis.convert(u, 4, euc, sizeof euc) != 2 || euc[0] < 0xA1 || euc[1] < 0xA1) return 0;
    return static_cast<std::uint16_t>((euc[0] & 0x7F) << 8 | (euc[1] & 0x7F));
  }
};

std::array<Char, 256> half_width_chars(JisMapping& jis) {
  std::array<Char, 256> chars{};
  const auto wide = [&](char32_t c) { return Codes{c, jis.jis_of(c), 0}; };
  for (int c = 0x20; c <= 0x7E; ++c) chars[c].own = {static_cast<char32_t>(c), 0, static_cast<std::uint8_t>(c)};
  chars[0x5C].own.unicode = U'\u00A5';
  chars[0x7E].own.unicode = U'\u203E';
  chars[0x80] = {{U'\\'}, wide(U'\uFF3C')};
  chars[0x81] = {{U'~'}, wide(U'\uFF5E')};
  chars[0x82] = {{U'\u00A6'}, wide(U'\uFFE4')};
  for (int c = 0xA1; c <= 0xDF; ++c)
    chars[c].own = {static_cast<char32_t>(0xFF61 + c - 0xA1), 0, static_cast<std::uint8_t>(c)};
  const auto hiragana = [&](int first, std::u32string_view letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) chars[first + i].wide = wide(letters[i]);
  };
  hiragana(0x86, U"をぁぃぅぇぉゃゅょっ");
  hiragana(0x91, U"あいうえおかきくけこさしすせそ");
  hiragana(0xE0, U"たちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん");
  return chars;
}

struct FtLibrary {
  FT_Library lib = nullptr;
  ~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};

struct Font {
  FT_Face face = nullptr;
  CodeSpace codes = CodeSpace::unicode;
  bool jis_roman = false;
  int baseline = 0;  // rows from the top of the cell
  ~Font() {
    if (face) FT_Done_Face(face);
  }
};

bool font_open(FT_Library lib, const CgromFonts& fonts, FontId id, Font& font, std::string& error) {
  const FontFile& file = font_files[id];
  const std::string path = file.name ? fonts.shinonome_dir + "/" + file.name : fonts.ipa_gothic;
  const char* package = file.name ? "xfonts-shinonome" : "fonts-ipafont-gothic";
  if (FT_New_Face(lib, path.c_str(), 0, &font.face)) {
    font.face = nullptr;
    error = "cannot open font " + path + " (Debian package " + package + ")";
    return false;
  }
  font.codes = file.codes;
  font.jis_roman = jis_roman_at_ascii(file);
  FT_Face f = font.face;
  if (file.codes != CodeSpace::unicode) {
    // The JIS-encoded bitmap fonts carry their own codes as their only character map.
    if (f->num_charmaps < 1 || FT_Set_Charmap(f, f->charmaps[0])) {
      error = "font " + path + " has no character map";
      return false;
    }
  } else if (FT_Select_Charmap(f, FT_ENCODING_UNICODE)) {
    error = "font " + path + " has no Unicode character map";
    return false;
  }
  if (FT_IS_SCALABLE(f)) {
    if (file.name || FT_Set_Pixel_Sizes(f, file.em_x, file.em_y)) {
      error = "font " + path + " is not the expected font";
      return false;
    }
    font.baseline =
        static_cast<int>(std::lround(static_cast<double>(file.em_y) * f->ascender / (f->ascender - f->descender)));
  } else {
    if (!file.name || f->num_fixed_sizes < 1 || FT_Select_Size(f, 0)) {
      error = "font " + path + " is not the expected font";
      return false;
    }
    font.baseline = static_cast<int>(f->size->metrics.ascender >> 6);
  }
  return true;
}

// Draws one character at the font's own size, the pen at the left of the cell on its baseline.
FT_ULong font_code(const Font& font, const Codes& ch) {
  switch (font.codes) {
    case CodeSpace::jisx0208:
      return ch.jisx0208;
    case CodeSpace::jisx0201:
      return ch.jisx0201;
    case CodeSpace::unicode:
      break;
  }
  if (font.jis_roman) {
    switch (ch.unicode) {
      case U'\\':
      case U'~':
        return 0;
      case U'\u00A5':
        return U'\\';
      case U'\u203E':
        return U'~';
      default:
        break;
    }
  }
  return ch.unicode;
}

bool font_draw(Font& font, const Codes& ch, Glyph& glyph) {
  const FT_ULong code = font_code(font, ch);
  if (code == 0) return false;
  const FT_UInt index = FT_Get_Char_Index(font.face, code);
  if (index == 0 || FT_Load_Glyph(font.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return false;
  const FT_GlyphSlot slot = font.face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  glyph = {};
  for (unsigned r = 0; r < bm.rows; ++r) {
    const int y = font.baseline - slot->bitmap_top + static_cast<int>(r);
    if (y < 0 || y >= static_cast<int>(glyph.rows.size())) continue;
    const unsigned char* line = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) {
      const int x = slot->bitmap_left + static_cast<int>(c);
      const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[c >> 3] & (0x80 >> (c & 7))) != 0 : line[c] >= 128;
      if (on && x >= 0 && x < 32) glyph.rows[y] |= 0x80000000u >> x;
    }
  }
  return true;
}

Glyph reduce(const Glyph& in, int fx, int fy) {
  Glyph out;
  for (int y = 0; y < 32; ++y) {
    std::uint32_t row = 0;
    for (int x = 0; x < 32; ++x)
      if (in.rows[y] & (0x80000000u >> x)) row |= 0x80000000u >> (x / fx);
    out.rows[y / fy] |= row;
  }
  return out;
}

void store(std::uint8_t* dst, const GlyphSet& set, const Glyph& glyph) {
  const std::uint32_t keep = ~0u << (32 - set.width);
  for (int y = 0; y < set.height; ++y) {
    const std::uint32_t row = glyph.rows[y] & keep;
    for (int b = 0; b < set.row_bytes; ++b) dst[y * set.row_bytes + b] = static_cast<std::uint8_t>(row >> (24 - 8 * b));
  }
}

bool draw_from(std::array<Font, FONT_COUNT>& fonts, const auto& sources, const Codes& ch, Glyph& glyph) {
  for (const Source& s : sources) {
    if (s.font == FONT_COUNT) break;
    Glyph drawn;
    if (font_draw(fonts[s.font], ch, drawn)) {
      glyph = reduce(drawn, s.fx, s.fy);
      return true;
    }
  }
  return false;
}

}  // namespace

bool cgrom_build(const CgromFonts& paths, std::vector<std::uint8_t>& image, std::string& error) {
  JisMapping jis;
  if (!jis.to_unicode.ok() || !jis.to_jis.ok()) {
    error = "iconv has no EUC-JP conversion";
    return false;
  }
  FtLibrary ft;
  if (FT_Init_FreeType(&ft.lib)) {
    ft.lib = nullptr;
    error = "cannot initialise FreeType";
    return false;
  }
  std::array<Font, FONT_COUNT> fonts;
  for (int id = 0; id < FONT_COUNT; ++id)
    if (!font_open(ft.lib, paths, static_cast<FontId>(id), fonts[id], error)) return false;

  std::array<Char, JIS_ROWS * JIS_CELLS> full{};
  for (int hi = 0x21; hi <= 0x74; ++hi) {
    const int row = jis_row_index(hi);
    if (row < 0) continue;
    for (int lo = 0x21; lo <= 0x7E; ++lo) {
      Codes& ch = full[row * JIS_CELLS + lo - 0x21].own;
      ch.jisx0208 = static_cast<std::uint16_t>(hi << 8 | lo);
      ch.unicode = jis.unicode_of(ch.jisx0208);
    }
  }
  const std::array<Char, 256> half = half_width_chars(jis);

  image.assign(CGROM_SIZE, 0);
  for (const GlyphSet& set : glyph_sets) {
    const std::size_t glyph_bytes = static_cast<std::size_t>(set.row_bytes) * set.height;
    const Char* chars = set.full_width ? full.data() : half.data();
    const std::size_t count = set.full_width ? full.size() : half.size();
    for (std::size_t i = 0; i < count; ++i) {
      Glyph glyph;
      if (draw_from(fonts, set.narrow, chars[i].own, glyph) || draw_from(fonts, set.wide, chars[i].wide, glyph))
        store(image.data() + set.offset + i * glyph_bytes, set, glyph);
    }
  }
  return true;
}

bool cgrom_write(const std::string& path, const std::vector<std::uint8_t>& image, std::string& error) {
  const std::string part = path + ".part";
  const auto fail = [&](int code) {
    error = "cannot write " + path + ": " + std::strerror(code);
    std::remove(part.c_str());
    return false;
  };
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  const int write_error = errno;
  if (!written) {
    std::fclose(f);
    return fail(write_error);
  }
  if (std::fclose(f) != 0) return fail(errno);
  if (std::rename(part.c_str(), path.c_str()) != 0) return fail(errno);
  return true;
}
