#include "fdc.h"

Fdc* fdc_create(Ioc* ioc, FloppyDrives* drives) {
  auto* f = zalloc<Fdc>();
  if (!f) return nullptr;
  f->ioc = ioc;
  f->drives = drives;
  f->selected_drive = -1;
  return f;
}

void fdc_destroy(Fdc* fdc) { zfree(fdc); }

void fdc_reset(Fdc*) {}

u8 fdc_read(void*, u32) { return 0xFF; }

void fdc_write(void*, u32, u8) {}

int fdc_dma_request(void*, u32) { return 0; }
