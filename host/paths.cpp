/*
 * Converts paths to and from UTF-8, picks the folder for the user's files and finds a file
 * whatever the case of its name.
 */
#include "paths.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Changes A to Z only, so the bytes of longer UTF-8 characters must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

fs::path configuration_folder() {
#ifdef _WIN32
  if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) return fs::path(appdata) / "Pelkora";
#endif
  // A relative value is ignored; without HOME the path starts at the current folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "pelkora";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".config" / "pelkora";
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path path_from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

fs::path user_data_folder(const fs::path& program_folder) {
  // With an error code the test does not throw; a failure counts as no file.
  std::error_code ec;
  if (fs::is_regular_file(program_folder / "pelkora.ini", ec)) return program_folder;
  return configuration_folder();
}

fs::path find_file_any_case(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::is_regular_file(folder / name, ec)) return folder / name;
  // A folder that cannot be read ends the loop and gives an empty path. Among several matches, the
  // first in directory order wins.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string file = it->path().filename().u8string();
    if (same_ignoring_case(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), name))
      return it->path();
  }
  return {};
}
