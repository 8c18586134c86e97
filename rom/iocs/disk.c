// Disks: floppy drives 0-3 through the floppy controller and DMA channel 0, SASI hard disks
// through DMA channel 1, behind the same calls.
//
// Floppy results are the controller's: d0 = ST0 << 24 | ST1 << 16 | ST2 << 8 | C, 0 in bits 31-30
// for success; -1 for arguments no disk could satisfy. A missing disk, a missing drive or a
// controller that stops answering end as "not ready" (ST0 = $48 | unit) within two seconds.
// SASI results: 0 done, the controller's status byte (non-zero) when a command failed, -1 when
// the unit does not answer or the arguments are out of range.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"
#include "disk.h"

#define FLOPPY_UNITS        4
#define SASI_UNITS          16
#define SASI_BLOCK          256
#define SASI_BLOCKS_MAX     255                 // one READ or WRITE command
#define WAIT_TICKS          200                 // 2 s

#define MSR_RQM             0x80
#define MSR_DIO             0x40
#define ST0_ABNORMAL        0x40
#define ST0_SEEK_END        0x20
#define ST0_NOT_READY       0x08
#define ST0_FAILED          0xC0
#define ST1_OVERRUN         0x10
#define ST2_SCAN_NOT_SATISFIED 0x04
#define ST3_WRITE_PROTECTED 0x40
#define DRIVE_DISK_IN       0x80
#define DRIVE_EJECT         0x20
#define DRIVE_EJECT_LOCK    0x40

#define FDC_MFM             0x40
#define FDC_MULTI_TRACK     0x80
#define FDC_READ_DATA       0x06
#define FDC_READ_DELETED    0x0C
#define FDC_READ_DIAGNOSTIC 0x02
#define FDC_WRITE_DATA      0x05
#define FDC_WRITE_DELETED   0x09
#define FDC_READ_ID         0x0A
#define FDC_WRITE_ID        0x0D
#define FDC_RECALIBRATE     0x07
#define FDC_SEEK            0x0F
#define FDC_SENSE_INTERRUPT 0x08
#define FDC_SENSE_DRIVE     0x04
#define FDC_GAP             0x1B
#define FDC_FORMAT_GAP      0x74
#define FDC_FILLER          0xE5

#define MODE_MFM            0x40
#define MODE_RETRY          0x20
#define RETRIES             3

#define FD_LOCKED           0x01                // eject refused: _B_DRVCHK 2
#define FD_OS_LOCKED        0x02                // eject refused: _B_DRVCHK 6
#define FD_CALIBRATED       0x04
#define FD_CHANGED          0x08                // the disk may have changed since _B_DRVCHK 8 asked
#define DRVCHK_INSERTED     0x02
#define DRVCHK_LOCKED       0x04
#define DRVCHK_PROTECTED    0x08

#define IOC_FDC_ENABLE      0x04
#define IOC_FDD_ENABLE      0x02
#define DMA_FLOPPY          DMAC_CHANNEL(0)
#define DMA_SASI            DMAC_CHANNEL(1)
#define DMA_COMPLETE        0x80
#define DMA_ERROR           0x10
#define DMA_START           0x80
#define DMA_ABORT           0x10
#define DMA_SUPERVISOR_DATA 0x05

#define SASI_PHASE_SELECTION 0x02
#define SASI_PHASE_COMMAND  0x0B
#define SASI_PHASE_DATA_IN  0x07
#define SASI_PHASE_DATA_OUT 0x03
#define SASI_PHASE_STATUS   0x0F
#define SASI_PHASE_MESSAGE  0x1F
#define SASI_TEST_UNIT_READY 0x00
#define SASI_REZERO         0x01
#define SASI_READ           0x08
#define SASI_WRITE          0x0A
#define SASI_SEEK           0x0B
#define SASI_FORMAT_TRACK   0x06
#define SASI_FORMAT_BAD     0x07
#define SASI_ASSIGN         0x0E
#define SASI_SET_PARAMETERS 0xC2
#define SASI_PARAMETER_BYTES 10
#define SASI_ASSIGN_BYTES   4
#define FDC_SPECIFY         0x03
#define FDC_NON_DMA         0x01

// Lowest address a transfer may fill: below lie the vectors and the call table.
#define TRANSFER_FLOOR      0x0800
#define ADDRESS_END         0x1000000

enum transfer { READ, WRITE, VERIFY };

// ---- Waiting ---------------------------------------------------------------------------------------
// Interrupts stay open while a call waits, so that the tick counts and the controller reports.
static uint32_t deadline(void) { return TICKS + WAIT_TICKS; }
static int expired(uint32_t until) { return (int32_t)(TICKS - until) >= 0; }

