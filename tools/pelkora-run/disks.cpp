/*
 * Connects floppy and hard-disk images on the host to the machine's drives and its SASI
 * controller. Both floppy routes, a fresh insert and a loaded state, first register one write-back
 * callback, which later finds the target file in RunnerDisks by drive number. The machine keeps
 * the addresses of the RunnerDisks and HddImages passed in, so both must outlive it.
 */
#include "disks.h"

#include "core/machine.h"
#include "host/disk_image.h"
#include "host/floppy_insert.h"
#include "host/paths.h"

namespace fs = std::filesystem;

namespace {

// Returns nothing to the machine, so a failure is kept in `errors` for the caller to report after
// the drives are emptied. An empty message means success.
void write_back(void* user, u32 drive, const u8* image, u32 size) {
  auto* disks = static_cast<RunnerDisks*>(user);
  if (drive > 1 || !image || !size) return;
  const ProtectedFiles none;
  std::string message = floppy_write_back(disks->file, drive, image, size, disks->protect ? *disks->protect : none);
  if (!message.empty()) disks->errors.push_back(message);
}

void attach_write_back(Machine* m, RunnerDisks& disks) {
  m->fdd->write_back = write_back;
  m->fdd->write_back_user = &disks;
}

}  // namespace

std::string disks_file(const std::string& name) {
  // A name that yields no reference is used whole, so the caller still has a path to test.
  const std::optional<DiskImageRef> ref = disk_image_ref(name);
  return ref ? ref->file : name;
}

bool disks_insert(Machine* m, const std::string (&paths)[2], RunnerDisks& disks, std::vector<std::string>& notes,
                  std::string& error) {
  attach_write_back(m, disks);
  for (i32 drive = 0; drive < 2; ++drive) {
    if (paths[drive].empty()) continue;
    const std::string what = "--fdd" + std::to_string(drive) + " " + paths[drive];
    bool in_use = false;
    // A refusal at drive 1 does not take drive 0's disk out again; the caller has to give up the
    // machine.
    if (!floppy_insert(m, u32(drive), paths[drive], disks.file, disks.protect, in_use, error)) {
      error = what + ": " + error;
      return false;
    }
    if (in_use) notes.push_back(what + ": another program holds the image, so it went in write-protected");
  }
  return true;
}

bool disks_adopt_state(Machine* m, const std::string (&given)[2], const fs::path (&named)[2],
                       const ProtectedFiles& protect, RunnerDisks& disks, std::vector<std::string>& notes,
                       std::string& error) {
  // A run that loads a state skips disks_insert, so the callback has to be set here.
  attach_write_back(m, disks);
  fs::path target[2];
  for (i32 drive = 0; drive < 2; ++drive) {
    disk_file_close(disks.file[drive]);
    target[drive] = named[drive];
    if (given[drive].empty()) continue;
    const std::string what = "--fdd" + std::to_string(drive) + " " + given[drive];
    const std::string file = disks_file(given[drive]);
    FileIdentity a, b;
    // Identities are compared, not spellings, so two different paths to one file pass. A given
    // file that cannot be identified is refused too.
    if (!file_identity(file, a) || named[drive].empty() || !file_identity(named[drive], b) || a != b) {
      error = what + ": the state's drive " + std::to_string(drive) +
              (named[drive].empty() ? " names no file" : " holds the disk of " + path_to_utf8(named[drive])) +
              ", and a state's disk goes back only to its own file: give that file or leave --fdd" +
              std::to_string(drive) + " out";
      return false;
    }
    // The name given here, which is whole and means the same file from this folder.
    target[drive] = fs::absolute(file);
  }
  // Adoption waits until both drives have passed the checks above. Each call also gets the other
  // drive's entry: closed by now for drive 0, already adopted for drive 1.
  for (i32 drive = 0; drive < 2; ++drive) {
    const FloppyDrive& d = m->fdd->drive[drive];
    if (!d.image) continue;
    DiskFile& disk = disks.file[drive];
    disk_file_adopt(disk, target[drive], d.image_size, d.format_type, d.disk, disks.file[1 - drive], protect);
    if (disk.path.empty())
      notes.push_back("drive " + std::to_string(drive) + ": the state's disk has no file to go back to (" +
                      disk_file_refusal(disk) + "); if the X68000 changes it, the change is not saved");
  }
  return true;
}

bool hdd_attach(Machine* m, const std::string (&paths)[HDD_UNITS], const ProtectedFiles& protect, HddImages& images,
                std::vector<std::string>& notes, std::string& error) {
  std::string utf8[HDD_UNITS];
  for (u32 unit = 0; unit < HDD_UNITS; ++unit) {
    const std::u8string name = fs::path(paths[unit]).u8string();
    utf8[unit].assign(name.begin(), name.end());
  }
  hdd_images_attach(&images, utf8, protect);
  for (u32 unit = 0; unit < HDD_UNITS; ++unit) {
    const std::string what = "--hdd " + std::to_string(unit) + ":" + paths[unit];
    if (!paths[unit].empty() && !images.units[unit].attached) {
      error = what + ": the hard-disk image " + images.units[unit].refused;
      return false;
    }
    if (images.units[unit].in_use) notes.push_back(what + ": another program holds the image, so it is read-only");
  }
  m->sasi->image_access = hdd_image_access;
  m->sasi->image_access_user = &images;
  // Must follow the copying of an SRAM file into the machine, which would overwrite this count.
  m->sram[0x5A] = u8(hdd_images_answering(&images));
  return true;
}
