#pragma once
// Floppy images in the runner: inserted at the start, written back when the machine ejects them.

#include <string>

struct Machine;

struct RunnerDisks {
  std::string path[2];
  std::string error;  // the first failed write-back
};

// Reads each given image and inserts it; the disks' write-back then goes to their files, which a
// failed write never damages.
bool disks_insert(Machine* m, const std::string (&paths)[2], RunnerDisks& disks, std::string& error);
