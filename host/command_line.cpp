#include "command_line.h"

#include <cstdio>

#include "settings.h"

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  size_t images = 0;
  bool options_end = false;
  for (const std::string& arg : args) {
    if (!options_end && arg == "--") options_end = true;
    else if (!options_end && (arg == "--help" || arg == "-h")) line.help = true;
    else if (!options_end && arg == "--version") line.version = true;
    else if (!options_end && arg.size() > 1 && arg[0] == '-') line.error = "unknown option " + arg;
    else if (images < 2) line.images[images++] = std::filesystem::path(std::u8string(arg.begin(), arg.end()));
    else line.error = "at most two disk images: " + arg;
    if (!line.error.empty()) break;
  }
  return line;
}

std::string command_line_usage() {
  return "Usage: pelkora [IMAGE0 [IMAGE1]]\n"
         "Runs the X68000 emulator with the floppy images IMAGE0 in drive 0 and IMAGE1 in drive 1\n"
         "(.xdf, .hdm, .dup, .img, .2hd or .dim).\n\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n";
}

std::string command_line_version() {
  const VersionInfo* v = program_version();
  char text[96];
  std::snprintf(text, sizeof text, "%s %u.%u.%u\n", v->product, v->major, v->minor, v->patch);
  return text;
}