static uint16_t open_interrupts(void)
{
    uint16_t sr = sr_read();
    sr_write((uint16_t)(sr & ~0x0700));
    return sr;
}

// ---- Floppy controller -----------------------------------------------------------------------------
static int fdc_put(uint8_t byte)
{
    uint32_t until = deadline();
    while ((REG8(FDC_STATUS) & (MSR_RQM | MSR_DIO)) != MSR_RQM)
        if (expired(until)) return -1;
    REG8(FDC_DATA) = byte;
    return 0;
}

static int fdc_get(volatile uint8_t *to)
{
    uint32_t until = deadline();
    while ((REG8(FDC_STATUS) & (MSR_RQM | MSR_DIO)) != (MSR_RQM | MSR_DIO))
        if (expired(until)) return -1;
    *to = REG8(FDC_DATA);
    return 0;
}

static int fdc_send(const uint8_t *bytes, int count)
{
    FDC_DONE = 0;
    REG8(IOC_STATUS) |= IOC_FDC_ENABLE;
    for (int i = 0; i < count; ++i)
        if (fdc_put(bytes[i])) return -1;
    return 0;
}

static int fdc_wait(void)
{
    uint32_t until = deadline();
    while (!FDC_DONE)
        if (expired(until)) return -1;
    return 0;
}

static int fdc_results(int count)
{
    for (int i = 0; i < count; ++i)
        if (fdc_get(&FDC_RESULT[i])) return -1;
    return 0;
}

static uint32_t not_ready(int unit) { return (uint32_t)(ST0_ABNORMAL | ST0_NOT_READY | unit) << 24; }

static uint32_t result_status(void)
{
    return (uint32_t)FDC_RESULT[0] << 24 | (uint32_t)FDC_RESULT[1] << 16 | (uint32_t)FDC_RESULT[2] << 8 |
           FDC_RESULT[3];
}

// Seek and recalibrate end with SENSE INTERRUPT STATUS: ST0 and the cylinder in FDC_RESULT.
static int fdc_seek_command(const uint8_t *bytes, int count)
{
    static const uint8_t sense[] = {FDC_SENSE_INTERRUPT};
    if (fdc_send(bytes, count) || fdc_wait() || fdc_send(sense, 1) || fdc_results(2)) return -1;
    FDC_RESULT[3] = FDC_RESULT[1];
    FDC_RESULT[1] = 0;
    FDC_RESULT[2] = 0;
    return FDC_RESULT[0] & ST0_FAILED ? -1 : 0;
}

// The drive status port answers for the drives whose bits are set; a falling bit latches the
// eject lock from bit 6, so each drive is looked at alone and given its lock back.
static int floppy_present(int unit)
{
    if (unit >= FLOPPY_UNITS) return 0;
    uint8_t lock = FD_STATE[unit] & (FD_LOCKED | FD_OS_LOCKED) ? DRIVE_EJECT_LOCK : 0;
    REG8(FDC_DRIVE) = (uint8_t)(1 << unit | lock);
    int present = REG8(FDC_DRIVE) & DRIVE_DISK_IN;
    REG8(FDC_DRIVE) = lock;
    if (!present) FD_STATE[unit] = (uint8_t)((FD_STATE[unit] & ~FD_CALIBRATED) | FD_CHANGED);
    return present;
}

static void floppy_select(int unit) { REG8(FDC_SELECT) = (uint8_t)(0x80 | unit); }

static int floppy_seek(int unit, int head, int cylinder)
{
    if (!(FD_STATE[unit] & FD_CALIBRATED)) {
        const uint8_t recalibrate[] = {FDC_RECALIBRATE, (uint8_t)unit};
        if (fdc_seek_command(recalibrate, 2)) return -1;
        FD_STATE[unit] |= FD_CALIBRATED;
    }
    const uint8_t seek[] = {FDC_SEEK, (uint8_t)(head << 2 | unit), (uint8_t)cylinder};
    return fdc_seek_command(seek, 3);
}

static void dma_start(uint32_t channel, int to_memory, uint32_t address, uint32_t count, uint32_t port)
{
    REG8(channel + DMA_CSR) = 0xFF;
    REG8(channel + DMA_DCR) = 0x00;
    REG8(channel + DMA_OCR) = to_memory ? 0x82 : 0x02;
    REG8(channel + DMA_SCR) = 0x04;
    REG8(channel + DMA_MFC) = DMA_SUPERVISOR_DATA;
    REG8(channel + DMA_DFC) = DMA_SUPERVISOR_DATA;
    REG16(channel + DMA_MTC) = (uint16_t)count;
    REG32(channel + DMA_MAR) = address;
    REG32(channel + DMA_DAR) = port;
    REG8(channel + DMA_CCR) = DMA_START;
}

