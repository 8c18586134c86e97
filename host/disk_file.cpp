#include "disk_file.h"

#include <cctype>

#include "core/fdd.h"

namespace fs = std::filesystem;

DiskWriteResult disk_file_replace(const fs::path& path, const void* bytes, std::size_t size, FileKind kind,
                                  std::string* why, const ProtectedFiles& protect) {
  OutputFile out;
  std::string error;
  DiskWriteResult result = DiskWriteResult::written;
  if (!out.open(path, kind, protect, error))
    result = out.refused() ? DiskWriteResult::refused : DiskWriteResult::cannot_create;
  else if (!out.write(bytes, size, error))
    result = DiskWriteResult::write_failed;
  else if (!out.commit(error))
    result = DiskWriteResult::cannot_replace;
  if (why) *why = error;
  return result;
}

std::optional<u32> disk_image_format(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(path.substr(dot + 1, 3));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "DIM") return FDD_DIM;
  if (ext == "D88" || ext == "88D") return FDD_D88;
  for (const char* plain : {"XDF", "DUP", "HDM", "IMG", "2HD"})
    if (ext == plain) return FDD_PLAIN;
  return std::nullopt;
}
