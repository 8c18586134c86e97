#include "adpcm.h"

#include "mixer.h"
#include "scheduler.h"

AdpcmDevice* adpcm_create(Scheduler* sched, SoundMixer* mixer, f32 volume) {
  auto* dev = zalloc<AdpcmDevice>();
  if (!dev) return nullptr;
  dev->sched = sched;
  dev->volume = volume;
  dev->clock = 8000000;
  dev->rate = mixer ? mixer->rate : 44100;
  dev->request = [](void*) { return 0; };
  dev->tick = zalloc<SchedEvent>();
  if (!dev->tick || !mixer || !mixer_add_channel(mixer, adpcm_mix, dev)) {
    zfree(dev->tick);
    zfree(dev);
    return nullptr;
  }
  *dev->tick = SchedEvent{adpcm_tick, dev, 0, 0, SCHED_NEVER, SCHED_NEVER, 0, nullptr, nullptr, 0,
                          fourcc("XARQ"), 0};
  sched_insert(sched, dev->tick);
  adpcm_reset(dev);
  return dev;
}

void adpcm_destroy(AdpcmDevice* dev) { zfree(dev); }

void adpcm_reset(AdpcmDevice* dev) {
  dev->gain_left = dev->gain_right = 1.0f;
  dev->status = 0xC0;
  dev->spare = 2;
}

u8 adpcm_read(void* dev, u32 address) {
  auto* d = static_cast<AdpcmDevice*>(dev);
  if (!(address & 1)) return 0xFF;
  return u8((address & 2) ? d->data : d->status);
}

void adpcm_write(void*, u32, u8) {}

int adpcm_dma_ready(void*, u32) { return 0; }

void adpcm_set_divider(AdpcmDevice* dev, u32 index) { dev->divider_index = index & 3; }

void adpcm_set_pan(AdpcmDevice* dev, f32 left, f32 right) {
  dev->gain_left = left;
  dev->gain_right = right;
}

void adpcm_set_clock(AdpcmDevice* dev, u32 hz) { dev->clock = hz; }

void adpcm_tick(void*, u32) {}

void adpcm_mix(void*, StereoFrame32*, i32) {}
