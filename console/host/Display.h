// The host back ends of the display: a window that shows the frames, and a
// writer of screenshot files. The GS uses whichever the program installed
// (gs::SetDisplayBackends); test executables and tools keep the null ones
// (console/host/null), so they link no window or image library.
#pragma once
#include <cstdint>

#include "console/core/HostAlloc.h"

namespace console::host {

// A picture: 8-bit RGBA, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  HostVector<uint32_t> pixels;  // 0xAABBGGRR (bytes R, G, B, A in memory)
};

class ScreenshotWriter {
 public:
  virtual ~ScreenshotWriter() = default;
  // Writes the image to a file; false with a message on failure. Called on
  // console threads: everything it allocates comes from the host allocator.
  virtual bool Write(const Image& image, const char* path, HostString* error) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // Opens the window titled `title`; `onClose` runs (on the window's own
  // thread) when the user closes it, `onFail` when the window cannot be shown
  // after all. False when no window can be shown at once. Plain arguments: it
  // may be called on a console thread, whose allocations must not outlive it
  // on another thread.
  virtual bool Open(const char* title, void (*onClose)(), void (*onFail)()) = 0;
  // Whether frames are still shown (false before Open and after a failure).
  virtual bool IsOpen() const = 0;
  // Shows a frame; only the latest frame not yet drawn is kept.
  virtual void Show(Image frame) = 0;
  // Shows `frame` and keeps it: Show changes nothing until Release (a later
  // Hold takes its place). Once the picture is on the screen, `onShown(tag)`
  // runs on the window's own thread. False when this window cannot say so
  // (it holds nothing then).
  virtual bool Hold(Image frame, void (*onShown)(uint64_t tag), uint64_t tag) { return false; }
  virtual void Release() {}
  // Waits (a while at most) until an opened window is known to show or to
  // have failed, so that a short run ends with the window's verdict.
  virtual void WaitUntilSettled() {}
};

}  // namespace console::host
