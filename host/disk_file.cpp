/*
 * Ties the disk in a drive to a host file and decides whether changes may go back there.
 * disk_file_open and disk_file_adopt fill a DiskFile with path, stamp and lock;
 * disk_file_write_back replaces the file only while its stamp still matches, and otherwise saves
 * beside it. Two drives may hold different disks of one D88 file; they then share one lock and
 * must keep equal stamps, which is why these functions also take the other drive's DiskFile. An
 * empty path means there is no file to write to.
 */
#include "disk_file.h"

#include <cctype>
#include <system_error>

#include "core/fdd.h"
#include "disk_image.h"
#include "paths.h"

namespace fs = std::filesystem;

// The steps run in order and the first failure skips the rest, so nothing is committed after a
// failed write; the result names the step. `why` is assigned on success too.
DiskWriteResult disk_file_replace(const fs::path& path, const void* bytes, std::size_t size, FileKind kind,
                                  std::string* why, const ProtectedFiles& protect, const FileIdentity* own) {
  OutputFile out;
  std::string error;
  DiskWriteResult result = DiskWriteResult::written;
  if (!out.open(path, kind, protect, error, own))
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
  // Only the first three characters after the last dot count, in either case: "disk.d88" and
  // "DISK.D88:2" both give D88.
  std::string ext(path.substr(dot + 1, 3));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "DIM") return FDD_DIM;
  if (ext == "D88" || ext == "88D") return FDD_D88;
  for (const char* plain : {"XDF", "DUP", "HDM", "IMG", "2HD"})
    if (ext == plain) return FDD_PLAIN;
  return std::nullopt;
}

namespace {

enum class OtherDrive {
  apart,      // another file, or no disk
  sharing,    // another disk of the same D88 file
  same_disk,  // the same image
};

// Compares file identities, not paths, so two names of one file are recognised. With disk 1 of a
// D88 file in the other drive, disk 0 is sharing and disk 1 is the same disk; in other formats the
// same file is always the same disk.
OtherDrive against(const DiskFile& other, const FileIdentity& identity, u32 format, u32 number) {
  if (other.path.empty() || other.stamp.identity != identity) return OtherDrive::apart;
  return format == FDD_D88 && other.format == FDD_D88 && other.disk != number ? OtherDrive::sharing
                                                                               : OtherDrive::same_disk;
}

// The other drive's file, whose lock it already holds, or a lock of the disk's own to take.
std::shared_ptr<FileLock> lock_for(const fs::path& path, u32 format, u32 number, const DiskFile& other) {
  // This looks at the file before it is locked or read, so both callers ask `against` again
  // afterwards.
  FileStamp now;
  if (file_stamp(path, now) && against(other, now.identity, format, number) == OtherDrive::sharing) return other.lock;
  return std::make_shared<FileLock>();
}

}  // namespace

bool disk_file_open(DiskFile& disk, const fs::path& path, u32 format, u32 number, const DiskFile& other, InputFile& in,
                    std::string& why) {
  // Closed first and filled only after the last check, so a failed open leaves the drive without a
  // file.
  disk_file_close(disk);
  std::shared_ptr<FileLock> lock = lock_for(path, format, number, other);
  const bool shared = lock == other.lock;
  // No lock is passed when it is shared, because the other drive holds it already.
  if (!file_read(path, FileKind::floppy_image, in, why, shared ? nullptr : lock.get())) return false;
  const OtherDrive there = against(other, in.identity, format, number);
  if (there == OtherDrive::same_disk) {
    why = "is the image in the other drive already";
    return false;
  }
  // The file at the path can change between lock_for's look and the read. If lock_for saw an
  // unrelated file and made a new lock, but the read found the other drive's D88 file, the lock no
  // longer fits and the open is given up.
  if ((there == OtherDrive::sharing) != shared) {
    why = "was replaced while it was read";
    return false;
  }
  // The other drive's lock tells for both.
  if (shared) {
    in.read_only = other.read_only;
    in.in_use = false;
  }
  disk.path = path;
  disk.format = format;
  disk.disk = number;
  disk.read_only = in.read_only;
  disk.stamp = in.stamp;
  disk.lock = std::move(lock);
  return true;
}

