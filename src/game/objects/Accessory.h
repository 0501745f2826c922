// The accessory ("accessory"): a small object a character carries (a worn
// or held item that is not a gun). It follows the guns' hold protocol: it
// says whether it is free, turns its collision off while held and back on
// when let go, animates itself, and calls itself item kind 9.
#pragma once
#include <cstdint>

#include "game/objects/GunModels.h"
#include "world/creatures/Behavior.h"

namespace game {

class Accessory : public vrk::Behavior {
 public:
  static constexpr int32_t kItemKind = 9;

  bool HandleMessage(const vrk::CreatureMessage& message) override;

  vrk::Creature* GetHolder() const { return holder_; }

 private:
  void Animate(const vrk::CreatureMessage& message);
  void Release();

  vrk::Creature* holder_ = nullptr;
};

vrk::Behavior* AccessoryFactory(vrk::Creature* owner);

}  // namespace game