// 0 when the channel moved everything; it is stopped and cleared either way.
static int dma_finish(uint32_t channel)
{
    uint8_t status = REG8(channel + DMA_CSR);
    if (!(status & DMA_COMPLETE)) REG8(channel + DMA_CCR) = DMA_ABORT;
    REG8(channel + DMA_CSR) = 0xFF;
    return (status & (DMA_COMPLETE | DMA_ERROR)) == DMA_COMPLETE ? 0 : -1;
}

// Sectors of a track for each sector size: 2HD (1024 bytes), 2HC (512), and 256- and 128-byte
// formats.
static const uint8_t sectors_per_track[4] = {26, 26, 15, 8};

struct floppy_place {
    int unit, n, cylinder, head, sector, last;
    uint32_t size;
};

// d1 = unit << 8 | mode, d2 = N << 24 | C << 16 | H << 8 | R; 0 when they name a real sector.
static int floppy_place(const struct iocs_regs *r, struct floppy_place *p)
{
    p->unit = (int)(r->d[1] >> 8 & 0x0F);
    p->n = (int)(r->d[2] >> 24);
    p->cylinder = (int)(r->d[2] >> 16 & 0xFF);
    p->head = (int)(r->d[2] >> 8 & 0xFF);
    p->sector = (int)(r->d[2] & 0xFF);
    if ((r->d[1] >> 8 & 0xF0) != 0x90 || p->unit >= FLOPPY_UNITS || p->n > 3) return -1;
    p->last = sectors_per_track[p->n];
    p->size = 128u << p->n;
    if (p->head > 1 || p->sector < 1 || p->sector > p->last || p->cylinder > 81) return -1;
    return 0;
}

static int transfer_range_bad(uint32_t address, uint32_t bytes)
{
    return address < TRANSFER_FLOOR || address >= ADDRESS_END || bytes > ADDRESS_END - address;
}

// One controller command moving `bytes` from the place on, across the head but not the
// cylinder; the status, and the place advanced.
static uint32_t floppy_command(uint8_t command, struct floppy_place *p, int mode, uint32_t address, uint32_t bytes)
{
    int to_memory = command != FDC_WRITE_DATA && command != FDC_WRITE_DELETED;
    uint8_t bytes_out[9] = {(uint8_t)(command | FDC_MULTI_TRACK | (mode & MODE_MFM ? FDC_MFM : 0)),
                            (uint8_t)(p->head << 2 | p->unit),
                            (uint8_t)p->cylinder,
                            (uint8_t)p->head,
                            (uint8_t)p->sector,
                            (uint8_t)p->n,
                            (uint8_t)p->last,
                            FDC_GAP,
                            0xFF};
    dma_start(DMA_FLOPPY, to_memory, address, bytes, FDC_DATA);
    if (fdc_send(bytes_out, 9) || fdc_wait() || fdc_results(7)) {
        dma_finish(DMA_FLOPPY);
        return not_ready(p->unit);
    }
    if (dma_finish(DMA_FLOPPY) && !(FDC_RESULT[0] & ST0_FAILED)) {
        FDC_RESULT[0] |= ST0_ABNORMAL;
        FDC_RESULT[1] |= ST1_OVERRUN;
    }
    return result_status();
}

// Reads or writes `bytes` from the place on: sector after sector, head 0 then head 1, then the
// next cylinder. A count that ends inside a sector moves only its first bytes.
static uint32_t floppy_run(uint8_t command, struct floppy_place *p, int mode, uint32_t address, uint32_t bytes)
{
    uint32_t status = 0;
    while (bytes) {
        uint32_t sectors = (uint32_t)(p->last - p->sector + 1) + (p->head ? 0 : (uint32_t)p->last);
        uint32_t chunk = sectors * p->size;
        if (chunk > bytes) chunk = bytes;
        int attempts = mode & MODE_RETRY ? RETRIES : 1;
        do {
            if (floppy_seek(p->unit, p->head, p->cylinder)) {
                status = result_status();
                if (!(status >> 24 & ST0_FAILED)) status = not_ready(p->unit);
                continue;
            }
            status = floppy_command(command, p, mode, address, chunk);
        } while ((status >> 24 & ST0_FAILED) && !(status >> 24 & ST0_NOT_READY) && --attempts > 0);
        if (status >> 24 & ST0_FAILED) return status;
        address += chunk;
        bytes -= chunk;
        p->cylinder += 1;
        p->head = 0;
        p->sector = 1;
    }
    return status;
}

