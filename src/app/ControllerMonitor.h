// The controller monitor: once a second it checks whether the first
// controller is connected, and raises the UI event that reports a removed
// controller (which pauses the game) when it is not. Screens that handle the
// controller themselves suppress the monitor while they are shown.
// A controller that is missing counts as removed only once a live pad has
// been seen: a run without a pad (headless, or on recorded input that has
// ended) is not asked to reconnect what it never had.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "game/menus/FrontEndEvents.h"

class ControllerMonitor {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // The UI event of a removed controller (its handler asks for the
  // controller back).
  static constexpr int32_t kControllerRemovedEvent = ::kControllerRemovedEvent;
  static constexpr float kCheckInterval = 1.0f;
  enum State : int32_t { kUnknown = 0, kConnected = 1, kDisconnected = 2 };

  static void Create();
  static void Destroy();
  static ControllerMonitor* Get() { return s_instance; }

  // Once a frame, the last step of the update.
  void Update(float dt);
  // Nested. When the last suppression ends, the state is forgotten and the
  // next check comes a second later.
  void Suppress();
  void Unsuppress();

  int32_t GetState() const { return state_; }
  float GetCountdown() const { return countdown_; }
  int32_t GetSuppressCount() const { return suppressCount_; }
  // A live pad has reported itself connected at a check.
  bool HasSeenPad() const { return padSeen_; }

 private:
  static ControllerMonitor* s_instance;
  int32_t state_ = kUnknown;
  float countdown_ = kCheckInterval;
  int32_t suppressCount_ = 0;
  bool padSeen_ = false;
  bool padLost_ = false;
};
