#pragma once
// Finding and reading the ROM files as the program does.

#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"
#include "host/rom_files.h"


struct RomFiles {
  std::vector<u8> ipl;
  std::vector<u8> cgrom;
  std::filesystem::path ipl_path;
  std::filesystem::path cgrom_path;
};

// The IPL ROM and the CGROM: the given files, else the first good one of each list in `dir`.
bool rom_load(const std::filesystem::path& dir, const std::string& ipl_file, const std::string& cgrom_file,
              RomFiles& roms, std::string& error);

// The folder the running program was started from.
std::filesystem::path program_folder(const char* argv0);
