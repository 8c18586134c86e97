#pragma once
// The desktop program's command line: pelkora [--help] [--version] [IMAGE0 [IMAGE1]].

#include <filesystem>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  std::filesystem::path images[2];
  // Empty when the line is usable.
  std::string error;
};

CommandLine parse_command_line(const std::vector<std::string>& args);
std::string command_line_usage();
std::string command_line_version();
