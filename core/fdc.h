#pragma once
// The uPD72065 floppy-disk controller at 0xE94000 with the drive-control ports beside it.

#include "types.h"

struct FloppyDrives;
struct Ioc;
struct StateStream;

constexpr u32 FDC_BUFFER_SIZE = 65536;
// The first half holds the sector data exchanged with the processor or DMA, the second the disk
// data a scan compares against.
constexpr u32 FDC_HALF = FDC_BUFFER_SIZE / 2;

// Command codes (command byte & 0x1F).
constexpr u32 FDC_READ_DIAGNOSTIC = 0x02;
constexpr u32 FDC_SPECIFY = 0x03;
constexpr u32 FDC_SENSE_DEVICE_STATUS = 0x04;
constexpr u32 FDC_WRITE_DATA = 0x05;
constexpr u32 FDC_READ_DATA = 0x06;
constexpr u32 FDC_RECALIBRATE = 0x07;
constexpr u32 FDC_SENSE_INTERRUPT_STATUS = 0x08;
constexpr u32 FDC_WRITE_DELETED_DATA = 0x09;
constexpr u32 FDC_READ_ID = 0x0A;
constexpr u32 FDC_READ_DELETED_DATA = 0x0C;
constexpr u32 FDC_WRITE_ID = 0x0D;
constexpr u32 FDC_SEEK = 0x0F;
constexpr u32 FDC_SCAN_EQUAL = 0x11;
constexpr u32 FDC_SCAN_LOW_OR_EQUAL = 0x19;
constexpr u32 FDC_SCAN_HIGH_OR_EQUAL = 0x1D;

// Main status register.
constexpr u8 FDC_RQM = 0x80;
constexpr u8 FDC_DIO = 0x40;
constexpr u8 FDC_EXM = 0x20;
constexpr u8 FDC_CB = 0x10;

// Status register bits.
constexpr u32 FDC_ST0_ABNORMAL = 0x40;
constexpr u32 FDC_ST0_SEEK_END = 0x20;
constexpr u32 FDC_ST0_EQUIPMENT_CHECK = 0x10;
constexpr u32 FDC_ST0_NOT_READY = 0x08;
constexpr u32 FDC_ST1_DATA_ERROR = 0x20;
constexpr u32 FDC_ST1_NO_DATA = 0x04;
constexpr u32 FDC_ST1_NOT_WRITABLE = 0x02;
constexpr u32 FDC_ST2_CONTROL_MARK = 0x40;
constexpr u32 FDC_ST2_DATA_FIELD_ERROR = 0x20;
constexpr u32 FDC_ST2_SCAN_HIT = 0x08;
constexpr u32 FDC_ST2_SCAN_NOT_SATISFIED = 0x04;
constexpr u32 FDC_ST2_MISSING_DATA_MARK = 0x01;
constexpr u32 FDC_ST3_WRITE_PROTECTED = 0x40;
constexpr u32 FDC_ST3_READY = 0x20;
constexpr u32 FDC_ST3_TRACK0 = 0x10;

struct Fdc {
  Ioc* ioc;
  FloppyDrives* drives;
  u32 command;
  // The cylinder the next SENSE INTERRUPT STATUS reports: that of the drive whose seek ended.
  u32 present_cylinder;
  u32 st0;
  u32 st1;
  u32 st2;
  u32 params_expected;
  u32 results_left;
  u32 write_index;
  u32 read_index;
  u8 command_bytes[16];
  u8 result_bytes[16];
  u32 data_count;
  u32 processor_writes;
  u8 buffer[FDC_BUFFER_SIZE];
  u32 drive_control;
  i32 selected_drive;
  u32 force_ready;
  // Each unit's present cylinder, by the unit number of the commands.
  u32 drive_cylinder[4];
  // A seek or recalibrate ended and no SENSE INTERRUPT STATUS has taken its status yet.
  u32 seek_ended;
  // The controller's INT line, which the I/O controller shows as its floppy controller request.
  u32 interrupt;
  // SPECIFY's ND bit: execution-phase bytes go by the processor instead of DMA.
  u32 non_dma;
};

Fdc* fdc_create(Ioc* ioc, FloppyDrives* drives);
void fdc_destroy(Fdc* fdc);
void fdc_reset(Fdc* fdc);
u8 fdc_read(void* fdc, u32 address);
// The registers as fdc_read shows them, with no byte taken from the data register.
u8 fdc_peek(void* fdc, u32 address);
void fdc_write(void* fdc, u32 address, u8 value);
// DMA channel 0's request callback: nonzero while an execution phase in DMA mode has bytes to
// move.
int fdc_dma_request(void* fdc, u32 channel);
// The terminal count, given when DMA channel 0 completes: a read or write still in its execution
// phase ends after the sector in progress.
void fdc_terminal_count(void* fdc, u32 channel);
void fdc_save(Fdc* fdc, StateStream* stream);
void fdc_load(Fdc* fdc, StateStream* stream);
