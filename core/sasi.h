#pragma once
// The SASI host adapter at 0xE96000 and the hard disks behind it: eight targets with two logical
// units each, every unit a raw image of 256-byte blocks that the host reaches for us.

#include "types.h"

struct Ioc;
struct StateStream;

constexpr u32 SASI_BLOCK = 256;
constexpr u32 SASI_NO_TARGET = 255;

// Bus phases.
enum : u32 {
  SASI_BUS_FREE,
  SASI_SELECTION,
  SASI_COMMAND,
  SASI_DATA_IN,
  SASI_DATA_OUT,
  SASI_STATUS,
  SASI_MESSAGE,
  SASI_SENSE_IN,
  SASI_PARAMETER_OUT,
  SASI_PHASES
};

// Status codes, which REQUEST SENSE hands back as its first byte.
constexpr u32 SASI_GOOD = 0x00;
constexpr u32 SASI_ACCESS_FAILED = 0x0F;
// Class 2, code 1: a block address past the end of the unit.
constexpr u32 SASI_ILLEGAL_ADDRESS = 0x21;
constexpr u32 SASI_NOT_PRESENT = 0x7F;

// Commands.
constexpr u8 SASI_TEST_UNIT_READY = 0x00;
constexpr u8 SASI_REZERO_UNIT = 0x01;
constexpr u8 SASI_REQUEST_SENSE = 0x03;
constexpr u8 SASI_FORMAT_UNIT = 0x04;
constexpr u8 SASI_READ = 0x08;
constexpr u8 SASI_WRITE = 0x0A;
constexpr u8 SASI_SEEK = 0x0B;
constexpr u8 SASI_SET_DRIVE_PARAMETERS = 0xC2;

// Operations of the host's block access.
enum : u32 { SASI_IMAGE_CONTAINS, SASI_IMAGE_READ, SASI_IMAGE_WRITE };

// The host's block access into the image of `unit` (target * 2 + LUN, any value; the host answers
// 0 for units it does not have). SASI_IMAGE_CONTAINS: nonzero when `offset` lies inside the image
// (length 0, no buffer). SASI_IMAGE_READ / SASI_IMAGE_WRITE: nonzero only when all `length` bytes
// at `offset` moved, and never a byte beyond the image's end.
using SasiImageAccess = int (*)(void* user, u32 operation, u32 unit, u64 offset, u8* buffer, u32 length);

struct Sasi {
  Ioc* ioc;
  SasiImageAccess image_access;
  void* image_access_user;
  u32 phase;
  u32 target;
  u32 lun;
  u32 block_address;
  u32 blocks_left;
  u32 status_code;
  u32 byte_index;
  u8 command[6];
  u8 sense[4];
  u8 buffer[SASI_BLOCK];
  // 1 while the bus is free, 2 otherwise (0 before the first access): the status bar's lamp.
  u32 activity;
};

Sasi* sasi_create(Ioc* ioc);
void sasi_destroy(Sasi* sasi);
// Back to bus free, as the reset port and every device reset do.
void sasi_reset(Sasi* sasi);
u8 sasi_read(void* sasi, u32 address);
// The registers as sasi_read shows them, with no byte taken and no phase moved on.
u8 sasi_peek(void* sasi, u32 address);
void sasi_write(void* sasi, u32 address, u8 value);
// DMA channel 1's request callback: the controller has block or sense data to give or take.
int sasi_dma_request(void* sasi, u32 channel);
// Saves or loads the chunks "XSAS", one a field.
void sasi_state(Sasi* sasi, StateStream* stream, bool saving);
