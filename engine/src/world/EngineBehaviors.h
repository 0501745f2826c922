// The engine's own behaviour types, registered by name in the behaviour
// registry at start-up (RegisterEngineBehaviors, world/BehaviorRegistry.h), right after the registry
// is made and before the game registers its types. Most placed scenery uses
// the do-nothing family, which only chooses whether the creature is
// processed and lit.
#pragma once
#include "world/Behavior.h"

namespace vrk {

// "donothing": the creature leaves the process list for good.
class DoNothingBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// "donothing_lit": lit, and off the process list; answers nothing.
class DoNothingLitBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// "donothing_process_lit": lit, stays on the process list and swallows the
// process message.
class DoNothingProcessLitBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;
};

// "donothing_nosimcull": processed even while culled from simulation.
class DoNothingNoSimCullBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
};

// "dumbanimated": plays animation 0 of the creature's animation instance
// (its animation controller, or else its model's skeleton instance) from
// the start and advances it by every process step.
class DumbAnimatedBehavior : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;
};

}  // namespace vrk
