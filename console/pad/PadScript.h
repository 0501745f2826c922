// Scripted pad input: a text file that says, frame by frame, what the pads in
// the two ports do. Tests and headless runs use it (console flag
// --pad-script FILE); two runs with the same script see the same input.
//
// One command a line; '#' starts a comment; blank lines are skipped:
//
//   FRAME PORT plug                 a DualShock 2 in analog mode, sticks centred
//   FRAME PORT unplug               the port is empty
//   FRAME PORT digital | analog     the pad's mode (digital: no sticks, no pressures)
//   FRAME PORT down BUTTON...       buttons go down (pressure 255)
//   FRAME PORT up BUTTON...         buttons are released (pressure 0)
//   FRAME PORT stick left|right X Y stick position, 0 ... 255 (128 at rest, y down)
//   FRAME PORT pressure BUTTON N    pressure of a held button, 0 ... 255
//
// FRAME is the VBlank from which the command holds (0, 1, 2, ...), PORT is 0
// or 1; frames never go back. BUTTON is one of up down left right triangle
// cross circle square l1 l2 r1 r2 start select l3 r3. A port stays as the
// last command before the frame left it; both ports start empty.
//
//   # hold cross for a second, then tilt the left stick right
//   0   0 plug
//   60  0 down cross
//   120 0 up cross
//   120 0 stick left 255 128
#pragma once
#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/host/Pads.h"

namespace console::pad {

class PadScript final : public host::PadSource, public HostObject {
 public:
  // A script file is a hand-written text: larger ones are refused.
  static constexpr size_t kMaxFileSize = 16u << 20;

  // Reads and parses a script file: null with "pad script FILE: what is
  // wrong" in error when it cannot be read or has a bad line.
  static PadScript* Load(const char* path, HostString* error);
  // Parses the text; false with "line N: what is wrong" in error.
  bool Parse(const char* text, size_t size, HostString* error);
  // The ports' state at a frame.
  host::PadReading Read(int port, uint64_t frame) override;
  // A script has no motors.
  void SetMotors(int port, bool small, uint8_t big) override {}

 private:
  struct Change {
    uint64_t frame;
    host::PadReading state;  // the port's whole state from this frame on
  };
  HostVector<Change> changes_[host::kPadPorts];  // each port's, in frame order
};

}  // namespace console::pad
