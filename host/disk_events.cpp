/*
 * Applies queued disk changes to the emulated drives and keeps three things in step: the disk in
 * the machine's drive, the DiskFile its changes go back to, and the recent list. An insert ejects
 * the old disk, opens the file, hands its bytes to fdd_insert and only then remembers the path; a
 * refusal closes the drive's file and adds to `error`. Changed bytes come in through the callback
 * set by disk_drives_attach or through disk_drives_save_changes, and both ways lead to
 * save_changed_disk.
 */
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
// The keys of each recent list, numbered from 1.
constexpr const char* RECENT_KEYS[3] = {"FDD0", "FDD1", "HDD"};

// An equal path is erased before the insert, so choosing an old entry again moves it to the front
// and pushes nothing else out.
void remember(DiskDrives* drives, i32 drive, const fs::path& path) {
  std::vector<fs::path>& list = drives->recent[drive];
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  list.insert(list.begin(), path);
  if (list.size() > RECENT_FILES) list.resize(RECENT_FILES);
}

// Appends after a blank line instead of overwriting, since one insert can report both the old
// disk's failed write-back and the new image's refusal.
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
  // A disk with no refused path gets a made-up name: a D88 disk in drive 1 is suggested as
  // "drive1.d88".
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

// True means the bytes reached some file, also when that is a copy beside the original, and lets
// disk_drives_save_changes clear the drive's modified flag. The other drive's DiskFile goes along
// because two disks of one D88 file share a lock and a stamp.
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

// `user` is the DiskDrives given by disk_drives_attach. Drive numbers above 1 are ignored, because
// `file` has two entries and 1 - drive would wrap. The result is dropped, so a failure shows only
// in `error`.
void write_back_image(void* user, u32 drive, const u8* bytes, u32 size) {
  if (drive <= 1 && bytes && size) save_changed_disk(static_cast<DiskDrives*>(user), drive, bytes, size);
}

// The drive's refusals the program words itself, as the message's own line; the others are told
// after the image's name.
const char* refusal_text(FddInsertResult result) {
  switch (result) {
    case FDD_EMPTY_IMAGE: return TEXT_IMAGE_EMPTY;
    case FDD_WRONG_SIZE: return TEXT_IMAGE_WRONG_SIZE;
    case FDD_BAD_HEADER: return TEXT_IMAGE_BAD_HEADER;
    case FDD_TRUNCATED: return TEXT_IMAGE_TRUNCATED;
    case FDD_OUT_OF_MEMORY: return TEXT_IMAGE_NO_MEMORY;
    // Null sends insert_failure on to disk_image_refusal, which words these two from the image's
    // bytes and the disk number.
    case FDD_DAMAGED:
    case FDD_NO_SUCH_DISK: return nullptr;
    default: return TEXT_IMAGE_UNREADABLE;
  }
}

// Which disk of a file holding several goes in when its name does not say: the user's choice, the
// first without a platform to ask; false when the choice was cancelled.
bool choose_disk(DiskDrives* drives, i32 drive, u32 format, const fs::path& file, u32* disk) {
  InputFile in;
  std::string why;
  // An unreadable file counts as chosen too, and `why` is dropped here: insert_failure opens the
  // file again and reports the reason.
  if (format != FDD_D88 || !drives->platform || !file_read(file, FileKind::floppy_image, in, why)) return true;
  const std::vector<std::string> names = disk_image_disk_names(format, in.bytes);
  return names.size() < 2 || drives->platform->choose_disk(drive, names, disk);
}

