/*
 * Keeps the enable bits (0-3) and pending bits (4-7) of four devices in one word and drives CPU
 * interrupt level 1 from it. Register writes and device requests change the word and then call
 * ioc_update, which holds the level while some device is both enabled and pending. An acknowledge
 * picks one such device.
 */
#include "ioc.h"

#include "cpu.h"
#include "state.h"

namespace {

// The vector register keeps the base; the low two bits come from the requesting device.
constexpr u32 VECTOR_BITS = 0xFC;

}  // namespace

Ioc* ioc_create(CpuCore* cpu) {
  auto* ioc = zalloc<Ioc>();
  if (!ioc) return nullptr;
  ioc->cpu = cpu;
  cpu_release_irq(cpu, 1);
  return ioc;
}

void ioc_destroy(Ioc* ioc) { zfree(ioc); }

void ioc_reset(Ioc* ioc) {
  ioc->irq_bits = 0;
  cpu_release_irq(ioc->cpu, 1);
}

u8 ioc_read(void* user, u32 address) {
  auto* ioc = static_cast<Ioc*>(user);
  if ((address & 0x0F) != 1) return 0xFF;
  u32 bits = ioc->irq_bits;
  // Pending bits read back in another order than irq_bits holds them: hard disk in bit 4, printer
  // 5, floppy drives 6, floppy controller 7. So 0x41 reads as 0x81.
  return u8((bits & 0x0F) | (bits >> 7 & 1) << 4 | (bits >> 4 & 1) << 5 | (bits >> 5 & 1) << 6 |
            (bits >> 6 & 1) << 7);
}

void ioc_write(void* user, u32 address, u8 value) {
  auto* ioc = static_cast<Ioc*>(user);
  switch (address & 0x0F) {
    case 1:
      ioc->irq_bits = (ioc->irq_bits & ~0x0Fu) | (value & 0x0F);
      ioc_update(ioc);
      break;
    case 3:
      ioc->vector = value & VECTOR_BITS;
      break;
  }
}

void ioc_update(Ioc* ioc) {
  if (ioc->irq_bits & (ioc->irq_bits >> IOC_PENDING_SHIFT) & 0x0F) cpu_post_irq(ioc->cpu, 0xA1);
  else cpu_release_irq(ioc->cpu, 1);
}

void ioc_request(Ioc* ioc, u32 device) {
  ioc->irq_bits |= 1u << (device + IOC_PENDING_SHIFT);
  ioc_update(ioc);
}

void ioc_set_line(Ioc* ioc, u32 device, bool active) {
  u32 bit = 1u << (device + IOC_PENDING_SHIFT);
  ioc->irq_bits = active ? ioc->irq_bits | bit : ioc->irq_bits & ~bit;
  ioc_update(ioc);
}

i32 ioc_acknowledge(Ioc* ioc) {
  static constexpr u32 priority[] = {IOC_FDC, IOC_FDD, IOC_HDD, IOC_PRINTER};
  for (u32 i = 0; i < 4; ++i) {
    u32 enable = 1u << priority[i];
    u32 pending = enable << IOC_PENDING_SHIFT;
    if ((ioc->irq_bits & enable) && (ioc->irq_bits & pending)) {
      // The floppy controller's request stays until the controller drops its line.
      if (priority[i] != IOC_FDC) ioc->irq_bits &= ~pending;
      // Posts level 1 again if another enabled request is still waiting.
      ioc_update(ioc);
      // The place in priority[] counts, not the device number: with base 0x60 the hard disk
      // answers 0x62.
      return i32(ioc->vector + i);
    }
  }
  return -1;
}

void ioc_state(Ioc* ioc, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("XIOC"), {field("VECT", ioc->vector), field("STAT", ioc->irq_bits)});
  if (saving) return;
  ioc->vector &= VECTOR_BITS;
  ioc->irq_bits &= 0xFF;
}
