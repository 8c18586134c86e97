#pragma once
// The desktop program's command line: pelkora [options] [IMAGE0 [IMAGE1]].

#include <filesystem>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  // "ja" or "en"; empty leaves it to the LANGUAGE setting.
  std::string language;
  std::filesystem::path images[2];
  bool full_screen = false;
  // Each empty when not given.
  std::filesystem::path load_state, hdd, config, rom_dir;
  // An ELF file whose symbols the debugger window shows; empty when not given.
  std::filesystem::path symbols;
  // A GDB stub's port for this run (0: any free one), -1 when not given.
  int gdb_port = -1;
  // Empty when the line is usable.
  std::string error;
};

struct Application;

CommandLine parse_command_line(const std::vector<std::string>& args);
// The line's settings file, ROM folder, hard disk, state and full screen for this run, relative
// paths taken from the current folder; the images stay the caller's.
void apply_command_line(Application* app, const CommandLine& line);
std::string command_line_usage();
std::string command_line_version();
// The language to show: the command line's, else the setting's, else the system's: Japanese
// under a Japanese `locale` ("ja_JP" and the like), English under any other.
std::string choose_language(const CommandLine& line, const std::string& setting, const std::string& locale);
