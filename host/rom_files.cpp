/*
 * Loads a file through file_read, checks its size by the rule for its kind, and copies to the
 * buffer last, so both kinds of failure share one exit.
 */
#include "rom_files.h"

#include <cstring>

#include "file_access.h"

namespace fs = std::filesystem;

bool read_file_exact(const fs::path& path, u8* buffer, size_t size, std::string* why, FileKind kind) {
  InputFile file;
  std::string reason;
  if (file_read(path, kind, file, reason)) {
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
