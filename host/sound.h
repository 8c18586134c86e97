#pragma once
// Sound from the core to the audio device: each frame's 800 mixer frames go into a host ring of
// 4096 frames, from which the audio device's thread refills its buffer. The device's clock never
// quite matches the machine's 48000 Hz, so the refill reads the ring a little faster or slower,
// by at most RATE_CORRECTION_MAX, to keep it near RING_TARGET_FRAMES: no gap when the device runs
// fast, no overflow when it runs slow.

#include <mutex>

#include "core/mixer.h"
#include "core/types.h"

constexpr u32 HOST_RING_FRAMES = 4096;
constexpr u32 SOUND_RATE = 48000;
// One frame's samples with room for the carried fraction.
constexpr u32 SOUND_SCRATCH_FRAMES = 1024;
// One refill of the audio device at the default latency: 1024 frames, 21.3 ms.
constexpr u32 DEVICE_PERIOD_FRAMES = 1024;
constexpr f64 RING_TARGET_FRAMES = 2048;
constexpr f64 RATE_CORRECTION_MAX = 0.01;

// Full at 4095 frames: write + 1 == read.
struct HostRing {
  StereoFrame16 frames[HOST_RING_FRAMES];
  u32 write;
  u32 read;
  f64 sample_carry;
  StereoFrame16 scratch[SOUND_SCRATCH_FRAMES];
  // The refill's position between frames `read` and `read + 1`.
  f64 read_fraction;
  // The fill seen by the refills, smoothed over about a second.
  f64 average_fill;
  // Refills that ran out of frames and pushes that found the ring full.
  u32 underruns;
  u32 overruns;
  // The fill the rate correction keeps: one device buffer more than a frame's push needs.
  f64 target = RING_TARGET_FRAMES;
  // Machine time per real time while the machine is locked to the display, by which the ring is
  // read faster or slower; the rate correction acts on top of it.
  f64 base_step = 1;
};

// The audio device's buffer for AUDIO_LATENCY `index`, in frames.
u32 sound_period_frames(i32 index);
// The ring's target fill for a device buffer of `period` frames.
void host_ring_set_period(HostRing* ring, u32 period);

using SoundFill = void (*)(void* user, StereoFrame16* dest, u32 frames);

// The open audio output. Its device thread calls sound_output_refill; the main thread holds `lock`
// for each frame's emulation and hand-over.
struct SoundOutput {
  u32 buffer_bytes;  // 8192: two refills
  u32 frame_bytes;   // 4
  u32 half_bytes;    // 4096: one refill of DEVICE_PERIOD_FRAMES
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

// Empties the ring; the rate starts again uncorrected.
void host_ring_clear(HostRing* ring);
u32 host_ring_count(const HostRing* ring);
// Appends frames until the ring is full; the rest are dropped (an overrun). Returns the number
// stored.
u32 host_ring_push(HostRing* ring, const StereoFrame16* src, u32 frames);
// Takes up to `max` frames as they were pushed, without rate correction, for a front end whose
// output keeps the machine's own clock; returns how many.
u32 host_ring_take(HostRing* ring, StereoFrame16* dest, u32 max);
// Gives `frames` frames, read from the ring at the corrected rate with linear interpolation;
// silence for those the ring does not have.
void fill_from_host_ring(void* ring, StereoFrame16* dest, u32 frames);
// How a frame's sound reaches the ring: as played, backwards (a frame of rewind), or as silence.
enum class FrameSound { played, reversed, silent };
// One host frame's sound: 48000 x seconds frames plus the carried fraction, pulled from the mixer
// and appended to the ring.
void push_frame_audio(HostRing* ring, SoundMixer* mixer, f64 seconds, FrameSound how = FrameSound::played);
