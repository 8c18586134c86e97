#pragma once
// Text read off a picture of the X68000's text screen, cell by cell against the CGROM's font.

#include <cstring>
#include <string>
#include <vector>

#include "core/types.h"

constexpr int CELL_W = 8, CELL_H = 16, COLUMNS = 96;
constexpr u32 FONT_8X16 = 0x3A800;

// The characters of one text row, each cell matched against the font's glyphs ('?' for none):
// lit pixels are those that differ from the picture's top-left pixel.
inline std::string text_row(const std::vector<u32>& pixels, int width, int row, const std::vector<u8>& cgrom) {
  const u32 background = pixels[0];
  std::string text;
  for (int col = 0; col < COLUMNS; ++col) {
    u8 cell[CELL_H];
    for (int y = 0; y < CELL_H; ++y) {
      u8 bits = 0;
      for (int x = 0; x < CELL_W; ++x)
        if (pixels[size_t(row * CELL_H + y) * size_t(width) + size_t(col * CELL_W + x)] != background)
          bits |= u8(0x80 >> x);
      cell[y] = bits;
    }
    char found = '?';
    for (int c = 0x20; c < 0x7F && found == '?'; ++c)
      if (std::memcmp(&cgrom[FONT_8X16 + u32(c) * 16], cell, CELL_H) == 0) found = char(c);
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

