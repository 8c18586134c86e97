#include "disk_file.h"

#include <cctype>
#include <fstream>
#include <system_error>

#include "core/fdd.h"

namespace fs = std::filesystem;

DiskWriteResult disk_file_replace(const fs::path& path, const void* bytes, std::size_t size) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  if (ec && link.type() != fs::file_type::not_found) return DiskWriteResult::cannot_create;
  ec.clear();
  fs::path target = fs::is_symlink(link) ? fs::canonical(path, ec) : path;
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

std::optional<u32> disk_image_format(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(path.substr(dot + 1, 3));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "DIM") return FDD_DIM;
  for (const char* plain : {"XDF", "DUP", "HDM", "IMG", "2HD"})
    if (ext == plain) return FDD_PLAIN;
  return std::nullopt;
}
