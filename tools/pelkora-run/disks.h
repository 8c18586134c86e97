#pragma once
// Floppy images in the runner: inserted at the start, written back when the machine ejects them.

#include <string>

#include "host/file_access.h"
#include "host/hdd_image.h"

struct FloppyDrives;
struct Machine;

struct RunnerDisks {
  std::string path[2];
  FileIdentity identity[2];
  // The run's other files, which a write-back never replaces.
  const ProtectedFiles* protect = nullptr;
  // The machine's drives, whose images the write-back takes.
  const FloppyDrives* fdd = nullptr;
  u32 disk[2] = {};  // which disk of its file each drive holds
  std::string error;  // the first failed write-back
};

// The file an --fdd0 or --fdd1 name stands for: a multi-disk D88 name without its ":N".
std::string disks_file(const std::string& name);

// Reads each given image and inserts it; the disks' write-back then goes to their files, which a
// failed write never damages. A read-only image is inserted write-protected.
bool disks_insert(Machine* m, const std::string (&paths)[2], RunnerDisks& disks, std::string& error);

// Opens each given hard-disk image as its unit, gives the controller its block access and tells
// the SRAM how many disks answer, as the program's default settings do.
bool hdd_attach(Machine* m, const std::string (&paths)[HDD_UNITS], HddImages& images, std::string& error);
