/*
 * Carries sound from the mixer to the audio device through a ring. push_frame_audio adds samples
 * at the write end; fill_from_host_ring, which fits SoundFill, resamples them at the read end, its
 * speed steered by the smoothed fill. The ring functions take no lock themselves, while
 * sound_output_refill runs the fill under the output's lock, so pushes, clears and period changes
 * need that lock held too.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Smoothing of the fill per refill (47 a second): a time constant of about a second, so the
// sawtooth of frame-sized pushes and device-sized pulls does not move the rate.
constexpr f64 FILL_SMOOTHING = 0.02;
// Rate change per frame of fill error relative to the target.
constexpr f64 RATE_GAIN = 0.5;

// With a target of 2048, an average of 2058.24 gives a step of 1.0025; the clamp takes over once
// the average is 2% off, about 41 frames.
f64 corrected_step(HostRing* r) {
  r->average_fill += (f64(host_ring_count(r)) - r->average_fill) * FILL_SMOOTHING;
  f64 correction = RATE_GAIN * (r->average_fill - r->target) / r->target;
  if (correction > RATE_CORRECTION_MAX) correction = RATE_CORRECTION_MAX;
  if (correction < -RATE_CORRECTION_MAX) correction = -RATE_CORRECTION_MAX;
  return 1.0 + correction;
}

i16 between(i16 a, i16 b, f64 t) { return i16(std::lround(a + (b - a) * t)); }

}  // namespace

void sound_output_init(SoundOutput* o) {
  o->frame_bytes = 4;
  o->half_bytes = DEVICE_PERIOD_FRAMES * 4;
  o->buffer_bytes = o->half_bytes * 2;
  o->fill = nullptr;
  o->fill_user = nullptr;
}

void sound_output_refill(SoundOutput* o, StereoFrame16* dest, u32 frames) {
  std::lock_guard<std::mutex> hold(o->lock);
  if (o->fill) o->fill(o->fill_user, dest, frames);
  else std::memset(dest, 0, size_t(frames) * sizeof *dest);
}

// Both fields change under one lock, so a refill never pairs a new fill with the old user, and the
// old fill is no longer running once this returns.
void sound_output_set_fill(SoundOutput* o, SoundFill fill, void* user) {
  std::lock_guard<std::mutex> hold(o->lock);
  o->fill = fill;
  o->fill_user = user;
}

void host_ring_clear(HostRing* r) {
  r->write = r->read = 0;
  r->read_fraction = 0;
  r->average_fill = r->target;
}

u32 sound_period_frames(i32 index) { return 256u << (index >= 0 && index <= 2 ? index : 2); }

// The target is set first because the clear copies it into average_fill; a period of 256 gives
// 1280.
void host_ring_set_period(HostRing* r, u32 period) {
  r->target = f64(period) + RING_TARGET_FRAMES - DEVICE_PERIOD_FRAMES;
  host_ring_clear(r);
}

// The mask undoes wrap-around because the size is a power of two: write 5 and read 4090 give 11.
u32 host_ring_count(const HostRing* r) { return (r->write - r->read) & (HOST_RING_FRAMES - 1); }

u32 host_ring_take(HostRing* r, StereoFrame16* dest, u32 max) {
  u32 taken = 0;
  for (; taken < max && r->read != r->write; ++taken) {
    dest[taken] = r->frames[r->read];
    r->read = (r->read + 1) & (HOST_RING_FRAMES - 1);
  }
  return taken;
}

u32 host_ring_push(HostRing* r, const StereoFrame16* src, u32 frames) {
  u32 stored = 0;
  for (; stored < frames; ++stored) {
    u32 next = (r->write + 1) & (HOST_RING_FRAMES - 1);
    if (next == r->read) {
      ++r->overruns;
      break;
    }
    r->frames[r->write] = src[stored];
    r->write = next;
  }
  return stored;
}

void fill_from_host_ring(void* user, StereoFrame16* dest, u32 frames) {
  auto* r = static_cast<HostRing*>(user);
  const f64 step = r->base_step * corrected_step(r);
  constexpr u32 MASK = HOST_RING_FRAMES - 1;
  bool short_of_frames = false;
  for (u32 i = 0; i < frames; ++i) {
    // Two frames to interpolate between.
    if (host_ring_count(r) < 2) {
      dest[i] = {0, 0};
      short_of_frames = true;
      continue;
    }
    const StereoFrame16 a = r->frames[r->read], b = r->frames[(r->read + 1) & MASK];
    dest[i] = {between(a.left, b.left, r->read_fraction), between(a.right, b.right, r->read_fraction)};
    r->read_fraction += step;
    // Stops at the last frame, which stays as the left end for interpolating towards the next
    // push.
    while (r->read_fraction >= 1.0 && host_ring_count(r) > 1) {
      r->read_fraction -= 1.0;
      r->read = (r->read + 1) & MASK;
    }
  }
  if (short_of_frames) ++r->underruns;
}

void push_frame_audio(HostRing* r, SoundMixer* mixer, f64 seconds, FrameSound how) {
  // At 0.0167 s, x is 801.6 from a zero carry: 801 frames go now and 0.6 is kept, so the next call
  // gives 802.
  f64 x = SOUND_RATE * seconds + r->sample_carry;
  u32 n = u32(x);
  r->sample_carry = x - n;
  if (n == 0) return;
  if (n > SOUND_SCRATCH_FRAMES) n = SOUND_SCRATCH_FRAMES;
  mixer_pull(mixer, i32(n), r->scratch);
  if (how == FrameSound::reversed) std::reverse(r->scratch, r->scratch + n);
  if (how == FrameSound::silent) std::fill(r->scratch, r->scratch + n, StereoFrame16{});
  host_ring_push(r, r->scratch, n);
}
