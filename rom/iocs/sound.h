// What the OPM's and the ADPCM's areas share: register $1B, whose top bits pick the ADPCM's clock.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#pragma once
#include "iocs.h"

#define OPM_CT_REGISTER     0x1B
#define OPM_CT_BITS         0xC0                // CT2 (ADPCM clock 4 MHz) and CT1 (floppy ready)
#define OPM_CT_ADPCM_4MHZ   0x80

// Writes an OPM register once the chip is no longer busy.
void opm_write_register(uint8_t reg, uint8_t value);
