// The headset with a window: SDL's default capture device is the
// microphone and a playback device of its own the earpiece, both 16-bit
// mono, queued (no callbacks).
#pragma once
#include <cstdint>

#include "console/host/Headset.h"

namespace console::host {

class SdlHeadset final : public Headset {
 public:
  ~SdlHeadset() override;
  bool StartCapture(int rate, HostString* error) override;
  void StopCapture() override;
  size_t Capture(int16_t* out, size_t max) override;
  bool StartPlayback(int rate, HostString* error) override;
  void StopPlayback() override;
  void Play(const int16_t* samples, size_t count) override;

 private:
  uint32_t capture_ = 0;
  uint32_t playback_ = 0;
  int playbackRate_ = 0;
};

}  // namespace console::host
