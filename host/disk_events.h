#pragma once
// The host side of the floppy drives: disk changes asked for by the menu, drag and drop or the
// command line wait in a queue and are applied between frames, one per frame, so that an eject
// and the insert after it reach the machine as two media changes. A changed image is written back
// to its file when its disk leaves the drive.

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "disk_file.h"
#include "menu_model.h"

struct Machine;
class HostPlatform;
class Profile;

constexpr i32 RECENT_HARD_DISKS = 2;

// An empty path asks for an eject. A multi-disk D88 file's disk may be named "FILE.d88:N".
struct DiskEvent {
  i32 drive;
  std::filesystem::path path;
};

struct DiskDrives {
  std::deque<DiskEvent> events;
  // The file of each drive's image, the target of its write-back: for a disk of a D88 file, the
  // whole file, with the disk's number beside it.
  DiskFile file[2];
  // Newest first, at most RECENT_FILES: the images of drive 0 and 1, then the hard disks.
  std::vector<std::filesystem::path> recent[3];
  // What went wrong with the last insert or write-back, for a message between frames.
  std::string error;
  // Asked which disk of an image holding several goes in when its name does not say (else the
  // first), and where a changed disk without a file of its own goes (else it is not saved).
  HostPlatform* platform = nullptr;
  // The program's files, which no write-back may replace.
  std::function<ProtectedFiles()> protected_files;
};

// An eject, then the insert of `path`; returns the queue's length.
size_t queue_disk_change(DiskDrives* drives, i32 drive, const std::filesystem::path& path);
size_t queue_disk_eject(DiskDrives* drives, i32 drive);
// Files dropped at client x of a client `width` wide: one goes to drive 1 right of the middle,
// else to drive 0; of several the first goes to drive 0 and the second to drive 1.
void drop_disk_images(DiskDrives* drives, const std::vector<std::filesystem::path>& files, i32 x, i32 width);
// Applies the oldest event; true when there was one.
bool process_disk_event(DiskDrives* drives, Machine* machine);
// Installs the write-back of changed images into their files.
void disk_drives_attach(DiskDrives* drives, Machine* machine);
// Writes each changed disk back as its eject would, keeping it in its drive: a state about to be
// loaded replaces the disks without a word.
void disk_drives_save_changes(DiskDrives* drives, Machine* machine);
// The files a loaded state names for the disks now in the drives (rule of disk_file_adopt).
void disk_drives_adopt_state(DiskDrives* drives, const Machine* machine, const std::filesystem::path (&paths)[2]);
// The name the status bar shows for a path: its file name in capitals.
std::string disk_image_name(const std::filesystem::path& path);
// The status bar's name of a drive's disk, marked "*" when a changed disk would have no file.
std::string disk_drive_name(const DiskDrives* drives, i32 drive);

// The recent list a Recent menu entry shows, by the entry's first command.
const std::vector<std::filesystem::path>& recent_list(const DiskDrives* drives, u32 first_command);
// A hard-disk image just chosen, first among the recent ones.
void remember_hard_disk(DiskDrives* drives, const std::filesystem::path& path);
// The recent images are kept in the settings file's "RECENT" section.
void recent_load(DiskDrives* drives, const Profile& profile);
void recent_save(const DiskDrives* drives, Profile* profile);
