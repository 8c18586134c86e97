/*
 * Recovers text from the dots in video memory by matching each cell against the CGROM's glyphs.
 * screen_text builds the lines from cell, and screen_text_write passes the result to file_replace,
 * which gets the protected files too.
 */
#include "screen_text.h"

#include <cstring>

#include "core/machine.h"

namespace {

constexpr u32 COLUMNS = 96;
constexpr u32 LINES = 32;
constexpr u32 CELL_ROWS = 16;
constexpr u32 RASTER_BYTES = 128;
constexpr u32 PLANE_BYTES = 0x20000;
constexpr u32 CG_8X16 = 0x3A800;

char cell(const Machine* m, u32 column, u32 line) {
  u8 rows[CELL_ROWS];
  bool empty = true;
  for (u32 r = 0; r < CELL_ROWS; ++r) {
    const u32 offset = (line * CELL_ROWS + r) * RASTER_BYTES + column;
    u8 dots = 0;
    for (u32 plane = 0; plane < 4; ++plane) dots |= m->video->tvram[(plane * PLANE_BYTES + offset) ^ 1];
    rows[r] = dots;
    empty = empty && dots == 0;
  }
  if (empty) return ' ';
  for (u32 c = 0x21; c < 0x7F; ++c) {
    bool same = true;
    for (u32 r = 0; r < CELL_ROWS && same; ++r) same = m->rom[(CG_8X16 + c * CELL_ROWS + r) ^ 1] == rows[r];
    if (same) return char(c);
  }
  return '?';
}

}  // namespace

std::string screen_text(const Machine* m) {
  std::string text;
  for (u32 line = 0; line < LINES; ++line) {
    std::string row;
    for (u32 column = 0; column < COLUMNS; ++column) row += cell(m, column, line);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + '\n';
  }
  return text;
}

bool screen_text_write(const std::string& path, const Machine* machine, const ProtectedFiles& protect,
                       std::string& error) {
  const std::string text = screen_text(machine);
  return file_replace(path, FileKind::screen_text, text.data(), text.size(), protect, error);
}
