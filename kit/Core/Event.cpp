#include "kit/Core/Event.h"

#include "kit/Core/Semaphore.h"
#include "kit/Core/Thread.h"
#include "kit/Core/Time.h"

namespace Kit {

Event::Event(EventHandlerList* list) : list_(list) {
  std::lock_guard<std::mutex> hold(list_->lock_);
  list_->events_.push_back(this);
}

Event::~Event() {
  std::lock_guard<std::mutex> hold(list_->lock_);
  list_->events_.remove(this);
}

void Event::Signal() {
  {
    std::lock_guard<std::mutex> hold(list_->lock_);
    signalled_ = true;
  }
  list_->wake_->Signal();
}

void Event::Reset() {
  std::lock_guard<std::mutex> hold(list_->lock_);
  signalled_ = false;
}

bool Event::IsSignalled() const {
  std::lock_guard<std::mutex> hold(list_->lock_);
  return signalled_;
}

EventHandlerList::EventHandlerList() : wake_(new Semaphore(0)) {}

EventHandlerList::~EventHandlerList() { delete wake_; }

Event* EventHandlerList::FirstSignalled() {
  std::lock_guard<std::mutex> hold(lock_);
  for (Event* e : events_)
    if (e->signalled_) return e;
  return nullptr;
}

Event* EventHandlerList::Wait(uint32_t ms) {
  // The wake-up semaphore may hold stale counts from signals already seen:
  // every wake-up looks at the flags again.
  const Time deadline = Time(HighResolutionClock::GetTimeInMilliseconds(HighResolutionClock::Sample())) + ms;
  for (;;) {
    if (Event* e = FirstSignalled()) return e;
    if (ms == kInfinite) {
      wake_->Wait();
      continue;
    }
    const Time now(HighResolutionClock::GetTimeInMilliseconds(HighResolutionClock::Sample()));
    const uint32_t left = deadline.GetRemaining(now);
    if (left == 0) return nullptr;
    Thread::WaitFor(*wake_, left);
  }
}

}  // namespace Kit
