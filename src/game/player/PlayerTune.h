// The player's tune record: the data block of the player creature class's
// "tunedata" record, read at fixed byte offsets (32-bit little-endian
// floats unless said otherwise). The record must hold every offset the
// player reads: a shorter one is refused with a report.
#pragma once
#include <cstdint>

#include "game/objects/DamageTypes.h"

namespace vrk {
class TuneData;
}

namespace game {

namespace PlayerTuneOffset {
inline constexpr uint32_t kSlideGravity = 0x000;
inline constexpr uint32_t kMaxHorizontalSpeed = 0x014;
inline constexpr uint32_t kHardLandingSound = 0x028;  // sound words: pointers to sound names (0: none)
inline constexpr uint32_t kHardLandingSpeed = 0x02C;
inline constexpr uint32_t kSoftLandingSound = 0x030;
inline constexpr uint32_t kDamageTypeTable = 0x28C;  // 80 bytes: the player's DamageTypeTable
inline constexpr uint32_t kHurtLandingSound = 0x0FC;
// Weapons: the default dry-fire click (a name) and the shot pulse (its
// duration and four values).
inline constexpr uint32_t kDefaultClickSound = 0x110;
inline constexpr uint32_t kShotPulseDuration = 0x154;
// The sniper scope: its loop sound (a name) and its full-screen effect (the
// description starts with the effect's name).
inline constexpr uint32_t kScopeLoopSound = 0x0B0;
inline constexpr uint32_t kScopeEffect = 0x0B4;
inline constexpr uint32_t kShotPulseValues = 0x158;
inline constexpr uint32_t kFatalLandingSound = 0x100;
inline constexpr uint32_t kDoubleTapWindow = 0x52C;
inline constexpr uint32_t kLookAcceleration = 0x530;
inline constexpr uint32_t kLookDeceleration = 0x534;
inline constexpr uint32_t kLookDeadZone = 0x544;
inline constexpr uint32_t kMaxUpwardSpeed = 0x574;
inline constexpr uint32_t kGravity = 0x578;
inline constexpr uint32_t kMaxFallSpeed = 0x580;
inline constexpr uint32_t kLateJumpWindow = 0x584;
inline constexpr uint32_t kFallDamageStartHeight = 0x598;
inline constexpr uint32_t kFallDamageMaxHeight = 0x59C;
inline constexpr uint32_t kFatalFallHeight = 0x5A0;
inline constexpr uint32_t kFallDamageAtStart = 0x5A4;
inline constexpr uint32_t kFallDamageAtMax = 0x5A8;
inline constexpr uint32_t kAirMoveSpeed = 0x5AC;
inline constexpr uint32_t kLandingSpeedCap = 0x5B0;
// The player's own locomotion: running speed and take-off speed.
inline constexpr uint32_t kRunSpeed = 0x5B4;
inline constexpr uint32_t kJumpSpeed = 0x5B8;
// The player states: gait, drives and friction, jump and fall, death.
inline constexpr uint32_t kWalkRatio = 0x5BC;
inline constexpr uint32_t kGravityJumpHeld = 0xB50;
inline constexpr uint32_t kJumpCarryFactor = 0xB54;
inline constexpr uint32_t kAirDriveForce = 0xB58;
inline constexpr uint32_t kFallDriveScale = 0xB5C;
inline constexpr uint32_t kFallDriveCap = 0xB60;
inline constexpr uint32_t kGroundDrive = 0xB64;
inline constexpr uint32_t kGroundFriction = 0x5D8;
inline constexpr uint32_t kKillHeightEnabled = 0x5DC;  // int32
inline constexpr uint32_t kKillHeight = 0x5E0;
inline constexpr uint32_t kDeathGroundTime = 0x5E4;
inline constexpr uint32_t kRespawnCooldown = 0x5E8;
inline constexpr uint32_t kDeathHoldTime = 0x5EC;
inline constexpr uint32_t kRunSpeedCrouched = 0x5F0;
inline constexpr uint32_t kJumpSpeedCrouched = 0x5F4;
inline constexpr uint32_t kPushFriction = 0x5F8;
inline constexpr uint32_t kPushSpeedFactor = 0x5FC;
inline constexpr uint32_t kSlideSpeedLimit = 0x600;
inline constexpr uint32_t kSlideDrive = 0x604;
inline constexpr uint32_t kSlideFriction = 0x608;
// Ladder, crouching, the idle restart and the eye of the dead.
inline constexpr uint32_t kLadderClimbSpeed = 0x640;
inline constexpr uint32_t kLadderGrabDelay = 0x644;
inline constexpr uint32_t kLadderYawTolerance = 0x648;
inline constexpr uint32_t kLadderPitchLimit = 0x64C;
inline constexpr uint32_t kLadderStandOff = 0x650;
inline constexpr uint32_t kLadderRungSpacing = 0x654;
inline constexpr uint32_t kStandHeadHeight = 0x658;
inline constexpr uint32_t kCrouchHeadHeight = 0x65C;
inline constexpr uint32_t kStandEyeHeight = 0x660;
inline constexpr uint32_t kCrouchEyeHeight = 0x664;
inline constexpr uint32_t kCrouchBlendTime = 0x668;
inline constexpr uint32_t kIdleRestartTime = 0x66C;
inline constexpr uint32_t kDeathEyeHeight = 0x670;
inline constexpr uint32_t kDeathEyeBlendTime = 0x674;
// The view: the eye node (int32), the eye offset (3 floats), the forward
// offset's range, the crouch bob (blend duration, forward and pitch bob).
inline constexpr uint32_t kEyeNode = 0x678;
inline constexpr uint32_t kEyeOffset = 0xB68;
inline constexpr uint32_t kViewForwardMin = 0xB74;
inline constexpr uint32_t kViewForwardMax = 0xB78;
// The class of the view anchor, the creature that carries the first-person
// eye and takes the field-of-view messages (name word; none: no anchor).
inline constexpr uint32_t kViewAnchorClass = 0xB7C;
inline constexpr uint32_t kEyeBlendDuration = 0x690;
inline constexpr uint32_t kEyeForwardBob = 0x694;
inline constexpr uint32_t kEyePitchBob = 0x698;
inline constexpr uint32_t kLadderRungSound = 0x69C;  // sound word
// Jumping off the ground: hung this long within this extent, or wedged this
// long.
inline constexpr uint32_t kHungJumpTime = 0x6A0;
inline constexpr uint32_t kHungJumpExtent = 0x6A4;
inline constexpr uint32_t kWedgedJumpDelay = 0x6A8;
// Low-health warnings: the low and critical thresholds and their loops.
inline constexpr uint32_t kLowHealth = 0x6AC;
inline constexpr uint32_t kCriticalHealth = 0x6B0;
inline constexpr uint32_t kLowHealthLoop = 0x6B4;       // sound word
inline constexpr uint32_t kCriticalHealthLoop = 0x6B8;  // sound word
// Electromagnetic damage: the loop, the one-shot (sound words) and the
// loop's time.
inline constexpr uint32_t kEmpLoopSound = 0x6BC;
inline constexpr uint32_t kEmpSound = 0x6C0;
inline constexpr uint32_t kEmpLoopTime = 0x6C4;
// The death: its sound, the heartbeat (sound, rates per second, ramp time),
// the ground loop, the view's full-screen effect (name, weights, ramp time).
inline constexpr uint32_t kDeathSound = 0x6C8;     // sound word
inline constexpr uint32_t kHeartbeatSound = 0x6CC;  // sound word
inline constexpr uint32_t kDeathLoopSound = 0x6D0;  // sound word
inline constexpr uint32_t kHeartbeatRateStart = 0x6D4;
inline constexpr uint32_t kHeartbeatRateEnd = 0x6D8;
inline constexpr uint32_t kHeartbeatRampTime = 0x6DC;
inline constexpr uint32_t kDeathEffectName = 0x6E0;  // name word
inline constexpr uint32_t kDeathEffectStart = 0x6E4;
inline constexpr uint32_t kDeathEffectEnd = 0x6E8;
inline constexpr uint32_t kDeathEffectRampTime = 0x6EC;
// The run: footsteps per second at full speed (walk, run, crouch), the
// speed lost pressing against an obstacle, the speed factor with a held
// object, the push of touched objects (force cap and scale), whether the
// run's animation time follows the speed (int32), whether footsteps are
// heard while cloaked (int32, 1: heard).
inline constexpr uint32_t kFootstepRateWalk = 0x714;
inline constexpr uint32_t kFootstepRateRun = 0x718;
inline constexpr uint32_t kFootstepRateCrouch = 0x71C;
inline constexpr uint32_t kContactSlowdown = 0x720;
inline constexpr uint32_t kHeldObjectSpeedFactor = 0x724;
inline constexpr uint32_t kPushForceMax = 0x728;
inline constexpr uint32_t kPushForceScale = 0x72C;
inline constexpr uint32_t kMatchAnimationSpeed = 0x730;  // int32
inline constexpr uint32_t kQuietWhenCloaked = 0x734;     // int32
// The jump's take-off sounds (sound words) and the speed from which the
// fast one plays.
inline constexpr uint32_t kJumpSoundFast = 0x738;
inline constexpr uint32_t kJumpSoundSlow = 0x73C;
inline constexpr uint32_t kFastSoundSpeed = 0x740;
// The death's sound mix: the sound groups the dying player hears fade out
// (pointer to a DeathSoundCategory record, or 0), the mix parameter it sets
// and the fade's seconds.
inline constexpr uint32_t kDeathSoundCategory = 0x744;
inline constexpr uint32_t kDeathSoundParam = 0x748;
inline constexpr uint32_t kDeathFadeDuration = 0x74C;
// The inventory button: seconds held before the inventory screen opens.
inline constexpr uint32_t kInventoryHoldThreshold = 0x750;
// Nonzero (int32): the player keeps its place across a level hand-over.
inline constexpr uint32_t kPersistsAcrossLevels = 0x754;
// The flash bang: its range, its two sounds (sound words), the deafness's
// fade-in, hold and fade-out, how long it blinds and the blinding
// full-screen effect (name word).
inline constexpr uint32_t kFlashRange = 0x6F0;
inline constexpr uint32_t kFlashSoundA = 0x6F4;
inline constexpr uint32_t kFlashSoundB = 0x6F8;
inline constexpr uint32_t kFlashFadeIn = 0x6FC;
inline constexpr uint32_t kFlashHold = 0x700;
inline constexpr uint32_t kFlashFadeOut = 0x704;
inline constexpr uint32_t kFlashBlindTime = 0x708;
inline constexpr uint32_t kFlashEffectName = 0x70C;
inline constexpr uint32_t kDisplacementPushScale = 0x7B4;  // 1972
// The use ray's length and the sound of a used object that asks for it
// (sound word).
inline constexpr uint32_t kUseRange = 0x2DC;
inline constexpr uint32_t kUseSound = 0x2E0;
// The name of the loadout the player spawns with outside a session (name
// word; 0: none).
inline constexpr uint32_t kLoadoutName = 0x2E4;
// The hacking tool: the sounds of a completed and a broken-off hack (sound
// words), the farthest the hacked object may be, and the beam's record
// (a light word, then the effect's name word).
inline constexpr uint32_t kHackCompleteSound = 168;
inline constexpr uint32_t kHackAbortSound = 172;
inline constexpr uint32_t kHackRange = 1564;
inline constexpr uint32_t kHackBeam = 1568;
// The nano-boost: its seconds, the damage scale and biomod cost factor
// meanwhile, and the colour of its notices (four floats).
inline constexpr uint32_t kNanoboostTime = 1576;
inline constexpr uint32_t kNanoboostDamageScale = 1580;
inline constexpr uint32_t kNanoboostBiomodCost = 1588;
inline constexpr uint32_t kNanoboostColour = 1664;
inline constexpr uint32_t kBodyRadius = 0x980;
inline constexpr uint32_t kBodyCentreHeight = 0x984;
inline constexpr uint32_t kHeadRadius = 0x988;
inline constexpr uint32_t kHeadCentreHeight = 0x98C;
inline constexpr uint32_t kCrouchedTop = 0x990;
inline constexpr uint32_t kStepHeight = 0x994;
inline constexpr uint32_t kTurnRate = 0xA14;
inline constexpr uint32_t kPitchRate = 0xA18;
inline constexpr uint32_t kLookHoldDelay = 0xA1C;
inline constexpr uint32_t kRampTurnRateStart = 0xA20;
inline constexpr uint32_t kLookRampTime = 0xA24;
inline constexpr uint32_t kRampTurnRateEnd = 0xA28;
inline constexpr uint32_t kPitchLimit = 0xA2C;
inline constexpr uint32_t kBodyTurnRatesMode2 = 0xA30;  // {fast, slow} degrees per second
inline constexpr uint32_t kBodyTurnRatesMode1 = 0xA40;
inline constexpr uint32_t kBodyTurnRatesMode0 = 0xA50;
inline constexpr uint32_t kBodyTurnFastSpeed = 0xA60;
inline constexpr uint32_t kBodyTurnSlowSpeed = 0xA64;
// Weapon changes: the item-select and denied sounds (sound words) and the
// seconds a weapon must be held to become the quick-switch weapon.
inline constexpr uint32_t kItemSelectSound = 0x118;
inline constexpr uint32_t kDeniedSound = 0x124;
inline constexpr uint32_t kQuickSwitchHoldTime = 0x540;
// The look springs: each spring block is four floats (stiffness, damping,
// position limit, speed limit); 0x308..0x313 are kept for the sway joint.
// (0x28C..0x313 hold the fields whose place is ours to choose, clear of the
// biomod block's fixed offsets.)
inline constexpr uint32_t kSwaySpring = 0x2E8;
inline constexpr uint32_t kSwayTurnScale = 0x2F8;
inline constexpr uint32_t kSwayScale = 0x2FC;  // x, y, z
// The sway joint: the node id of the player model's joint the sway turns,
// and the two integer divisors of its angles.
inline constexpr uint32_t kSwayJoint = 0x308;
inline constexpr uint32_t kSwayAngleDivisorY = 0x30C;
inline constexpr uint32_t kSwayAngleDivisorZ = 0x310;
// Slow time's run and take-off speeds (standing, crouched).
inline constexpr uint32_t kRunSpeedSlow = 0x314;
inline constexpr uint32_t kRunSpeedSlowCrouched = 0x318;
inline constexpr uint32_t kJumpSpeedSlow = 0x31C;
inline constexpr uint32_t kJumpSpeedSlowCrouched = 0x320;
inline constexpr uint32_t kLeanSpring = 0x82C;
inline constexpr uint32_t kLeanTurnScale = 0x83C;
inline constexpr uint32_t kLeanScale = 0x840;  // x, y, z
inline constexpr uint32_t kForwardSpring = 0x84C;
inline constexpr uint32_t kForwardScaleX = 0x85C;
// Dying: the slow motion (share taken off the game's time scale) and the
// revive prompt (four name words: text, title, body, icon).
inline constexpr uint32_t kDeathTimeScale = 0x860;
inline constexpr uint32_t kRevivePromptText = 0x864;
inline constexpr uint32_t kRevivePromptTitle = 0x868;
inline constexpr uint32_t kRevivePromptBody = 0x86C;
inline constexpr uint32_t kRevivePromptIcon = 0x870;
// The screen effects of damage: gas, and a blast weighted between the low
// and high amounts (names of full-screen effects, and how long each shows).
inline constexpr uint32_t kGasEffectName = 0x874;
inline constexpr uint32_t kBlastEffectName = 0x878;
inline constexpr uint32_t kBlastEffectLow = 0x87C;
inline constexpr uint32_t kBlastEffectHigh = 0x880;
inline constexpr uint32_t kDamageEffectTime = 0x884;
// Seconds a contact of the body is remembered for the wedge test.
inline constexpr uint32_t kContactWindow = 0x888;
// Carrying: the light and heavy limits (pounds), the hold offset (3
// floats, in the eye node's frame), the throw's three pitches (low, middle,
// high, radians) and the throw speeds at them for class-0 objects and for
// heavier ones.
inline constexpr uint32_t kCarryLightLimit = 0xAA0;
inline constexpr uint32_t kCarryHeavyLimit = 0xAA4;
inline constexpr uint32_t kHoldOffset = 0xAA8;
inline constexpr uint32_t kThrowPitches = 0xAB4;
inline constexpr uint32_t kThrowSpeedsLight = 0xAC0;
inline constexpr uint32_t kThrowSpeedsHeavy = 0xACC;
// Aim assist: the field of view when the camera does not tell (degrees),
// the cone (horizontal half-angle, upper, lower and inner angles, radians),
// the stickiness factors (horizontal, vertical), the farthest target and
// the score weights (horizontal offset, vertical offset, distance).
inline constexpr uint32_t kAimDefaultFov = 0xAD8;
inline constexpr uint32_t kAimConeHalfAngle = 0xADC;
inline constexpr uint32_t kAimConeUpper = 0xAE0;
inline constexpr uint32_t kAimConeLower = 0xAE4;
inline constexpr uint32_t kAimConeInner = 0xAE8;
inline constexpr uint32_t kAimStickinessH = 0xAEC;
inline constexpr uint32_t kAimStickinessV = 0xAF0;
inline constexpr uint32_t kAimMaxDistance = 0xAF4;
inline constexpr uint32_t kAimWeightH = 0xAF8;
inline constexpr uint32_t kAimWeightV = 0xAFC;
inline constexpr uint32_t kAimWeightDistance = 0xB00;
// The on-foot motion records: four sense points {node (int32), offset (3
// floats)}.
inline constexpr uint32_t kMotionRecords = 0xB10;
inline constexpr uint32_t kMotionRecordCount = 4;
inline constexpr uint32_t kMotionRecordSize = 16;
// The biomods: the set's sounds, bio-energy, tints and charge, then each
// power's block (name words are sounds; records are screen-effect
// sequences of 64 bytes).
inline constexpr uint32_t kShieldHitSound = 80;
inline constexpr uint32_t kVisionSounds = 84;    // on, loop, off
inline constexpr uint32_t kSlowTimeSounds = 96;  // on, loop, off
inline constexpr uint32_t kStormSounds = 108;    // on, loop, off
inline constexpr uint32_t kStormZapSound = 120;
inline constexpr uint32_t kInvisSounds = 124;       // on, loop, off
inline constexpr uint32_t kForceFieldSounds = 136;  // on, loop, off
inline constexpr uint32_t kBiomodCycleSound = 280;
inline constexpr uint32_t kBiomodNoEnergySound = 284;
inline constexpr uint32_t kBioEnergyBase = 300;
inline constexpr uint32_t kBioEnergyMaxLevel = 304;  // int32
inline constexpr uint32_t kBioEnergyStep = 308;
inline constexpr uint32_t kBiomodFlashDuration = 320;
inline constexpr uint32_t kBiomodFlashColour = 324;  // 4 floats
inline constexpr uint32_t kBiomodTintFade = 360;
inline constexpr uint32_t kBiomodTintColour = 364;   // 4 floats
inline constexpr uint32_t kRechargeRate = 428;
inline constexpr uint32_t kRecoverRate = 432;
inline constexpr uint32_t kLowChargeThreshold = 436;
inline constexpr uint32_t kLowChargeSound = 440;
inline constexpr uint32_t kChargeEmptySound = 444;
inline constexpr uint32_t kChargeFullSound = 448;
inline constexpr uint32_t kInvisCost = 452;  // cost, duration
inline constexpr uint32_t kInvisSequence = 464;
inline constexpr uint32_t kForceFieldCost = 528;  // cost, duration
inline constexpr uint32_t kForceFieldAbsorption = 536;
inline constexpr uint32_t kShieldRadius = 540;
inline constexpr uint32_t kShieldNode = 544;  // int32
inline constexpr uint32_t kForceFieldSequence = 556;
inline constexpr uint32_t kSlowTimeCost = 620;  // cost, duration
inline constexpr uint32_t kSlowTimeEntries = 640;  // pointer to {name word, pitch} entries
inline constexpr uint32_t kSlowTimeFade = 644;
inline constexpr uint32_t kSlowTimeEntryCount = 648;  // int32
inline constexpr uint32_t kStormCost = 864;  // cost, duration
inline constexpr uint32_t kStormIntervalMin = 872;
inline constexpr uint32_t kStormIntervalMax = 876;
inline constexpr uint32_t kStormRange = 880;
inline constexpr uint32_t kStormEmDamage = 884;
inline constexpr uint32_t kStormHazardDamage = 888;
inline constexpr uint32_t kStormSequence = 892;
inline constexpr uint32_t kVisionCost = 956;  // cost, duration
inline constexpr uint32_t kVisionLightRange = 964;
inline constexpr uint32_t kVisionLightColour = 972;  // r, g, b
inline constexpr uint32_t kSlowTimeSequence = 1008;
inline constexpr uint32_t kNanoboostDrainFactor = 1592;
inline constexpr uint32_t kNanoboostRechargeFactor = 1596;
inline constexpr uint32_t kStrongEmDamage = 1976;
inline constexpr uint32_t kEmDisablesOnlyWhenEmptied = 1980;  // int32
inline constexpr uint32_t kStrongEmSequence = 1984;
inline constexpr uint32_t kBiomodDisableTime = 2048;
inline constexpr uint32_t kScreenSequenceSize = 64;
// Bytes a player tune record holds at least.
inline constexpr uint32_t kSize = 0xB80;
// The punch: the sound of a punch at the world, the flash record, reach,
// sweep radius, damage, push, input mode and rumble.
inline constexpr uint32_t kMeleeWorldSound = 192;  // name
inline constexpr uint32_t kMeleeFlash = 380;       // MeleeFlash record, or 0
inline constexpr uint32_t kMeleeReach = 1472;
inline constexpr uint32_t kMeleeRadius = 1476;
inline constexpr uint32_t kMeleeDamage = 1480;
inline constexpr uint32_t kMeleePush = 1484;
inline constexpr uint32_t kMeleeInputMode = 1488;  // int32
inline constexpr uint32_t kMeleeRumble = 1492;     // name
// Thrown items: speed, pitch offset, the wait after the last item went off,
// the node the item leaves from and the offset from it (three floats).
inline constexpr uint32_t kThrowSpeed = 2676;
inline constexpr uint32_t kThrowPitchOffset = 2680;
inline constexpr uint32_t kThrowClearTime = 2684;
inline constexpr uint32_t kThrowNode = 2688;  // int32
inline constexpr uint32_t kThrowOffset = 2692;
}  // namespace PlayerTuneOffset

// A view of a checked player tune block.
class PlayerTune {
 public:
  PlayerTune() = default;

  // The record's block when it holds every field and its damage-type table
  // lies in the record; an invalid view, with a report, otherwise.
  static PlayerTune Read(vrk::TuneData* record);
  // A block made by code (tests): only its size is checked.
  static PlayerTune FromBlock(const uint8_t* block, uint32_t size);

  bool IsValid() const { return block_ != nullptr; }
  float F(uint32_t offset) const;
  uint32_t U(uint32_t offset) const;
  // The name a pointer word points to; null when the word is 0 or the name
  // does not lie in the record (reported).
  const char* Name(uint32_t offset) const;
  // The record of `size` bytes a pointer word points to; null when the word
  // is 0 or the record does not lie in the tune data (reported).
  const uint8_t* Record(uint32_t offset, uint32_t size, const char* reader) const;
  const DamageTypeTable* GetDamageTypeTable() const;
  // The record the block came from (null for a block made by code).
  vrk::TuneData* GetRecord() const { return record_; }

 private:
  const uint8_t* block_ = nullptr;
  // The record the block came from (null for a block made by code): where
  // its names may lie.
  vrk::TuneData* record_ = nullptr;
};

}  // namespace game
