#include "sound.h"

#include <cstring>

void sound_output_init(SoundOutput* o) {
  o->frame_bytes = 4;
  o->half_bytes = 9600;
  o->buffer_bytes = 19200;
  o->fill = nullptr;
  o->fill_user = nullptr;
}

void sound_output_refill(SoundOutput* o, StereoFrame16* dest, u32 frames) {
  std::lock_guard<std::mutex> hold(o->lock);
  if (o->fill) o->fill(o->fill_user, dest, frames);
  else std::memset(dest, 0, size_t(frames) * sizeof *dest);
}

void sound_output_set_fill(SoundOutput* o, SoundFill fill, void* user) {
  std::lock_guard<std::mutex> hold(o->lock);
  o->fill = fill;
  o->fill_user = user;
}

void host_ring_clear(HostRing* r) { r->write = r->read = 0; }

u32 host_ring_count(const HostRing* r) { return (r->write - r->read) & (HOST_RING_FRAMES - 1); }

u32 host_ring_push(HostRing* r, const StereoFrame16* src, u32 frames) {
  u32 stored = 0;
  for (; stored < frames; ++stored) {
    u32 next = (r->write + 1) & (HOST_RING_FRAMES - 1);
    if (next == r->read) break;
    r->frames[r->write] = src[stored];
    r->write = next;
  }
  return stored;
}

void fill_from_host_ring(void* user, StereoFrame16* dest, u32 frames) {
  auto* r = static_cast<HostRing*>(user);
  for (u32 i = 0; i < frames; ++i) {
    if (r->read == r->write) {
      dest[i] = {0, 0};
      continue;
    }
    dest[i] = r->frames[r->read];
    r->read = (r->read + 1) & (HOST_RING_FRAMES - 1);
  }
}

void push_frame_audio(HostRing* r, SoundMixer* mixer, f64 seconds) {
  f64 x = SOUND_RATE * seconds + r->sample_carry;
  u32 n = u32(x);
  r->sample_carry = x - n;
  if (n == 0) return;
  if (n > SOUND_SCRATCH_FRAMES) n = SOUND_SCRATCH_FRAMES;
  mixer_pull(mixer, i32(n), r->scratch);
  host_ring_push(r, r->scratch, n);
}
