#include "rom_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

bool read_file_exact(const fs::path& path, u8* buffer, size_t size, std::string* why) {
  std::string reason;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    reason = "is missing";
  } else if (fs::is_directory(path, ec)) {
    reason = "is a folder";
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      reason = std::string("cannot be read (") + std::strerror(errno) + ")";
    } else {
      in.read(reinterpret_cast<char*>(buffer), std::streamsize(size));
      const size_t got = size_t(in.gcount());
      if (got == size) return true;
      reason = in.bad() ? "cannot be read" : "has " + std::to_string(got) + " bytes";
    }
  }
  if (why) *why = reason;
  return false;
}
