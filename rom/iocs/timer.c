// Timers and interrupts: the MFP set up from nothing, the 10 ms tick with the work area's timers
// and the time since power-on, and the calls that hook an interrupt.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define CENTISECONDS_PER_DAY    8640000u
#define TIMER_C_COUNT           200             // of 50 us: 10 ms
#define TCDCR_TIMER_C_200       0x70            // timer C prescaled by 200; the low nibble is timer D's
#define TBDR_KEYBOARD           13              // 4 MHz / 4 / 13 / 2 / 16 = 2400 baud for the keyboard
#define UCR_ASYNC_8N1_DIV16     0x88
#define RSR_RECEIVER_ON         0x01
#define TSR_TRANSMITTER_ON      0x01
#define AER_EDGES               0x06            // power switches on rising edges, the rest falling
#define IOC_PRINTER_ENABLE      0x01

// MFP channels: bit masks in IERA/IMRA (channels 8-15) and IERB/IMRB (channels 0-7).
#define CH_OPM                  3
#define CH_TIMER_D              4
#define CH_TIMER_C              5
#define CH_VDISP                6
#define CH_KEY_RECEIVE          12
#define CH_TIMER_A              13
#define CH_RASTER               14
#define CH_HSYNC                15

#define CRTC_R09                (CRTC + 0x12)   // raster interrupt line

static volatile uint8_t *enable_register(int channel) { return &REG8(channel >= 8 ? MFP_IERA : MFP_IERB); }
static volatile uint8_t *mask_register(int channel) { return &REG8(channel >= 8 ? MFP_IMRA : MFP_IMRB); }

static int channel_enabled(int channel) { return *enable_register(channel) >> (channel & 7) & 1; }

static void channel_enable(int channel, int on)
{
    uint8_t bit = (uint8_t)(1 << (channel & 7));
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    if (on) {
        *enable_register(channel) |= bit;
        *mask_register(channel) |= bit;
    } else {
        *enable_register(channel) &= (uint8_t)~bit;
        *mask_register(channel) &= (uint8_t)~bit;
    }
    sr_write(sr);
}

// Every register the ROM relies on is written: after a reset the chip may hold anything.
void iocs_init_mfp(void)
{
    REG8(MFP_IERA) = 0;
    REG8(MFP_IERB) = 0;
    REG8(MFP_IMRA) = 0;
    REG8(MFP_IMRB) = 0;
    REG8(MFP_IPRA) = 0;
    REG8(MFP_IPRB) = 0;
    REG8(MFP_ISRA) = 0;
    REG8(MFP_ISRB) = 0;
    REG8(MFP_VR) = MFP_VECTOR_BASE;             // automatic end of interrupt
    REG8(MFP_DDR) = 0;
    REG8(MFP_AER) = AER_EDGES;
    REG8(MFP_TACR) = 0;
    REG8(MFP_TBCR) = 0;
    REG8(MFP_TCDCR) = 0;
    REG8(MFP_TBDR) = TBDR_KEYBOARD;
    REG8(MFP_TBCR) = 0x01;                      // prescale 4
    REG8(MFP_TCDR) = TIMER_C_COUNT;
    REG8(MFP_TCDCR) = TCDCR_TIMER_C_200;
    REG8(MFP_SCR) = 0;
    REG8(MFP_UCR) = UCR_ASYNC_8N1_DIV16;
    REG8(MFP_RSR) = RSR_RECEIVER_ON;
    REG8(MFP_TSR) = TSR_TRANSMITTER_ON;
    channel_enable(CH_KEY_RECEIVE, 1);
    channel_enable(CH_TIMER_C, 1);
}

static void timer_step(volatile struct iocs_timer *t)
{
    if (!t->handler || !t->counter) return;
    if (--t->counter) return;
    t->counter = t->init;
    iocs_call_preserving(t->handler);
}

void iocs_timer_tick(void)
{
    uint32_t now = ONTIME + 1;
    if (now >= CENTISECONDS_PER_DAY) {
        now = 0;
        ONTIME_DAYS = (uint16_t)(ONTIME_DAYS + 1);
    }
    ONTIME = now;
    timer_step(&MSTIMER);
    timer_step(&CSRTIMER);
    timer_step(&FDTIMER);
    timer_step(&ALMTIMER);
}

