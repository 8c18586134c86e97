#pragma once
// Writing a changed disk image back to its file without ever leaving a damaged file behind.

#include <cstddef>
#include <filesystem>

enum class DiskWriteResult {
  written,
  cannot_create,   // the new file beside the image could not be created
  write_failed,    // writing or closing the new file failed (a full disk, say)
  cannot_replace,  // the new file could not take the old one's place
};

// Writes the whole image to a new file in the image's folder and only then renames it over the
// old file. On any failure the old file is left as it was and the new one is removed. A symbolic
// link is followed, so the file it names is replaced and the link stays.
DiskWriteResult disk_file_replace(const std::filesystem::path& path, const void* bytes, std::size_t size);