// Compares sector by sector through the sector buffer; a difference ends as ST2 "scan not
// satisfied".
static uint32_t floppy_verify(struct floppy_place *p, int mode, uint32_t address, uint32_t bytes)
{
    uint32_t status = 0;
    while (bytes) {
        uint32_t chunk = bytes < p->size ? bytes : p->size;
        struct floppy_place one = *p;
        one.last = p->sector;
        status = floppy_run(FDC_READ_DATA, &one, mode, A_SECTOR_BUFFER, chunk);
        if (status >> 24 & ST0_FAILED) return status;
        const volatile uint8_t *memory = (const volatile uint8_t *)address;
        for (uint32_t i = 0; i < chunk; ++i)
            if (memory[i] != SECTOR_BUFFER[i]) return (uint32_t)(ST0_ABNORMAL | p->unit) << 24 | ST2_SCAN_NOT_SATISFIED << 8 | (uint32_t)p->cylinder;
        address += chunk;
        bytes -= chunk;
        if (++p->sector > p->last) {
            p->sector = 1;
            if (p->head) ++p->cylinder;
            p->head ^= 1;
        }
    }
    return status;
}

static int32_t floppy_transfer(struct iocs_regs *r, uint8_t command, enum transfer kind)
{
    struct floppy_place p;
    uint32_t address = r->a[1], bytes = r->d[3];
    if (floppy_place(r, &p) || transfer_range_bad(address, bytes)) return -1;
    if (kind == VERIFY && p.size > SECTOR_BUFFER_SIZE) return -1;
    uint16_t sr = open_interrupts();
    uint32_t status;
    if (!floppy_present(p.unit)) {
        status = not_ready(p.unit);
    } else {
        floppy_select(p.unit);
        status = kind == VERIFY ? floppy_verify(&p, (int)r->d[1], address, bytes)
                                : floppy_run(command, &p, (int)r->d[1], address, bytes);
    }
    sr_write(sr);
    return (int32_t)status;
}

// ---- SASI ------------------------------------------------------------------------------------------
static int sasi_phase(uint8_t phase)
{
    uint32_t until = deadline();
    while (REG8(SASI_STATUS) != phase)
        if (expired(until)) return -1;
    return 0;
}

// A target without a disk never raises BSY: selection is given up after a short wait, so that a
// scan of all sixteen units stays quick.
#define SASI_SELECT_POLLS 500

static int sasi_selected(void)
{
    for (int i = 0; i < SASI_SELECT_POLLS; ++i)
        if (REG8(SASI_STATUS) == SASI_PHASE_SELECTION) return 0;
    return -1;
}

// Selects unit (target unit / 2, LUN unit % 2) and sends the six command bytes.
static int sasi_command(int unit, uint8_t op, uint32_t block, uint8_t count)
{
    if (REG8(SASI_STATUS)) REG8(SASI_RESET) = 0;
    const uint8_t bytes[6] = {op, (uint8_t)((unit & 1) << 5 | (block >> 16 & 0x1F)), (uint8_t)(block >> 8),
                              (uint8_t)block, count, 0};
    REG8(SASI_SELECT) = (uint8_t)(1 << (unit >> 1));
    if (sasi_selected()) return -1;
    REG8(SASI_STATUS) = 0;
    for (int i = 0; i < 6; ++i) {
        if (sasi_phase(SASI_PHASE_COMMAND)) return -1;
        REG8(SASI_DATA) = bytes[i];
    }
    return 0;
}

// The status and message phases: the status byte, or -1 when they do not come.
static int32_t sasi_end(void)
{
    if (sasi_phase(SASI_PHASE_STATUS)) {
        REG8(SASI_RESET) = 0;
        return -1;
    }
    int32_t status = REG8(SASI_DATA);
    if (sasi_phase(SASI_PHASE_MESSAGE)) {
        REG8(SASI_RESET) = 0;
        return -1;
    }
    (void)REG8(SASI_DATA);
    return status;
}

static int32_t sasi_simple(int unit, uint8_t op, uint32_t block)
{
    if (sasi_command(unit, op, block, 0)) {
        REG8(SASI_RESET) = 0;
        return -1;
    }
    return sasi_end();
}

