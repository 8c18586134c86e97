#include "mixer.h"

#include <cstring>

SoundMixer* mixer_create() {
  auto* m = new (std::nothrow) SoundMixer{};
  if (!m) return nullptr;
  m->rate = 48000;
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

BiquadFilter* filter_create(SoundMixer* mixer) {
  auto* f = zalloc<BiquadFilter>();
  if (!f) return nullptr;
  f->fs = f32(mixer->rate);
  f->b0 = 1.0f;
  return f;
}

void filter_destroy(BiquadFilter* filter) { zfree(filter); }

void filter_set_lowpass(BiquadFilter*, f32, f32) {}

void filter_set_highpass(BiquadFilter*, f32, f32) {}

void mixer_attach_filter(SoundMixer*, BiquadFilter*, void*) {}

void mixer_detach_filter(SoundMixer*, BiquadFilter*, void*) {}

void mixer_render(void*, i32) {}

void mixer_pull(SoundMixer*, i32 frames, StereoFrame16* out) {
  std::memset(out, 0, sizeof(StereoFrame16) * size_t(frames));
}
