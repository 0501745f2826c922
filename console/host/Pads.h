// The host back end of the controller ports: where the pads' buttons, sticks
// and pressures come from, and where their motor settings go. The pad library
// (console/pad) reads whichever source is installed: a scripted input file,
// the SDL keyboard and game controllers with a window, or the null source
// (nothing plugged in) for tests and headless runs.
#pragma once
#include <cstdint>

namespace console::host {

// The DualShock 2's channels as the pad library reports them: the digital
// buttons (0-15, non-zero while down), the sticks (16-19, 0 ... 255 with 128
// at rest; y grows downwards) and the button pressures (20-31, 0 ... 255).
enum PadChannel : int {
  kPadSelect = 0, kPadL3 = 1, kPadR3 = 2, kPadStart = 3,
  kPadUp = 4, kPadRight = 5, kPadDown = 6, kPadLeft = 7,
  kPadL2 = 8, kPadR2 = 9, kPadL1 = 10, kPadR1 = 11,
  kPadTriangle = 12, kPadCircle = 13, kPadCross = 14, kPadSquare = 15,
  kPadRightX = 16, kPadRightY = 17, kPadLeftX = 18, kPadLeftY = 19,
  kPadPressRight = 20, kPadPressLeft = 21, kPadPressUp = 22, kPadPressDown = 23,
  kPadPressTriangle = 24, kPadPressCircle = 25, kPadPressCross = 26, kPadPressSquare = 27,
  kPadPressL1 = 28, kPadPressR1 = 29, kPadPressL2 = 30, kPadPressR2 = 31,
};
inline constexpr int kPadChannels = 32;
inline constexpr int kPadPorts = 2;

// The pressure channel of a digital button channel, or -1 (select, L3, R3,
// start, and anything that is not a button).
inline constexpr int PressureChannelOf(int button) {
  constexpr int kPressure[16] = {-1, -1, -1, -1, kPadPressUp, kPadPressRight, kPadPressDown, kPadPressLeft,
                                 kPadPressL2, kPadPressR2, kPadPressL1, kPadPressR1,
                                 kPadPressTriangle, kPadPressCircle, kPadPressCross, kPadPressSquare};
  return button >= 0 && button < 16 ? kPressure[button] : -1;
}

// What one port holds at one moment.
struct PadReading {
  bool connected = false;  // a pad is plugged in
  bool analog = true;      // analog mode: sticks and pressures are reported
  uint8_t channels[kPadChannels] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    128, 128, 128, 128};
};

class PadSource {
 public:
  virtual ~PadSource() = default;
  // The state of port (0 or 1) at VBlank `frame`. Called on console threads.
  virtual PadReading Read(int port, uint64_t frame) = 0;
  // The actuator bytes the game sent to the pad of port: small motor on/off,
  // big motor level 0 ... 255. A source without motors ignores them.
  virtual void SetMotors(int port, bool small, uint8_t big) = 0;
};

}  // namespace console::host
