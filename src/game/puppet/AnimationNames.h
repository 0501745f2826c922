// The animation names the player code plays, one table for the whole
// process: the first-person body animations, the grip suffixes, the
// first-person weapon model animations, and the third-person puppet's body
// states, direction and turn variants and upper-body poses. Each table's
// index is the value the player code keeps (a body state, a pose).
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace game {

inline constexpr int32_t kBodyAnimationCount = 36;
inline constexpr int32_t kGripSuffixCount = 5;
inline constexpr int32_t kWeaponModelAnimationCount = 7;
inline constexpr int32_t kPuppetBodyStateCount = 7;
inline constexpr int32_t kPuppetVariantCount = 8;
inline constexpr int32_t kPuppetPoseCount = 8;

extern const char* const kBodyAnimationNames[kBodyAnimationCount];
extern const char* const kGripSuffixNames[kGripSuffixCount];
extern const char* const kWeaponModelAnimationNames[kWeaponModelAnimationCount];
extern const char* const kPuppetBodyStateNames[kPuppetBodyStateCount];
extern const char* const kPuppetVariantNames[kPuppetVariantCount];
extern const char* const kPuppetPoseNames[kPuppetPoseCount];

// The puppet's body states.
enum PuppetBodyStateId : int32_t {
  kPuppetIdle = 0,
  kPuppetCrouch = 1,
  kPuppetRun = 2,
  kPuppetCrouchWalk = 3,
  kPuppetJumping = 4,
  kPuppetDeath = 5,
  kPuppetLadder = 6,
};

// The direction and turn variants, by index into kPuppetVariantNames.
enum PuppetVariantId : int32_t {
  kRunBackwards = 0,
  kRunLeft = 1,
  kRunRight = 2,
  kTurnInPlaceRight = 3,
  kTurnInPlaceLeft = 4,
  kCrouchBackwards = 5,
  kCrouchLeft = 6,
  kCrouchRight = 7,
};

// The suffix the weapon model is asked the upper-body poses with, and the
// still body's idle pose.
inline constexpr const char* kPoseSuffix = "::normalmale";
inline constexpr const char* kWeaponReadyPose = "weapon_ready::normalmale";

// The tables interned as symbols. Symbols live as long as the symbol
// table, so each owner (a puppet) interns its own set when it is made
// rather than the process keeping symbols past a table it outlived.
struct AnimationSymbols {
  AnimationSymbols();
  vrk::Symbol body[kBodyAnimationCount];
  vrk::Symbol grips[kGripSuffixCount];
  vrk::Symbol weaponModel[kWeaponModelAnimationCount];
  vrk::Symbol puppetStates[kPuppetBodyStateCount];
  vrk::Symbol puppetVariants[kPuppetVariantCount];
  vrk::Symbol poses[kPuppetPoseCount];
  vrk::Symbol weaponReady;  // kWeaponReadyPose
};

}  // namespace game
