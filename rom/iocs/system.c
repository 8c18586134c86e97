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

// a1 = the handler of escape sequences the console does not know (0: none); d0 = the old one.
IOCS_CALL(0x37, setescadr)
{
    uint32_t old = ESCVEC;
    ESCVEC = r->a[1];
    return (int32_t)old;
}

// d1 = the bell's ADPCM data, d2 = its length in bytes.
IOCS_CALL(0x39, setbeep)
{
    BEEPADR = r->d[1];
    BEEPLEN = (uint16_t)r->d[2];
    return 0;
}

void iocs_release_hooks(void);

#define DMA_ABORT           0x10
#define DMA_ACTIVE          0x08

// Before an abort: the display and sound hooks released and the sound's DMA channels stopped,
// so that nothing of the aborted program runs on.
IOCS_CALL(0xFD, abortrst)
{
    iocs_release_hooks();
    for (int channel = 2; channel < 4; ++channel)
        if (REG8(DMAC_CHANNEL(channel) + DMA_CSR) & DMA_ACTIVE) REG8(DMAC_CHANNEL(channel) + DMA_CCR) = DMA_ABORT;
    return 0;
}

// ---- SRAM ------------------------------------------------------------------------------------------
#define SRAM_MAGIC_1        0x82773638
#define SRAM_MAGIC_2        0x30303057
#define SRAM_USED           0x100               // the settings; the user area follows

struct sram_default {
    uint16_t offset;
    uint8_t size;
    uint32_t value;
};

// The settings of a machine fresh from the factory, as the memory switch tools document them.
static const struct sram_default sram_defaults[] = {
    {0x00, 4, SRAM_MAGIC_1}, {0x04, 4, SRAM_MAGIC_2}, {0x0C, 4, 0x00BFFFFC}, {0x10, 4, 0x00ED0100},
    {0x14, 4, 0xFFFFFFFF},   {0x1A, 2, 0x4E07},       {0x1D, 1, 16},          {0x22, 4, 0xFFFF0000},
    {0x26, 1, 7},            {0x27, 1, 1},            {0x28, 1, 14},          {0x2A, 1, 13},
    {0x30, 2, 0xF83E},       {0x32, 2, 0xFFC0},       {0x34, 2, 0xFFFE},      {0x36, 2, 0xDE6C},
    {0x3A, 1, 3},            {0x3B, 1, 3},            {0x3C, 4, 0x00080000},
};

static void sram_put(uint32_t offset, int size, uint32_t value)
{
    for (int i = size - 1; i >= 0; --i, value >>= 8) REG8(SRAM + offset + (uint32_t)i) = (uint8_t)value;
}

// A battery that ran flat leaves no magic: the settings then start again from the defaults, with
// the memory the ROM found.
void iocs_init_sram(uint32_t memory_bytes)
{
    if (REG32(SRAM) == SRAM_MAGIC_1 && REG32(SRAM + 4) == SRAM_MAGIC_2) return;
    REG8(SYSPORT_SRAM_WRITE) = SRAM_WRITE_KEY;
    for (uint32_t offset = 0; offset < SRAM_USED; ++offset) REG8(SRAM + offset) = 0;
    for (unsigned i = 0; i < sizeof sram_defaults / sizeof sram_defaults[0]; ++i)
        sram_put(sram_defaults[i].offset, sram_defaults[i].size, sram_defaults[i].value);
    sram_put(0x08, 4, memory_bytes);
    REG8(SYSPORT_SRAM_WRITE) = 0;
}

// ---- Loop counts -----------------------------------------------------------------------------------
#define LOOP_TURNS          8000
#define TIMER_C_COUNT       200                 // 50 us counts per tick

void iocs_dbra_loop(uint32_t turns);
extern const uint16_t iocs_dbra_loop_end[];

// Empty dbra turns in 1 ms, timed by timer C's ticks and its counter (50 us).
static uint16_t turns_per_ms(void (*loop)(uint32_t))
{
    uint32_t start = TICKS;
    while (TICKS == start) {
    }
    start = TICKS;
    uint8_t count = REG8(MFP_TCDR);
    loop(LOOP_TURNS);
    uint32_t ticks = TICKS - start;
    uint8_t now = REG8(MFP_TCDR);
    int32_t units = (int32_t)(ticks * TIMER_C_COUNT) + count - now;
    if (units <= 0) return 0;
    uint32_t turns = LOOP_TURNS * 20u / (uint32_t)units;
    return turns > 0xFFFF ? 0xFFFF : (uint16_t)turns;
}

// ROMCNT and RAMCNT, for programs that time short waits with dbra: the same loop run from the
// ROM and from a copy in RAM (the sector buffer, free at start-up).
void iocs_measure_loops(void)
{
    uint16_t sr = sr_read();
    sr_write((uint16_t)(sr & ~0x0700));
    ROMCNT = turns_per_ms(iocs_dbra_loop);
    const volatile uint16_t *from = (const volatile uint16_t *)iocs_dbra_loop;
    volatile uint16_t *to = (volatile uint16_t *)A_SECTOR_BUFFER;
    while (from < (const volatile uint16_t *)iocs_dbra_loop_end) *to++ = *from++;
    RAMCNT = turns_per_ms((void (*)(uint32_t))A_SECTOR_BUFFER);
    sr_write(sr);
}

// On a 68000: d1 = 0 the processor (bits 31-16 the clock in 0.1 MHz, from ROMCNT's 10-cycle
// turns; bits 7-0 the MPU type; no FPU, bit 15, nor MMU, bit 14); 1 and 2 the caches, which it
// has none of; 3 and 4 (flush, set) nothing to do. Other functions: -1.
IOCS_CALL(0xAC, sys_stat)
{
    switch (r->d[1]) {
        case 0: return (int32_t)((uint32_t)(ROMCNT / 10) << 16 | MPUTYPE);
        case 1:
        case 2:
        case 3:
        case 4: return 0;
        default: return -1;
    }
}
