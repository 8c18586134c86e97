#pragma once
// The HD63450 DMA controller: four channels between memory and the floppy controller, the SASI
// controller and the ADPCM, with level-3 interrupts.

#include "types.h"

struct CpuCore;
struct MemoryBus;
struct StateStream;

using DmacRequest = int (*)(void* user, u32 channel);
// The DONE output of a channel that completes its operation (the device's terminal count).
using DmacDone = void (*)(void* user, u32 channel);

// Register offsets within a channel's 64-byte block.
constexpr u32 DMAC_CSR = 0x00;
constexpr u32 DMAC_CER = 0x01;
constexpr u32 DMAC_DCR = 0x04;
constexpr u32 DMAC_OCR = 0x05;
constexpr u32 DMAC_SCR = 0x06;
constexpr u32 DMAC_CCR = 0x07;
constexpr u32 DMAC_MTC = 0x0A;
constexpr u32 DMAC_MAR = 0x0C;
constexpr u32 DMAC_DAR = 0x14;
constexpr u32 DMAC_BTC = 0x1A;
constexpr u32 DMAC_BAR = 0x1C;
constexpr u32 DMAC_NIV = 0x25;
constexpr u32 DMAC_EIV = 0x27;
constexpr u32 DMAC_GCR = 0x3F;

// CSR bits.
constexpr u8 DMAC_COC = 0x80;
constexpr u8 DMAC_BLOCK_DONE = 0x40;  // the chip's BTC bit
constexpr u8 DMAC_NDT = 0x20;
constexpr u8 DMAC_ERR = 0x10;
constexpr u8 DMAC_ACT = 0x08;
constexpr u8 DMAC_PCS = 0x01;

// CCR bits.
constexpr u8 DMAC_STR = 0x80;
constexpr u8 DMAC_CNT = 0x40;
constexpr u8 DMAC_HLT = 0x20;
constexpr u8 DMAC_SAB = 0x10;
constexpr u8 DMAC_INT = 0x08;

// CER codes.
constexpr u8 DMAC_CONFIGURATION_ERROR = 0x01;
constexpr u8 DMAC_TIMING_ERROR = 0x02;
constexpr u8 DMAC_MEMORY_ADDRESS_ERROR = 0x05;
constexpr u8 DMAC_DEVICE_ADDRESS_ERROR = 0x06;
constexpr u8 DMAC_BASE_ADDRESS_ERROR = 0x07;
constexpr u8 DMAC_MEMORY_BUS_ERROR = 0x09;
constexpr u8 DMAC_DEVICE_BUS_ERROR = 0x0A;
constexpr u8 DMAC_BASE_BUS_ERROR = 0x0B;
constexpr u8 DMAC_MTC_COUNT_ERROR = 0x0D;
constexpr u8 DMAC_BTC_COUNT_ERROR = 0x0F;
constexpr u8 DMAC_SOFTWARE_ABORT = 0x11;

struct DmacChannel {
  u8 reg[64];
  u32 mar;
  u32 dar;
  u32 bar;
  u16 mtc;
  u16 btc;
};

struct Dmac {
  CpuCore* cpu;
  MemoryBus* bus;
  DmacRequest request[4];
  void* request_user[4];
  DmacDone done[4];
  void* done_user[4];
  DmacChannel channel[4];
  u32 irq_pending;
  u32 irq_next;
  u32 busy;
  u32 bus_error;
};

Dmac* dmac_create(CpuCore* cpu, MemoryBus* bus);
void dmac_destroy(Dmac* dmac);
void dmac_reset(Dmac* dmac);
u8 dmac_read(void* dmac, u32 address);
void dmac_write(void* dmac, u32 address, u8 value);
// Gives a channel its turn; nonzero when it counted at least one transfer unit.
int dmac_service(Dmac* dmac, u32 channel);
// The vector of the channel whose interrupt is taken, or -1 when none is waiting.
i32 dmac_acknowledge(Dmac* dmac);
// Nonzero when the failed access was the DMAC's own (recorded for its channel).
int dmac_bus_error(Dmac* dmac, u32 address, int is_read);
void dmac_save(Dmac* dmac, StateStream* stream);
void dmac_load(Dmac* dmac, StateStream* stream);
