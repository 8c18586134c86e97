// What the boot loop asks of the disk code.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#pragma once
#include <stdint.h>

#define BOOT_SECTOR_SIZE    1024
#define DEVICE_SASI(unit)   (0x80 + (unit))
#define DEVICE_FLOPPY(unit) (0x90 + (unit))

// Reads the boot sector of a device ($9n floppy drive n: C0 H0 R1 N3; $8n SASI unit n: blocks
// 0-3) to `address`: 0 or a status with bits 31-30 clear for success.
int32_t disk_read_boot(int device, uint32_t address);
int disk_floppy_present(int unit);
int disk_sasi_ready(int unit);
