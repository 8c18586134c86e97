#pragma once
// Disk images and the other files the program writes back whole (SRAM.DAT), on the file-access
// layer: a failed write never leaves a damaged file behind.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/types.h"
#include "file_access.h"

enum class DiskWriteResult {
  written,
  refused,         // the file is read-only, not a regular file, or not of the kind written
  cannot_create,   // the new file beside the image could not be created
  write_failed,    // writing or closing the new file failed (a full disk, say)
  cannot_replace,  // the new file could not take the old one's place
};

// Writes the whole image to a new file in the image's folder and only then renames it over the
// old file, keeping its permissions. On any failure the old file is left as it was, the new one
// is removed and `why`, when given, says what went wrong. A symbolic link is followed, so the
// file it names is replaced and the link stays. `protect` lists files never to be replaced.
DiskWriteResult disk_file_replace(const std::filesystem::path& path, const void* bytes, std::size_t size,
                                  FileKind kind = FileKind::floppy_image, std::string* why = nullptr,
                                  const ProtectedFiles& protect = {});

// The floppy format type an image file's name asks for: the first three letters after the last
// dot, in any case, are DIM (the DIM format), D88 or 88D (D88) or XDF, DUP, HDM, IMG or 2HD
// (plain 2HD images).
std::optional<u32> disk_image_format(std::string_view path);