// One command of up to 255 blocks: `bytes` through DMA channel 1, the rest of the last block
// taken or given by hand (read and dropped, or written as zeros).
static int32_t sasi_blocks(int unit, int write, uint32_t block, uint32_t address, uint32_t bytes)
{
    uint32_t blocks = (bytes + SASI_BLOCK - 1) / SASI_BLOCK;
    if (sasi_command(unit, write ? SASI_WRITE : SASI_READ, block, (uint8_t)blocks)) {
        REG8(SASI_RESET) = 0;
        return -1;
    }
    uint8_t data_phase = write ? SASI_PHASE_DATA_OUT : SASI_PHASE_DATA_IN;
    dma_start(DMA_SASI, !write, address, bytes, SASI_DATA);
    uint32_t until = deadline();
    while (!(REG8(DMA_SASI + DMA_CSR) & (DMA_COMPLETE | DMA_ERROR)) && REG8(SASI_STATUS) == data_phase && !expired(until))
        ;
    int moved = dma_finish(DMA_SASI) == 0;
    for (uint32_t rest = blocks * SASI_BLOCK - bytes; moved && rest && REG8(SASI_STATUS) == data_phase; --rest) {
        if (write) REG8(SASI_DATA) = 0;
        else (void)REG8(SASI_DATA);
    }
    int32_t status = sasi_end();
    if (status == 0 && !moved) status = -1;
    return status;
}

static int32_t sasi_transfer(struct iocs_regs *r, enum transfer kind)
{
    int unit = (int)(r->d[1] >> 8 & 0x0F);
    uint32_t block = r->d[2], address = r->a[1], bytes = r->d[3];
    if ((r->d[1] >> 8 & 0xF0) != 0x80 || block > 0x1FFFFF || transfer_range_bad(address, bytes)) return -1;
    uint16_t sr = open_interrupts();
    int32_t status = 0;
    while (bytes && status == 0) {
        uint32_t chunk = SASI_BLOCKS_MAX * SASI_BLOCK;
        if (kind == VERIFY) chunk = SASI_BLOCK;
        if (chunk > bytes) chunk = bytes;
        if (kind == VERIFY) {
            status = sasi_blocks(unit, 0, block, A_SECTOR_BUFFER, chunk);
            const volatile uint8_t *memory = (const volatile uint8_t *)address;
            for (uint32_t i = 0; status == 0 && i < chunk; ++i)
                if (memory[i] != SECTOR_BUFFER[i]) status = -2;
        } else {
            status = sasi_blocks(unit, kind == WRITE, block, address, chunk);
        }
        block += chunk / SASI_BLOCK;
        address += chunk;
        bytes -= chunk;
    }
    sr_write(sr);
    return status;
}

static int is_sasi(const struct iocs_regs *r) { return (r->d[1] >> 12 & 0x0F) == 0x8; }

// ---- Calls -----------------------------------------------------------------------------------------
IOCS_CALL(0x46, b_read)
{
    return is_sasi(r) ? sasi_transfer(r, READ) : floppy_transfer(r, FDC_READ_DATA, READ);
}

IOCS_CALL(0x45, b_write)
{
    return is_sasi(r) ? sasi_transfer(r, WRITE) : floppy_transfer(r, FDC_WRITE_DATA, WRITE);
}

IOCS_CALL(0x41, b_verify)
{
    return is_sasi(r) ? sasi_transfer(r, VERIFY) : floppy_transfer(r, FDC_READ_DATA, VERIFY);
}

IOCS_CALL(0x42, b_readdi)
{
    return is_sasi(r) ? -1 : floppy_transfer(r, FDC_READ_DIAGNOSTIC, READ);
}

IOCS_CALL(0x4C, b_readdl)
{
    return is_sasi(r) ? -1 : floppy_transfer(r, FDC_READ_DELETED, READ);
}

IOCS_CALL(0x49, b_writed)
{
    return is_sasi(r) ? -1 : floppy_transfer(r, FDC_WRITE_DELETED, WRITE);
}

// A floppy unit from d1 = $9n << 8 (the mode byte ignored), or -1.
static int floppy_unit(uint32_t d1)
{
    if ((d1 >> 12 & 0x0F) != 0x9 || (d1 >> 8 & 0x0F) >= FLOPPY_UNITS) return -1;
    return (int)(d1 >> 8 & 0x0F);
}

static int sasi_unit(uint32_t d1) { return (d1 >> 12 & 0x0F) == 0x8 ? (int)(d1 >> 8 & 0x0F) : -1; }

// A command that takes `length` bytes from `bytes` in its data-out phase, as far as it asks for
// them; `count` is the command's fifth byte (block count or interleave).
static int32_t sasi_with_data(int unit, uint8_t op, uint32_t block, uint8_t count, uint32_t bytes, int length)
{
    uint16_t sr = open_interrupts();
    int32_t status = -1;
    if (sasi_command(unit, op, block, count)) {
        REG8(SASI_RESET) = 0;
    } else {
        const volatile uint8_t *data = (const volatile uint8_t *)bytes;
        for (int i = 0; i < length && sasi_phase(SASI_PHASE_DATA_OUT) == 0; ++i) REG8(SASI_DATA) = data[i];
        status = sasi_end();
    }
    sr_write(sr);
    return status;
}

