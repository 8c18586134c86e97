#include "disk_events.h"

#include <algorithm>
#include <cstdio>

#include "core/machine.h"
#include "disk_file.h"
#include "disk_image.h"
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

void write_back_image(void* user, u32 drive, const u8* bytes, u32 size) {
  auto* drives = static_cast<DiskDrives*>(user);
  if (drive > 1 || drives->image_path[drive].empty() || !bytes || size == 0 || !drives->fdd) return;
  const std::vector<u8> image = disk_image_write_back(drives->image_path[drive], drives->fdd->drive[drive]);
  if (disk_file_replace(drives->image_path[drive], image.data(), image.size()) != DiskWriteResult::written)
    drives->error = std::string(TEXT_WRITE_BACK_FAILED) + "\n" + path_to_utf8(drives->image_path[drive]);
}

// The recent list keeps the disk of a multi-disk image, so that it opens the same disk again.
void insert_disk_image(DiskDrives* drives, Machine* m, i32 drive, const fs::path& path) {
  const std::string name = path_to_utf8(path);
  const std::optional<DiskImageRef> ref = disk_image_ref(name);
  const std::optional<u32> format = ref ? disk_image_format(ref->file) : std::nullopt;
  const std::string refused = std::string(TEXT_IMAGE_REFUSED) + "\n" + name;
  InputFile file;
  std::string why;
  if (!format || !file_read(path_from_utf8(ref->file), FileKind::floppy_image, file, why) || file.bytes.empty()) {
    drives->error = refused;
    return;
  }
  u32 disk = ref->disk;
  const std::vector<std::string> names = disk_image_disk_names(*format, file.bytes);
  if (!ref->numbered && names.size() > 1 && drives->choose_disk && !drives->choose_disk(drive, names, &disk)) return;
  const FddInsertResult result =
      fdd_insert(m->fdd, drive, file.bytes.data(), u32(file.bytes.size()), *format, file.read_only, disk);
  if (result != FDD_INSERTED) {
    drives->error = refused + " " + disk_image_refusal(result, file.bytes, disk);
    return;
  }
  drives->image_path[drive] = path_from_utf8(ref->file);
  remember(drives, drive, names.size() > 1 ? path_from_utf8(disk_image_numbered(ref->file, disk)) : path);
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
    drives->image_path[event.drive].clear();
  } else {
    insert_disk_image(drives, m, event.drive, event.path);
  }
  return true;
}

void disk_drives_attach(DiskDrives* drives, Machine* m) {
  m->fdd->write_back = write_back_image;
  m->fdd->write_back_user = drives;
  drives->fdd = m->fdd;
}

std::string disk_image_name(const fs::path& path) {
  std::string name = path_to_utf8(path.filename());
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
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
