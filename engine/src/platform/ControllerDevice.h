// ControllerDevice: what the controller manager reads each frame, a pad or a
// playback of recorded frames. 16 buttons (down, changed since the previous
// frame, pressure 0 ... 1) and 4 stick axes (-1 ... 1).
//
// Game buttons: 0 up, 1 down, 2 left, 3 right, 4 triangle, 5 cross, 6 circle,
// 7 square, 8 L1, 9 L2, 10 R1, 11 R2, 12 start, 13 select, 14 L3, 15 R3.
// Axes: 0, 1 left stick x, y; 2, 3 right stick x, y.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"

class ControllerDevice {
 public:
  static constexpr int kNumButtons = 16;
  static constexpr int kNumAxes = 4;

  virtual bool IsConnected() = 0;
  virtual bool IsAnyButtonDown() = 0;
  virtual bool IsAnyInput() = 0;
  virtual bool IsButtonDown(int button) = 0;
  // The down state differs from the previous frame's.
  virtual bool IsButtonChanged(int button) = 0;
  virtual float GetAxis(int axis) = 0;
  // 0 ... 1.
  virtual float GetPressure(int button) = 0;
  virtual ~ControllerDevice() = default;

  static bool IsButton(int button) { return button >= 0 && button < kNumButtons; }
  static bool IsAxis(int axis) { return axis >= 0 && axis < kNumAxes; }
};

// The input objects live in the engine's default allocator, each in the
// memory category its class names ("vrkInput" for the pads, "Input" for the
// maps, "Game" for rumble).
struct InputHeapObject {
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }
};
