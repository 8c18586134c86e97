/*
 * Connects the YM2151 registers to the FM generator, the scheduler and the interrupt line. A
 * register write goes to the generator and is also kept in regs, while the timer registers are
 * acted on here as well: they set or cancel scheduler events, whose firing raises status bits that
 * update_irq turns into a level. The mixer pulls the sound through opm_mix. A loaded state is
 * masked to its valid bits and then replayed into the generator from regs.
 */
#include "opm.h"

#include <cmath>
#include <cstddef>

#include "fm/ym2151.h"
#include "mixer.h"
#include "scheduler.h"
#include "state.h"

// opm_mix hands the mixer's buffer to the generator by a pointer cast, which needs the two layouts
// to agree.
static_assert(sizeof(StereoFrame32) == sizeof(FmFrame) && offsetof(StereoFrame32, left) == offsetof(FmFrame, left) &&
              offsetof(StereoFrame32, right) == offsetof(FmFrame, right));

namespace {

FmChip* chip(OpmDevice* dev) { return static_cast<FmChip*>(dev->fm); }

void update_irq(OpmDevice* dev) {
  // Bits 2 and 3 of timer_ctl enable the interrupts of status bits 0 and 1. With timer_ctl 0x08,
  // status 2 raises the line and status 1 does not. The callback hears only changes of level.
  const u32 level = ((dev->timer_ctl >> 2) & dev->status & 3) ? 1 : 0;
  if (level == dev->irq_state) return;
  dev->irq_state = level;
  if (dev->irq) dev->irq(dev->irq_user, level);
}

// A new full period from now, if the timer's LOAD bit is set.
void rearm(OpmDevice* dev, u32 id) {
  if (!(dev->timer_ctl & (1u << id))) return;
  // The period is in seconds: na = 1000 leaves 24 * 64 = 1536 clocks, which at 4 MHz is 0.000384.
  const f64 period = id == 0 ? f64((1024 - dev->na) * 64) * 1000000.0 / dev->clock / 1000000.0
                             : f64((256 - dev->nb) * 1024) * 1000000.0 / dev->clock / 1000000.0;
  sched_set_event(dev->sched, id == 0 ? dev->timer_a : dev->timer_b, period);
}

void write_data(OpmDevice* dev, u8 d) {
  sched_sync_stream(dev->sched);
  fm_write(chip(dev), u8(dev->addr), d);
  // Bit 8 marks the register as written, even with 0, so that a load replays just the registers
  // that were set.
  dev->regs[dev->addr] = d | 0x100u;
  switch (dev->addr) {
    case 0x10:
      // Timer A's count has 10 bits, the upper 8 from here and the lower 2 from 0x11: 0xFA
      // followed by 0 makes 1000.
      dev->na = (u32(d) << 2) | (dev->na & 3);
      rearm(dev, 0);
      break;
    case 0x11:
      dev->na = (dev->na & ~3u) | (d & 3u);
      rearm(dev, 0);
      break;
    case 0x12:
      dev->nb = d;
      rearm(dev, 1);
      break;
    case 0x14: {
      const u32 changed = d ^ dev->timer_ctl;
      dev->timer_ctl = d;
      for (u32 id = 0; id < 2; ++id) {
        // A timer whose LOAD bit stays the same is left alone, so writing 1 again does not restart
        // its period.
        if (!(changed & (1u << id))) continue;
        if (d & (1u << id)) rearm(dev, id);
        else sched_set_event(dev->sched, id == 0 ? dev->timer_a : dev->timer_b, SCHED_NEVER);
      }
      // Bits 4 and 5 clear the flags of timers A and B; the interrupt level is worked out after
      // both the enables and the flags have changed.
      dev->status &= ~((u32(d) >> 4) & 3);
      update_irq(dev);
      break;
    }
    case 0x1B:
      if (dev->ct) dev->ct(dev->ct_user, (d >> 6) & 3);
      break;
    default:
      break;
  }
}

}  // namespace

