// How the player sees and is seen: the eye matrix and its temporary
// override, the view matrix, the body-animation service every player state
// and weapon uses, and the colour tint of the player model.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {
class AnimationInst;
class Creature;
}

namespace game {

class PlayerAnimationLink;
class PlayerBehavior;
struct PlayerData;

// Seconds the eye takes to hand over to or from an override.
inline constexpr float kViewOverrideTime = 0.3f;

// The creature-relative eye matrix, cached for the step (eyeMatrixCached).
const vrk::Matrix& GetEyeMatrix(PlayerBehavior& player);
// Starts (on) or ends the eye override; either hands over in 0.3 s.
void SetViewOverride(PlayerData& data, bool on);
// The end of tick's count-down of the hand-over: when it runs out the
// override matrix takes its target.
void UpdateViewOverride(PlayerData& data, float dt);
// viewMatrix: the eye node's transform moved to the eye, with the forward
// offset, the crouch bob and the roll and tilt of the view; the view anchor
// is placed there, turned as the view.
void UpdateViewMatrix(PlayerBehavior& player);

// The view anchor: a creature of the tune's anchor class born at the
// player's place and turned as the player. It is the player's camera, the
// creature that takes the zoom's field-of-view messages. Nothing without a
// class name or when the class births nothing.
void CreateViewAnchor(PlayerBehavior& player);
// Queues the anchor for deletion and forgets it (and the camera).
void ReleaseViewAnchor(PlayerData& data);

// The first-person weapon model follows marker 1 of the player's model and
// advances its animation by the body's last step time (then cleared).
void UpdateViewModel(PlayerBehavior& player);

// With a first-person model and a sway that has moved off its rest, the
// tune's sway joint of the player's model takes the turn (0, asin(z / divZ),
// asin(y / divY)) of the sway's position. Nothing for a divisor of 0.
void UpdateSwayJoint(PlayerBehavior& player);
// The joint's turn for a sway position: (0, asin(z / divZ), asin(y / divY)),
// the sines kept within [-1, 1] (a quarter turn at most) and a quotient that
// is no number taken as 0.
vrk::Vector3 SwayJointAngles(const vrk::Vector4& sway, int32_t divisorY, int32_t divisorZ);
// The layer the sway joint's handle takes over.
inline constexpr int32_t kSwayJointLayer = 6;

// The first-person arm pose of a charging weapon, on a layer of the
// player's skeleton: the view model's ready ("shoot_prep::fpweapon") and
// charged ("shoot_secondary::fpweapon") animations mixed over the arm
// bones by the charge fraction. The layer owns the blend; the slot keeps
// its filter handle (0: none), so a blend the layer has replaced since is
// simply gone.
inline constexpr int32_t kArmBlendLayer = 5;
// True when a blend was made (both animations exist and the slot was
// empty); an existing blend only takes the new weights.
bool StartChargeArmBlend(PlayerData& d, vrk::AnimationInst* skeleton, uint16_t& slot, float fraction);
void UpdateChargeArmBlend(vrk::AnimationInst* skeleton, uint16_t slot, float fraction);
// Replays the creature's layer-0 animation and clears the blend's layer.
void StopChargeArmBlend(vrk::Creature& creature, PlayerData& d, uint16_t& slot);

// The body-animation service: plays symbol on the layer of the creature's
// controller under the weapon rules; true when accepted.
bool PlayPlayerAnimationOn(vrk::Creature& creature, PlayerData& data, const vrk::Symbol& symbol, int32_t layer);
bool PlayPlayerAnimation(PlayerBehavior& player, const vrk::Symbol& symbol, int32_t layer);
// The animation link the weapons play through: on the player creature the
// body-animation service above, on any other creature (the first-person
// model) its own controller. Installed at start-up.
PlayerAnimationLink& GetViewAnimationLink();
// A full animation name cut at the first ':'; "streamedidle" answers "idle".
vrk::String CutAnimationName(const char* full);

// The layer's current animation name cut at the first ':' ("streamedidle"
// answers "idle"); "" when nothing plays.
vrk::String GetPlayerAnimationName(const vrk::Creature& creature, int32_t layer);
vrk::Symbol GetPlayerAnimation(const PlayerBehavior& player, int32_t layer);
// Advances the body animation by dt into animationEvents and
// animationStepTime; the event bits.
uint32_t AdvancePlayerAnimation(PlayerBehavior& player, float dt);
// The layer upkeep, first in the process step: finished animations of
// body layers 2 and 1 go to the current weapon action; what it does not
// take restarts the layer, except those that must stay (a firing loop that
// may go on, "death_falling", "reload"). A first-person model whose layer 0
// finished goes back to its idle.
void UpdateAnimationLayers(PlayerBehavior& player);

// Restarts layer 0's animation through "idle_interp_hack" and clears the
// layer.
void RestartBodyAnimation(PlayerBehavior& player, int32_t layer);

// The player creature and its first-person weapon model leave (or rejoin)
// the world.
void SetPlayerOutOfWorld(PlayerBehavior& player, bool out);

// Stops and clears the ten sound slots.
void StopPlayerSounds(PlayerData& data);
// The low- and critical-health loops follow health (not while in a vehicle).
void UpdateLowHealthSounds(PlayerBehavior& player);

// Electromagnetic damage: the loop restarts in slot 5 for the tune's time,
// with the one-shot sound.
void EmpReaction(PlayerBehavior& player);
// The end of tick's count-down of the loop; it stops at 0.
void UpdateEmpSound(PlayerData& data, float dt);

// A flash bang at the blast position: the player is deafened when the way
// through the world's cells (or, without cells, the straight distance) is
// within the tune's range, blinded when asked; it starts at the end of tick.
void FlashPlayer(PlayerBehavior& player, const vrk::Vector4& blast, bool blind);
// The end of tick's flash upkeep: starts a requested flash, counts the
// blindness and the deafness down and ends the flash.
void UpdateFlash(PlayerBehavior& player, float dt);
// Ends the flash: its sounds are released (they end by themselves) or
// stopped.
void EndFlashEffect(PlayerData& data, bool releaseOnly);

// The tint's end-of-tick upkeep and its reset on death.
void UpdatePlayerTint(PlayerBehavior& player);
void ResetPlayerTint(PlayerBehavior& player);

}  // namespace game
