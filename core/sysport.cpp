/*
 * Serves byte registers picked by the low four address bits, backed by latches in the Machine.
 * Writes keep only the bits in SYSPORT_KEPT_BITS, and most reads set fixed bits on top. A contrast
 * write does not change the picture at once: it arms an event that moves the shown value towards
 * the latch.
 */
#include "sysport.h"

#include "machine.h"

u8 sysport_read(void* user, u32 address) {
  auto* m = static_cast<Machine*>(user);
  switch (address & 0x0F) {
    case 0x1: return u8(m->sysport[SYSPORT_CONTRAST] | 0xF0);
    case 0x3: return u8((m->sysport[SYSPORT_SCOPE] & 0x03) | 0xF4);
    case 0x5: return u8(m->sysport[SYSPORT_IMAGE_UNIT] | 0xE0);
    case 0x7: return u8(m->sysport[SYSPORT_CONTROL] | 0xF9);
    // Not a latch: bit 0 is clear from 16 MHz upwards.
    case 0xB: return m->cpu_clock < 16000000 ? 0xFF : 0xFE;
    case 0xD: return m->sysport[SYSPORT_SRAM_ENABLE];
    case 0xF: return u8(m->sysport[SYSPORT_POWER] | 0xF0);
    default: return 0;
  }
}

void sysport_write(void* user, u32 address, u8 value) {
  auto* m = static_cast<Machine*>(user);
  auto keep = [&](SysportByte latch) { return u8(value & SYSPORT_KEPT_BITS[latch]); };
  switch (address & 0x0F) {
    case 0x1:
      m->sysport[SYSPORT_CONTRAST] = keep(SYSPORT_CONTRAST);
      if (m->sysport[SYSPORT_CONTRAST] != m->video->contrast) sched_set_event(m->sched, m->contrast_event, 0.025);
      break;
    case 0x3: m->sysport[SYSPORT_SCOPE] = keep(SYSPORT_SCOPE); break;
    case 0x5: m->sysport[SYSPORT_IMAGE_UNIT] = keep(SYSPORT_IMAGE_UNIT); break;
    case 0x7:
      // Must compare with the old latch before it is overwritten.
      if ((value ^ m->sysport[SYSPORT_CONTROL]) & 0x02) m->crtc_timing.timing_changed = 1;
      m->sysport[SYSPORT_CONTROL] = keep(SYSPORT_CONTROL);
      break;
    case 0xD: m->sysport[SYSPORT_SRAM_ENABLE] = keep(SYSPORT_SRAM_ENABLE); break;
    case 0xF: m->sysport[SYSPORT_POWER] = keep(SYSPORT_POWER); break;
  }
}

// Going from 15 to 12 takes three firings, and a fourth disarms the event. The latch is read each
// time, so a write during the fade redirects it.
void machine_contrast_step(void* user, u32) {
  auto* m = static_cast<Machine*>(user);
  u32& c = m->video->contrast;
  u32 target = m->sysport[SYSPORT_CONTRAST];
  if (c < target) ++c;
  else if (c > target) --c;
  else sched_set_event(m->sched, m->contrast_event, SCHED_NEVER);
}
