// The OPM (YM2151): register writes paced by the chip's busy flag, and its status. Its timer
// interrupt hook is _OPMINTST among the other hooks in timer.c.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "sound.h"

#define OPM_STATUS          OPM_DATA
#define OPM_BUSY            0x80

static void opm_wait_ready(void)
{
    while (REG8(OPM_STATUS) & OPM_BUSY) continue;
}

// With interrupts held, so that a handler's own write cannot come between address and data.
void opm_write_register(uint8_t reg, uint8_t value)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    opm_wait_ready();
    REG8(OPM_ADDR) = reg;
    opm_wait_ready();
    REG8(OPM_DATA) = value;
    if (reg == OPM_CT_REGISTER) OPM1B_SAVE = value;
    sr_write(sr);
}

// d1 = register, d2 = data. Register $1B keeps its CT bits as the work area has them: they
// select the ADPCM's clock, which is the ADPCM calls' to set.
IOCS_CALL(0x68, opmset)
{
    uint8_t reg = (uint8_t)r->d[1], value = (uint8_t)r->d[2];
    if (reg == OPM_CT_REGISTER) value = (uint8_t)((value & ~OPM_CT_BITS) | (OPM1B_SAVE & OPM_CT_BITS));
    opm_write_register(reg, value);
    return 0;
}

IOCS_CALL(0x69, opmsns)
{
    return REG8(OPM_STATUS);
}
