// What creature message delivery needs beside the creature itself: the
// timed tracks that the process message advances. A timed track drives a
// creature over time (its path or a render value); the creature keeps its
// tracks in a list, advances them on every process message and drops those
// that report finished. The delivery order itself is Creature::SendMessage
// (CreatureDispatch.cpp).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"

namespace vrk {

class TimedTrack {
 public:
  explicit TimedTrack(int32_t id) : id_(id) {}
  TimedTrack(const TimedTrack&) = delete;
  TimedTrack& operator=(const TimedTrack&) = delete;
  virtual ~TimedTrack();
  // Advances the track by step seconds.
  virtual void Update(float step) = 0;
  // True once the track has nothing more to do.
  virtual bool IsFinished() const = 0;

  // Tracks of one id replace each other on a creature (path tracks 0,
  // value tracks 3).
  int32_t GetId() const { return id_; }

  // Category Creature from the default allocator (the creature's list keeps
  // 32-bit links).
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  friend class Creature;
  int32_t id_;
  // The next track of the creature's list.
  console::Ptr32<TimedTrack> next_;
  // Set when the track left the list while the list was being ticked; it
  // is freed when the tick ends.
  bool removed_ = false;
  console::Ptr32<TimedTrack> nextRemoved_;
};

}  // namespace vrk
