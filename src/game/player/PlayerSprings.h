// The look springs: the first-person weapon's sway, the lean of the view
// (its roll and tilt) and the view's forward offset follow the player's
// turning and its change of speed through damped springs.
#pragma once

#include "foundation/Vector.h"
#include "game/player/PlayerData.h"

namespace game {

class PlayerBehavior;

// A spring's tune block: four floats.
struct SpringParameters {
  float stiffness = 0.0f;
  float damping = 0.0f;
  float positionLimit = 0.0f;  // 0: none
  float speedLimit = 0.0f;     // 0 or below: none
};

// Advances the damped spring by dt in equal sub-steps of at most 1/120 s:
// acceleration = target - stiffness x position - damping x velocity; the
// speed and the position are kept within their limits.
void AdvanceSpring(SpringState& state, const vrk::Vector3& target, const SpringParameters& spring, float dt);

// The end of tick's three look springs (nothing for a frame time below
// 0.00001).
void UpdateLookSprings(PlayerBehavior& player);

}  // namespace game
