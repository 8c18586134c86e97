#pragma once
// The uPD72065 floppy-disk controller at 0xE94000 with the drive-control ports beside it.

#include "types.h"

struct FloppyDrives;
struct Ioc;

struct Fdc {
  Ioc* ioc;
  FloppyDrives* drives;
  i32 selected_drive;
  u32 force_ready;
};

Fdc* fdc_create(Ioc* ioc, FloppyDrives* drives);
void fdc_destroy(Fdc* fdc);
void fdc_reset(Fdc* fdc);
u8 fdc_read(void* fdc, u32 address);
void fdc_write(void* fdc, u32 address, u8 value);
// DMA channel 0's request callback.
int fdc_dma_request(void* fdc, u32 channel);
