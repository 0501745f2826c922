// The host back end of the sound output: where the SPU2's 48 kHz stereo
// samples go in real time. The SPU2 (console/spu2) plays into whichever back
// end the program installed: SDL's audio device with a window, or the null
// back end (nothing heard) for tests and headless runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/HostAlloc.h"

namespace console::host {

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Opens the device for interleaved 16-bit stereo at `rate` samples per
  // second; false with a message when there is none.
  virtual bool Open(int rate, HostString* error) = 0;
  virtual bool IsOpen() const = 0;
  // Queues `frames` left/right pairs to be heard after what was queued
  // before. Called on console threads.
  virtual void Play(const int16_t* samples, size_t frames) = 0;
};

}  // namespace console::host
