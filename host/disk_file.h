#pragma once
// Writing a changed disk image back to its file without ever leaving a damaged file behind.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/types.h"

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

// The floppy format type an image file's name asks for: the first three letters after the last
// dot, in any case, are DIM (the DIM format) or XDF, DUP, HDM, IMG or 2HD (plain 2HD images).
std::optional<u32> disk_image_format(std::string_view path);
