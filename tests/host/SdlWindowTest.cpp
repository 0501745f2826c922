// The SDL window, on SDL's dummy video driver (asked for by name, so the
// window takes it): the player closes it with its close button or Escape,
// and no other key closes it.
#include <gtest/gtest.h>
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "console/host/sdl/SdlWindow.h"

namespace console::host {
namespace {

std::atomic<int> g_closes{0};
std::atomic<int> g_failures{0};

using Clock = std::chrono::steady_clock;

// Waits for `done`; false when it does not come within a generous bound.
template <typename Done>
bool WaitFor(Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (Clock::now() > deadline || g_failures > 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Pushes `e` into the window thread's queue, once SDL is up there.
bool Push(SDL_Event e) {
  return WaitFor([&] { return SDL_WasInit(SDL_INIT_EVENTS) != 0 && SDL_PushEvent(&e) == 1; });
}

bool QueueEmpty() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0; }

SDL_Event KeyDown(SDL_Keycode key, SDL_Scancode scancode) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode;
  return e;
}

TEST(SdlWindow, EscapeAndTheCloseButtonCloseItOtherKeysDoNot) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  static SdlWindow window;  // its thread runs until the process ends
  // Counted from this run on: a repeated run finds the window open.
  g_closes = 0;
  g_failures = 0;
  ASSERT_TRUE(window.Open("test", [] { ++g_closes; }, [] { ++g_failures; }));

  // Keys of the pad: taken by the window's thread, and nothing closes.
  ASSERT_TRUE(Push(KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE)));
  ASSERT_TRUE(Push(KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN)));
  ASSERT_TRUE(WaitFor(QueueEmpty));
  // Escape: the thread handles events in order, so a close from the keys
  // above would have come before this one.
  ASSERT_TRUE(Push(KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)));
  ASSERT_TRUE(WaitFor([] { return g_closes >= 1; })) << "Escape did not close the window";
  EXPECT_EQ(g_closes, 1);

  // The close button.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_TRUE(Push(quit));
  ASSERT_TRUE(WaitFor([] { return g_closes >= 2; }));
  EXPECT_EQ(g_closes, 2);
  EXPECT_EQ(g_failures, 0);
}

}  // namespace
}  // namespace console::host
