// The level's screen effect: one full-screen effect, held by reference with
// its weight, that a map sets for the whole level and that every world view
// requests while it is set.
#pragma once

namespace vrk {

class FullScreenEffect;

// Holds effect (or none, which clears it) with weight as the level's screen
// effect.
void SetLevelScreenEffect(FullScreenEffect* effect, float weight);
FullScreenEffect* GetLevelScreenEffect();
float GetLevelScreenEffectWeight();
// Requests the held effect with its weight for this frame; nothing when
// none is held.
void RequestLevelScreenEffect();

}  // namespace vrk