// The disk in the drive, or why not: a line of its own, or the rest of a sentence that begins
// with the image's name.
std::string insert_failure(DiskDrives* drives, Machine* m, i32 drive, const std::optional<DiskImageRef>& ref,
                           const fs::path& file_path, u32 number, InputFile& file) {
  // Each text starts with a space or a line break because the caller puts it straight after the
  // image's name.
  if (!ref) return " names no disk: the disks of a D88 file are numbered from 1";
  const std::optional<u32> format = disk_image_format(ref->file);
  if (!format) return std::string("\n") + TEXT_IMAGE_NOT_NAMED;
  std::error_code ec;
  if (!fs::exists(file_path, ec)) return std::string("\n") + TEXT_IMAGE_MISSING;
  std::string why;
  // On success this has already filled the drive's DiskFile, so when fdd_insert then refuses the
  // bytes, insert_disk_image has to close it again.
  if (!disk_file_open(drives->file[drive], file_path, *format, number, drives->file[1 - drive], file, why))
    return " " + why;
  const FddInsertResult result =
      fdd_insert(m->fdd, drive, file.bytes.data(), u32(file.bytes.size()), *format, file.read_only, number);
  if (result == FDD_INSERTED) return {};
  if (const char* text = refusal_text(result)) return std::string("\n") + text;
  return " " + disk_image_refusal(result, file.bytes, number);
}

// The recent list keeps the disk of a multi-disk image, so that it opens the same disk again.
void insert_disk_image(DiskDrives* drives, Machine* m, i32 drive, const fs::path& path) {
  const std::string name = path_to_utf8(path);
  const std::optional<DiskImageRef> ref = disk_image_ref(name);
  const std::optional<u32> format = ref ? disk_image_format(ref->file) : std::nullopt;
  // A disk still in the drive goes back to its own file before the new one takes the drive's.
  if (fdd_has_disk(m->fdd, drive)) fdd_eject(m->fdd, drive);
  const fs::path file_path = ref ? path_from_utf8(ref->file) : path;
  u32 number = ref ? ref->disk : 0;
  // A cancelled choice ends without a message and without a disk in the drive, since the old one
  // was ejected above.
  if (format && !ref->numbered && !choose_disk(drives, drive, *format, file_path, &number)) return;
  InputFile file;
  if (const std::string why = insert_failure(drives, m, drive, ref, file_path, number, file); !why.empty()) {
    disk_file_close(drives->file[drive]);
    tell(drives, TEXT_IMAGE_REFUSED, name + why);
    return;
  }
  // An empty `why` proves that `ref` and `format` are both set, so they can be dereferenced from
  // here on. A file in use elsewhere is reported but stays inserted.
  if (file.in_use) tell(drives, TEXT_IMAGE_IN_USE, ref->file);
  const bool several = disk_image_disk_names(*format, file.bytes).size() > 1;
  remember(drives, drive, several ? path_from_utf8(disk_image_numbered(ref->file, number)) : path);
}

}  // namespace

// The eject is queued without looking at the drive, because an event still waiting may put a disk
// there first.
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
  // The middle itself belongs to drive 0: at a width of 640, x = 320 goes to drive 0 and x = 321
  // to drive 1.
  if (files.size() == 1) queue_disk_change(drives, x > width / 2 ? 1 : 0, files[0]);
  for (size_t i = 0; files.size() > 1 && i < 2; ++i) queue_disk_change(drives, i32(i), files[i]);
}

bool process_disk_event(DiskDrives* drives, Machine* m) {
  if (drives->events.empty()) return false;
  const DiskEvent event = drives->events.front();
  drives->events.pop_front();
  // Without a machine the event is used up all the same, and the result is still true.
  if (!m) return true;
  if (event.path.empty()) {
    // The eject comes before the close, because the write-back of a changed disk needs the drive's
    // DiskFile with its path, stamp and lock.
    fdd_eject(m->fdd, event.drive);
    disk_file_close(drives->file[event.drive]);
  } else {
    insert_disk_image(drives, m, event.drive, event.path);
  }
  return true;
}

// The machine keeps a plain pointer, so `drives` must stay where it is for as long as the machine
// may write back.
void disk_drives_attach(DiskDrives* drives, Machine* m) {
  m->fdd->write_back = write_back_image;
  m->fdd->write_back_user = drives;
}

