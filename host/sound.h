#pragma once
// Sound from the core to the audio device: each frame's 800 mixer frames go into a host ring of
// 4096 frames, from which the audio device's thread refills its buffer half by half.

#include <mutex>

#include "core/mixer.h"
#include "core/types.h"

constexpr u32 HOST_RING_FRAMES = 4096;
constexpr u32 SOUND_RATE = 48000;
// One frame's samples with room for the carried fraction.
constexpr u32 SOUND_SCRATCH_FRAMES = 1024;

// Full at 4095 frames: write + 1 == read.
struct HostRing {
  StereoFrame16 frames[HOST_RING_FRAMES];
  u32 write;
  u32 read;
  f64 sample_carry;
  StereoFrame16 scratch[SOUND_SCRATCH_FRAMES];
};

using SoundFill = void (*)(void* user, StereoFrame16* dest, u32 frames);

// The open audio output. Its device thread calls sound_output_refill; the main thread holds `lock`
// for each frame's emulation and hand-over.
struct SoundOutput {
  u32 buffer_bytes;  // 19200: 100 ms
  u32 frame_bytes;   // 4
  u32 half_bytes;    // 9600: one refill of 2400 frames
  std::mutex lock;
  SoundFill fill;
  void* fill_user;
  void* device;
};

// The record with its sizes and no fill yet.
void sound_output_init(SoundOutput* output);
// One refill from the audio thread: `frames` from the fill under the lock, silence without one.
void sound_output_refill(SoundOutput* output, StereoFrame16* dest, u32 frames);
// Installs the fill under the lock.
void sound_output_set_fill(SoundOutput* output, SoundFill fill, void* user);

void host_ring_clear(HostRing* ring);
u32 host_ring_count(const HostRing* ring);
// Appends frames until the ring is full; the rest are dropped. Returns the number stored.
u32 host_ring_push(HostRing* ring, const StereoFrame16* src, u32 frames);
// Takes `frames` frames out, silence for those the ring does not have.
void fill_from_host_ring(void* ring, StereoFrame16* dest, u32 frames);
// One host frame's sound: 48000 x seconds frames plus the carried fraction, pulled from the mixer
// and appended to the ring.
void push_frame_audio(HostRing* ring, SoundMixer* mixer, f64 seconds);
