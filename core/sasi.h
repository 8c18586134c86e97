#pragma once
// The SASI hard-disk controller at 0xE96000.

#include "types.h"

struct StateStream;

struct Ioc;

struct Sasi {
  Ioc* ioc;
};

Sasi* sasi_create(Ioc* ioc);
void sasi_destroy(Sasi* sasi);
void sasi_reset(Sasi* sasi);
u8 sasi_read(void* sasi, u32 address);
void sasi_write(void* sasi, u32 address, u8 value);
// DMA channel 1's request callback.
int sasi_dma_request(void* sasi, u32 channel);
// Saves or loads the device's chunks.
void sasi_state(Sasi* sasi, StateStream* stream, bool saving);