static int sasi_block_bad(uint32_t block) { return block > 0x1FFFFF; }

// SASI: a1 = the drive's ten parameter bytes (SET DRIVE PARAMETERS). Floppy: a1 = the two
// parameter bytes of the controller's SPECIFY (step rate and head unload, head load), DMA kept.
IOCS_CALL(0x43, b_dskini)
{
    int unit = sasi_unit(r->d[1]);
    if (unit >= 0) {
        if (transfer_range_bad(r->a[1], SASI_PARAMETER_BYTES)) return -1;
        return sasi_with_data(unit, SASI_SET_PARAMETERS, 0, 0, r->a[1], SASI_PARAMETER_BYTES);
    }
    unit = floppy_unit(r->d[1]);
    if (unit < 0 || transfer_range_bad(r->a[1], 2)) return -1;
    const volatile uint8_t *p = (const volatile uint8_t *)r->a[1];
    const uint8_t specify[] = {FDC_SPECIFY, p[0], (uint8_t)(p[1] & ~FDC_NON_DMA)};
    uint16_t sr = open_interrupts();
    int32_t status = fdc_send(specify, 3) ? (int32_t)not_ready(unit) : 0;
    FD_STATE[unit] &= (uint8_t)~FD_CALIBRATED;
    sr_write(sr);
    return status;
}

// SASI only: d2 = the bad track's first block, d3 = interleave, a1 = the alternate track's
// address (four bytes, as the controller takes them).
IOCS_CALL(0x48, b_assign)
{
    int unit = sasi_unit(r->d[1]);
    if (unit < 0 || sasi_block_bad(r->d[2]) || transfer_range_bad(r->a[1], SASI_ASSIGN_BYTES)) return -1;
    return sasi_with_data(unit, SASI_ASSIGN, r->d[2], (uint8_t)r->d[3], r->a[1], SASI_ASSIGN_BYTES);
}

// SASI only: marks the track at block d2 bad, d3 = interleave.
IOCS_CALL(0x4B, b_badfmt)
{
    int unit = sasi_unit(r->d[1]);
    if (unit < 0 || sasi_block_bad(r->d[2])) return -1;
    return sasi_with_data(unit, SASI_FORMAT_BAD, r->d[2], (uint8_t)r->d[3], 0, 0);
}

// The OPM's CT2 output (register $1B bit 6) holds the floppy drives ready, disk or not; the
// register is write-only, so its other bits come from the work area's copy.
#define OPM_CT_REGISTER     0x1B
#define OPM_CT2             0x40
#define OPM_BUSY            0x80

static void opm_write(uint8_t reg, uint8_t value)
{
    while (REG8(OPM_DATA) & OPM_BUSY) {
    }
    REG8(OPM_ADDR) = reg;
    while (REG8(OPM_DATA) & OPM_BUSY) {
    }
    REG8(OPM_DATA) = value;
}

// Recalibrate and seek: the unit's cylinder in C. Mode $FF tests the drive itself: forced ready,
// a recalibration ends well for a drive that is there (disk or not) and with "equipment check"
// for one that is not.
static int32_t floppy_position(int unit, int cylinder, int test)
{
    uint16_t sr = open_interrupts();
    uint32_t status;
    floppy_select(unit);
    FD_STATE[unit] &= (uint8_t)~FD_CALIBRATED;
    if (test) {
        const uint8_t recalibrate[] = {FDC_RECALIBRATE, (uint8_t)unit};
        opm_write(OPM_CT_REGISTER, OPM1B_SAVE | OPM_CT2);
        status = fdc_seek_command(recalibrate, 2) && !(FDC_RESULT[0] & ST0_FAILED) ? not_ready(unit) : result_status();
        opm_write(OPM_CT_REGISTER, OPM1B_SAVE);
    } else if (!floppy_present(unit)) {
        status = not_ready(unit);
    } else {
        floppy_seek(unit, 0, cylinder);
        status = result_status();
    }
    sr_write(sr);
    return (int32_t)status;
}

IOCS_CALL(0x47, b_recali)
{
    int unit = floppy_unit(r->d[1]);
    if (unit >= 0) return floppy_position(unit, 0, (r->d[1] & 0xFF) == 0xFF);
    unit = sasi_unit(r->d[1]);
    if (unit < 0) return -1;
    uint16_t sr = open_interrupts();
    int32_t status = sasi_simple(unit, SASI_REZERO, 0);
    sr_write(sr);
    return status;
}

