#include "disk_events.h"

#include <algorithm>
#include <cstdio>

#include "core/machine.h"
#include "disk_file.h"
#include "disk_image.h"
#include "host_platform.h"
#include "paths.h"
#include "profile.h"
#include "resources/texts.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* RECENT_SECTION = "RECENT";

void remember(DiskDrives* drives, i32 drive, const fs::path& path) {
  std::vector<fs::path>& list = drives->recent[drive];
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  list.insert(list.begin(), path);
  if (list.size() > RECENT_FILES) list.resize(RECENT_FILES);
}

void tell(DiskDrives* drives, const char* headline, const std::string& detail) {
  if (!drives->error.empty()) drives->error += "\n\n";
  drives->error += std::string(headline) + "\n" + detail;
}

// A changed disk without a file of its own goes where the user says, else it is told lost.
bool save_disk_elsewhere(DiskDrives* drives, u32 drive, const u8* bytes, u32 size, const ProtectedFiles& protect) {
  const DiskFile& disk = drives->file[drive];
  const std::string lost = "the changed disk of drive " + std::to_string(drive) + " has no file to go back to (" +
                           disk_file_refusal(disk) + ")";
  const char* extension = disk.format == FDD_D88 ? ".d88" : disk.format == FDD_DIM ? ".dim" : ".xdf";
  const fs::path suggested = disk.refused_path.empty() ? fs::path("drive" + std::to_string(drive) + extension)
                                                       : disk.refused_path.filename();
  fs::path chosen;
  if (!drives->platform || !drives->platform->choose_disk_image_to_save(i32(drive), suggested, &chosen)) {
    tell(drives, TEXT_WRITE_BACK_FAILED, lost + "; it was not saved");
    return false;
  }
  std::string why;
  if (disk_file_replace(chosen, bytes, size, FileKind::floppy_image, &why, protect) == DiskWriteResult::written)
    return true;
  tell(drives, TEXT_WRITE_BACK_FAILED, lost + "; " + why);
  return false;
}

bool save_changed_disk(DiskDrives* drives, u32 drive, const u8* bytes, u32 size) {
  const ProtectedFiles protect = drives->protected_files ? drives->protected_files() : ProtectedFiles{};
  std::string message;
  switch (disk_file_write_back(drives->file[drive], drives->file[1 - drive], bytes, size, protect, message)) {
    case DiskWriteBack::written: return true;
    case DiskWriteBack::no_file: return save_disk_elsewhere(drives, drive, bytes, size, protect);
    case DiskWriteBack::saved_beside: tell(drives, TEXT_WRITE_BACK_FAILED, message); return true;
    case DiskWriteBack::failed: break;
  }
  tell(drives, TEXT_WRITE_BACK_FAILED, message);
  return false;
}

void write_back_image(void* user, u32 drive, const u8* bytes, u32 size) {
  if (drive <= 1 && bytes && size) save_changed_disk(static_cast<DiskDrives*>(user), drive, bytes, size);
}

// Which disk of a file holding several goes in when its name does not say: the user's choice, the
// first without a platform to ask; false when the choice was cancelled.
bool choose_disk(DiskDrives* drives, i32 drive, u32 format, const fs::path& file, u32* disk) {
  InputFile in;
  std::string why;
  if (format != FDD_D88 || !drives->platform || !file_read(file, FileKind::floppy_image, in, why)) return true;
  const std::vector<std::string> names = disk_image_disk_names(format, in.bytes);
  return names.size() < 2 || drives->platform->choose_disk(drive, names, disk);
}

// The recent list keeps the disk of a multi-disk image, so that it opens the same disk again.
void insert_disk_image(DiskDrives* drives, Machine* m, i32 drive, const fs::path& path) {
  const std::string name = path_to_utf8(path);
  const std::optional<DiskImageRef> ref = disk_image_ref(name);
  const std::optional<u32> format = ref ? disk_image_format(ref->file) : std::nullopt;
  DiskFile& disk = drives->file[drive];
  // A disk still in the drive goes back to its own file before the new one takes the drive's.
  if (fdd_has_disk(m->fdd, drive)) fdd_eject(m->fdd, drive);
  const fs::path file_path = ref ? path_from_utf8(ref->file) : path;
  u32 number = ref ? ref->disk : 0;
  if (format && !ref->numbered && !choose_disk(drives, drive, *format, file_path, &number)) return;
  InputFile file;
  std::string why;
  if (!ref) why = "names no disk: the disks of a D88 file are numbered from 1";
  else if (!format) why = "is not a floppy image name (.xdf, .hdm, .dup, .img, .2hd, .dim, .d88 or .88d)";
  else if (disk_file_open(disk, file_path, *format, number, drives->file[1 - drive], file, why)) {
    const FddInsertResult result =
        fdd_insert(m->fdd, drive, file.bytes.data(), u32(file.bytes.size()), *format, file.read_only, number);
    if (result != FDD_INSERTED) why = disk_image_refusal(result, file.bytes, number);
  }
  if (!why.empty()) {
    disk_file_close(disk);
    tell(drives, TEXT_IMAGE_REFUSED, name + " " + why);
    return;
  }
  if (file.in_use) tell(drives, TEXT_IMAGE_IN_USE, ref->file);
  const bool several = disk_image_disk_names(*format, file.bytes).size() > 1;
  remember(drives, drive, several ? path_from_utf8(disk_image_numbered(ref->file, number)) : path);
}

}  // namespace

