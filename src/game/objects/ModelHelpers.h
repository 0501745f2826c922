// Helpers that level designers attach to otherwise passive objects: the
// change-model helper asks the local player to wear another model while
// the helper lives (a costume for a map), and for the default again when it
// goes.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"

namespace game {

class ChangeModelHelper : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  bool WasRequested() const { return requested_; }

 private:
  void TryRequest();

  bool requested_ = false;
  const void* model_ = nullptr;  // the models the player is asked to wear
};

vrk::Behavior* ChangeModelHelperFactory(vrk::Creature* owner);

}  // namespace game
