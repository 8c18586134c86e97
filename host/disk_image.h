#pragma once
// Floppy image names as users give them, and why an image was refused, in words. A multi-disk
// D88 file names one of its disks by its number after a colon, counted from 1: "games.d88:2".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fdd.h"

struct DiskImageRef {
  std::string file;
  u32 disk = 0;           // counted from 0
  bool numbered = false;  // the name gave a disk number
};

// The file and disk a name stands for; a D88 name whose number is 0 or has more than four
// digits names none. Any other name is its file's first disk.
std::optional<DiskImageRef> disk_image_ref(std::string_view name);
// The name of disk `disk` of `file`, as disk_image_ref reads it.
std::string disk_image_numbered(std::string_view file, u32 disk);

// The names the disks of a sound D88 image carry, in their order; empty for any other image.
std::vector<std::string> disk_image_disk_names(u32 format, const std::vector<u8>& image);

// What a drive's write-back puts in its file. For a disk of a D88 file that still holds as many
// sound disks as the image, only that disk's bytes are replaced and the file's other disks kept
// as they are now, so that two drives may hold two disks of one file; otherwise the image whole.
std::vector<u8> disk_image_write_back(const std::filesystem::path& file, const FloppyDrive& drive);
// The same for an image of `size` bytes and format type `format` that holds disk `disk` of its file.
std::vector<u8> disk_image_write_back(const std::filesystem::path& file, const u8* image, u32 size, u32 format,
                                      u32 disk);

// Completes "<file> ..." for an image fdd_insert refused: "is a damaged D88 image: disk 1, track
// 3 starts at byte 1200, inside the track before it (which ends at byte 1680)".
std::string disk_image_refusal(FddInsertResult result, const std::vector<u8>& image, u32 disk);
