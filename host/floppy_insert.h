#pragma once
// A floppy image file into a drive, and a changed disk back to its file, for a front end that
// names its images itself (the runner's options, a libretro front end's content).

#include <string>

#include "core/types.h"
#include "disk_file.h"
#include "file_access.h"

struct Machine;

// Reads the image `name` names (a disk of a D88 file as NAME.d88:N) and inserts it into `drive`,
// locked and write-protected when the file is read-only or another program holds it (then
// `in_use`). No image may be one of `protect` (may be null). Two disks of one D88 file may sit in
// the two drives, the same disk twice may not. On failure `error` says why, completing
// "<name>: ...", and the drive and its file stay empty.
bool floppy_insert(Machine* m, u32 drive, const std::string& name, DiskFile (&files)[2],
                   const ProtectedFiles* protect, bool& in_use, std::string& error);

// Writes drive `drive`'s changed disk back to its file; empty when it went there, else the
// message of where it went or why it did not.
std::string floppy_write_back(DiskFile (&files)[2], u32 drive, const u8* image, u32 size,
                              const ProtectedFiles& protect);
