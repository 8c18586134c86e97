#include "fdd.h"

FloppyDrives* fdd_create(Ioc* ioc) {
  auto* f = zalloc<FloppyDrives>();
  if (f) f->ioc = ioc;
  return f;
}

void fdd_destroy(FloppyDrives* fdd) { zfree(fdd); }

int fdd_eject(FloppyDrives*, i32 drive) { return drive == 0 || drive == 1; }

void fdd_update_lamps(FloppyDrives*, f64) {}
