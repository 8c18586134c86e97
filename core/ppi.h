#pragma once
// The 8255 PPI: joystick ports A and B, and port C whose low bits drive the ADPCM pan and divider.

#include "types.h"

u8 ppi_read(void* machine, u32 address);
void ppi_write(void* machine, u32 address, u8 value);
