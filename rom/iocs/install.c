// The call table and the work area at reset.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

extern const struct iocs_row iocs_rows_start[], iocs_rows_end[];
extern void (*const iocs_inits_start[])(void);
extern void (*const iocs_inits_end[])(void);
extern const char iocs_unimplemented[];

// An entry without a handler carries its own number in the address's top byte, which the 68000
// does not put on the bus: drivers test that byte to learn whether a call is still free.
void iocs_install(void)
{
    for (uint32_t n = 0; n < 256; ++n) IOCS_TABLE[n] = (void *)(n << 24 | (uint32_t)iocs_unimplemented);
    for (const struct iocs_row *row = iocs_rows_start; row < iocs_rows_end; ++row)
        IOCS_TABLE[row->number & 0xFF] = (void *)row->entry;
}

void iocs_init_work_area(void)
{
    IOCSNUM = 0xFFFF;
    FIRST_MISSING = 0xFFFF;
    MPUTYPE = 0;
    BUFWRT = A_KEYBUF;
    BUFRED = A_KEYBUF;
    for (void (*const *init)(void) = iocs_inits_start; init < iocs_inits_end; ++init) (*init)();
}
