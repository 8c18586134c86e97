#pragma once
// The system port at 0xE8E000: contrast, 3D scope, image unit, display control, the CPU clock
// report, the SRAM write enable and power control.

#include "types.h"

enum SysportByte : u32 {
  SYSPORT_CONTRAST = 1,
  SYSPORT_SCOPE = 2,
  SYSPORT_IMAGE_UNIT = 3,
  SYSPORT_CONTROL = 4,
  SYSPORT_SRAM_ENABLE = 5,
  SYSPORT_POWER = 6,
};

// The bits each latch keeps of a write, by SysportByte; a loaded state is held to them too.
constexpr u8 SYSPORT_KEPT_BITS[8] = {0, 0x0F, 0x0B, 0x1F, 0x0E, 0xFF, 0x0F, 0};

constexpr u8 SRAM_UNLOCKED = 0x31;

u8 sysport_read(void* machine, u32 address);
void sysport_write(void* machine, u32 address, u8 value);
void machine_contrast_step(void* machine, u32 id);
