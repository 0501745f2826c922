#include "world/scripts/ScriptTimer.h"

#include "console/core/Address.h"
#include "foundation/GarbageCollector.h"
#include "script/ScriptObject.h"
#include "world/scripts/ScriptObjects.h"

namespace vrk {
namespace {

ScriptTimerEventHook g_timerEventHook = &FireScriptEvent;

}  // namespace

void SetScriptTimerEventHook(ScriptTimerEventHook hook) { g_timerEventHook = hook; }

ScriptTimerEventHook GetScriptTimerEventHook() { return g_timerEventHook; }

// ---- ScriptTimer ----

ScriptTimer::~ScriptTimer() {
  if (updater_ != nullptr) updater_->timer_ = nullptr;
  updater_ = nullptr;
  GarbageCollector::ReleaseHolder(target_);
}

void ScriptTimer::SetTarget(ScriptObject* object) {
  const uint32_t index = object ? object->GetEntryIndex() : 0;
  GarbageCollector::AddHolder(index);
  GarbageCollector::ReleaseHolder(target_);
  target_ = index;
}

ScriptTimerUpdater* ScriptTimer::Start(float time, bool repeat) {
  if (remaining_ != 0.0f) Stop();
  auto* updater = new ScriptTimerUpdater(this, repeat ? time : 0.0f);
  if (updater == nullptr) return nullptr;
  remaining_ = time;
  updater_ = updater;
  return updater;
}

void ScriptTimer::Stop() {
  remaining_ = 0.0f;
  if (updater_ != nullptr) updater_->Stop();
}

// ---- ScriptTimerUpdater ----

ScriptTimerUpdater::~ScriptTimerUpdater() {
  if (timer_ != nullptr && timer_->updater_ == this) timer_->updater_ = nullptr;
}

void ScriptTimerUpdater::Stop() {
  if (timer_ != nullptr && timer_->updater_ == this) timer_->updater_ = nullptr;
  timer_ = nullptr;
}

void ScriptTimerUpdater::Update(float dt) {
  if (timer_ == nullptr) return;
  // The event may drop the last value of the timer: keep it alive meanwhile.
  RefPtr<ScriptTimer> timer(timer_);
  timer->remaining_ -= dt;
  if (timer->remaining_ < 0.0f) {
    timer->remaining_ = 0.0f;
    Fire();
  }
  if (timer_ == nullptr || timer->remaining_ != 0.0f) return;
  if (interval_ > 0.0f) {
    timer->remaining_ = interval_;
  } else {
    Stop();
  }
}

void ScriptTimerUpdater::Fire() {
  const uint32_t target = timer_->target_;
  const GarbageCollector::Entry* entry = GarbageCollector::EntryAt(target);
  if (entry == nullptr || (entry->flags & GarbageCollector::kCondemned) != 0) return;
  auto* object = static_cast<ScriptObject*>(entry->object.get());
  if (object == nullptr || g_timerEventHook == nullptr) return;
  // The event's argument is a "timer" value holding one counted reference.
  RefPtr<ScriptTimer> value(timer_);
  g_timerEventHook(object, static_cast<int32_t>(console::ToAddr(&value)));
}

}  // namespace vrk
