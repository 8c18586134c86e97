#pragma once
// Floppy images in the runner: inserted at the start, or brought by a loaded state, and written
// back when the machine ejects them.

#include <filesystem>
#include <string>
#include <vector>

#include "host/disk_file.h"
#include "host/file_access.h"
#include "host/hdd_image.h"

struct Machine;

struct RunnerDisks {
  DiskFile file[2];
  // The run's other files, which a write-back never replaces.
  const ProtectedFiles* protect = nullptr;
  // Every failed write-back, each with its reason.
  std::vector<std::string> errors;
};

// The file an --fdd0 or --fdd1 name stands for: a multi-disk D88 name without its ":N".
std::string disks_file(const std::string& name);

// Reads each given image and inserts it; the disks' write-back then goes to their files, which a
// failed write never damages. A read-only image, or one another program holds, is inserted
// write-protected; `notes` gets a line for each one held elsewhere. Two disks of one D88 file may
// sit in the two drives, the same disk twice may not.
bool disks_insert(Machine* m, const std::string (&paths)[2], RunnerDisks& disks, std::vector<std::string>& notes,
                  std::string& error);

// After a state was loaded: the disks it brought go back to the files it names, under the rule of
// disk_file_adopt, with `protect` the run's other files. An --fdd0 or --fdd1 given with a state
// must name the file the state names for that drive, else the run is refused: a state's disk never
// replaces another file. `notes` gets a line for each disk that has no file to go back to.
bool disks_adopt_state(Machine* m, const std::string (&given)[2], const std::filesystem::path (&named)[2],
                       const ProtectedFiles& protect, RunnerDisks& disks, std::vector<std::string>& notes,
                       std::string& error);

// Opens each given hard-disk image as its unit, gives the controller its block access and tells
// the SRAM how many disks answer, as the program's default settings do. No image may be one of
// `protect`.
bool hdd_attach(Machine* m, const std::string (&paths)[HDD_UNITS], const ProtectedFiles& protect, HddImages& images,
                std::vector<std::string>& notes, std::string& error);
