// What campaign's player keeps from one map and mission to the next,
// written into the three blocks of the player state store (global,
// mission, map) and read back when the player is born in the next map.
//
// Global scope, one block: health, the health level, bio-energy and its
// level (floats); the twelve biomod levels (a signed byte each, -1 for a
// biomod not owned); the ammunition reserves (u8 count, per type u16 type,
// u16 maximum, u16 count); the two weapon lists (u16 selected id, u8
// count, per weapon u16 id and u16 rounds in the clip). The mission and
// map scopes hold nothing of the player yet beyond what the store writes
// (the position and orientation at the front of the map block).
#pragma once
#include <cstdint>

#include "foundation/String.h"

namespace vrk {
class StateReader;
class StateWriter;
}  // namespace vrk

namespace game {
class PlayerBehavior;
}

namespace sp {

inline constexpr int32_t kSavedBiomodTypes = 12;

void SavePlayerCampaignState(const game::PlayerBehavior& player, vrk::StateWriter& global,
                             vrk::StateWriter& mission, vrk::StateWriter& map);
// False when the global reader holds no data: the player enters fresh and
// takes its level's loadout.
bool LoadPlayerCampaignState(game::PlayerBehavior& player, vrk::StateReader& global, vrk::StateReader& mission,
                             vrk::StateReader& map);

// One line of what the player carries: health, weapons with their clips
// and the ammunition reserves (for the run's log).
vrk::String DescribePlayerState(const game::PlayerBehavior& player);

// The player's start in campaign (installed into the player behaviour): a
// player born by the game flow reads its carried state; false leaves the
// start to the level's loadout.
bool StartCampaignPlayer(game::PlayerBehavior& player, const void* parameters);

}  // namespace sp
