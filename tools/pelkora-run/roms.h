#pragma once
// Finding and reading the ROM files as the program does.

#include <filesystem>
#include <span>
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

// The IPL ROM and the CGROM: the given files, else the first good one of each list in `dir`. With
// no CGROM given and none of the list's files in `dir` at all, `built_in_cgrom` (`cgrom_path`
// then empty); a file that is there but would not do is refused, as ever.
bool rom_load(const std::filesystem::path& dir, const std::string& ipl_file, const std::string& cgrom_file,
              RomFiles& roms, std::string& error, std::span<const u8> built_in_cgrom = {});

// The folder the running program was started from.
std::filesystem::path program_folder(const char* argv0);
