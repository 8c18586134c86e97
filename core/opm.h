#pragma once
// The YM2151 at 0xE90000: FM sound through our generator, its two timers as scheduler events,
// and the CT1/CT2 control outputs.

#include "types.h"

struct Scheduler;
struct SchedEvent;
struct SoundMixer;
struct StereoFrame32;
struct StateStream;

struct OpmDevice {
  void* fm;
  u32 clock;
  u32 rate;
  f32 volume;
  Scheduler* sched;
  SchedEvent* timer_a;
  SchedEvent* timer_b;
  void (*irq)(void* user, u32 level);
  void* irq_user;
  u32 addr;
  u32 regs[256];
  u32 status;
  u32 timer_ctl;
  u32 irq_state;
  u32 na;
  u32 nb;
  void (*ct)(void* user, u32 value);
  void* ct_user;
};

OpmDevice* opm_create(Scheduler* sched, SoundMixer* mixer, f32 volume);
void opm_destroy(OpmDevice* dev);
void opm_reset(OpmDevice* dev);
u8 opm_read(void* dev, u32 address);
void opm_write(void* dev, u32 address, u8 value);
void opm_set_volume(OpmDevice* dev, f32 gain);
void opm_timer_fire(void* dev, u32 id);
void opm_mix(void* dev, StereoFrame32* buffer, i32 frames);
// Saves or loads chunk "OPM1"; a load replays the written registers into the generator.
void opm_state(OpmDevice* dev, StateStream* stream, bool saving);
