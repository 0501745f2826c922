// The host back end of the USB headset: the microphone's and the earpiece's
// 16-bit mono samples. With a window it is SDL's capture and playback
// devices; headless, a WAV file for each (--headset-mic, --headset-speaker).
// Without a back end the console has no headset plugged in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/HostAlloc.h"

namespace console::host {

class Headset {
 public:
  virtual ~Headset() = default;
  // Starts the microphone at `rate` samples per second; false with the
  // reason when it cannot.
  virtual bool StartCapture(int rate, HostString* error) = 0;
  virtual void StopCapture() = 0;
  // Copies up to `max` captured samples that are due by now; how many.
  virtual size_t Capture(int16_t* out, size_t max) = 0;
  // Starts the earpiece at `rate`; false with the reason.
  virtual bool StartPlayback(int rate, HostString* error) = 0;
  virtual void StopPlayback() = 0;
  // Queues `count` samples to be heard after what was queued before.
  virtual void Play(const int16_t* samples, size_t count) = 0;
};

}  // namespace console::host
