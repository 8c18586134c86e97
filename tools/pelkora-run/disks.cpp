#include "disks.h"

#include "core/machine.h"
#include "host/disk_file.h"
#include "host/disk_image.h"

namespace fs = std::filesystem;

namespace {

void write_back(void* user, u32 drive, const u8* image, u32 size) {
  auto* disks = static_cast<RunnerDisks*>(user);
  if (drive > 1 || disks->path[drive].empty() || !image || !size || !disks->fdd) return;
  std::string why;
  const ProtectedFiles none;
  const std::vector<u8> bytes = disk_image_write_back(disks->path[drive], disks->fdd->drive[drive]);
  if (disk_file_replace(disks->path[drive], bytes.data(), bytes.size(), FileKind::floppy_image, &why,
                        disks->protect ? *disks->protect : none) != DiskWriteResult::written &&
      disks->error.empty())
    disks->error = "could not write the changed disk back to " + disks->path[drive] + " (" + why +
                   "; the file is unchanged)";
}

}  // namespace

std::string disks_file(const std::string& name) {
  const std::optional<DiskImageRef> ref = disk_image_ref(name);
  return ref ? ref->file : name;
}

bool disks_insert(Machine* m, const std::string (&paths)[2], RunnerDisks& disks, std::string& error) {
  m->fdd->write_back = write_back;
  m->fdd->write_back_user = &disks;
  disks.fdd = m->fdd;
  for (i32 drive = 0; drive < 2; ++drive) {
    if (paths[drive].empty()) continue;
    const std::string what = "--fdd" + std::to_string(drive) + " " + paths[drive];
    const std::optional<DiskImageRef> ref = disk_image_ref(paths[drive]);
    if (!ref) {
      error = what + ": the disks of a D88 file are numbered from 1 (NAME.d88:1 is the first)";
      return false;
    }
    const std::string& path = ref->file;
    const std::optional<u32> format = disk_image_format(path);
    if (!format) {
      error = what + ": not a floppy image name (.xdf, .hdm, .dup, .img, .2hd, .dim, .d88 or .88d)";
      return false;
    }
    InputFile file;
    std::string why;
    if (!file_read(path, FileKind::floppy_image, file, why)) {
      error = what + ": the file " + why;
      return false;
    }
    // Two disks of one D88 file may share it: each write-back replaces only its own disk.
    if (drive == 1 && !disks.path[0].empty() && disks.identity[0] == file.identity &&
        (*format != FDD_D88 || disks.disk[0] == ref->disk)) {
      error = what + ": the same file is in drive 0";
      return false;
    }
    if (const ProtectedFiles::Entry* e = disks.protect ? disks.protect->find(file.identity) : nullptr) {
      error = what + ": it is " + e->what + ", which a write-back would change";
      return false;
    }
    const FddInsertResult result =
        fdd_insert(m->fdd, drive, file.bytes.data(), u32(file.bytes.size()), *format, file.read_only, ref->disk);
    if (result != FDD_INSERTED) {
      error = what + ": the image " + disk_image_refusal(result, file.bytes, ref->disk);
      return false;
    }
    disks.path[drive] = path;
    disks.identity[drive] = file.identity;
    disks.disk[drive] = ref->disk;
  }
  return true;
}

bool hdd_attach(Machine* m, const std::string (&paths)[HDD_UNITS], HddImages& images, std::string& error) {
  std::string utf8[HDD_UNITS];
  for (u32 unit = 0; unit < HDD_UNITS; ++unit) {
    const std::u8string name = fs::path(paths[unit]).u8string();
    utf8[unit].assign(name.begin(), name.end());
  }
  hdd_images_attach(&images, utf8);
  for (u32 unit = 0; unit < HDD_UNITS; ++unit)
    if (!paths[unit].empty() && !images.units[unit].attached) {
      error = "--hdd " + std::to_string(unit) + ":" + paths[unit] +
              (images.units[unit].too_short ? ": the hard-disk image is shorter than one block of 256 bytes"
                                            : ": cannot open the hard-disk image");
      return false;
    }
  m->sasi->image_access = hdd_image_access;
  m->sasi->image_access_user = &images;
  m->sram[0x5A] = u8(hdd_images_answering(&images));
  return true;
}
