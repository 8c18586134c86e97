/*
 * Looks a file up by a list of names and hands its first bytes over in a buffer, copying only once
 * the size will do, so a refused candidate leaves the buffer untouched for the next name.
 */
#include "rom_files.h"

#include <cstring>

#include "file_access.h"
#include "paths.h"

namespace fs = std::filesystem;

bool read_file_exact(const fs::path& path, u8* buffer, size_t size, std::string* why, FileKind kind) {
  InputFile file;
  std::string reason;
  if (file_read(path, kind, file, reason)) {
    // For a size of 1000, a ROM file of 1200 bytes fits and gives its first 1000.
    const bool fits = kind == FileKind::rom ? file.bytes.size() >= size : file.bytes.size() == size;
    if (fits) {
      std::memcpy(buffer, file.bytes.data(), size);
      return true;
    }
    reason = "has " + std::to_string(file.bytes.size()) + " bytes";
  }
  if (why) *why = reason;
  return false;
}

bool rom_find(const fs::path& folder, std::span<const char* const> names, u8* buffer, size_t size,
              std::string* report, bool* refused) {
  for (const char* name : names) {
    const fs::path found = find_file_any_case(folder, name);
    std::string why = "is missing";
    if (!found.empty() && read_file_exact(found, buffer, size, &why)) return true;
    if (!found.empty() && refused) *refused = true;
    report->append("\n").append(path_to_utf8(found.empty() ? folder / name : found)).append(" (").append(why).append(")");
  }
  return false;
}
