// The game's animation-event handler: what the game does when an animation
// fires an event (sounds, effects, footsteps); it counts the events it has
// been told of.
#pragma once
#include <cstdint>

#include "anim/AnimManager.h"
#include "foundation/Singleton.h"

class GameAnimEventHandler : public vrk::AnimEventHandler, public vrk::CategoryAllocated<GameAnimEventHandler> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkAnim;
  void OnEvent(int32_t, void*) override { ++events_; }
  uint32_t GetEventCount() const { return events_; }

 private:
  uint32_t events_ = 0;
};
