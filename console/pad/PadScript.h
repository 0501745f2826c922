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
//
// A script may wait for the program, which is not always as quick to get
// somewhere (a network match, a loaded machine):
//
//   after TEXT                      the lines below count their frames from
//                                   the VBlank at which the program prints a
//                                   line holding TEXT (to the line's end,
//                                   '#' included), once the wait above, if
//                                   any, is over
//
// Until then the ports hold what the lines above gave them; once it comes,
// they take the state those lines end with at once, and what they had not
// reached yet is dropped.
//
//   # boards when in play, presses at most 2 s, and once seated drives
//   0   0 plug
//   after PlayerState: player spawned
//   30  0 down square
//   36  0 up square
//   ...
//   after takes seat 0
//   6   0 down cross
#pragma once
#include <atomic>
#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/host/Pads.h"

namespace console::pad {

class PadScript final : public host::PadSource, public HostObject {
 public:
  // A script file is a hand-written text: larger ones are refused.
  static constexpr size_t kMaxFileSize = 16u << 20;
  // The longest text an "after" line waits for.
  static constexpr size_t kMaxWaitText = 256;

  PadScript();
  PadScript(const PadScript&) = delete;
  PadScript& operator=(const PadScript&) = delete;

  // Reads and parses a script file: null with "pad script FILE: what is
  // wrong" in error when it cannot be read or has a bad line.
  static PadScript* Load(const char* path, HostString* error);
  // Parses the text (forgetting any earlier one and the waits it passed);
  // false with "line N: what is wrong" in error.
  bool Parse(const char* text, size_t size, HostString* error);
  // The ports' state at a frame.
  host::PadReading Read(int port, uint64_t frame) override;
  // A script has no motors.
  void SetMotors(int port, bool small, uint8_t big) override {}

  // Whether the script has "after" lines.
  bool Waits() const { return parts_.size() > 1; }
  // The program printed text (a whole line, part of one or several) at a
  // VBlank: a line holding the next wait's text ends that wait there. One
  // thread at a time; Read may run beside it.
  void Printed(const char* text, uint64_t frame);

 private:
  struct Change {
    uint64_t frame;          // from the part's start
    host::PadReading state;  // the port's whole state from this frame on
  };
  // The lines from one "after" (or the script's start) to the next.
  struct Part {
    HostString text;                             // what it waits for; empty for the first
    host::PadReading start[host::kPadPorts];     // the ports as the parts before it end
    HostVector<Change> changes[host::kPadPorts];  // each port's, in frame order
  };
  // Ends the next wait when the line holds its text.
  bool CheckLine(const HostString& line, uint64_t frame);

  HostVector<Part> parts_;
  // When each part began (valid up to begun_), and the last one begun.
  HostVector<uint64_t> begunAt_;
  std::atomic<size_t> begun_{0};
  HostString line_;              // the printed line so far
  bool lineEndedWait_ = false;  // and whether it ended a wait
};

}  // namespace console::pad
