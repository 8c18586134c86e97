/*
 * Serves the system port's byte registers from an array of latches, each holding only the bits its
 * mask keeps. Two writes reach further: a flipped bit 1 of the control latch flags the CRTC timing
 * as changed, and a new contrast sets a scheduler event whose handler moves the shown contrast
 * towards the latch.
 */
#include "sysport.h"

#include "cpu.h"
#include "crtc.h"
#include "scheduler.h"
#include "state.h"
#include "video.h"

SystemPort* sysport_create(CpuCore* cpu, VideoState* video, CrtcTiming* timing, Scheduler* sched) {
  auto* p = zalloc<SystemPort>();
  if (!p) return nullptr;
  p->cpu = cpu;
  p->video = video;
  p->timing = timing;
  p->sched = sched;
  // Starts at SCHED_NEVER; a contrast write gives it its time.
  p->contrast_event = sched_add_event(sched, 0, SCHED_NEVER, sysport_contrast_step, p, 0, fourcc("CTTM"));
  if (p->contrast_event) return p;
  zfree(p);
  return nullptr;
}

void sysport_destroy(SystemPort* port) { zfree(port); }

// Clears the control latch alone; the others keep their values through a reset.
void sysport_reset(SystemPort* p) { p->latch[SYSPORT_CONTROL] = 0; }

// The bits ORed in read as 1 whatever is latched: a control latch of 0x0A reads as 0xFB.
u8 sysport_read(void* user, u32 address) {
  auto* p = static_cast<SystemPort*>(user);
  switch (address & 0x0F) {
    case 0x1: return u8(p->latch[SYSPORT_CONTRAST] | 0xF0);
    case 0x3: return u8((p->latch[SYSPORT_SCOPE] & 0x03) | 0xF4);
    case 0x5: return u8(p->latch[SYSPORT_IMAGE_UNIT] | 0xE0);
    case 0x7: return u8(p->latch[SYSPORT_CONTROL] | 0xF9);
    case 0xB: return p->cpu->clock_hz < 16000000 ? 0xFF : 0xFE;
    case 0xD: return p->latch[SYSPORT_SRAM_ENABLE];
    case 0xF: return u8(p->latch[SYSPORT_POWER] | 0xF0);
    default: return 0;
  }
}

void sysport_write(void* user, u32 address, u8 value) {
  auto* p = static_cast<SystemPort*>(user);
  auto keep = [&](SysportByte latch) { return u8(value & SYSPORT_KEPT_BITS[latch]); };
  switch (address & 0x0F) {
    case 0x1:
      p->latch[SYSPORT_CONTRAST] = keep(SYSPORT_CONTRAST);
      if (p->latch[SYSPORT_CONTRAST] != p->video->contrast) sched_set_event(p->sched, p->contrast_event, 0.025);
      break;
    case 0x3: p->latch[SYSPORT_SCOPE] = keep(SYSPORT_SCOPE); break;
    case 0x5: p->latch[SYSPORT_IMAGE_UNIT] = keep(SYSPORT_IMAGE_UNIT); break;
    case 0x7:
      // Must come before the latch is overwritten, as it compares the old bit with the new.
      if ((value ^ p->latch[SYSPORT_CONTROL]) & 0x02) p->timing->timing_changed = 1;
      p->latch[SYSPORT_CONTROL] = keep(SYSPORT_CONTROL);
      break;
    case 0xD: p->latch[SYSPORT_SRAM_ENABLE] = keep(SYSPORT_SRAM_ENABLE); break;
    case 0xF: p->latch[SYSPORT_POWER] = keep(SYSPORT_POWER); break;
  }
}

// From 12 to a target of 15 takes three calls; the fourth finds them equal and turns the event
// off.
void sysport_contrast_step(void* user, u32) {
  auto* p = static_cast<SystemPort*>(user);
  u32& c = p->video->contrast;
  u32 target = p->latch[SYSPORT_CONTRAST];
  if (c < target) ++c;
  else if (c > target) --c;
  else sched_set_event(p->sched, p->contrast_event, SCHED_NEVER);
}

void sysport_state(SystemPort* p, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("DRIV"), {field("SYSP", p->latch)});
  if (saving) return;
  // Drops bits that a register write could never have latched.
  for (u32 i = 0; i < 8; ++i) p->latch[i] &= SYSPORT_KEPT_BITS[i];
}
