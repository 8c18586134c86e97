#include "sasi.h"

Sasi* sasi_create(Ioc* ioc) {
  auto* s = zalloc<Sasi>();
  if (s) s->ioc = ioc;
  return s;
}

void sasi_destroy(Sasi* sasi) { zfree(sasi); }

void sasi_reset(Sasi*) {}

u8 sasi_read(void*, u32) { return 0; }

void sasi_write(void*, u32, u8) {}

int sasi_dma_request(void*, u32) { return 0; }

// The record holds only links so far: nothing to keep.
void sasi_state(Sasi*, StateStream*, bool) {}
