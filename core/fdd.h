#pragma once
// The two floppy drives: whole disk images in memory, their format handlers, write protection,
// the media-change request and the front-panel lamps.

#include "types.h"

struct Ioc;

struct FloppyDrives {
  Ioc* ioc;
};

FloppyDrives* fdd_create(Ioc* ioc);
void fdd_destroy(FloppyDrives* fdd);
int fdd_eject(FloppyDrives* fdd, i32 drive);
void fdd_update_lamps(FloppyDrives* fdd, f64 seconds);