IOCS_CALL(0x40, b_seek)
{
    int unit = floppy_unit(r->d[1]);
    if (unit >= 0) {
        int cylinder = (int)(r->d[2] >> 16 & 0xFF);
        if (cylinder > 81) return -1;
        return floppy_position(unit, cylinder, 0);
    }
    unit = sasi_unit(r->d[1]);
    if (unit < 0 || r->d[2] > 0x1FFFFF) return -1;
    uint16_t sr = open_interrupts();
    int32_t status = sasi_simple(unit, SASI_SEEK, r->d[2]);
    sr_write(sr);
    return status;
}

// ST3 of SENSE DRIVE STATUS; 0 for a drive that is not there.
static uint8_t floppy_st3(int unit)
{
    const uint8_t sense[] = {FDC_SENSE_DRIVE, (uint8_t)unit};
    floppy_select(unit);
    FDC_DONE = 0;
    if (fdc_send(sense, 2) || fdc_results(1)) return 0;
    return FDC_RESULT[0];
}

// Floppy: d0 = ST3 << 24 (ST3 of SENSE DRIVE STATUS); SASI: TEST UNIT READY's status.
IOCS_CALL(0x44, b_drvsns)
{
    int unit = floppy_unit(r->d[1]);
    uint16_t sr = open_interrupts();
    int32_t status = -1;
    if (unit >= 0) status = (int32_t)((uint32_t)floppy_st3(unit) << 24);
    else if ((unit = sasi_unit(r->d[1])) >= 0) status = sasi_simple(unit, SASI_TEST_UNIT_READY, 0);
    sr_write(sr);
    return status;
}

static void floppy_eject(int unit)
{
    REG8(FDC_DRIVE) = (uint8_t)(1 << unit);
    REG8(FDC_DRIVE) = DRIVE_EJECT;
    REG8(FDC_DRIVE) = 0;
    FD_STATE[unit] &= (uint8_t)~FD_CALIBRATED;
}

// The status byte: bit 1 a disk is in, bit 2 its eject is locked, bit 3 it is write-protected.
static int32_t drive_check(int unit)
{
    if (!floppy_present(unit)) return FD_STATE[unit] & (FD_LOCKED | FD_OS_LOCKED) ? DRVCHK_LOCKED : 0;
    int32_t status = DRVCHK_INSERTED;
    if (FD_STATE[unit] & (FD_LOCKED | FD_OS_LOCKED)) status |= DRVCHK_LOCKED;
    if (floppy_st3(unit) & ST3_WRITE_PROTECTED) status |= DRVCHK_PROTECTED;
    return status;
}

// The media check Human68k's floppy driver takes as its answer: 1 the same disk as at the last
// check, -1 another one or none. A disk leaving the drive, or the drives' insert and eject
// interrupt, counts as a change.
static int32_t media_check(int unit)
{
    if (!floppy_present(unit)) return -1;
    int changed = FD_STATE[unit] & FD_CHANGED;
    FD_STATE[unit] &= (uint8_t)~FD_CHANGED;
    return changed ? -1 : 1;
}

// d2 = function: 0 and 9 status, 1 eject (unless locked), 2 lock and 3 unlock the eject,
// 6 and 7 the same for the system's own lock, 8 the media check; others answer the status.
IOCS_CALL(0x4E, b_drvchk)
{
    int unit = floppy_unit(r->d[1]);
    if (unit < 0) return -1;
    uint16_t sr = open_interrupts();
    if ((r->d[2] & 0xFFFF) == 8) {
        int32_t answer = media_check(unit);
        sr_write(sr);
        return answer;
    }
    switch (r->d[2] & 0xFFFF) {
        case 1:
            if (!(FD_STATE[unit] & (FD_LOCKED | FD_OS_LOCKED))) floppy_eject(unit);
            break;
        case 2: FD_STATE[unit] |= FD_LOCKED; break;
        case 3: FD_STATE[unit] &= (uint8_t)~FD_LOCKED; break;
        case 6: FD_STATE[unit] |= FD_OS_LOCKED; break;
        case 7: FD_STATE[unit] &= (uint8_t)~FD_OS_LOCKED; break;
        default: break;
    }
    int32_t status = drive_check(unit);
    sr_write(sr);
    return status;
}

// Ejects even a locked disk: it is the program's own request. SASI: nothing to do.
IOCS_CALL(0x4F, b_eject)
{
    int unit = floppy_unit(r->d[1]);
    if (unit >= 0) {
        floppy_eject(unit);
        return 0;
    }
    return sasi_unit(r->d[1]) >= 0 ? 0 : -1;
}

