#include "opm.h"

#include "mixer.h"
#include "scheduler.h"

OpmDevice* opm_create(Scheduler* sched, SoundMixer* mixer, f32 volume) {
  auto* dev = zalloc<OpmDevice>();
  if (!dev) return nullptr;
  dev->rate = mixer ? mixer->rate : 44100;
  dev->clock = 4000000;
  dev->sched = sched;
  dev->timer_a = sched_add_event(sched, 0, SCHED_NEVER, opm_timer_fire, dev, 0, fourcc("OTA0"));
  dev->timer_b = sched_add_event(sched, 0, SCHED_NEVER, opm_timer_fire, dev, 1, fourcc("OTB0"));
  if (!dev->timer_a || !dev->timer_b || !mixer || !mixer_add_channel(mixer, opm_mix, dev)) {
    zfree(dev);
    return nullptr;
  }
  opm_set_volume(dev, volume);
  opm_reset(dev);
  return dev;
}

void opm_destroy(OpmDevice* dev) { zfree(dev); }

void opm_reset(OpmDevice*) {}

u8 opm_read(void*, u32 address) { return (address & 1) ? 0 : 0xFF; }

void opm_write(void*, u32, u8) {}

void opm_set_volume(OpmDevice* dev, f32 gain) { dev->volume = gain; }

void opm_timer_fire(void*, u32) {}

void opm_mix(void*, StereoFrame32*, i32) {}
