// The look springs: the first-person weapon's sway, the lean of the view
// (its roll and tilt) and the view's forward offset follow the player's
// turning and its change of speed through damped springs.
#pragma once

#include "game/player/PlayerData.h"

namespace game {

class PlayerBehavior;

// The end of tick's three look springs (nothing for a frame time below
// 0.00001).
void UpdateLookSprings(PlayerBehavior& player);

}  // namespace game
