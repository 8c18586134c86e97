/*
 * Fills a RomFiles with the bytes of the IPL ROM and the CGROM and the paths they came from.
 * rom_load takes the IPL ROM first and goes no further if that fails; load_one does the reading,
 * and a file named by the caller rules out any search of the folder. The program's own folder is
 * found separately, from the system where possible and from argv0 otherwise.
 */
#include "roms.h"

#include <algorithm>
#include <span>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/machine.h"

namespace fs = std::filesystem;

namespace {

bool load_one(const char* what, const fs::path& dir, const std::string& file, std::span<const char* const> names,
              size_t size, std::vector<u8>& out, fs::path& found, std::string& error) {
  const std::string expected = " (" + std::string(what) + " files have " + std::to_string(size) + " bytes)";
  std::string why;
  out.resize(size);
  if (!file.empty()) {
    if (!read_file_exact(file, out.data(), size, &why)) {
      error = std::string(what) + " " + file + " " + why + expected;
      return false;
    }
    found = file;
    return true;
  }
  std::string tried;
  for (const char* name : names) {
    if (read_file_exact(dir / name, out.data(), size, &why)) {
      found = dir / name;
      return true;
    }
    // Each rejected name keeps its own reason, so the final message tells a missing file from an
    // unsuitable one.
    tried += std::string(tried.empty() ? "" : ", ") + name + " " + why;
  }
  error = "no " + std::string(what) + " in " + dir.string() + ": " + tried + expected;
  return false;
}

}  // namespace

bool rom_load(const fs::path& dir, const std::string& ipl_file, const std::string& cgrom_file, RomFiles& roms,
              std::string& error, std::span<const u8> built_in_cgrom) {
  if (!load_one("IPL ROM", dir, ipl_file, IPL_NAMES, IPL_SIZE, roms.ipl, roms.ipl_path, error)) return false;
  const bool none_there = std::none_of(std::begin(CGROM_NAMES), std::end(CGROM_NAMES), [&dir](const char* name) {
    // With the error code, a folder that can't be examined counts as having no such file instead
    // of throwing.
    std::error_code ec;
    return fs::exists(dir / name, ec);
  });
  if (cgrom_file.empty() && none_there && built_in_cgrom.size() == CGROM_SIZE) {
    roms.cgrom.assign(built_in_cgrom.begin(), built_in_cgrom.end());
    roms.cgrom_path.clear();
    return true;
  }
  return load_one("CGROM", dir, cgrom_file, CGROM_NAMES, CGROM_SIZE, roms.cgrom, roms.cgrom_path, error);
}

fs::path program_folder(const char* argv0) {
  std::error_code ec;
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
  // A path too long for the buffer is cut and returns the buffer's full size, so n must stay below
  // it; otherwise argv0 decides.
  if (n > 0 && n < std::size(buffer)) return fs::path(buffer).parent_path();
#else
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
#endif
  return fs::absolute(argv0, ec).parent_path();
}
