// The sound card (SDL2): the SPU2's samples are queued on an SDL audio
// device, which plays them on its own thread.
#pragma once
#include <cstdint>

#include "console/host/Audio.h"

namespace console::host {

class SdlAudio final : public AudioOut {
 public:
  ~SdlAudio() override;
  bool Open(int rate, HostString* error) override;
  bool IsOpen() const override { return device_ != 0; }
  void Play(const int16_t* samples, size_t frames) override;

 private:
  uint32_t device_ = 0;
  int rate_ = 0;
};

}  // namespace console::host
