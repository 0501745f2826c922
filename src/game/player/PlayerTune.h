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
inline constexpr uint32_t kDamageTypeTable = 0x040;  // 80 bytes: the player's DamageTypeTable
inline constexpr uint32_t kHurtLandingSound = 0x0FC;
// Weapons: the default dry-fire click (a name) and the shot pulse (its
// duration and four values).
inline constexpr uint32_t kDefaultClickSound = 0x110;
inline constexpr uint32_t kShotPulseDuration = 0x154;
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
inline constexpr uint32_t kGravityJumpHeld = 0x5C0;
inline constexpr uint32_t kJumpCarryFactor = 0x5C4;
inline constexpr uint32_t kAirDriveForce = 0x5C8;
inline constexpr uint32_t kFallDriveScale = 0x5CC;
inline constexpr uint32_t kFallDriveCap = 0x5D0;
inline constexpr uint32_t kGroundDrive = 0x5D4;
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
inline constexpr uint32_t kDisplacementPushScale = 0x7B4;  // 1972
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
// Bytes a player tune record holds at least.
inline constexpr uint32_t kSize = 0xA68;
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
  const DamageTypeTable* GetDamageTypeTable() const;

 private:
  const uint8_t* block_ = nullptr;
  // The record the block came from (null for a block made by code): where
  // its names may lie.
  vrk::TuneData* record_ = nullptr;
};

}  // namespace game
