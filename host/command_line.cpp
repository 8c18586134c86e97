#include "command_line.h"

#include <cstdio>

#include "paths.h"
#include "settings.h"

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  size_t images = 0;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") options_end = true;
    else if (!options_end && (arg == "--lang" || arg.rfind("--lang=", 0) == 0)) {
      const std::string value = arg == "--lang" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
      if (value == "ja" || value == "en") line.language = value;
      else line.error = "--lang takes ja or en";
    }
    else if (!options_end && (arg == "--help" || arg == "-h")) line.help = true;
    else if (!options_end && arg == "--version") line.version = true;
    else if (!options_end && arg.size() > 1 && arg[0] == '-') line.error = "unknown option " + arg;
    else if (images < 2) line.images[images++] = path_from_utf8(arg);
    else line.error = "at most two disk images: " + arg;
    if (!line.error.empty()) break;
  }
  return line;
}

std::string command_line_usage() {
  return "Usage: pelkora [IMAGE0 [IMAGE1]]\n"
         "Runs the X68000 emulator with the floppy images IMAGE0 in drive 0 and IMAGE1 in drive 1\n"
         "(.xdf, .hdm, .dup, .img, .2hd, .dim, .d88 or .88d). IMAGE:N takes disk N (from 1) of a D88\n"
         "file holding several disks; without it, the program asks which.\n\n"
         "  --lang ja|en  the language of menus and messages (else the LANGUAGE setting; Japanese)\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n";
}

std::string command_line_version() {
  const VersionInfo* v = program_version();
  char text[96];
  std::snprintf(text, sizeof text, "%s %u.%u.%u\n", v->product, v->major, v->minor, v->patch);
  return text;
}

std::string choose_language(const CommandLine& line, const std::string& setting) {
  const std::string& wanted = line.language.empty() ? setting : line.language;
  return wanted == "en" ? "en" : "ja";
}
