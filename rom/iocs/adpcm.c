// The ADPCM (MSM6258) fed through DMA channel 3: play and record a block, an array chain or a
// link-array chain, with the sample rate and the output channels from d1, and the state, pause
// and stop. A call returns once the transfer runs; its end interrupt stops the voice.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "sound.h"

#define ADPCM_COMMAND       0xE92001
#define ADPCM_DATA          0xE92003
#define ADPCM_STOP          0x01
#define ADPCM_PLAY          0x02
#define ADPCM_RECORD        0x04
#define PPI_CONTROL         0xE9A007
#define CHANNEL             DMAC_CHANNEL(3)
#define VEC_DMA3_END        0x6A
#define VEC_DMA3_ERROR      0x6B

#define DCR_ADPCM           0x80                // cycle steal, 8-bit device with ACK
#define OCR_TO_MEMORY       0x80
#define OCR_BYTES_REQUESTED 0x32                // byte operands, the device's request line
#define OCR_ARRAY           0x08
#define OCR_LINKED          0x0C
#define SCR_MEMORY_COUNTS   0x04
#define CCR_START           0x80
#define CCR_HALT            0x20
#define CCR_ABORT           0x10
#define CCR_INTERRUPT       0x08
#define CSR_DONE            0x80
#define CSR_ERROR           0x10
#define CSR_ACTIVE          0x08
#define CSR_CLEAR           0xFF
#define FUNCTION_SUPERVISOR_DATA 0x05

// _ADPCMSNS: the low nibble what runs (2 playing, 4 recording), the high one its form.
#define PCM_IDLE            0x00
#define PCM_OUT             0x02
#define PCM_IN              0x04
#define PCM_FORM_ARRAY      0x10
#define PCM_FORM_LINKED     0x20

#define RATE_CODES          5
#define BLOCK_MAX           0xFF00u             // a plain transfer is cut into blocks this long
#define CHAIN_ENTRY_BYTES   6

// A plain transfer longer than one block runs as an array chain the ROM builds here.
#define PCM_CHAIN           ((volatile uint8_t *)A_PCM_CHAIN)
#define PCM_PAUSED          IOCS_B(A_PCM_PAUSED)
#define PCMMOD              IOCS_B(A_PCMMOD)
#define PCMERR              IOCS_B(A_PCMERR)

// Rate code 0-4 of d1's second byte: 3.9, 5.2, 7.8, 10.4 and 15.6 kHz, as the clock of
// 8 or 4 MHz and the divider of 1024, 768 or 512.
struct pcm_rate {
    uint8_t clock_4mhz;
    uint8_t divider;
};

static const struct pcm_rate pcm_rates[RATE_CODES] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2}};

static volatile uint8_t *dma(uint32_t reg) { return &REG8(CHANNEL + reg); }

static void ppi_port_c_bit(uint32_t bit, uint32_t on) { REG8(PPI_CONTROL) = (uint8_t)(bit << 1 | (on ? 1 : 0)); }

// d1 = rate code << 8 | output: bit 0 the left channel, bit 1 the right. Port C's bit 1 mutes
// the left and bit 0 the right; bits 3-2 are the divider.
static int pcm_configure(uint32_t d1)
{
    uint32_t code = (d1 >> 8) & 0xFF;
    if (code >= RATE_CODES) return 0;
    const struct pcm_rate *rate = &pcm_rates[code];
    uint8_t ct = (uint8_t)((OPM1B_SAVE & ~OPM_CT_ADPCM_4MHZ) | (rate->clock_4mhz ? OPM_CT_ADPCM_4MHZ : 0));
    if (ct != OPM1B_SAVE) opm_write_register(OPM_CT_REGISTER, ct);
    ppi_port_c_bit(1, !(d1 & 1));
    ppi_port_c_bit(0, !(d1 & 2));
    ppi_port_c_bit(2, rate->divider & 1);
    ppi_port_c_bit(3, rate->divider & 2);
    return 1;
}

