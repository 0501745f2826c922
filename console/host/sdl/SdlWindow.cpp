#include "console/host/sdl/SdlWindow.h"

#include <SDL.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace console::host {

// The window's thread is a plain pthread: Open may run on a console thread,
// and nothing it allocates may be freed by the window's thread.
bool SdlWindow::Open(const char* title, void (*onClose)(), void (*onFail)()) {
  if (on_.exchange(true)) return true;
  opened_ = true;
  std::snprintf(title_, sizeof title_, "%s", title ? title : "");
  onClose_ = onClose;
  onFail_ = onFail;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &SdlWindow::Thread, this) != 0) {
    std::fprintf(stderr, "console: no window (cannot start its thread)\n");
    on_ = false;
    opened_ = false;
    return false;
  }
  pthread_detach(thread);
  return true;
}

void SdlWindow::Fail() {
  std::fprintf(stderr, "console: --window: no window can be shown (%s)\n", SDL_GetError());
  if (onFail_) onFail_();
  on_ = false;
  Settle();
}

void SdlWindow::Settle() {
  std::lock_guard<std::mutex> lock(settleMu_);
  settled_ = true;
  settleCv_.notify_all();
}

void SdlWindow::WaitUntilSettled() {
  if (!opened_) return;
  std::unique_lock<std::mutex> lock(settleMu_);
  settleCv_.wait_for(lock, std::chrono::seconds(10), [&] { return settled_; });
}

void* SdlWindow::Thread(void* self) {
  static_cast<SdlWindow*>(self)->Loop();
  return nullptr;
}

void SdlWindow::Show(Image frame) {
  if (!on_) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (holding_) return;
  latest_ = std::move(frame);
  fresh_ = true;
  cv_.notify_one();
}

bool SdlWindow::Hold(Image frame, void (*onShown)(uint64_t tag), uint64_t tag) {
  if (!on_ || !holdable_) return false;
  std::lock_guard<std::mutex> lock(mu_);
  latest_ = std::move(frame);
  fresh_ = true;
  holding_ = true;
  reportHeld_ = true;
  heldTag_ = tag;
  onHeld_ = onShown;
  cv_.notify_one();
  return true;
}

void SdlWindow::Release() {
  std::lock_guard<std::mutex> lock(mu_);
  holding_ = false;
  reportHeld_ = false;
}

// The player closes the window with its close button or with Escape.
bool SdlWindow::IsCloseRequest(const SDL_Event& e) {
  return e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
}

void SdlWindow::Loop() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    Fail();
    return;
  }
  // Without a display SDL falls back to drivers that show nothing; unless
  // the user asked for one of them, the player would see no window.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetError("no display (SDL's %s video driver shows nothing)", driver);
    Fail();
    return;
  }
  Settle();
  if (pads_) pads_->Start();
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  int tw = 0, th = 0;
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (IsCloseRequest(e) && onClose_) onClose_();
      if (pads_) pads_->Handle(e);
    }
    if (pads_) pads_->Tick();
    Image img;
    // The held picture, once presented, is reported.
    bool report = false;
    uint64_t tag = 0;
    void (*onHeld)(uint64_t) = nullptr;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return fresh_; });
      if (!fresh_) continue;
      fresh_ = false;
      img = std::move(latest_);
      report = std::exchange(reportHeld_, false);
      tag = heldTag_;
      onHeld = onHeld_;
    }
    if (!win) {
      // A window that holds pictures draws them with SDL's software renderer
      // straight into X11's framebuffer (not through a texture of another
      // renderer): each present then ends in XSync.
      if (holdable_) SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
      win = SDL_CreateWindow(title_, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 448,
                             SDL_WINDOW_RESIZABLE);
      ren = win ? SDL_CreateRenderer(win, -1, holdable_ ? SDL_RENDERER_SOFTWARE : 0) : nullptr;
      if (!ren) {
        Fail();
        return;
      }
    }
    if (!tex || tw != img.width || th != img.height) {
      if (tex) SDL_DestroyTexture(tex);
      tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, img.width, img.height);
      tw = img.width, th = img.height;
    }
    if (tex) {
      SDL_UpdateTexture(tex, nullptr, img.pixels.data(), img.width * 4);
      SDL_RenderClear(ren);
      SDL_RenderCopy(ren, tex, nullptr, nullptr);
      SDL_RenderPresent(ren);
      if (report && onHeld) onHeld(tag);
    }
  }
}

}  // namespace console::host
