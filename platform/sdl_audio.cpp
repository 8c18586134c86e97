/*
 * Plays sound through an SDL audio device that pulls frames: SDL calls audio_callback, which has
 * sound_output_refill fill the stream. The SoundOutput must be initialised before the device
 * opens, since the requested buffer size comes from it.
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

SoundOutput* sdl_sound_open() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  auto* output = new SoundOutput{};
  sound_output_init(output);
  SDL_AudioSpec want{};
  want.freq = SOUND_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = Uint16(output->half_bytes / output->frame_bytes);
  want.callback = audio_callback;
  want.userdata = output;
  SDL_AudioSpec have{};
  // No format changes are allowed, so SDL converts for the hardware and the callback still gets
  // 16-bit stereo.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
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
  // Closing first ends the callbacks, which use output.
  SDL_CloseAudioDevice(SDL_AudioDeviceID(reinterpret_cast<uintptr_t>(output->device)));
  delete output;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
