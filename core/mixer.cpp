/*
 * Mixes the registered sound channels into a ring of 16-bit stereo frames that the host empties. A
 * pull renders just the shortage: mixer_render has the channels add into a 32-bit accumulator,
 * directly or through a scratch buffer and their filter chain, then applies the gain and writes
 * the ring. Each filter carries its history from one call to the next, and filter_state saves that
 * history. The mixer holds only pointers to filters and frees none, so a filter must be detached
 * before it is destroyed.
 */
#include "mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "state.h"

namespace {

// 2 pi rounded to single precision (0x40C90FDB).
constexpr f32 TWO_PI = 6.2831855f;

// The RBJ cookbook design, for twice the mixer rate because every frame is filtered twice.
void design(BiquadFilter* f, f32 cutoff_hz, f32 q, bool highpass) {
  const f32 w0 = cutoff_hz * TWO_PI / (f->fs + f->fs);
  const f32 s = std::sin(w0);
  const f32 c = std::cos(w0);
  const f32 alpha = s / (q + q);
  const f32 a0 = 1.0f + alpha;
  f->a1 = -2.0f * c / a0;
  f->a2 = (1.0f - alpha) / a0;
  if (highpass) {
    f->b1 = -(1.0f + c) / a0;
    f->b0 = f->b2 = (1.0f + c) * 0.5f / a0;
  } else {
    f->b1 = (1.0f - c) / a0;
    f->b0 = f->b2 = (1.0f - c) * 0.5f / a0;
  }
}

// The history comes in by reference so that one set of coefficients serves both left and right.
// The older values must move on before the newer ones are overwritten.
inline f32 biquad(const BiquadFilter* f, f32 x, f32& x1, f32& x2, f32& y1, f32& y2) {
  const f32 y = f->b0 * x + f->b1 * x1 + f->b2 * x2 - f->a1 * y1 - f->a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

int channel_of(const SoundMixer* m, const void* user) {
  for (u32 i = 0; i < m->channel_count; ++i)
    if (m->user[i] == user) return int(i);
  return -1;
}

}  // namespace

SoundMixer* mixer_create() {
  auto* m = new (std::nothrow) SoundMixer{};
  if (!m) return nullptr;
  m->rate = 48000;
  // 256 is unity, since mixer_render shifts the product right by 8.
  m->gain = 256;
  return m;
}

void mixer_destroy(SoundMixer* mixer) { delete mixer; }

int mixer_add_channel(SoundMixer* mixer, MixerRender render, void* user) {
  if (mixer->channel_count >= MIXER_CHANNELS) return 0;
  mixer->render[mixer->channel_count] = render;
  mixer->user[mixer->channel_count] = user;
  ++mixer->channel_count;
  return 1;
}

void mixer_remove_channel(SoundMixer* mixer, void* user) {
  const std::lock_guard<std::mutex> hold(mixer->lock);
  const int ch = channel_of(mixer, user);
  if (ch < 0) return;
  // The arrays close up together, so an index still means one channel: removing channel 1 of 4
  // moves 2 to 1 and 3 to 2, and slot 3 is then cleared.
  for (u32 i = u32(ch); i + 1 < mixer->channel_count; ++i) {
    mixer->render[i] = mixer->render[i + 1];
    mixer->user[i] = mixer->user[i + 1];
    std::copy(mixer->filters[i + 1], mixer->filters[i + 1] + MIXER_CHAIN, mixer->filters[i]);
    mixer->filter_count[i] = mixer->filter_count[i + 1];
  }
  const u32 last = --mixer->channel_count;
  mixer->render[last] = nullptr;
  mixer->user[last] = nullptr;
  std::fill(mixer->filters[last], mixer->filters[last] + MIXER_CHAIN, nullptr);
  mixer->filter_count[last] = 0;
}

BiquadFilter* filter_create(SoundMixer* mixer) {
  auto* f = zalloc<BiquadFilter>();
  if (!f) return nullptr;
  f->fs = f32(mixer->rate);
  // With the other coefficients at zero, the output equals the input until a design is set.
  f->b0 = 1.0f;
  return f;
}

void filter_destroy(BiquadFilter* filter) { zfree(filter); }

void filter_set_lowpass(BiquadFilter* filter, f32 cutoff_hz, f32 q) {
  if (filter) design(filter, cutoff_hz, q, false);
}

void filter_set_highpass(BiquadFilter* filter, f32 cutoff_hz, f32 q) {
  if (filter) design(filter, cutoff_hz, q, true);
}

namespace {

constexpr size_t FILTER_MEMORY = 8;

// Every input and output the filter remembers.
std::array<f32*, FILTER_MEMORY> filter_memory(BiquadFilter* f) {
  // The order must match TAGS in filter_state, which pairs the two by index.
  return {&f->xl1, &f->xl2, &f->xr1, &f->xr2, &f->yl1, &f->yl2, &f->yr1, &f->yr2};
}

// A sound's tail decays into values far below one step of the output that, rounded, never quite
// reach zero; below this they are let go, so that after the sound the filter comes to rest.
constexpr f32 AT_REST = 1e-20f;

}  // namespace

void filter_process(BiquadFilter* f, StereoFrame32* src, StereoFrame32* dst, i32 frames, bool in_place) {
  const std::array<f32*, FILTER_MEMORY> memory = filter_memory(f);
  // Silence through a filter at rest is silence, and leaves it at rest.
  if (std::all_of(memory.begin(), memory.end(), [](const f32* v) { return *v == 0.0f; }) &&
      std::all_of(src, src + frames, [](const StereoFrame32& s) { return (s.left | s.right) == 0; }))
    return;
  for (i32 i = 0; i < frames; ++i) {
    const f32 l = f32(src[i].left);
    const f32 r = f32(src[i].right);
    // The first output is dropped and only advances the history; the second, truncated toward
    // zero, is the one kept.
    biquad(f, l, f->xl1, f->xl2, f->yl1, f->yl2);
    biquad(f, r, f->xr1, f->xr2, f->yr1, f->yr2);
    const i32 yl = i32(biquad(f, l, f->xl1, f->xl2, f->yl1, f->yl2));
    const i32 yr = i32(biquad(f, r, f->xr1, f->xr2, f->yr1, f->yr2));
    if (in_place) {
      src[i].left = yl;
      src[i].right = yr;
    } else {
      dst[i].left += yl;
      dst[i].right += yr;
    }
  }
  for (f32* v : memory)
    if (std::fabs(*v) < AT_REST) *v = 0.0f;
}

void mixer_attach_filter(SoundMixer* mixer, BiquadFilter* filter, void* user) {
  if (!mixer || !filter || !user) return;
  // A filter has one history, so running it in two places would blend their signals; a second
  // attach is ignored.
  for (u32 i = 0; i < mixer->channel_count; ++i)
    for (u32 k = 0; k < mixer->filter_count[i]; ++k)
      if (mixer->filters[i][k] == filter) return;
  const int ch = channel_of(mixer, user);
  if (ch < 0 || mixer->filter_count[ch] >= MIXER_CHAIN) return;
  mixer->filters[ch][mixer->filter_count[ch]++] = filter;
}

void mixer_detach_filter(SoundMixer* mixer, BiquadFilter* filter, void* user) {
  if (!mixer || !filter) return;
  const int ch = channel_of(mixer, user);
  if (ch < 0) return;
  BiquadFilter** chain = mixer->filters[ch];
  u32& count = mixer->filter_count[ch];
  for (u32 k = 0; k < count; ++k) {
    if (chain[k] != filter) continue;
    for (u32 j = k; j + 1 < count; ++j) chain[j] = chain[j + 1];
    chain[--count] = nullptr;
    return;
  }
}

void mixer_render(void* user, i32 frames) {
  auto* m = static_cast<SoundMixer*>(user);
  if (frames <= 0) return;
  const std::lock_guard<std::mutex> hold(m->lock);
  const i32 n = std::min(frames, i32(MIXER_RING));
  std::memset(m->accumulator, 0, sizeof(StereoFrame32) * size_t(n));
  for (u32 i = 0; i < m->channel_count; ++i) {
    const u32 count = m->filter_count[i];
    if (count == 0) {
      // Channels rendered earlier are already in the accumulator, so a callback has to add to its
      // buffer, not overwrite it.
      m->render[i](m->user[i], m->accumulator, n);
      continue;
    }
    std::memset(m->scratch, 0, sizeof(StereoFrame32) * size_t(n));
    m->render[i](m->user[i], m->scratch, n);
    // With two filters, the first rewrites scratch in place and the second adds its output to the
    // accumulator.
    for (u32 k = 0; k < count; ++k)
      filter_process(m->filters[i][k], m->scratch, m->accumulator, n, k + 1 < count);
  }
  const i64 gain = m->gain;
  // The product is taken in 64 bits so that a loud sum cannot overflow before the clamp. At gain
  // 256 a sum of 40000 stays 40000 and is cut to 32767.
  auto scale = [gain](i32 v) { return i16(std::clamp<i64>((gain * v) >> 8, -32768, 32767)); };
  u32 w = m->ring_write;
  for (i32 i = 0; i < n; ++i) {
    m->ring[w].left = scale(m->accumulator[i].left);
    m->ring[w].right = scale(m->accumulator[i].right);
    w = (w + 1) & (MIXER_RING - 1);
  }
  m->ring_write = w;
  // A full ring loses its oldest frames.
  m->ring_fill += u32(n);
  if (m->ring_fill > MIXER_RING) {
    // ring_fill still holds the uncut total here, so this lands on the new write position: read
    // 100, fill 32000 and 1000 new frames give 33100, which wraps to 332 and skips the 232 oldest.
    m->ring_read = (m->ring_read + m->ring_fill) & (MIXER_RING - 1);
    m->ring_fill = MIXER_RING;
  }
}

void mixer_pull(SoundMixer* mixer, i32 frames, StereoFrame16* out) {
  while (frames > 0) {
    const u32 fill = mixer->ring_fill;
    // Rendering comes before the lock below because mixer_render takes the same non-recursive
    // mutex. For 40000 frames with 1000 waiting, the first round renders 31768 and takes 32768;
    // the second renders and takes the remaining 7232.
    if (u32(frames) > fill && fill < MIXER_RING) mixer_render(mixer, std::min(frames, i32(MIXER_RING)) - i32(fill));
    const std::lock_guard<std::mutex> hold(mixer->lock);
    const u32 k = std::min(u32(frames), mixer->ring_fill);
    for (u32 i = 0; i < k; ++i) {
      out[i] = mixer->ring[mixer->ring_read];
      mixer->ring_read = (mixer->ring_read + 1) & (MIXER_RING - 1);
    }
    mixer->ring_fill -= k;
    out += k;
    frames -= i32(k);
  }
}

void filter_state(BiquadFilter* f, StateStream* stream, bool saving, u32 n) {
  constexpr char TAGS[FILTER_MEMORY][5] = {"L0X1", "L0X2", "R0X1", "R0X2", "L0Y1", "L0Y2", "R0Y1", "R0Y2"};
  const std::array<f32*, FILTER_MEMORY> memory = filter_memory(f);
  StateField fields[FILTER_MEMORY];
  // Version 1 kept each filter's memory as one record.
  StateRecord record{numbered("FLT0", n), {}};
  for (size_t k = 0; k < FILTER_MEMORY; ++k) {
    const u32 tag = numbered(TAGS[k], n);
    fields[k] = field(tag, *memory[k]);
    record.pieces.push_back({tag, 4});
  }
  state_fields(stream, saving, fourcc("MIXR"), fields, {&record, 1});
  if (saving) return;
  // Far beyond any sample the devices make, and what keeps the output a whole number in range.
  constexpr f32 LIMIT = 1e7f;
  // NaN is the one value unequal to itself, and it becomes 0 because clamping would not remove it.
  for (f32* h : memory) *h = *h == *h ? std::clamp(*h, -LIMIT, LIMIT) : 0.0f;
}

MixerRingMark mixer_ring_mark(SoundMixer* x) {
  const std::lock_guard<std::mutex> hold(x->lock);
  return {x->ring_write, x->ring_read, x->ring_fill};
}

// Only the positions come back, not the samples, so the marked frames survive if no more than
// MIXER_RING - fill frames were written since the mark.
void mixer_ring_restore(SoundMixer* x, MixerRingMark mark) {
  const std::lock_guard<std::mutex> hold(x->lock);
  x->ring_write = mark.write;
  x->ring_read = mark.read;
  x->ring_fill = mark.fill;
}
