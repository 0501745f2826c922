#include "console/host/sdl/SdlAudio.h"

#include <SDL.h>

namespace console::host {

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool SdlAudio::Open(int rate, HostString* error) {
  if (device_ != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  rate_ = rate;
  // A cushion of 100 ms of silence: the console hands its samples over in
  // blocks of about 20 ms, which must arrive before the card runs dry.
  const HostVector<int16_t> cushion(static_cast<size_t>(rate) / 10 * 2, 0);
  SDL_QueueAudio(device_, cushion.data(), static_cast<uint32_t>(cushion.size() * 2));
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Play(const int16_t* samples, size_t frames) {
  if (device_ == 0 || frames == 0) return;
  // More than half a second queued means the console runs ahead of the
  // card: drop the backlog rather than let the sound lag ever further.
  if (SDL_GetQueuedAudioSize(device_) > static_cast<uint32_t>(rate_) * 4 / 2) SDL_ClearQueuedAudio(device_);
  SDL_QueueAudio(device_, samples, static_cast<uint32_t>(frames * 4));
}

}  // namespace console::host
