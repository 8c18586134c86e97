// mkcgrom: writes a CGROM image for Pelkora from free fonts.
#include "cgrom_build.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void usage(std::FILE* to) {
  std::fputs(
      "usage: mkcgrom [--shinonome DIR] [--ipa-gothic FILE] OUTPUT\n"
      "Writes a 786432-byte X68000 character-generator ROM image (CGROM.TMP) from the\n"
      "Shinonome bitmap fonts and IPA Gothic.\n"
      "  --shinonome DIR     folder of the Shinonome fonts (default /usr/share/fonts/X11/misc)\n"
      "  --ipa-gothic FILE   the IPA Gothic font (default /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)\n",
      to);
}

// Looks at the last path component alone and upper-cases it first, so "roms/cgrom.dat" is refused
// while "cgrom.dat.new" passes.
bool is_real_rom_name(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "CGROM.DAT";
}

}  // namespace

// Exits with 0 on success or help, 1 when the output name is refused or the build or write fails,
// and 2 for a bad command line.
int main(int argc, char** argv) {
  CgromFonts fonts;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    // An option that comes last has no value, so it falls through to the bad-argument branch.
    if ((arg == "--shinonome" || arg == "--ipa-gothic") && i + 1 < argc) {
      (arg == "--shinonome" ? fonts.shinonome_dir : fonts.ipa_gothic) = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      // A second output name finds `output` already set and is rejected below.
      output = arg;
    } else {
      std::fprintf(stderr, "mkcgrom: bad argument: %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (output.empty()) {
    usage(stderr);
    return 2;
  }
  // CGROM.DAT is the name of the user's own ROM dump, which this tool must never replace.
  if (is_real_rom_name(output)) {
    std::fprintf(stderr, "mkcgrom: will not write %s: CGROM.DAT is a real ROM's name; use CGROM.TMP\n", output.c_str());
    return 1;
  }
  std::vector<std::uint8_t> image;
  std::string error;
  // The || skips the write when the build fails, so `error` holds the message of the step that
  // failed.
  if (!cgrom_build(fonts, image, error) || !cgrom_write(output, image, error)) {
    std::fprintf(stderr, "mkcgrom: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
