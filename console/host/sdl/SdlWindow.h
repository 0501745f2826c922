// The window (SDL2): a thread of its own opens it, shows the latest frame and
// watches for the user closing it (its close button, or Escape).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "console/host/Display.h"
#include "console/host/sdl/SdlPads.h"

namespace console::host {

class SdlWindow final : public Window {
 public:
  bool Open(const char* title, void (*onClose)(), void (*onFail)()) override;
  bool IsOpen() const override { return on_; }
  void Show(Image frame) override;
  bool Hold(Image frame, void (*onShown)(uint64_t tag), uint64_t tag) override;
  void Release() override;
  void WaitUntilSettled() override;
  // The pads that the window's thread drives (keyboard and controllers); set
  // before Open.
  void SetPads(SdlPads* pads) { pads_ = pads; }
  // Whether the window may hold pictures; set before Open. It then draws
  // with SDL's software renderer into the window's own framebuffer, whose
  // update on X11 ends in a round trip to the server (XSync): when the
  // present returns, the server's screen shows the picture. Through another
  // renderer the picture may still be on its way.
  void SetHoldable(bool holdable) { holdable_ = holdable; }

 private:
  static bool IsCloseRequest(const SDL_Event& e);
  static void* Thread(void* self);
  void Loop();

  std::atomic<bool> on_{false};
  // Open started the window's thread: the end of the run waits for it to settle.
  std::atomic<bool> opened_{false};
  char title_[64] = {};
  void (*onClose_)() = nullptr;
  void (*onFail_)() = nullptr;
  SdlPads* pads_ = nullptr;
  // Says why no window can be shown, and tells the owner.
  void Fail();
  std::mutex mu_;
  std::condition_variable cv_;
  Image latest_;
  bool fresh_ = false;
  bool holdable_ = false;
  // Holding a picture: Show keeps nothing. The held picture's tag is
  // reported once it has been presented.
  bool holding_ = false;
  bool reportHeld_ = false;
  uint64_t heldTag_ = 0;
  void (*onHeld_)(uint64_t) = nullptr;
  // Whether the window's thread has got past starting its display.
  void Settle();
  std::mutex settleMu_;
  std::condition_variable settleCv_;
  bool settled_ = false;
};

}  // namespace console::host
