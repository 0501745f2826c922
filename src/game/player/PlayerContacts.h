// The contacts the player's body reports after a move (message 0x30005
// carrying a contact report): walls, ceilings and obstacles within a step
// of the feet for the states, and the recent contacts from which the wedge
// test tells a player hanging between walls.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
struct CreatureMessage;
}

namespace game {

class PlayerBehavior;
struct PlayerData;

// A contact normal's vertical part beyond this is floor or ceiling.
inline constexpr float kWallLimit = 0.707107f;

// Handles a contact report; false for a payload that is no report (a bare
// world matrix goes to the creature's own handling). While the stick is at
// rest the report's walls and overhangs become the recent contacts and the
// wedge test runs over them.
bool HandlePlayerContacts(PlayerBehavior& player, const vrk::CreatureMessage& message);

// The wedge test over contact normals (walls and overhangs, oldest first):
// two opposing walls, or with three or more every entry opposed by others
// with an overhang among them. Sets wedged when they hold the player; with
// fewer than two entries, or two of which one is level, leaves it unchanged.
void UpdateWedgedFlag(PlayerData& data, const vrk::Vector3* normals, int32_t count);

// Drops the oldest of five or more recent contacts and those older than
// the contact window (plus 0.1 s) at the player's clock.
void ExpireRecentContacts(PlayerData& data, float window);

// The end of tick's touch sweep: the line the body's middle (40 above the
// feet) travelled this frame; a creature it hits is told of the touch
// (message 0x30009 with a contact of kind 0x41 and the reversed normal).
// skipTouchSweep skips it once.
void SweepTouch(PlayerBehavior& player);

// The touch sweep's height above the feet, collision mask and contact kind.
inline constexpr float kTouchSweepHeight = 40.0f;
inline constexpr uint32_t kTouchSweepMask = 0x200;
inline constexpr int32_t kTouchContactKind = 0x41;

}  // namespace game
