#pragma once
// The MSM6258 ADPCM voice at 0xE92000, fed by DMA channel 3 at its byte rate; recording takes
// silence, for want of a microphone.

#include "types.h"

struct Scheduler;
struct SchedEvent;
struct SoundMixer;
struct StereoFrame32;
struct StateStream;

struct AdpcmDevice {
  Scheduler* sched;
  int (*request)(void* user);
  void* request_user;
  u32 rate;
  f32 volume;
  SchedEvent* tick;
  u32 clock;
  u32 divider_index;
  f32 phase;
  f32 step;
  f32 byte_rate;
  u32 data;
  u32 spare;
  i32 predictor;
  i32 step_index;
  f32 gain_left;
  f32 gain_right;
  u32 status;
  i32 current;
  u32 queue_write;
  u32 queue_read;
  i16 queue[512];
  // Nonzero only while the tick's request is out, never between frames; not saved.
  u32 asking;
};

AdpcmDevice* adpcm_create(Scheduler* sched, SoundMixer* mixer, f32 volume);
void adpcm_destroy(AdpcmDevice* dev);
void adpcm_reset(AdpcmDevice* dev);
u8 adpcm_read(void* dev, u32 address);
void adpcm_write(void* dev, u32 address, u8 value);
// DMA channel 3's request callback: yes only to the tick's own request, so that a channel started
// or resumed between two requests waits for the next one.
int adpcm_dma_ready(void* dev, u32 channel);
void adpcm_set_divider(AdpcmDevice* dev, u32 index);
void adpcm_set_pan(AdpcmDevice* dev, f32 left, f32 right);
void adpcm_set_clock(AdpcmDevice* dev, u32 hz);
void adpcm_tick(void* dev, u32 id);
void adpcm_mix(void* dev, StereoFrame32* buffer, i32 frames);
// Saves or loads the chunks "PCM1", one a field.
void adpcm_state(AdpcmDevice* dev, StateStream* stream, bool saving);
