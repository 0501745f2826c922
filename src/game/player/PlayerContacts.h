// The contacts the player's body reports after a move (message 0x30005
// carrying a contact report): walls, ceilings and obstacles within a step
// of the feet for the states, and the recent contacts from which the wedge
// test tells a player hanging between walls.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
struct CreatureMessage;
}  // namespace vrk

namespace game {

class PlayerBehavior;
struct PlayerData;

// A contact normal's vertical part beyond this is floor or ceiling.
inline constexpr float kWallLimit = 0.707107f;

// Handles a contact report; false for a payload that is no report (a bare
// world matrix goes to the creature's own handling). The player takes the
// place the collision step resolved (keeping its own turn) and marks the
// report (contactReported).
// While the stick is at rest the report's walls and overhangs become the
// recent contacts and the wedge test runs over them.
bool HandlePlayerContacts(PlayerBehavior& player, const vrk::CreatureMessage& message);

// The contact filter (message 0x30008 carrying an impact): an impact on the
// body sphere low enough for a step (its contact at most the step height
// above the feet) pushes the body level: the reaction normal becomes its
// horizontal part, normalised, and the message is handled. A post of two
// integers, or any other impact, is not handled.
bool FilterPlayerImpact(PlayerBehavior& player, const vrk::CreatureMessage& message);

// The player's bodies take part in the engine's collision step: the step
// sweeps them along the player's own move of the frame, reports what they
// touch to both sides (barbed wire, fences, objects) and hands the player
// its corrected place with message 0x30005. A creature without collision
// stays out.
void JoinCollisionStep(vrk::Creature& creature);
void LeaveCollisionStep(vrk::Creature& creature);
// At the end of the process step: the bodies go back to where the frame
// started (the process step's own placements carried them along) while the
// creature stays where it moved, so that the step sweeps the frame's move.
void HandMoveToCollisionStep(PlayerBehavior& player);
// The step's motion query (engine message 0x30006): the player's move of
// the frame, from the pose the step last knew to where the player is now.
bool AnswerStepMotion(vrk::Creature& creature, const vrk::CreatureMessage& message);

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
