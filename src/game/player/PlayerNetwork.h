// The player's side of the networked game: the per-tick mirror of the
// player into its DOPlayer, the loadouts acquired during the match, the
// hunter-token conversion, the death report and the multiplayer requests
// the player answers. Outside a session (no NetSession) all of it does
// nothing.
#pragma once
#include <cstdint>

#include "game/objects/GameMessages.h"

namespace vrk {
class Creature;
struct CreatureMessage;
}

namespace game {

class PlayerBehavior;

// The last step of the player's end of tick.
void UpdateNetworkPlayer(PlayerBehavior& player);
// Once per death: the score, the arms-race loadout for the killer, the
// dead state and the carried match objects left where the player died.
void ReportPlayerDeath(PlayerBehavior& player, const NetworkReference& killer, int32_t weaponId);
// The player's model variant: the local participant's owner clan in a
// networked game, else 0; set only when the model set has more variants
// than that.
void ApplyModelVariant(PlayerBehavior& player);
// The bomb deploy request at a bomb site creature.
void RequestBombDeploy(const vrk::Creature* site);
// Stores the local participant's persona and DOPlayer handles (empty
// outside a session).
void InitialiseNetworkHandles(PlayerBehavior& player);

// The multiplayer messages (0xA0004, 0xA0005, 0xA0008, 0xA0014); false for
// any other message and for a request the player refuses.
bool HandleNetworkMessage(PlayerBehavior& player, const vrk::CreatureMessage& message);

}  // namespace game
