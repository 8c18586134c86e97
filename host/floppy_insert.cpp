/*
 * Puts a floppy image file into a drive and takes a changed disk back to its file. Insertion opens
 * the file into the drive's DiskFile, checks it against the protected files and only then hands
 * its bytes to the drive. Each refusal after the open closes the DiskFile again, so that file and
 * drive stay in step.
 */
#include "floppy_insert.h"

#include "core/machine.h"
#include "disk_image.h"

bool floppy_insert(Machine* m, u32 drive, const std::string& name, DiskFile (&files)[2],
                   const ProtectedFiles* protect, bool& in_use, std::string& error) {
  in_use = false;
  const std::optional<DiskImageRef> ref = disk_image_ref(name);
  if (!ref) {
    error = "the disks of a D88 file are numbered from 1 (NAME.d88:1 is the first)";
    return false;
  }
  const std::string& path = ref->file;
  const std::optional<u32> format = disk_image_format(path);
  if (!format) {
    error = "not a floppy image name (.xdf, .hdm, .dup, .img, .2hd, .dim, .d88 or .88d)";
    return false;
  }
  // The other drive's file is found as files[1 - drive], so `drive` must be 0 or 1.
  DiskFile& disk = files[drive];
  InputFile file;
  std::string why;
  if (!disk_file_open(disk, path, *format, ref->disk, files[1 - drive], file, why)) {
    error = "the file " + why;
    return false;
  }
  // Compared by the identity of the opened file, so another name for a protected file is refused
  // too.
  if (const ProtectedFiles::Entry* e = protect ? protect->find(file.identity) : nullptr) {
    disk_file_close(disk);
    error = "it is " + e->what + ", which a write-back would change";
    return false;
  }
  const FddInsertResult result =
      fdd_insert(m->fdd, drive, file.bytes.data(), u32(file.bytes.size()), *format, file.read_only, ref->disk);
  if (result != FDD_INSERTED) {
    disk_file_close(disk);
    error = "the image " + disk_image_refusal(result, file.bytes, ref->disk);
    return false;
  }
  in_use = file.in_use;
  return true;
}

std::string floppy_write_back(DiskFile (&files)[2], u32 drive, const u8* image, u32 size,
                              const ProtectedFiles& protect) {
  std::string message;
  switch (disk_file_write_back(files[drive], files[1 - drive], image, size, protect, message)) {
    case DiskWriteBack::written: return {};
    case DiskWriteBack::no_file:
      return "the changed disk of drive " + std::to_string(drive) + " was not saved: it has no file to go back to (" +
             disk_file_refusal(files[drive]) + ")";
    // Both leave their text in `message`, which is returned below.
    case DiskWriteBack::saved_beside:
    case DiskWriteBack::failed: break;
  }
  return message;
}
