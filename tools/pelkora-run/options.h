#pragma once
// The runner's command line.

#include <string>
#include <vector>

#include "core/types.h"

struct ScreenshotAt {
  u32 frame;  // taken after this many frames; 0 is before the first
  std::string path;
};

struct StateAt {
  u32 frame;  // saved after this many frames; 0 is before the first
  std::string path;
};

struct RunnerOptions {
  std::string rom_dir;  // empty: the program's folder
  std::string ipl_file;
  std::string cgrom_file;
  std::string sram_file;
  bool write_sram = false;
  u32 frames = 60;
  u32 cpu_clock = 16666667;
  u32 ram_mb = 2;
  bool real_time = false;
  std::string screenshot;
  std::vector<ScreenshotAt> screenshots_at;
  std::string wav;
  std::vector<std::string> type_texts;
  u32 type_at = 60;
  std::string keys_file;
  std::string rtc_time;  // "YYYY-MM-DD HH:MM:SS", or empty for the host's clock
  std::string fdd[2];
  std::string hdd;
  std::string save_state;  // at the end of the run
  std::vector<StateAt> states_at;
  std::string load_state;  // before the first frame
  bool help = false;
};

// Parses the arguments after the program name. On a bad option returns false with a message.
bool runner_parse_options(const std::vector<std::string>& args, RunnerOptions& options, std::string& error);

// The options this build cannot carry out yet, as a message; empty when there are none.
std::string runner_unavailable(const RunnerOptions& options);

const char* runner_usage();
