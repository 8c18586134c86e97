// Memory-to-memory moves on DMA channel 2: one block, an array chain or a linked chain, each at
// the controller's full rate, the call returning when the move has ended.
//
// d1, the mode: bit 7 the direction (0 from a1's side to a2's, 1 back), bits 3-2 how a1's
// address counts and bits 1-0 how a2's does (0 it stays, 1 up, 2 down), as the controller's
// sequence register takes them. The chains' entries (address, byte count; linked: then the next
// entry's address, 0 at the end) stand for a1. Bytes move one at a time, so any address is
// fine, and overlapping areas move as the controller moves them: in the counting order given.
// d0 = 0 done; the controller's error code (CER) when it stopped; -1 for arguments refused.
// DMA2MOD holds the number of the call while its move runs, 0 otherwise; DMA2ERR the last code.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define DMA2MOD             IOCS_B(A_DMA2MOD)
#define DMA2ERR             IOCS_B(A_DMA2ERR)
#define CHANNEL             DMAC_CHANNEL(2)

#define CSR_COMPLETE        0x80
#define CSR_ERROR           0x10
#define CSR_ACTIVE          0x08
#define CCR_START           0x80
#define CCR_ABORT           0x10
#define DCR_PORT_16         0x08                // memory on both sides: a byte step of one
#define OCR_TO_A1           0x80
#define OCR_BYTES           0x00
#define OCR_ARRAY           0x08
#define OCR_LINKED          0x0C
#define OCR_MAX_RATE        0x01
#define MODE_BITS           0x8F
#define BLOCK_MAX           0xFFFF              // bytes in one block: the count register's width
#define SUPERVISOR_DATA     0x05
#define MOVE_WAIT_TICKS     200                 // 2 s: a move that never ends is stopped

#define CHAN8(offset)       REG8(CHANNEL + (offset))
#define CHAN16(offset)      REG16(CHANNEL + (offset))
#define CHAN32(offset)      REG32(CHANNEL + (offset))

static int32_t run(uint8_t ocr_chain, uint32_t mode, uint32_t a1_side, uint16_t count, uint32_t a2_side)
{
    CHAN8(DMA_CSR) = 0xFF;
    CHAN8(DMA_DCR) = DCR_PORT_16;
    CHAN8(DMA_OCR) = (uint8_t)((mode & 0x80 ? OCR_TO_A1 : 0) | OCR_BYTES | ocr_chain | OCR_MAX_RATE);
    CHAN8(DMA_SCR) = (uint8_t)(mode & 0x0F);
    CHAN8(DMA_MFC) = SUPERVISOR_DATA;
    CHAN8(DMA_DFC) = SUPERVISOR_DATA;
    CHAN8(DMA_BFC) = SUPERVISOR_DATA;
    CHAN32(DMA_DAR) = a2_side;
    if (ocr_chain == OCR_BYTES) {
        CHAN32(DMA_MAR) = a1_side;
        CHAN16(DMA_MTC) = count;
    } else {
        CHAN32(DMA_BAR) = a1_side;
        CHAN16(DMA_BTC) = count;
    }
    CHAN8(DMA_CCR) = CCR_START;
    uint32_t until = TICKS + MOVE_WAIT_TICKS;
    while (!(CHAN8(DMA_CSR) & (CSR_COMPLETE | CSR_ERROR)))
        if ((int32_t)(TICKS - until) >= 0) {
            CHAN8(DMA_CCR) = CCR_ABORT;
            break;
        }
    int32_t result = CHAN8(DMA_CSR) & CSR_ERROR ? CHAN8(DMA_CER) : 0;
    CHAN8(DMA_CSR) = 0xFF;
    DMA2ERR = (uint8_t)result;
    return result;
}

// Runs with interrupts open, so that the tick that bounds the wait goes on.
static int32_t moving(uint8_t call, int32_t (*move)(const struct iocs_regs *), const struct iocs_regs *r)
{
    if ((r->d[1] & ~(uint32_t)MODE_BITS) || (r->d[1] & 0x0C) == 0x0C || (r->d[1] & 0x03) == 0x03) return -1;
    if (CHAN8(DMA_CSR) & CSR_ACTIVE) return -1;
    DMA2MOD = call;
    uint16_t sr = sr_read();
    sr_write((uint16_t)(sr & ~0x0700));
    int32_t result = move(r);
    sr_write(sr);
    DMA2MOD = 0;
    return result;
}

// Blocks of at most 64 KB - 1 one after another, each address going on where the last ended.
static int32_t move_plain(const struct iocs_regs *r)
{
    uint32_t a1 = r->a[1], a2 = r->a[2], bytes = r->d[2];
    int32_t result = 0;
    while (bytes && result == 0) {
        uint16_t block = bytes > BLOCK_MAX ? BLOCK_MAX : (uint16_t)bytes;
        result = run(OCR_BYTES, r->d[1], a1, block, a2);
        a1 = CHAN32(DMA_MAR);
        a2 = CHAN32(DMA_DAR);
        bytes -= block;
    }
    return result;
}

static int32_t move_array(const struct iocs_regs *r)
{
    return r->d[2] == 0 ? 0 : run(OCR_ARRAY, r->d[1], r->a[1], (uint16_t)r->d[2], r->a[2]);
}

static int32_t move_linked(const struct iocs_regs *r) { return run(OCR_LINKED, r->d[1], r->a[1], 0, r->a[2]); }

// a1, a2 = the two areas, d2 = bytes.
IOCS_CALL(0x8A, dmamove) { return moving(0x8A, move_plain, r); }

// a1 = the array of entries, d2 = entries (at most 65535), a2 = the other side.
IOCS_CALL(0x8B, dmamov_a)
{
    if (r->d[2] > BLOCK_MAX) return -1;
    return moving(0x8B, move_array, r);
}

// a1 = the first entry, a2 = the other side.
IOCS_CALL(0x8C, dmamov_l) { return moving(0x8C, move_linked, r); }

IOCS_CALL(0x8D, dmamode) { return DMA2MOD; }
