// The memory functions gcc calls to copy and clear structures; the ROM's own code needs no other.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include <stddef.h>

void *memcpy(void *to, const void *from, size_t n)
{
    unsigned char *t = to;
    const unsigned char *f = from;
    while (n--) *t++ = *f++;
    return to;
}

void *memset(void *to, int value, size_t n)
{
    unsigned char *t = to;
    while (n--) *t++ = (unsigned char)value;
    return to;
}
