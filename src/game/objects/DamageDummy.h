// The damage print object ("damagedummy"): a test target that listens for
// damage, push and stun messages, writes one line of debug output for each
// and acknowledges hits.
#pragma once
#include "world/creatures/Behavior.h"

namespace game {

class DamageDummy : public vrk::Behavior {
 public:
  // Joins broadcast groups 1, 3 and 0, in that order.
  void Initialise(const void* parameters) override;
  // Leaves every broadcast group.
  void Shutdown() override;
  // Damage: "%.1f points of %s Damage by %s" and result code 2; push:
  // "PUSHED by %s"; stun: "%.1f second of STUN Damage". All handled.
  bool HandleMessage(const vrk::CreatureMessage& message) override;
};

vrk::Behavior* DamageDummyFactory(vrk::Creature* owner);

}  // namespace game
