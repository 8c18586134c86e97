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
#include "menu_model.h"

struct FloppyDrives;
struct Machine;
class Profile;

// An empty path asks for an eject. A multi-disk D88 file's disk may be named "FILE.d88:N".
struct DiskEvent {
  i32 drive;
  std::filesystem::path path;
};

struct DiskDrives {
  std::deque<DiskEvent> events;
  // The file of each drive's image, the target of its write-back.
  std::filesystem::path image_path[2];
  // Newest first, at most RECENT_FILES.
  std::vector<std::filesystem::path> recent[2];
  // What went wrong with the last insert or write-back, for a message between frames.
  std::string error;
  // Asks which disk of an image holding several to insert, when its name does not say; without
  // it the first goes in.
  std::function<bool(i32 drive, const std::vector<std::string>& names, u32* chosen)> choose_disk;
  // The machine's drives, whose images the write-back takes; set by disk_drives_attach.
  const FloppyDrives* fdd = nullptr;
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
// The name the status bar shows for a path: its file name in capitals.
std::string disk_image_name(const std::filesystem::path& path);

// The recent images are kept in the settings file's "RECENT" section.
void recent_load(DiskDrives* drives, const Profile& profile);
void recent_save(const DiskDrives* drives, Profile* profile);
