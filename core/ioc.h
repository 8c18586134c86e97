#pragma once
// The I/O controller: level-1 interrupts for the floppy controller, the floppy drives, the hard
// disk and the printer.

#include "types.h"

struct CpuCore;
struct StateStream;

constexpr u32 IOC_PRINTER = 0;
constexpr u32 IOC_FDD = 1;
constexpr u32 IOC_FDC = 2;
constexpr u32 IOC_HDD = 3;
// A device's pending bit in irq_bits is its enable bit shifted by this.
constexpr u32 IOC_PENDING_SHIFT = 4;

struct Ioc {
  CpuCore* cpu;
  u32 vector;
  u32 irq_bits;
};

Ioc* ioc_create(CpuCore* cpu);
void ioc_destroy(Ioc* ioc);
void ioc_reset(Ioc* ioc);
u8 ioc_read(void* ioc, u32 address);
void ioc_write(void* ioc, u32 address, u8 value);
void ioc_update(Ioc* ioc);
// Sets a device's pending bit and updates the level-1 request.
void ioc_request(Ioc* ioc, u32 device);
// A device whose request follows its own interrupt line: the pending bit takes the line's level.
void ioc_set_line(Ioc* ioc, u32 device, bool active);
i32 ioc_acknowledge(Ioc* ioc);
// Saves or loads chunks "XIOC": the vector and the request bits, masked as register writes are.
void ioc_state(Ioc* ioc, StateStream* stream, bool saving);