void disk_file_adopt(DiskFile& disk, const fs::path& path, u32 size, u32 format, u32 number, const DiskFile& other,
                     const ProtectedFiles& protect) {
  disk_file_close(disk);
  disk.format = format;
  disk.disk = number;
  // The disk counts as refused until every check has passed: `path` is set only at the end, so
  // each early return leaves nothing to write back to, but a reason to show. Format and number
  // stay set even then.
  disk.refused_path = path;
  const auto refuse = [&](std::string why) { disk.refused_why = std::move(why); };
  if (path.empty()) return refuse("the state names no file for it");
  // A name relative to wherever the state was saved would find another file here.
  if (!path.is_absolute()) return refuse("the state names it by a relative path");
  const std::optional<u32> named = disk_image_format(path_to_utf8(path));
  if (!named || *named != format) return refuse("its name is not that of a floppy image of the disk's format");
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return refuse("the file is missing");
  if (!fs::is_regular_file(status)) return refuse("it is not a regular file");
  std::shared_ptr<FileLock> lock = lock_for(path, format, number, other);
  const bool shared = lock == other.lock;
  FileStamp stamp;
  bool in_use = false;
  if (shared ? !file_stamp(path, stamp) : !file_lock(path, true, *lock, &stamp, &in_use))
    return refuse("it cannot be opened");
  if (stamp.size != size)
    return refuse("it has " + std::to_string(stamp.size) + " bytes, not the " + std::to_string(size) +
                  " of the disk");
  if (const ProtectedFiles::Entry* e = protect.find(stamp.identity)) return refuse("it is " + e->what);
  // A shared lock must go with another disk of the same D88 file, and a lock of its own with a
  // different file; any other pairing is refused.
  if (against(other, stamp.identity, format, number) != (shared ? OtherDrive::sharing : OtherDrive::apart))
    return refuse("it is the other drive's image");
  if (file_read_only(path)) return refuse("the file is read-only");
  if (in_use) return refuse("another program has it open for writing");
  disk.path = path;
  disk.stamp = stamp;
  disk.lock = std::move(lock);
  disk.refused_path.clear();
  disk.refused_why.clear();
}

std::string disk_file_refusal(const DiskFile& disk) {
  if (disk.refused_path.empty()) return disk.refused_why;
  return path_to_utf8(disk.refused_path) + " was refused: " + disk.refused_why;
}

// Lets go of this drive's hold on the lock; one shared with the other drive lives on there.
void disk_file_close(DiskFile& disk) { disk = DiskFile{}; }

DiskWriteBack disk_file_write_back(DiskFile& disk, DiskFile& other, const u8* bytes, u32 size,
                                   const ProtectedFiles& protect, std::string& message) {
  if (disk.path.empty()) return DiskWriteBack::no_file;
  const std::string name = path_to_utf8(disk.path);
  FileStamp now;
  const bool found = file_stamp(disk.path, now);
  std::string why;
  if (found && now == disk.stamp) {
    const FileIdentity own = disk.stamp.identity;
    const std::vector<u8> image = disk_image_write_back(disk.path, bytes, size, disk.format, disk.disk);
    if (disk_file_replace(disk.path, image.data(), image.size(), FileKind::floppy_image, &why, protect, &own) ==
        DiskWriteResult::written) {
      // The new file is the disk's now, and the other drive's when they share it.
      const bool sharing = other.lock == disk.lock && other.stamp == disk.stamp;
      // Takes the stamp of the file just written; with the old one, the next write-back would
      // mistake this save for another program's change. `sharing` is worked out beforehand,
      // because the stamps stop being equal here.
      file_lock(disk.path, true, *disk.lock, &disk.stamp);
      if (sharing) other.stamp = disk.stamp;
      return DiskWriteBack::written;
    }
    message = "could not write the changed disk back to " + name + " (" + why + "; the file is unchanged)";
    return DiskWriteBack::failed;
  }
  // The suffix follows the whole name: "a.d88" becomes "a.d88.pelkora-saved".
  fs::path beside = disk.path;
  beside += ".pelkora-saved";
  const std::string changed =
      name + (found ? " was replaced or changed by another program since it was read" : " is gone");
  // The other drive's disk of the same D88 file may have been saved there already, and is kept.
  const std::vector<u8> image = disk_image_write_back(beside, bytes, size, disk.format, disk.disk);
  // Only a disk saved there before is replaced: never a link or any other file of that name.
  std::error_code ec;
  // symlink_status looks at a link itself instead of its target, so a link fails the regular-file
  // test. An earlier save must also have exactly the size about to be written.
  const fs::file_status there = fs::symlink_status(beside, ec);
  if (fs::exists(there) && (!fs::is_regular_file(there) || fs::file_size(beside, ec) != image.size()))
    why = "a file of that name is there and is not a disk saved before";
  else if (disk_file_replace(beside, image.data(), image.size(), FileKind::floppy_image, &why, protect) ==
           DiskWriteResult::written) {
    // `disk` keeps its old path and stamp, so while the original stays changed or gone, a later
    // write-back comes this way again.
    message = changed + "; the changed disk was saved as " + path_to_utf8(beside);
    return DiskWriteBack::saved_beside;
  }
  message = changed + ", and the changed disk could not be saved as " + path_to_utf8(beside) + " (" + why + ")";
  return DiskWriteBack::failed;
}
