/*
 * Parses the program's arguments into a CommandLine, then carries that record over into the
 * application's start-up fields. Parsing reports trouble through the record's error text and
 * leaves the Application alone, so a caller can look at the error, help and version fields before
 * applying anything; applying does not check them itself. The language is settled separately,
 * because it also depends on a stored setting and the system's locale.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "core.h"
#include "paths.h"
#include "settings.h"

namespace {

// The option's place for its value, or null for an option that takes no path.
std::filesystem::path* path_option(CommandLine& line, const std::string& arg) {
  if (arg == "--load-state") return &line.load_state;
  if (arg == "--hdd") return &line.hdd;
  if (arg == "--config") return &line.config;
  if (arg == "--rom-dir") return &line.rom_dir;
  if (arg == "--symbols") return &line.symbols;
  return nullptr;
}

bool is_hard_disk_name(const std::string& arg) {
  constexpr std::string_view extension = ".hdf";
  // The strict size test keeps the iterator arithmetic inside the string and turns away a bare
  // .hdf with no name before it. Only the argument is lowered, so the constant must stay in lower
  // case.
  return arg.size() > extension.size() &&
         std::equal(extension.begin(), extension.end(), arg.end() - long(extension.size()),
                    [](char a, char b) { return a == std::tolower(u8(b)); });
}

}  // namespace

// The first matching branch takes the argument, so the test for unknown dashed options has to
// follow every known option. A lone - is too short for that test and counts as an image name.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  size_t images = 0;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After the first -- the option branches are skipped, so -disk.xdf can be named as an image.
    if (!options_end && arg == "--") options_end = true;
    else if (!options_end && (arg == "--lang" || arg.rfind("--lang=", 0) == 0)) {
      // The prefix --lang= is seven characters, so --lang=en leaves en. With nothing after --lang
      // the value is empty and is refused below.
      const std::string value = arg == "--lang" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
      if (value == "ja" || value == "en") line.language = value;
      else line.error = "--lang takes ja or en";
    }
    else if (!options_end && (arg == "--help" || arg == "-h")) line.help = true;
    else if (!options_end && arg == "--fullscreen") line.full_screen = true;
    else if (std::filesystem::path* value = options_end ? nullptr : path_option(line, arg)) {
      // The next argument is taken even if it begins with a dash. Advancing i keeps it from being
      // read again as an image.
      if (i + 1 < args.size() && !args[i + 1].empty()) *value = path_from_utf8(args[++i]);
      else line.error = arg + " needs a value";
    }
    else if (!options_end && arg == "--gdb") {
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // An empty value needs its own test, since strtol gives 0 for it and stops at the
      // terminator. For 80x, end points at the x, so it is refused.
      if (value.empty() || *end || port < 0 || port > 65535) line.error = "--gdb takes a TCP port, 0 to 65535";
      else line.gdb_port = int(port);
    }
    else if (!options_end && arg == "--version") line.version = true;
    else if (!options_end && arg.size() > 1 && arg[0] == '-') line.error = "unknown option " + arg;
    // A hard-disk image opened from a file manager comes as a plain argument.
    else if (line.hdd.empty() && is_hard_disk_name(arg)) line.hdd = path_from_utf8(arg);
    else if (images < 2) line.images[images++] = path_from_utf8(arg);
    else line.error = "at most two disk images: " + arg;
    // Stopping here keeps the first error from being overwritten by a later one.
    if (!line.error.empty()) break;
  }
  return line;
}

void apply_command_line(Application* app, const CommandLine& line) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty path passes through unchanged, so start_state stays empty without --load-state. The
  // error code overload keeps a failure from throwing.
  const auto whole = [&ec](const fs::path& p) { return p.empty() ? p : fs::absolute(p, ec); };
  if (!line.config.empty()) app->settings.ini_path = whole(line.config);
  if (!line.rom_dir.empty()) app->core.directory = whole(line.rom_dir);
  if (!line.hdd.empty()) app->core.hdd_override = path_to_utf8(whole(line.hdd));
  app->start_state = whole(line.load_state);
  app->start_full_screen = line.full_screen;
  // Port 0 is a real request, so the test is for the -1 that means not given.
  if (line.gdb_port >= 0) app->core.gdb_port = line.gdb_port;
  if (!line.symbols.empty()) app->core.symbols_file = path_to_utf8(whole(line.symbols));
}

std::string command_line_usage() {
  return "Usage: pelkora [options] [IMAGE0 [IMAGE1]]\n"
         "Runs the X68000 emulator with the floppy images IMAGE0 in drive 0 and IMAGE1 in drive 1\n"
         "(.xdf, .hdm, .dup, .img, .2hd, .dim, .d88 or .88d). IMAGE:N takes disk N (from 1) of a D88\n"
         "file holding several disks; without it, the program asks which. An image named .hdf is\n"
         "a hard disk, taken as --hdd takes it.\n\n"
         "  --lang ja|en        the language of menus and messages (else the LANGUAGE setting, else\n"
         "                      the system's: Japanese under a Japanese locale, English otherwise)\n"
         "  --fullscreen        start in full screen\n"
         "  --load-state FILE   start from the saved state in FILE (the images go in after it)\n"
         "  --hdd IMAGE         the SASI hard-disk image IMAGE as unit 0 for this run (the settings\n"
         "                      keep their own)\n"
         "  --config FILE       the settings file FILE instead of pelkora.ini\n"
         "  --rom-dir DIR       look for the ROM files in DIR instead of the program's folder\n"
         "  --gdb PORT          a GDB remote stub on 127.0.0.1:PORT for this run (0: a free port,\n"
         "                      told on the standard output); the GDB_PORT setting gives one to every run\n"
         "  --help              show this text and exit\n"
         "  --version           show the version and exit\n";
}

std::string command_line_version() {
  const VersionInfo* v = program_version();
  return std::string(v->product) + " " + version_number(v) + "\n";
}

std::string choose_language(const CommandLine& line, const std::string& setting, const std::string& locale) {
  const std::string& wanted = line.language.empty() ? setting : line.language;
  // An unusable setting falls through to the locale: fr under ja_JP gives ja.
  if (wanted == "ja" || wanted == "en") return wanted;
  return locale.rfind("ja", 0) == 0 ? "ja" : "en";
}
