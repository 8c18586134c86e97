#pragma once
// The HD63450 DMA controller: four channels between memory and the floppy controller, the SASI
// controller and the ADPCM, with level-3 interrupts.

#include "types.h"

struct CpuCore;
struct MemoryBus;

using DmacRequest = int (*)(void* user, u32 channel);

struct DmacChannel {
  u8 raw[80];
};

static_assert(sizeof(DmacChannel) == 80);

struct Dmac {
  CpuCore* cpu;
  MemoryBus* bus;
  DmacRequest request[4];
  void* request_user[4];
  DmacChannel channel[4];
  u32 irq_pending;
  u32 irq_next;
  u32 busy;
  u32 bus_error;
};

Dmac* dmac_create(CpuCore* cpu, MemoryBus* bus);
void dmac_destroy(Dmac* dmac);
void dmac_reset(Dmac* dmac);
u8 dmac_read(void* dmac, u32 address);
void dmac_write(void* dmac, u32 address, u8 value);
// Gives a channel its turn; nonzero when it moved data.
int dmac_service(Dmac* dmac, u32 channel);
i32 dmac_acknowledge(Dmac* dmac);
// Nonzero when the failed access was the DMAC's own (recorded for its channel).
int dmac_bus_error(Dmac* dmac, u32 address, int is_read);
