// The null pad source: no pad in either port.
#pragma once
#include "console/host/Pads.h"

namespace console::host {

class NullPads final : public PadSource {
 public:
  PadReading Read(int port, uint64_t frame) override { return PadReading{}; }
  void SetMotors(int port, bool small, uint8_t big) override {}
};

// A shared instance (it holds no state).
NullPads& TheNullPads();

}  // namespace console::host