// The end of a transfer, from its interrupt or from a caller that finds the channel finished
// with interrupts held: the voice stops and the state says so.
void adpcm_finish(void)
{
    uint8_t csr = *dma(DMA_CSR);
    if (csr & CSR_ACTIVE) return;
    REG8(ADPCM_COMMAND) = ADPCM_STOP;
    PCMERR = (csr & CSR_ERROR) ? *dma(DMA_CER) : 0;
    *dma(DMA_CSR) = CSR_CLEAR;
    PCMMOD = PCM_IDLE;
    PCM_PAUSED = 0;
}

__asm__(".text\n\t.even\n"
        "adpcm_dma_interrupt:\n\t"
        "movem.l %d0-%d1/%a0-%a1,-(%sp)\n\t"
        "jsr adpcm_finish\n\t"
        "movem.l (%sp)+,%d0-%d1/%a0-%a1\n\t"
        "rte\n");
extern const char adpcm_dma_interrupt[];

static void pcm_stop(void)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    if (*dma(DMA_CSR) & CSR_ACTIVE) *dma(DMA_CCR) = CCR_ABORT;
    adpcm_finish();
    sr_write(sr);
}

// Until the transfer before has ended; a paused one is stopped, since nothing would resume it.
static void pcm_wait_idle(void)
{
    while (PCMMOD != PCM_IDLE) {
        if (PCM_PAUSED) pcm_stop();
        if (!(*dma(DMA_CSR) & CSR_ACTIVE)) {
            uint16_t sr = sr_read();
            sr_write(sr | 0x0700);
            if (PCMMOD != PCM_IDLE) adpcm_finish();
            sr_write(sr);
        }
    }
}

// Programs channel 3 for the transfer `ocr` names, from or to `address` (a block of `count`
// bytes, or the chain table with `count` entries), and sets the voice going.
static void pcm_start(uint32_t ocr, uint32_t address, uint32_t count, uint8_t state)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    VECTOR(VEC_DMA3_END) = (void *)adpcm_dma_interrupt;
    VECTOR(VEC_DMA3_ERROR) = (void *)adpcm_dma_interrupt;
    *dma(DMA_CSR) = CSR_CLEAR;
    *dma(DMA_DCR) = DCR_ADPCM;
    *dma(DMA_OCR) = (uint8_t)ocr;
    *dma(DMA_SCR) = SCR_MEMORY_COUNTS;
    *dma(DMA_MFC) = FUNCTION_SUPERVISOR_DATA;
    *dma(DMA_DFC) = FUNCTION_SUPERVISOR_DATA;
    *dma(DMA_BFC) = FUNCTION_SUPERVISOR_DATA;
    *dma(DMA_NIV) = VEC_DMA3_END;
    *dma(DMA_EIV) = VEC_DMA3_ERROR;
    REG32(CHANNEL + DMA_DAR) = ADPCM_DATA;
    if (ocr & OCR_LINKED) {
        REG32(CHANNEL + DMA_BAR) = address;
        REG16(CHANNEL + DMA_BTC) = (uint16_t)count;
    } else {
        REG32(CHANNEL + DMA_MAR) = address;
        REG16(CHANNEL + DMA_MTC) = (uint16_t)count;
    }
    PCMMOD = state;
    PCM_PAUSED = 0;
    PCMERR = 0;
    *dma(DMA_CCR) = CCR_START | CCR_INTERRUPT;
    REG8(ADPCM_COMMAND) = (state & PCM_IN) ? ADPCM_RECORD : ADPCM_PLAY;
    sr_write(sr);
}

static uint32_t direction_ocr(uint8_t state) { return OCR_BYTES_REQUESTED | ((state & PCM_IN) ? OCR_TO_MEMORY : 0); }

