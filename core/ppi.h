#pragma once
// The 8255 PPI: joystick ports A and B, and port C whose low bits drive the ADPCM pan and divider.

#include "types.h"

struct AdpcmDevice;
struct StateStream;

struct Ppi {
  AdpcmDevice* adpcm;
  u32 port_c;
  u32 control;
  // What the joysticks put on ports A and B; the host sets them.
  u8 joystick[2];
};

Ppi* ppi_create(AdpcmDevice* adpcm);
void ppi_destroy(Ppi* ppi);
// Port C as a reset leaves it: both ADPCM channels off, the divider at 512.
void ppi_reset(Ppi* ppi);
u8 ppi_read(void* ppi, u32 address);
void ppi_write(void* ppi, u32 address, u8 value);
// Saves or loads the board's chunks "DRIV" of the PPI: port C, the control word, the joysticks.
void ppi_state(Ppi* ppi, StateStream* stream, bool saving);
