// The null display back ends: no window, no screenshot files. What the GS
// uses until a program installs real back ends.
#pragma once
#include "console/host/Display.h"

namespace console::host {

class NullScreenshotWriter final : public ScreenshotWriter {
 public:
  bool Write(const Image& image, const char* path, HostString* error) override;
};

class NullWindow final : public Window {
 public:
  bool Open(const char* title, void (*onClose)(), void (*onFail)()) override;
  bool IsOpen() const override { return false; }
  void Show(Image frame) override {}
};

// Shared instances (they hold no state).
NullScreenshotWriter& TheNullScreenshotWriter();
NullWindow& TheNullWindow();

}  // namespace console::host