// a1 = the data, d1 = rate and output, d2 = bytes. Longer than a block, the ROM's own array
// chain carries it; longer than that chain holds, -1.
static int32_t pcm_block(struct iocs_regs *r, uint8_t state)
{
    uint32_t bytes = r->d[2], address = r->a[1];
    uint32_t blocks = (bytes + BLOCK_MAX - 1) / BLOCK_MAX;
    if (blocks > PCM_CHAIN_ENTRIES || (r->d[1] >> 8 & 0xFF) >= RATE_CODES) return -1;
    pcm_wait_idle();
    if (!bytes) return 0;
    pcm_configure(r->d[1]);
    if (blocks == 1) {
        pcm_start(direction_ocr(state), address, bytes, state);
        return 0;
    }
    for (uint32_t n = 0; n < blocks; ++n) {
        uint32_t length = bytes - n * BLOCK_MAX < BLOCK_MAX ? bytes - n * BLOCK_MAX : BLOCK_MAX;
        volatile uint8_t *entry = PCM_CHAIN + CHAIN_ENTRY_BYTES * n;
        IOCS_L(entry) = address + n * BLOCK_MAX;
        IOCS_W(entry + 4) = (uint16_t)length;
    }
    pcm_start(direction_ocr(state) | OCR_ARRAY, A_PCM_CHAIN, blocks, state);
    return 0;
}

// a1 = the chain table, d1 = rate and output; d2 = the entries of an array chain.
static int32_t pcm_chain(struct iocs_regs *r, uint8_t state)
{
    int linked = (state & PCM_FORM_LINKED) != 0;
    if ((r->d[1] >> 8 & 0xFF) >= RATE_CODES) return -1;
    if (!linked && (r->d[2] == 0 || r->d[2] > 0xFFFF)) return -1;
    pcm_wait_idle();
    pcm_configure(r->d[1]);
    pcm_start(direction_ocr(state) | (linked ? OCR_LINKED : OCR_ARRAY), r->a[1], linked ? 0 : r->d[2], state);
    return 0;
}

IOCS_CALL(0x60, adpcmout) { return pcm_block(r, PCM_OUT); }
IOCS_CALL(0x61, adpcminp) { return pcm_block(r, PCM_IN); }
IOCS_CALL(0x62, adpcmaot) { return pcm_chain(r, PCM_OUT | PCM_FORM_ARRAY); }
IOCS_CALL(0x63, adpcmain) { return pcm_chain(r, PCM_IN | PCM_FORM_ARRAY); }
IOCS_CALL(0x64, adpcmlot) { return pcm_chain(r, PCM_OUT | PCM_FORM_LINKED); }
IOCS_CALL(0x65, adpcmlin) { return pcm_chain(r, PCM_IN | PCM_FORM_LINKED); }

// d0 = 0 idle, or the running transfer's direction and form; a transfer that ended while
// interrupts were held is seen to an end here.
IOCS_CALL(0x66, adpcmsns)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    if (PCMMOD != PCM_IDLE && !PCM_PAUSED && !(*dma(DMA_CSR) & CSR_ACTIVE)) adpcm_finish();
    int32_t state = PCMMOD;
    sr_write(sr);
    return state;
}

// d1 = 0 stop, 1 pause, 2 resume.
IOCS_CALL(0x67, adpcmmod)
{
    uint16_t sr = sr_read();
    int32_t result = 0;
    sr_write(sr | 0x0700);
    switch (r->d[1]) {
    case 0:
        pcm_stop();
        break;
    case 1:
        if (PCMMOD != PCM_IDLE && !PCM_PAUSED && (*dma(DMA_CSR) & CSR_ACTIVE)) {
            *dma(DMA_CCR) = CCR_HALT | CCR_INTERRUPT;
            REG8(ADPCM_COMMAND) = ADPCM_STOP;
            PCM_PAUSED = 1;
        }
        break;
    case 2:
        if (PCM_PAUSED) {
            PCM_PAUSED = 0;
            *dma(DMA_CCR) = CCR_INTERRUPT;
            REG8(ADPCM_COMMAND) = (PCMMOD & PCM_IN) ? ADPCM_RECORD : ADPCM_PLAY;
        }
        break;
    default:
        result = -1;
    }
    sr_write(sr);
    return result;
}
