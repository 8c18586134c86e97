#pragma once
// Disk images and the other files the program writes back whole (SRAM.DAT), on the file-access
// layer: a failed write never leaves a damaged file behind.

#include <cstddef>
#include <filesystem>
#include <memory>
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
                                  const ProtectedFiles& protect = {}, const FileIdentity* own = nullptr);

// The file behind a drive's disk: where its write-back goes, what the file was when it was read,
// and the lock that keeps other copies of the program from writing it meanwhile. The two drives
// may hold two disks of one D88 file: they then share its lock.
struct DiskFile {
  // Empty: the disk has no file to go back to (a state named none, or one that was refused). For
  // a disk of a D88 file, the whole file.
  std::filesystem::path path;
  u32 format = 0;  // the image's format type
  u32 disk = 0;    // which disk of its file, from 0
  // The disk went in write-protected: the file is read-only, or another program holds it.
  bool read_only = false;
  FileStamp stamp;
  std::shared_ptr<FileLock> lock;
  // The file a loaded state named for the disk and why it is not the target, for the message a
  // changed disk without a file gets.
  std::filesystem::path refused_path;
  std::string refused_why;
};

// Reads the image at `path` for a drive, to hold its disk `number` (format type `format`), and
// locks it; the read-only flag and in_use of `in` say whether the disk goes in write-protected.
// `other` is the other drive's file: one image goes in one drive only, but two disks of a D88
// file may sit in the two, sharing its lock. On failure `why` completes "<path> ...".
bool disk_file_open(DiskFile& disk, const std::filesystem::path& path, u32 format, u32 number, const DiskFile& other,
                    InputFile& in, std::string& why);

// A path a loaded state names for disk `number` of an image of `size` bytes (for D88, the whole
// file) and format type `format`. It becomes the write-back target only when it names an existing,
// writable regular file of that size and format that no one else holds, that is not protected and
// not in the other drive (but another disk of it may be); otherwise the disk has no file and
// refused_why says why.
void disk_file_adopt(DiskFile& disk, const std::filesystem::path& path, u32 size, u32 format, u32 number,
                     const DiskFile& other, const ProtectedFiles& protect);

// Why a disk has no file to go back to: "<the path the state named> was refused: <why>", or
// why alone.
std::string disk_file_refusal(const DiskFile& disk);

// Forgets the file and gives up its lock.
void disk_file_close(DiskFile& disk);

enum class DiskWriteBack {
  written,
  saved_beside,  // the path names another file now, so the disk went to NAME.pelkora-saved
  no_file,       // the disk has no file: the caller asks where it goes
  failed,
};

// Writes a changed disk back to its file, if the path still names the file that was read
// (same device, inode, size and modification time); otherwise beside it as NAME.pelkora-saved,
// so that a file replaced or changed meanwhile is kept. A disk of a D88 file replaces only its
// own disk there, keeping the others as they are now. `other` is the other drive's file, which a
// write to the file they share keeps current. `message` names what went wrong.
DiskWriteBack disk_file_write_back(DiskFile& disk, DiskFile& other, const u8* bytes, u32 size,
                                   const ProtectedFiles& protect, std::string& message);

// The floppy format type an image file's name asks for: the first three letters after the last
// dot, in any case, are DIM (the DIM format), D88 or 88D (D88) or XDF, DUP, HDM, IMG or 2HD
// (plain 2HD images).
std::optional<u32> disk_image_format(std::string_view path);
