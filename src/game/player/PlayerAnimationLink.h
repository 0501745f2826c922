// What weapons and their actions ask of the player's body and first-person
// model animation: play a named animation on a layer, read the name a layer
// plays and whether it finished, return a layer to idle. The player's view
// installs the link; without one the player has no animation instance,
// nothing is accepted and every layer reads empty.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace vrk {
class Creature;
}

namespace game {

class PlayerAnimationLink {
 public:
  virtual ~PlayerAnimationLink() = default;
  // The creature (the player or its first-person model) has an animation
  // instance.
  virtual bool HasAnimation(vrk::Creature* creature) = 0;
  // Asks for the animation on the layer; false when it is refused.
  virtual bool Play(vrk::Creature* creature, const vrk::Symbol& name, int32_t layer) = 0;
  // The name the layer plays; empty for none.
  virtual vrk::Symbol LayerName(vrk::Creature* creature, int32_t layer) = 0;
  virtual bool LayerFinished(vrk::Creature* creature, int32_t layer) = 0;
  virtual void ReturnToIdle(vrk::Creature* creature, int32_t layer) = 0;
};

void SetPlayerAnimationLink(PlayerAnimationLink* link);
PlayerAnimationLink* GetPlayerAnimationLink();

// Through the installed link (false, empty or nothing without one).
bool PlayPlayerAnimation(vrk::Creature* creature, const char* name, int32_t layer);
vrk::Symbol PlayerLayerName(vrk::Creature* creature, int32_t layer);
// The player's animation name of the layer: the full name cut at the first
// ':' ("reload::fpweapon" answers "reload").
vrk::Symbol PlayerLayerBaseName(vrk::Creature* creature, int32_t layer);
bool PlayerLayerFinished(vrk::Creature* creature, int32_t layer);
bool PlayerHasAnimation(vrk::Creature* creature);
void ReturnPlayerLayerToIdle(vrk::Creature* creature, int32_t layer);

}  // namespace game
