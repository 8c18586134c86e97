#include "machine_restart.h"

#include "core/bus.h"
#include "core/machine.h"

namespace {

constexpr u32 IPL_VECTORS = 0xFF0000 - 0xFE0000;

}  // namespace

void machine_restart(Machine* m, const u8* ipl) {
  machine_reset(m);
  for (u32 i = 0; i < 8; ++i) m->ram[i ^ 1] = ipl[IPL_VECTORS + i];
  // Written past the bus, so snapshots must be told.
  bus_mark_written(m->bus, 0);
  cpu_reset(m->cpu);
}