// d2 = C << 16 | H << 8 of the track (the position form): d2 = N << 24 | C << 16 | H << 8 | R of
// the first ID the head finds.
IOCS_CALL(0x4A, b_readid)
{
    int unit = floppy_unit(r->d[1]);
    int cylinder = (int)(r->d[2] >> 16 & 0xFF), head = (int)(r->d[2] >> 8 & 0xFF);
    if (unit < 0 || cylinder > 81 || head > 1) return -1;
    uint16_t sr = open_interrupts();
    uint32_t status = not_ready(unit);
    if (floppy_present(unit)) {
        floppy_select(unit);
        const uint8_t read_id[] = {(uint8_t)(FDC_READ_ID | (r->d[1] & MODE_MFM ? FDC_MFM : 0)), (uint8_t)(head << 2 | unit)};
        if (floppy_seek(unit, head, cylinder)) {
            status = result_status();
        } else if (fdc_send(read_id, 2) || fdc_wait() || fdc_results(7)) {
            status = not_ready(unit);
        } else {
            status = result_status();
            r->d[2] = (uint32_t)FDC_RESULT[6] << 24 | (uint32_t)FDC_RESULT[3] << 16 | (uint32_t)FDC_RESULT[4] << 8 | FDC_RESULT[5];
        }
    }
    sr_write(sr);
    return (int32_t)status;
}

// Floppy: d2 = C << 16 | H << 8 of the track, d3 = bytes of the ID table at a1 (C, H, R, N per
// sector). SASI: d2 = the track's first block, d3 = interleave.
IOCS_CALL(0x4D, b_format)
{
    int sasi = sasi_unit(r->d[1]);
    if (sasi >= 0) return sasi_block_bad(r->d[2]) ? -1 : sasi_with_data(sasi, SASI_FORMAT_TRACK, r->d[2], (uint8_t)r->d[3], 0, 0);
    int unit = floppy_unit(r->d[1]);
    int cylinder = (int)(r->d[2] >> 16 & 0xFF), head = (int)(r->d[2] >> 8 & 0xFF);
    uint32_t bytes = r->d[3] & ~3u, address = r->a[1];
    if (unit < 0 || cylinder > 81 || head > 1 || bytes == 0 || bytes > 4 * 26 || transfer_range_bad(address, bytes)) return -1;
    uint16_t sr = open_interrupts();
    uint32_t status = not_ready(unit);
    if (floppy_present(unit)) {
        floppy_select(unit);
        const uint8_t n = ((const volatile uint8_t *)address)[3];
        const uint8_t write_id[] = {(uint8_t)(FDC_WRITE_ID | (r->d[1] & MODE_MFM ? FDC_MFM : 0)), (uint8_t)(head << 2 | unit), n,
                                    (uint8_t)(bytes / 4), FDC_FORMAT_GAP, FDC_FILLER};
        if (floppy_seek(unit, head, cylinder)) {
            status = result_status();
        } else {
            dma_start(DMA_FLOPPY, 0, address, bytes, FDC_DATA);
            if (fdc_send(write_id, 6) || fdc_wait() || fdc_results(7)) status = not_ready(unit);
            else status = result_status();
            dma_finish(DMA_FLOPPY);
        }
    }
    sr_write(sr);
    return (int32_t)status;
}

int32_t disk_read_boot(int device, uint32_t address)
{
    struct iocs_regs r;
    int floppy = (device & 0xF0) == 0x90;
    r.d[1] = (uint32_t)device << 8 | 0x70;
    r.d[2] = floppy ? 0x03000001 : 0;
    r.d[3] = BOOT_SECTOR_SIZE;
    r.a[1] = address;
    return floppy ? floppy_transfer(&r, FDC_READ_DATA, READ) : sasi_transfer(&r, READ);
}

int disk_floppy_present(int unit) { return floppy_present(unit); }

int disk_sasi_ready(int unit)
{
    uint16_t sr = open_interrupts();
    int32_t status = sasi_simple(unit, SASI_TEST_UNIT_READY, 0);
    sr_write(sr);
    return status == 0;
}

IOCS_INIT(disk_init)
{
    for (int unit = 0; unit < FLOPPY_UNITS; ++unit) FD_STATE[unit] = FD_CHANGED;
    REG8(IOC_VECTOR) = IOC_VECTOR_BASE;
    REG8(IOC_STATUS) = IOC_FDC_ENABLE | IOC_FDD_ENABLE;
    for (int c = 0; c < 2; ++c) {
        REG8(DMAC_CHANNEL(c) + DMA_CCR) = DMA_ABORT;
        REG8(DMAC_CHANNEL(c) + DMA_CSR) = 0xFF;
    }
}
