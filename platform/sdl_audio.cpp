/*
 * Plays stereo sound through an SDL audio device that pulls its data: SDL's audio thread calls the
 * callback, which has sound_output_refill fill the stream. The SoundOutput made on opening travels
 * to the callback as user data and belongs to the caller until it is closed. SDL counts subsystem
 * starts, so each successful start is paired with one quit, also when opening fails.
 */
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "host/sound.h"
#include "sdl_outputs.h"

namespace {

void audio_callback(void* user, Uint8* stream, int bytes) {
  sound_output_refill(static_cast<SoundOutput*>(user), reinterpret_cast<StereoFrame16*>(stream),
                      u32(bytes) / sizeof(StereoFrame16));
}

}  // namespace

SoundOutput* sdl_sound_open(const std::string& name, u32 period) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  auto* output = new SoundOutput{};
  sound_output_init(output);
  output->half_bytes = period * output->frame_bytes;
  output->buffer_bytes = output->half_bytes * 2;
  SDL_AudioSpec want{};
  want.freq = SOUND_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = Uint16(output->half_bytes / output->frame_bytes);
  want.callback = audio_callback;
  want.userdata = output;
  SDL_AudioSpec have{};
  // No format changes are allowed, so SDL converts for the device and the callback keeps the
  // layout asked for.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
  if (device == 0) {
    delete output;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  output->device = reinterpret_cast<void*>(uintptr_t(device));
  SDL_PauseAudioDevice(device, 0);
  return output;
}

void sdl_sound_close(SoundOutput* output) {
  if (!output) return;
  // Closed first: the callback must not run on a deleted output.
  SDL_CloseAudioDevice(SDL_AudioDeviceID(reinterpret_cast<uintptr_t>(output->device)));
  delete output;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> sdl_audio_device_names() {
  std::vector<std::string> names;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
  for (int i = 0, n = SDL_GetNumAudioDevices(0); i < n; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}
