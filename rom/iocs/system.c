// System calls: vectors, memory peeks and pokes, boot and ROM information.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

// Vector numbers $000-$0FF are the exception vectors, $100-$1FF the call table right after them.
IOCS_CALL(0x80, b_intvcs)
{
    uint32_t number = r->d[1] & 0xFFFF;
    if (number > 0x1FF) return -1;
    void *volatile *slot = (void *volatile *)(4 * number);
    void *old = *slot;
    *slot = (void *)r->a[1];
    return (int32_t)old;
}

IOCS_CALL(0x82, b_bpeek)
{
    return *(const volatile uint8_t *)r->a[1];
}

IOCS_CALL(0x83, b_wpeek)
{
    const volatile uint8_t *p = (const volatile uint8_t *)r->a[1];
    return (int32_t)((uint32_t)p[0] << 8 | p[1]);
}

IOCS_CALL(0x84, b_lpeek)
{
    const volatile uint8_t *p = (const volatile uint8_t *)r->a[1];
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
}

IOCS_CALL(0x86, b_bpoke)
{
    volatile uint8_t *p = (volatile uint8_t *)r->a[1];
    *p = (uint8_t)r->d[1];
    return 0;
}

IOCS_CALL(0x87, b_wpoke)
{
    volatile uint8_t *p = (volatile uint8_t *)r->a[1];
    p[0] = (uint8_t)(r->d[1] >> 8);
    p[1] = (uint8_t)r->d[1];
    return 0;
}

IOCS_CALL(0x88, b_lpoke)
{
    volatile uint8_t *p = (volatile uint8_t *)r->a[1];
    p[0] = (uint8_t)(r->d[1] >> 24);
    p[1] = (uint8_t)(r->d[1] >> 16);
    p[2] = (uint8_t)(r->d[1] >> 8);
    p[3] = (uint8_t)r->d[1];
    return 0;
}

// Byte by byte, so that odd addresses and byte-wide devices work.
static void copy_bytes(uint32_t from, uint32_t to, uint32_t n)
{
    const volatile uint8_t *f = (const volatile uint8_t *)from;
    volatile uint8_t *t = (volatile uint8_t *)to;
    for (uint32_t i = 0; i < n; ++i) t[i] = f[i];
}

IOCS_CALL(0x85, b_memstr)
{
    copy_bytes(r->a[1], r->a[2], r->d[1]);
    return 0;
}

IOCS_CALL(0x89, b_memset)
{
    copy_bytes(r->a[2], r->a[1], r->d[1]);
    return 0;
}

IOCS_CALL(0x8E, bootinf)
{
    return BOOTUNIT;
}
