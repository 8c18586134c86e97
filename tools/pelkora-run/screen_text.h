#pragma once
// The text screen as text, for tests that read what a program printed.

#include <string>

#include "host/file_access.h"

struct Machine;

// The cells of text VRAM, 96 columns by 32 lines of 8 x 16 dots from its first raster: each the
// ASCII character whose CGROM 8 x 16 glyph shows in it (the four planes together), a space for an
// empty cell and ? for anything else. One line of text per cell line, trailing spaces dropped.
std::string screen_text(const Machine* machine);

bool screen_text_write(const std::string& path, const Machine* machine, const ProtectedFiles& protect,
                       std::string& error);
