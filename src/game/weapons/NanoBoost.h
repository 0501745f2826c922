// The nano-boost (item 305): used from the inventory it restores health at
// once and, for the tune's time, scales the damage the player takes and the
// bio-energy biomods cost, with HUD notices at its start and end.
#pragma once

namespace vrk {
class Creature;
}

namespace game {

struct AmmoEntry;
struct PlayerData;
class PlayerTune;
class PlayerBehavior;

// The use of the item: true when a boost started. Seated or without a tune
// nothing happens; otherwise the item is spent (one from the entry when
// given), even when a boost already runs and this one does nothing.
bool ApplyNanoboost(AmmoEntry* entry, vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune);
// Once per frame: the boost's time runs down; on the frame it runs out the
// HUD says so and the scales go back to 1.
void UpdateNanoboost(PlayerBehavior& player);
void ResetNanoboost(PlayerBehavior& player);
void ResetNanoboost(PlayerData& pd);

}  // namespace game
