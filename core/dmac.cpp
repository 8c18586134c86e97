#include "dmac.h"

namespace {

int no_request(void*, u32) { return 0; }

}  // namespace

Dmac* dmac_create(CpuCore* cpu, MemoryBus* bus) {
  auto* d = zalloc<Dmac>();
  if (!d) return nullptr;
  d->cpu = cpu;
  d->bus = bus;
  for (auto& r : d->request) r = no_request;
  dmac_reset(d);
  return d;
}

void dmac_destroy(Dmac* dmac) { zfree(dmac); }

void dmac_reset(Dmac*) {}

u8 dmac_read(void*, u32) { return 0; }

void dmac_write(void*, u32, u8) {}

int dmac_service(Dmac*, u32) { return 0; }

i32 dmac_acknowledge(Dmac*) { return -1; }

int dmac_bus_error(Dmac* dmac, u32, int is_read) {
  if (!dmac->busy) return 0;
  dmac->bus_error |= is_read ? 1 : 2;
  return 1;
}