IOCS_CALL(0x7F, ontime)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    int32_t centiseconds = (int32_t)ONTIME;
    r->d[1] = ONTIME_DAYS;
    sr_write(sr);
    return centiseconds;
}

// An interrupt hook: a1 = the handler, which becomes the vector, or 0 to release it. 0 when done,
// -1 when the interrupt is already taken (release it first).
static int32_t hook(struct iocs_regs *r, int vector, int channel, void (*start)(uint32_t d1), void (*stop)(void))
{
    if (!r->a[1]) {
        channel_enable(channel, 0);
        if (stop) stop();
        return 0;
    }
    if (channel_enabled(channel)) return -1;
    VECTOR(vector) = (void *)r->a[1];
    if (start) start(r->d[1]);
    channel_enable(channel, 1);
    return 0;
}

// d1 = prescaler mode (1-7) << 8 | count; timer C's half of the control register stays.
static void timer_d_start(uint32_t d1)
{
    REG8(MFP_TCDCR) = TCDCR_TIMER_C_200;
    REG8(MFP_TDDR) = (uint8_t)d1;
    REG8(MFP_TCDCR) = (uint8_t)(TCDCR_TIMER_C_200 | ((d1 >> 8) & 0x07));
}

static void timer_d_stop(void) { REG8(MFP_TCDCR) = TCDCR_TIMER_C_200; }

IOCS_CALL(0x6B, timerdst)
{
    return hook(r, MFP_VECTOR_BASE + CH_TIMER_D, CH_TIMER_D, timer_d_start, timer_d_stop);
}

// Timer A counts V-DISP edges: d1 = mode << 8 | count, mode bit 0 choosing the start of the
// display period (1) or its end (0).
static void timer_a_start(uint32_t d1)
{
    REG8(MFP_TACR) = 0;
    REG8(MFP_TADR) = (uint8_t)d1;
    if (d1 & 0x100) REG8(MFP_AER) |= 0x10;
    else REG8(MFP_AER) &= (uint8_t)~0x10;
    REG8(MFP_TACR) = 0x08;                      // event count
}

static void timer_a_stop(void) { REG8(MFP_TACR) = 0; }

IOCS_CALL(0x6C, vdispst)
{
    return hook(r, MFP_VECTOR_BASE + CH_TIMER_A, CH_TIMER_A, timer_a_start, timer_a_stop);
}

static void raster_start(uint32_t d1) { REG16(CRTC_R09) = (uint16_t)(d1 & 0x3FF); }

IOCS_CALL(0x6D, crtcras)
{
    return hook(r, MFP_VECTOR_BASE + CH_RASTER, CH_RASTER, raster_start, 0);
}

IOCS_CALL(0x6E, hsyncst)
{
    return hook(r, MFP_VECTOR_BASE + CH_HSYNC, CH_HSYNC, 0, 0);
}

IOCS_CALL(0x6A, opmintst)
{
    return hook(r, MFP_VECTOR_BASE + CH_OPM, CH_OPM, 0, 0);
}

// The printer's ready interrupt comes through the I/O controller.
IOCS_CALL(0x6F, prnintst)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    int32_t result = 0;
    if (!r->a[1]) {
        REG8(IOC_STATUS) &= (uint8_t)~IOC_PRINTER_ENABLE;
    } else if (REG8(IOC_STATUS) & IOC_PRINTER_ENABLE) {
        result = -1;
    } else {
        VECTOR(IOC_VECTOR_BASE + 3) = (void *)r->a[1];
        REG8(IOC_STATUS) |= IOC_PRINTER_ENABLE;
    }
    sr_write(sr);
    return result;
}

// Before an abort: the display and sound hooks released, so that no handler of the aborted
// program runs on. Timer D stays: once Human68k runs its background processes on it, it is theirs.
void iocs_release_hooks(void)
{
    static const uint8_t channels[] = {CH_TIMER_A, CH_RASTER, CH_HSYNC, CH_OPM};
    for (unsigned i = 0; i < sizeof channels; ++i) channel_enable(channels[i], 0);
    timer_a_stop();
    REG8(IOC_STATUS) &= (uint8_t)~IOC_PRINTER_ENABLE;
}
