// The null audio back end: nothing is heard. What the SPU2 plays into until a
// program installs a real back end.
#pragma once
#include "console/host/Audio.h"

namespace console::host {

class NullAudio final : public AudioOut {
 public:
  bool Open(int rate, HostString* error) override;
  bool IsOpen() const override { return false; }
  void Play(const int16_t*, size_t) override {}
};

// A shared instance (it holds no state).
NullAudio& TheNullAudio();

}  // namespace console::host