void disk_drives_save_changes(DiskDrives* drives, Machine* m) {
  for (u32 d = 0; d < 2; ++d) {
    FloppyDrive& drive = m->fdd->drive[d];
    // The format's flush has to succeed before the bytes of `image` are saved; otherwise the drive
    // is passed over with `modified` still set.
    if (!drive.modified || !drive.image || (drive.format && !drive.format->flush(&drive))) continue;
    if (save_changed_disk(drives, d, drive.image, drive.image_size)) drive.modified = 0;
  }
}

void disk_drives_adopt_state(DiskDrives* drives, const Machine* m, const fs::path (&paths)[2]) {
  // The disks leaving the drives give up their files first: a state often names the same ones.
  for (DiskFile& disk : drives->file) disk_file_close(disk);
  const ProtectedFiles protect = drives->protected_files ? drives->protected_files() : ProtectedFiles{};
  // Drive 0 goes first, while drive 1's file is still closed. If the state names the same image
  // for both and drive 0 takes it, drive 1 is refused.
  for (i32 d = 0; d < 2; ++d) {
    const FloppyDrive& drive = m->fdd->drive[d];
    if (drive.image)
      disk_file_adopt(drives->file[d], paths[d], drive.image_size, drive.format_type, drive.disk, drives->file[1 - d],
                      protect);
  }
}

// Only a to z are raised; the bytes of other UTF-8 characters lie outside that range and pass
// unchanged.
std::string disk_image_name(const fs::path& path) {
  std::string name = path_to_utf8(path.filename());
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

// A file "game.xdf" shows as "GAME.XDF", the same file refused as "GAME.XDF*", a disk for which
// the state named no file as "*" alone, and a drive with neither file nor refusal as nothing.
std::string disk_drive_name(const DiskDrives* drives, i32 drive) {
  const DiskFile& disk = drives->file[drive];
  if (!disk.path.empty()) return disk_image_name(disk.path);
  if (disk.refused_path.empty() && disk.refused_why.empty()) return {};
  return (disk.refused_path.empty() ? std::string() : disk_image_name(disk.refused_path)) + "*";
}

// A command that is neither the hard disks' nor drive 0's falls to drive 1's list.
const std::vector<fs::path>& recent_list(const DiskDrives* drives, u32 first_command) {
  if (first_command == CMD_RECENT_HDD) return drives->recent[RECENT_HARD_DISKS];
  return drives->recent[first_command == CMD_RECENT_FDD0 ? 0 : 1];
}

void remember_hard_disk(DiskDrives* drives, const fs::path& path) {
  if (!path.empty()) remember(drives, RECENT_HARD_DISKS, path);
}

void recent_load(DiskDrives* drives, const Profile& profile) {
  for (i32 list = 0; list < 3; ++list) {
    drives->recent[list].clear();
    for (u32 i = 0; i < RECENT_FILES; ++i) {
      char key[16];
      // Keys count from 1, so the first entry of drive 0 is "FDD0_1".
      std::snprintf(key, sizeof key, "%s_%u", RECENT_KEYS[list], i + 1);
      const std::string path = profile.get_string(RECENT_SECTION, key, "");
      // Empty entries are skipped, so a gap in the file closes up and the next save renumbers what
      // follows.
      if (!path.empty()) drives->recent[list].push_back(path_from_utf8(path));
    }
  }
}

void recent_save(const DiskDrives* drives, Profile* profile) {
  for (i32 list = 0; list < 3; ++list)
    for (u32 i = 0; i < RECENT_FILES; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%s_%u", RECENT_KEYS[list], i + 1);
      // Unused slots are written as empty text, so that entries of a longer list saved earlier do
      // not come back at the next load.
      profile->set_string(RECENT_SECTION, key, i < drives->recent[list].size() ? path_to_utf8(drives->recent[list][i]) : "");
    }
}
