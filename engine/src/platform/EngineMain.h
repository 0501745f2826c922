// The EE program's main function, and the engine's application base: the
// object the main function creates through the game's factory and runs.
// Everything from the console's hand-over to the end of the program runs
// from EngineMain on the EE main thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"

// The engine's application: suspend listeners and the flags the frame loop
// follows.
class Application {
 public:
  // A suspend listener gets 1 on Suspend and 0 on Resume.
  using Listener = void (*)(int suspended);

  static constexpr vrk::MemCategory kListenerCategory = vrk::kMemStlList;

  Application();

  // Runs the whole program: start-up, frames, shutdown.
  virtual int Run() = 0;
  // Clears the running flag: the frame loop ends after its current iteration.
  virtual void Quit();
  // Clears the active flag (modes 0 and 1 only), then tells every listener 1.
  virtual void Suspend();
  // Sets the active flag, then tells every listener 0.
  virtual void Resume();
  virtual ~Application();

  void AddListener(Listener listener);
  void RemoveListener(Listener listener);
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }
  bool IsActive() const { return active_ != 0; }
  bool IsRunning() const { return running_ != 0; }

  // Applications live in the default allocator's memory.
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  vrk::List<Listener> listeners_;
  uint8_t active_;
  uint8_t running_;
  int32_t mode_;
};

// The game's factory of its application. The program's entry installs it
// before EngineMain runs; without one, CreateApplication creates nothing and
// the program ends after the boot.
using ApplicationFactory = Application* (*)();
void SetApplicationFactory(ApplicationFactory factory);

// The application pointer: set by CreateApplication, cleared by
// DestroyApplication.
Application* GetApplication();
void CreateApplication();
void DestroyApplication();

// The program's main function: boots the console side, runs the game and
// returns 0, or replaces the program with a pending one and never returns.
int EngineMain(int argc, char** argv);
