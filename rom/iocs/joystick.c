// The joysticks on the 8255's ports A and B.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define PPI_PORT(n)         (0xE9A001 + 2 * (n))

// d1 = port 0-1. d0.b = its lines, 0 while active: bit 0 up, 1 down, 2 left, 3 right, 5 A, 6 B.
IOCS_CALL(0x3B, joyget)
{
    if (r->d[1] > 1) return -1;
    return REG8(PPI_PORT(r->d[1]));
}
