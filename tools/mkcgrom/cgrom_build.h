#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t CGROM_SIZE = 786432;

// Where the free fonts are; the defaults are where Debian's packages install them.
struct CgromFonts {
  std::string shinonome_dir = "/usr/share/fonts/X11/misc";
  std::string ipa_gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
};

// Fills `image` with a whole CGROM in file byte order. On failure returns false and says why in `error`.
bool cgrom_build(const CgromFonts& fonts, std::vector<std::uint8_t>& image, std::string& error);

// Writes `image` to `path` through a temporary file beside it, so that a failed run never leaves a
// short file under the real name.
bool cgrom_write(const std::string& path, const std::vector<std::uint8_t>& image, std::string& error);
