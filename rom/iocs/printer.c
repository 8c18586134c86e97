// The printer port: a byte on the data latch, then a strobe pulse, once the printer is ready. The
// I/O controller shows the printer's ready line as its pending bit; a machine with no printer
// never raises it, so every call answers "not ready" without waiting for long: output gives up
// after a second and, until the printer is ready again or the port is initialised, at once.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define PRT_ABORT           IOCS_B(A_PRT_ABORT)
#define PRTPARA             ((volatile uint8_t *)(A_PRT_ABORT + 6))
#define PRTPARA_BYTES       (A_PRTLINE - (A_PRT_ABORT + 6))
#define IOC_PRINTER_READY   0x20
#define STROBE_ON           0x00
#define STROBE_OFF          0x01
#define READY_WAIT_TICKS    100                 // 1 s
#define KEEP_SETTINGS       0xFFFF

static int printer_ready(void) { return (REG8(IOC_STATUS) & IOC_PRINTER_READY) != 0; }

static int32_t printer_out(uint8_t byte)
{
    if (!printer_ready()) {
        if (PRT_ABORT) return -1;
        uint32_t until = TICKS + READY_WAIT_TICKS;
        uint16_t sr = sr_read();
        sr_write((uint16_t)(sr & ~0x0700));
        while (!printer_ready() && (int32_t)(TICKS - until) < 0) {
        }
        sr_write(sr);
        if (!printer_ready()) {
            PRT_ABORT = 1;
            return -1;
        }
    }
    PRT_ABORT = 0;
    REG8(PRINTER_DATA) = byte;
    REG8(PRINTER_STROBE) = STROBE_ON;
    REG8(PRINTER_STROBE) = STROBE_OFF;
    return 0;
}

// a1 = the printer's parameter block (control strings and margins, as the work area keeps it),
// copied in whole; d0 = 0.
IOCS_CALL(0x3A, set_prn)
{
    const volatile uint8_t *from = (const volatile uint8_t *)r->a[1];
    if (!r->a[1]) return -1;
    for (int i = 0; i < PRTPARA_BYTES; ++i) PRTPARA[i] = from[i];
    return 0;
}

// d1.w = lines per page << 8 | width, $FFFF to keep both; d0 = 0.
IOCS_CALL(0x3C, init_prn)
{
    if ((r->d[1] & 0xFFFF) != KEEP_SETTINGS) {
        PRTLINE = (uint8_t)(r->d[1] >> 8);
        PRTWIDTH = (uint8_t)r->d[1];
    }
    PRT_ABORT = 0;
    REG8(PRINTER_STROBE) = STROBE_OFF;
    return 0;
}

IOCS_CALL(0x3D, snsprn) { return printer_ready() ? -1 : 0; }

// d0 = 0 sent, -1 when the printer is not ready.
IOCS_CALL(0x3E, outlpt) { return printer_out((uint8_t)r->d[1]); }

// As _OUTLPT: the ROM converts no codes, the printer drivers do.
IOCS_CALL(0x3F, outprn) { return printer_out((uint8_t)r->d[1]); }
