#pragma once
// The files a run reads or keeps, which no output of the run may replace: one list for the
// program and the runner, so that what one protects the other does too.

#include <filesystem>
#include <string>
#include <vector>

#include "file_access.h"

struct RunFiles {
  // Every IPL and CGROM name in it, found in any letter case.
  std::filesystem::path rom_folder;
  // ROM files named outright.
  std::vector<std::filesystem::path> roms;
  std::filesystem::path sram;
  // The settings file, and the numbered state slots beside it.
  std::filesystem::path settings;
  // State files loaded.
  std::vector<std::filesystem::path> states;
  // The SoundFont the synthesiser loads.
  std::filesystem::path soundfont;
  std::vector<std::filesystem::path> hard_disks;
  std::vector<std::filesystem::path> floppies;
};

// Each of the files that exists, named by what it is ("the state slot /home/u/pelkora_state01.sav").
ProtectedFiles protected_files(const RunFiles& files);
