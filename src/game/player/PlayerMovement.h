// The player's movement toolkit: gravity, body turning, move input,
// velocity integration with its limits, the ground probe and landing with
// fall damage. Each works on the player creature, its data block and its
// tune.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"

namespace vrk {
class Creature;
}

namespace game {

// Collision filters of the ground probe: living, and while the death
// states set the death-collision flag.
inline constexpr uint32_t kGroundProbeMask = 0x440;
inline constexpr uint32_t kDeathGroundProbeMask = 0x10000400;
uint32_t GetGroundProbeMask(const PlayerData& data);

// Nothing on the ground; else velocity.z -= gravity, after stopping a slow
// horizontal drift when there is no forward or backward input.
void ApplyGravity(PlayerData& data, const PlayerTune& tune, vrk::Vector3& velocity);

// Body turn rate of the turn mode in degrees per second (0 for mode 3 and
// for equal speed bounds).
float GetTurnRate(const PlayerData& data, const PlayerTune& tune);
// out[0] the heading of direction, out[1] the turn step towards it this
// frame, never past it.
void ComputeTurnStep(const vrk::Vector3& direction, float out[2], const PlayerData& data, const PlayerTune& tune,
                     float currentYaw);
// Turn modes 1-3: turns the body towards moveDirection and adds the move
// velocity; other modes answer whether the mode is below 4.
bool ApplyMoveInput(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune, vrk::Vector3& velocity);

// Midpoint integration: velocity advances by acceleration x dt, clamped at
// each half step (horizontal cap, rise and fall limits); half receives the
// half-step velocity; the displacement is returned.
vrk::Vector3 IntegrateVelocity(PlayerData& data, const PlayerTune& tune, float dt, const vrk::Vector3& acceleration,
                               const vrk::Vector3* reference, vrk::Vector3& half);
void MoveCreature(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune, float dt,
                  const vrk::Vector3& acceleration, const vrk::Vector3* reference);
void VelocityFromDisplacement(vrk::Creature& creature, PlayerData& data, float dt);
// On the ground, moving faster than 1 with a move velocity: velocity takes
// the direction of the move velocity along the ground, keeping its length.
void RedirectJumpVelocity(PlayerData& data);

// Root motion: the anchor follows node 2 of the creature's animation.
void StartAnchor(vrk::Creature& creature, PlayerData& data);
void StopAnchor(PlayerData& data);
void SetAnchor(PlayerData& data, const vrk::Vector3& position);
// Integrates, moves the anchor by the displacement, advances the animation
// by dt, and places the creature: x and y moved by the displacement, z from
// the anchor less node 2's offset.
void MoveWithAnchor(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune, float dt,
                    const vrk::Vector3& acceleration);
void ResetGroundState(PlayerData& data);

// The ground probe of a movement step (slopes in degrees). With loose
// ground, the player is snapped to the ground only under a low ceiling
// while snapOnlyWhenBlocked is set (the run and jump states).
void ProbeGround(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune, float slideSlope,
                 float steepSlope, bool snapOnlyWhenBlocked = false);

// Head room at a target position (not below the creature): a sphere of
// half the body radius swept from the target to the creature, both raised
// by headHeight, meets a ceiling (a static face whose normal's z is below
// -0.75); out (when given) receives the target then.
bool IsHeadBlocked(const vrk::Vector3& target, vrk::Creature& creature, const PlayerData& data,
                   const PlayerTune& tune, vrk::Vector3* out);
// Places the creature at the target, lowered by eyeHeight (with headBlocked
// set) under a ceiling.
void SnapToGround(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune, const vrk::Vector3& target);
// Whether the body sphere has room where the creature stands; with the full
// test also the head sphere and the sweep from the body centre up to
// headHeight.
bool CanStand(vrk::Creature& creature, const PlayerData& data, const PlayerTune& tune, bool full);

// The fall damage of a fall height: 0 below the start height, rising to
// the maximum at the maximum height; `fatal` at the fatal height.
struct FallDamage {
  float damage = 0.0f;
  bool fatal = false;
};
FallDamage ComputeFallDamage(const PlayerTune& tune, float fallHeight);
// The surface contact key of a landing.
inline constexpr int32_t kLandingContactKey = 7;
// Landing after a jump or fall: fall damage with the fatal or hurt sound,
// the landing game event to group 4 and the hit rumble after a damaging
// landing, and on a landing that did not kill the speed cap and the hard or
// soft landing sound. True when the landing killed the player.
bool LandPlayer(vrk::Creature& creature, PlayerData& data, const PlayerTune& tune);

// Shortest signed difference from -> to, in (-pi, pi].
float AngleDelta(float from, float to);
// Yaw wrapped into [0, 2 pi).
float WrapYaw(float yaw);

}  // namespace game