size_t queue_disk_change(DiskDrives* drives, i32 drive, const fs::path& path) {
  drives->events.push_back({drive, {}});
  drives->events.push_back({drive, path});
  return drives->events.size();
}

size_t queue_disk_eject(DiskDrives* drives, i32 drive) {
  drives->events.push_back({drive, {}});
  return drives->events.size();
}

void drop_disk_images(DiskDrives* drives, const std::vector<fs::path>& files, i32 x, i32 width) {
  if (files.size() == 1) queue_disk_change(drives, x > width / 2 ? 1 : 0, files[0]);
  for (size_t i = 0; files.size() > 1 && i < 2; ++i) queue_disk_change(drives, i32(i), files[i]);
}

bool process_disk_event(DiskDrives* drives, Machine* m) {
  if (drives->events.empty()) return false;
  const DiskEvent event = drives->events.front();
  drives->events.pop_front();
  if (!m) return true;
  if (event.path.empty()) {
    fdd_eject(m->fdd, event.drive);
    disk_file_close(drives->file[event.drive]);
  } else {
    insert_disk_image(drives, m, event.drive, event.path);
  }
  return true;
}

void disk_drives_attach(DiskDrives* drives, Machine* m) {
  m->fdd->write_back = write_back_image;
  m->fdd->write_back_user = drives;
}

void disk_drives_save_changes(DiskDrives* drives, Machine* m) {
  for (u32 d = 0; d < 2; ++d) {
    FloppyDrive& drive = m->fdd->drive[d];
    if (!drive.modified || !drive.image || (drive.format && !drive.format->flush(&drive))) continue;
    if (save_changed_disk(drives, d, drive.image, drive.image_size)) drive.modified = 0;
  }
}

void disk_drives_adopt_state(DiskDrives* drives, const Machine* m, const fs::path (&paths)[2]) {
  // The disks leaving the drives give up their files first: a state often names the same ones.
  for (DiskFile& disk : drives->file) disk_file_close(disk);
  const ProtectedFiles protect = drives->protected_files ? drives->protected_files() : ProtectedFiles{};
  for (i32 d = 0; d < 2; ++d) {
    const FloppyDrive& drive = m->fdd->drive[d];
    if (drive.image)
      disk_file_adopt(drives->file[d], paths[d], drive.image_size, drive.format_type, drive.disk, drives->file[1 - d],
                      protect);
  }
}

std::string disk_image_name(const fs::path& path) {
  std::string name = path_to_utf8(path.filename());
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

std::string disk_drive_name(const DiskDrives* drives, i32 drive) {
  const DiskFile& disk = drives->file[drive];
  if (!disk.path.empty()) return disk_image_name(disk.path);
  if (disk.refused_path.empty() && disk.refused_why.empty()) return {};
  return (disk.refused_path.empty() ? std::string() : disk_image_name(disk.refused_path)) + "*";
}

void recent_load(DiskDrives* drives, const Profile& profile) {
  for (i32 drive = 0; drive < 2; ++drive) {
    drives->recent[drive].clear();
    for (u32 i = 0; i < RECENT_FILES; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "FDD%d_%u", drive, i + 1);
      const std::string path = profile.get_string(RECENT_SECTION, key, "");
      if (!path.empty()) drives->recent[drive].push_back(path_from_utf8(path));
    }
  }
}

void recent_save(const DiskDrives* drives, Profile* profile) {
  for (i32 drive = 0; drive < 2; ++drive)
    for (u32 i = 0; i < RECENT_FILES; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "FDD%d_%u", drive, i + 1);
      profile->set_string(RECENT_SECTION, key, i < drives->recent[drive].size() ? path_to_utf8(drives->recent[drive][i]) : "");
    }
}
