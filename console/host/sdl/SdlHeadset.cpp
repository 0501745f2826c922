#include "console/host/sdl/SdlHeadset.h"

#include <SDL.h>

namespace console::host {
namespace {

uint32_t OpenDevice(bool capture, int rate, HostString* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioSpec have{};
  const uint32_t device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
  if (device == 0 && error) *error = SDL_GetError();
  if (device != 0) SDL_PauseAudioDevice(device, 0);
  return device;
}

}  // namespace

SdlHeadset::~SdlHeadset() {
  StopCapture();
  StopPlayback();
}

bool SdlHeadset::StartCapture(int rate, HostString* error) {
  if (capture_ == 0) capture_ = OpenDevice(true, rate, error);
  return capture_ != 0;
}

void SdlHeadset::StopCapture() {
  if (capture_ != 0) SDL_CloseAudioDevice(capture_);
  capture_ = 0;
}

size_t SdlHeadset::Capture(int16_t* out, size_t max) {
  if (capture_ == 0 || max == 0) return 0;
  return SDL_DequeueAudio(capture_, out, static_cast<uint32_t>(max * 2)) / 2;
}

bool SdlHeadset::StartPlayback(int rate, HostString* error) {
  if (playback_ == 0) playback_ = OpenDevice(false, rate, error);
  playbackRate_ = rate;
  return playback_ != 0;
}

void SdlHeadset::StopPlayback() {
  if (playback_ != 0) SDL_CloseAudioDevice(playback_);
  playback_ = 0;
}

void SdlHeadset::Play(const int16_t* samples, size_t count) {
  if (playback_ == 0 || count == 0) return;
  // More than half a second queued: the voice runs ahead of the card, so
  // the backlog goes rather than let the voice lag ever further.
  if (SDL_GetQueuedAudioSize(playback_) > static_cast<uint32_t>(playbackRate_)) SDL_ClearQueuedAudio(playback_);
  SDL_QueueAudio(playback_, samples, static_cast<uint32_t>(count * 2));
}

}  // namespace console::host
