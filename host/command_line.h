#pragma once
// The desktop program's command line: pelkora [--help] [--version] [--lang ja|en] [IMAGE0 [IMAGE1]].

#include <filesystem>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  // "ja" or "en"; empty leaves it to the LANGUAGE setting.
  std::string language;
  std::filesystem::path images[2];
  // Empty when the line is usable.
  std::string error;
};

CommandLine parse_command_line(const std::vector<std::string>& args);
std::string command_line_usage();
std::string command_line_version();
// The language to show: the command line's, else the setting's; Japanese unless it is "en".
std::string choose_language(const CommandLine& line, const std::string& setting);
