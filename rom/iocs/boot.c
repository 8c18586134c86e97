// The boot loop: floppy drives 0-3, then SASI unit 0, or the one device the SRAM names; the
// start screen says what happens.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"
#include "console.h"
#include "disk.h"

#define BOOT_ADDRESS        0x2000
#define SRAM_BOOT_SASI      0x8000
#define SRAM_BOOT_FLOPPY    0x9000
#define ROW_FLOPPY          10
#define ROW_HDD_BOOT        12
// The console's two planes chosen for the CRTC's simultaneous writes and its raster copies:
// console drivers that clear with the one and scroll with the other (IOCS.X) only turn them on.
#define R21_CONSOLE_PLANES  0x0033

#define SHOWN_NOTHING       0
#define SHOWN_NO_DISK       1
#define SHOWN_FAILURE       2
#define SHOWN_GAVE_UP       3                   // to be shown: the boot program gave up
#define BOOT_SHOWN          IOCS_W(A_BOOT_SHOWN)
#define HDD_UNITS_FOUND     IOCS_W(A_HDD_UNITS)

// Draws a line of the start screen (openipl.S).
void start_screen_line(int row, const char *text);
// Runs the boot program at `address` in supervisor mode with the interrupts open (boot.S).
void boot_enter(uint32_t address, uint32_t d4) __attribute__((noreturn));

// A line for a device: "FDD n: " or "HDD n: " and the text, padded to blank what was there.
static void show(int row, const char *device, int unit, const char *text)
{
    char line[57];
    int n = 0;
    for (const char *c = device; *c; ++c) line[n++] = *c;
    if (unit >= 10) line[n++] = (char)('0' + unit / 10);
    line[n++] = (char)('0' + unit % 10);
    line[n++] = ':';
    line[n++] = ' ';
    for (const char *c = text; *c && n < 56; ++c) line[n++] = *c;
    while (n < 56) line[n++] = ' ';
    line[n] = 0;
    start_screen_line(row, line);
}

// Freshly formatted disks hold one byte over and over; a PC's boot sector begins with an x86
// jump. Neither is a program for this machine.
static int is_program(const volatile uint8_t *sector)
{
    if (sector[0] == 0xEB || sector[0] == 0xE9) return 0;
    for (int i = 1; i < BOOT_SECTOR_SIZE; ++i)
        if (sector[i] != sector[0]) return 1;
    return 0;
}

// The start screen's own key echo stops here: from now on keys go through the IOCS.
static void boot(int device)
{
    BOOTUNIT = (uint8_t)device;
    keyboard_start();
    REG16(CRTC_R21) = R21_CONSOLE_PLANES;
    boot_enter(BOOT_ADDRESS, (device & 0xF0) == 0x80 ? (uint32_t)(device & 0x0F) : 0);
}

// Returns only when the disk in the drive did not boot.
static void try_floppy(int unit)
{
    show(ROW_FLOPPY, "FDD ", unit, "reading the boot sector");
    int32_t status = disk_read_boot(DEVICE_FLOPPY(unit), BOOT_ADDRESS);
    const volatile uint8_t *sector = (const volatile uint8_t *)BOOT_ADDRESS;
    if (status >= 0 && is_program(sector)) boot(DEVICE_FLOPPY(unit));
    BOOT_FAILED |= (uint8_t)(1 << unit);
    BOOT_SHOWN = SHOWN_FAILURE;
    show(ROW_FLOPPY, "FDD ", unit, status >= 0 ? "no boot program on the disk" : "the boot sector cannot be read");
}

static void try_sasi(int unit)
{
    show(ROW_HDD_BOOT, "HDD ", unit, "reading the boot blocks");
    int32_t status = disk_read_boot(DEVICE_SASI(unit), BOOT_ADDRESS);
    if (status == 0 && is_program((const volatile uint8_t *)BOOT_ADDRESS)) boot(DEVICE_SASI(unit));
    show(ROW_HDD_BOOT, "HDD ", unit, status == 0 ? "no boot program on the disk" : "the boot blocks cannot be read");
}

// One look at the drives, from the start screen's loop: a disk that has not failed yet boots.
void boot_poll(void)
{
    uint16_t choice = REG16(SRAM_BOOT_DEVICE);
    int first = 0, last = 3, sasi_unit = 0;
    if ((choice & 0xF000) == SRAM_BOOT_FLOPPY) first = last = choice >> 8 & 3;
    if ((choice & 0xF000) == SRAM_BOOT_SASI) {
        first = 1;
        last = 0;
        sasi_unit = choice >> 8 & 0x0F;
    }
    int disks = 0;
    for (int unit = first; unit <= last; ++unit) {
        if (!disk_floppy_present(unit)) {
            BOOT_FAILED &= (uint8_t)~(1 << unit);
            continue;
        }
        ++disks;
        if (!(BOOT_FAILED & (1 << unit))) {
            try_floppy(unit);
        } else if (BOOT_SHOWN == SHOWN_GAVE_UP && (BOOTUNIT & 3) == unit) {
            BOOT_SHOWN = SHOWN_FAILURE;
            show(ROW_FLOPPY, "FDD ", unit, "the boot program gave up - insert another disk");
        }
    }
    if (disks) return;
    if (BOOT_SHOWN != SHOWN_NO_DISK && first <= last) {
        BOOT_SHOWN = SHOWN_NO_DISK;
        show(ROW_FLOPPY, "FDD ", first, "no disk - insert a boot disk");
    }
    if (SASI_BOOT_TRIED || (choice & 0xF000) == SRAM_BOOT_FLOPPY) return;
    SASI_BOOT_TRIED = 1;
    if (HDD_UNITS_FOUND >> sasi_unit & 1) try_sasi(sasi_unit);
}

// _IPLERR: the boot program gave up. The ROM takes the machine back and waits for another disk;
// the disk it came from is not booted again while it stays in.
void boot_failed(void)
{
    if ((BOOTUNIT & 0xF0) == 0x90) BOOT_FAILED |= (uint8_t)(1 << (BOOTUNIT & 3));
    BOOT_SHOWN = SHOWN_GAVE_UP;
}


// TEST UNIT READY to every SASI unit: a bit for each that answers, for the start screen.
void boot_probe_sasi(void)
{
    uint16_t found = 0;
    for (int unit = 0; unit < 16; ++unit)
        if (disk_sasi_ready(unit)) found |= (uint16_t)(1 << unit);
    HDD_UNITS_FOUND = found;
}
