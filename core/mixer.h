#pragma once
// The sound mixer: device channels with their filter chains, mixed into a 48000 Hz output ring.

#include <mutex>

#include "types.h"

struct StateStream;

struct StereoFrame32 {
  i32 left;
  i32 right;
};

struct StereoFrame16 {
  i16 left;
  i16 right;
};

struct BiquadFilter {
  f32 fs;
  f32 a1, a2, b0, b1, b2;
  f32 xl1, xl2, xr1, xr2;
  f32 yl1, yl2, yr1, yr2;
};

using MixerRender = void (*)(void* user, StereoFrame32* buffer, i32 frames);

constexpr u32 MIXER_CHANNELS = 8;
constexpr u32 MIXER_CHAIN = 2;
constexpr u32 MIXER_RING = 32768;

struct SoundMixer {
  u32 rate;
  i32 gain;
  u32 channel_count;
  MixerRender render[MIXER_CHANNELS];
  void* user[MIXER_CHANNELS];
  BiquadFilter* filters[MIXER_CHANNELS][MIXER_CHAIN];
  u32 filter_count[MIXER_CHANNELS];
  StereoFrame16 ring[MIXER_RING];
  StereoFrame32 accumulator[MIXER_RING];
  StereoFrame32 scratch[MIXER_RING];
  u32 ring_write;
  u32 ring_read;
  u32 ring_fill;
  std::mutex lock;
};

SoundMixer* mixer_create();
void mixer_destroy(SoundMixer* mixer);
int mixer_add_channel(SoundMixer* mixer, MixerRender render, void* user);
// A host-made channel leaves before its owner goes; the later channels move up.
void mixer_remove_channel(SoundMixer* mixer, void* user);
BiquadFilter* filter_create(SoundMixer* mixer);
void filter_destroy(BiquadFilter* filter);
void filter_set_lowpass(BiquadFilter* filter, f32 cutoff_hz, f32 q);
void filter_set_highpass(BiquadFilter* filter, f32 cutoff_hz, f32 q);
// Runs n frames through the filter twice each; the result replaces src (in_place) or adds into dst.
void filter_process(BiquadFilter* filter, StereoFrame32* src, StereoFrame32* dst, i32 frames, bool in_place);
void mixer_attach_filter(SoundMixer* mixer, BiquadFilter* filter, void* user);
void mixer_detach_filter(SoundMixer* mixer, BiquadFilter* filter, void* user);
void mixer_render(void* mixer, i32 frames);
void mixer_pull(SoundMixer* mixer, i32 frames, StereoFrame16* out);
// Where the ring stands, which lies outside the machine's state: restored, what was rendered after
// the mark is gone and what the host had not yet taken stays.
struct MixerRingMark {
  u32 write, read, fill;
};
MixerRingMark mixer_ring_mark(SoundMixer* mixer);
void mixer_ring_restore(SoundMixer* mixer, MixerRingMark mark);
// Saves or loads a filter's history (its coefficients are settings) as chunk "MIXR"/field.
// Filter n's memory, in the chunks "MIXR" numbered n.
void filter_state(BiquadFilter* filter, StateStream* stream, bool saving, u32 n);