OpmDevice* opm_create(Scheduler* sched, SoundMixer* mixer, f32 volume) {
  auto* dev = zalloc<OpmDevice>();
  if (!dev) return nullptr;
  dev->rate = mixer ? mixer->rate : 44100;
  dev->clock = 4000000;
  dev->sched = sched;
  dev->fm = fm_create(dev->clock, dev->rate);
  if (dev->fm) {
    dev->timer_a = sched_add_event(sched, 0, SCHED_NEVER, opm_timer_fire, dev, 0, fourcc("OTA0"));
    dev->timer_b = sched_add_event(sched, 0, SCHED_NEVER, opm_timer_fire, dev, 1, fourcc("OTB0"));
  }
  if (!dev->fm || !dev->timer_a || !dev->timer_b) {
    opm_destroy(dev);
    return nullptr;
  }
  opm_set_volume(dev, volume);
  opm_reset(dev);
  // The channel is added last, so no earlier failure can leave the mixer with a pointer to a freed
  // device.
  if (mixer && !mixer_add_channel(mixer, opm_mix, dev)) {
    opm_destroy(dev);
    return nullptr;
  }
  return dev;
}

void opm_destroy(OpmDevice* dev) {
  if (!dev) return;
  fm_destroy(chip(dev));
  zfree(dev);
}

void opm_reset(OpmDevice* dev) {
  for (u32& r : dev->regs) r = 0;
  fm_reset(chip(dev));
  dev->status = 0;
  dev->timer_ctl = 0;
  dev->irq_state = 0;
  dev->na = 0;
  dev->nb = 0;
  dev->addr = 0;
  sched_set_event(dev->sched, dev->timer_a, SCHED_NEVER);
  sched_set_event(dev->sched, dev->timer_b, SCHED_NEVER);
}

u8 opm_read(void* dev, u32 address) {
  if (!(address & 1)) return 0xFF;
  return u8(static_cast<OpmDevice*>(dev)->status);
}

void opm_write(void* user, u32 address, u8 value) {
  auto* dev = static_cast<OpmDevice*>(user);
  if (!(address & 1)) return;
  if (address & 2) write_data(dev, value);
  else dev->addr = value;
}

void opm_set_volume(OpmDevice* dev, f32 gain) {
  dev->volume = gain;
  // A gain of 1 gives 0 and 0.1 gives -40; a gain of 10 would give 40 and is held at 20.
  f32 v = std::log10(gain) * 20.0f * 2.0f;
  if (v > 20.0f) v = 20.0f;
  // Zero, negative and NaN gains all fail the test and silence the output.
  fm_set_volume(chip(dev), v > -192.0f ? f64(v) : -192.0);
}

void opm_timer_fire(void* user, u32 id) {
  auto* dev = static_cast<OpmDevice*>(user);
  // The flag is set even with the interrupt disabled, so a program can poll it through opm_read.
  dev->status |= 1u << id;
  update_irq(dev);
}

void opm_mix(void* dev, StereoFrame32* buffer, i32 frames) {
  fm_mix(chip(static_cast<OpmDevice*>(dev)), reinterpret_cast<FmFrame*>(buffer), frames);
}

void opm_state(OpmDevice* dev, StateStream* stream, bool saving) {
  u8 generator[FM_STATE_SIZE];
  if (saving) fm_save_state(chip(dev), generator);
  state_fields(stream, saving, fourcc("OPM1"),
               {field("REGN", dev->addr), field("REGW", dev->regs), field("STAT", dev->status),
                field("RGTC", dev->timer_ctl), field("INTS", dev->irq_state), field("REGA", dev->na),
                field("REGB", dev->nb), field("FMST", generator)});
  if (saving) return;
  // addr indexes the 256 entries of regs, so a loaded value must fit in 8 bits.
  dev->addr &= 0xFF;
  for (u32& r : dev->regs) r &= 0x1FF;
  dev->status &= 3;
  dev->timer_ctl &= 0xFF;
  dev->irq_state &= 1;
  dev->na &= 0x3FF;
  dev->nb &= 0xFF;
  // Only the generator hears the replay: no control outputs, no interrupt, no timer. Its running
  // state then comes back over what the replay set up.
  fm_reset(chip(dev));
  for (u32 r = 0; r < 256; ++r)
    if (dev->regs[r] & 0x100) fm_write(chip(dev), u8(r), u8(dev->regs[r]));
  fm_load_state(chip(dev), generator);
}
