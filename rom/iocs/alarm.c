// The alarm: the time the machine is to switch itself on, what it then runs and when it switches
// off again, kept in the SRAM where the memory switch tools keep them. This machine never
// switches itself on, so the settings are only kept and read back.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define SRAM_OFF_TIME       (SRAM + 0x14)       // seconds on before switching off, -1 none
#define SRAM_ALARM_JOB      (SRAM + 0x1E)
#define SRAM_ALARM_TIME     (SRAM + 0x22)
#define SRAM_ALARM_OFF      (SRAM + 0x26)       // 0 on, 7 off
#define ALARM_DISABLED      7
#define MODE_ASK            0xFFFFFFFF

static void sram_write_long(uint32_t address, uint32_t value)
{
    REG8(SYSPORT_SRAM_WRITE) = SRAM_WRITE_KEY;
    REG32(address) = value;
    REG8(SYSPORT_SRAM_WRITE) = 0;
}

// d1 = 1 on, 0 off, -1 to ask; d0 = 1 when it was on, 0 when off, -1 for another d1.
IOCS_CALL(0x5D, alarmmod)
{
    int32_t was = REG8(SRAM_ALARM_OFF) == 0;
    if (r->d[1] == MODE_ASK) return was;
    if (r->d[1] > 1) return -1;
    REG8(SYSPORT_SRAM_WRITE) = SRAM_WRITE_KEY;
    REG8(SRAM_ALARM_OFF) = r->d[1] ? 0 : ALARM_DISABLED;
    REG8(SYSPORT_SRAM_WRITE) = 0;
    return was;
}

// d1 = the time to switch on, d2 = the time to stay on, a1 = what to run; d0 = 0.
IOCS_CALL(0x5E, alarmset)
{
    sram_write_long(SRAM_ALARM_TIME, r->d[1]);
    sram_write_long(SRAM_OFF_TIME, r->d[2]);
    sram_write_long(SRAM_ALARM_JOB, r->a[1]);
    return 0;
}

// d1 = the time to switch on, d2 = the time to stay on, d0 = what to run.
IOCS_CALL(0x5F, alarmget)
{
    r->d[1] = REG32(SRAM_ALARM_TIME);
    r->d[2] = REG32(SRAM_OFF_TIME);
    return (int32_t)REG32(SRAM_ALARM_JOB);
}
