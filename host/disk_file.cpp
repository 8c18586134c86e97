#include "disk_file.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

DiskWriteResult disk_file_replace(const fs::path& path, const void* bytes, std::size_t size) {
  std::error_code ec;
  fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
  if (ec) return DiskWriteResult::cannot_create;
  fs::path fresh = target;
  fresh += ".pelkora-new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    if (!out) return DiskWriteResult::cannot_create;
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    out.close();
    if (!out) {
      fs::remove(fresh, ec);
      return DiskWriteResult::write_failed;
    }
  }
  fs::file_status old = fs::status(target, ec);
  if (!ec && fs::exists(old)) fs::permissions(fresh, old.permissions(), ec);
  fs::rename(fresh, target, ec);
  if (ec) {
    fs::remove(fresh, ec);
    return DiskWriteResult::cannot_replace;
  }
  return DiskWriteResult::written;
}
