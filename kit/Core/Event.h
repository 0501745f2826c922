// Kit events: each belongs to a handler list; a wait on the list returns an
// event of the list that is signalled. An event stays signalled until it is
// reset.
#pragma once
#include <cstdint>
#include <list>
#include <mutex>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class EventHandlerList;
class Semaphore;

class Event : public RootObject {
 public:
  // Not signalled, on list (which must outlive it).
  explicit Event(EventHandlerList* list);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event();

  void Signal();
  void Reset();
  bool IsSignalled() const;

 private:
  friend class EventHandlerList;
  EventHandlerList* list_;
  bool signalled_ = false;
};

class EventHandlerList : public RootObject {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  EventHandlerList();
  EventHandlerList(const EventHandlerList&) = delete;
  EventHandlerList& operator=(const EventHandlerList&) = delete;
  ~EventHandlerList();

  // The first signalled event of the list, waiting at most ms milliseconds
  // for one (0 only looks, kInfinite waits without limit); null at the
  // time-out.
  Event* Wait(uint32_t ms);

 private:
  friend class Event;
  Event* FirstSignalled();

  mutable std::mutex lock_;  // guards the list and the flags; never held across a wait
  std::list<Event*> events_;
  Semaphore* wake_;
};

}  // namespace Kit
