// Script timers: a countdown that, when it runs out, fires the timer event of
// a script object (its target). The countdown itself is a script updater
// that the VM steps each frame (or the exec waiting on it).
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "script/ScriptVM.h"

namespace vrk {

class ScriptObject;
class ScriptTimerUpdater;

// How a timer fires its event on a script object; argument is the 32-bit
// address of a "timer" value (a slot holding one counted reference to the
// timer). FireScriptEvent (the creature scripts' cached timer event) unless
// another is installed; null fires nothing.
using ScriptTimerEventHook = int32_t (*)(ScriptObject* target, int32_t argument);
void SetScriptTimerEventHook(ScriptTimerEventHook hook);
ScriptTimerEventHook GetScriptTimerEventHook();

// The object behind a "timer" value (category "Misc").
class ScriptTimer : public RefObject {
 public:
  ScriptTimer() = default;
  // Detaches the running updater and drops the hold on the target's entry.
  ~ScriptTimer() override;

  // The object's collector entry becomes the target (0 for null): the new
  // entry gains one holder, the old one loses one.
  void SetTarget(ScriptObject* object);
  uint32_t GetTarget() const { return target_; }

  // Starts counting down time (stopping a running countdown first); repeat
  // restarts it with the same time each time it runs out. The new updater
  // is returned (the caller adds it to the VM or waits on it).
  ScriptTimerUpdater* Start(float time, bool repeat);
  // remaining = 0 and the running updater is detached.
  void Stop();
  bool IsRunning() const { return remaining_ != 0.0f; }
  float GetRemaining() const { return remaining_; }
  ScriptTimerUpdater* GetUpdater() const { return updater_; }

 private:
  friend class ScriptTimerUpdater;
  float remaining_ = 0.0f;
  ScriptTimerUpdater* updater_ = nullptr;
  uint32_t target_ = 0;
};

class ScriptTimerUpdater : public ScriptUpdater {
 public:
  ScriptTimerUpdater(ScriptTimer* timer, float interval) : timer_(timer), interval_(interval) {}
  ~ScriptTimerUpdater() override;

  // It has a timer whose remaining time is not 0.
  bool IsActive() override { return timer_ != nullptr && timer_->remaining_ != 0.0f; }
  // Detaches from the timer.
  void Stop() override;
  // Counts down; fires the target's timer event when the time falls below 0,
  // then restarts (repeating) or detaches (one shot).
  void Update(float dt) override;

  ScriptTimer* GetTimer() const { return timer_; }

 private:
  friend class ScriptTimer;
  void Fire();

  ScriptTimer* timer_;
  float interval_;
};

}  // namespace vrk
