// The player's two collision bodies: standing (body and head spheres) and
// crouched (the head sphere lowered under the crouched top). They take the
// place of the model part of the creature's collision, and crouching swaps
// one for the other.
#pragma once

namespace vrk {
class CollisionModel;
class Creature;
}  // namespace vrk

namespace game {

class PlayerTune;
struct PlayerData;

// Builds both bodies for the creature's primary collision part and puts the
// standing one in its place. A creature without collision gets none.
void InstallPlayerBodies(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune);
// Puts the stance's body in place (nothing without bodies).
void SelectPlayerBody(vrk::Creature& creature, const PlayerData& data, bool crouched);
// Deletes the bodies; the creature's collision goes with them when it uses
// one (it must not point at a deleted model).
void ReleasePlayerBodies(vrk::Creature* creature, PlayerData& data);

}  // namespace game
