// The tune record of an AI creature class: the data block of the class's
// "tunedata" record (the class data that TopLevelAI is made with), read at
// fixed byte offsets. Eight sections are sub-records inside the block; the
// offsets that the AI reads are listed here once. A record shorter than
// kSize is refused, and every pointer word is checked against the
// record's extent before the text or record it names is read; values that
// size or time something are kept within bounds by the readers.
#pragma once
#include <cstdint>

#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class TuneData;
}

namespace sp {

namespace AITuneOffset {
// Condition pools: A maximum, A start (0 or less: the maximum), B.
inline constexpr uint32_t kPoolAMaximum = 0x000;
inline constexpr uint32_t kPoolAStart = 0x004;
inline constexpr uint32_t kPoolB = 0x008;
inline constexpr uint32_t kSide = 0x010;           // enumerated side
inline constexpr uint32_t kClassFlag = 0x014;      // word: impact kind 32, 0x70052
inline constexpr uint32_t kTimeFactor = 0x018;     // float
inline constexpr uint32_t kSkeletonType = 0x01C;
inline constexpr uint32_t kMovementClass = 0x020;
inline constexpr uint32_t kTuneFlag = 0x028;       // 0x70051
inline constexpr uint32_t kFlagBit0 = 0x04C;       // AI flag bits 0-3 when 1
inline constexpr uint32_t kFlagBit1 = 0x0EC;
inline constexpr uint32_t kFlagBit2 = 0x178;
inline constexpr uint32_t kFlagBit3 = 0x1E4;
inline constexpr uint32_t kDimensions = 0x234;     // four words (0x7002C)
inline constexpr uint32_t kWeaponSection = 0x258;  // a word, then three 84-byte descriptors
inline constexpr uint32_t kMachineGunBone = 0x534;
inline constexpr uint32_t kMachineGunClass = 0x538;  // name word
inline constexpr uint32_t kSecondClassFlag = 0x5B4;  // 0x70057
inline constexpr uint32_t kDeathValue = 0x6D0;
inline constexpr uint32_t kGroup13 = 0x72C;
inline constexpr uint32_t kBodyDriverKind = 0x840;   // 2 wobble, 3 tracked
inline constexpr uint32_t kWobbleSettings = 0x844;   // record word
inline constexpr uint32_t kStandingVolumeKind = 0x84C;
inline constexpr uint32_t kRouteCosts = 0x850;       // float: cost of an avoided link
inline constexpr uint32_t kRouteSection = 0x864;     // blocked kinds, avoided kinds, size classes
inline constexpr uint32_t kSenseRecords = 0x8FC;     // four {node, offset} records (16 bytes)
inline constexpr uint32_t kModelSlot = 0x93C;        // AnimSlotDescriptor
inline constexpr uint32_t kGrenadeReplyAny = 0x97C;
inline constexpr uint32_t kGrenadeChanceHostile = 0x988;
inline constexpr uint32_t kGrenadeAlliesHostile = 0x990;
inline constexpr uint32_t kGrenadeReplyFriendly = 0x994;
inline constexpr uint32_t kGrenadeChanceFriendly = 0x998;
inline constexpr uint32_t kGrenadeAlliesFriendly = 0x99C;
// The grenade-use words: 1 when a target that used a biomod of kind 0, 1
// or 2 within the weapon choice's interval draws a grenade (three words).
inline constexpr uint32_t kGrenadeUse = 0x9C8;
inline constexpr uint32_t kLongRange = 0xB2C;
// The eight sections, in the core's order.
inline constexpr uint32_t kSections[8] = {0xA94, 0x6BC, 0x24C, 0xB20, 0x75C, 0x564, 0x04C, 0x9E0};
inline constexpr uint32_t kSize = 0xB30;
}  // namespace AITuneOffset

// Offsets inside the first section (body and senses).
namespace AIBodyOffset {
inline constexpr uint32_t kSenseRange = 0x00;
// The sight settings: the sensor's view cones, two levels of {range, yaw
// half-angle, elevation limit, depression limit} (radians).
inline constexpr uint32_t kSight = 0x04;
inline constexpr uint32_t kEyeNode = 0x24;
inline constexpr uint32_t kSideMask = 0x28;
inline constexpr uint32_t kQueryPeriod = 0x2C;
inline constexpr uint32_t kSightPeriod = 0x30;
// 0x34 to 0x4B is the recognition tune (0xAC8 of the tune, read by
// "investigate_enemy").
inline constexpr uint32_t kCueSounds = 0x4C;  // three name words
inline constexpr uint32_t kCueHold = 0x58;    // seconds a cue level stays on
inline constexpr uint32_t kHearLoud = 0x68;   // loudness classes 2, 1, 0
inline constexpr uint32_t kHearMedium = 0x6C;
inline constexpr uint32_t kHearQuiet = 0x70;
inline constexpr uint32_t kStalkWord = 0x74;
inline constexpr uint32_t kLineOfFireWord = 0x78;
// Getting out of a vehicle's way: the least free room a dive needs, how far
// a dive carries, how far away a place to flee to may be.
inline constexpr uint32_t kDiveClearance = 0x7C;
inline constexpr uint32_t kDiveDistance = 0x80;
inline constexpr uint32_t kFleeDistance = 0x84;
}  // namespace AIBodyOffset

// Offsets inside the second section (hit reactions). 0x14 is the tune's
// death value (0x6D0).
namespace AIHitOffset {
inline constexpr uint32_t kTimedReactions = 0x00;  // 1: reactions last kReactionTime
inline constexpr uint32_t kReactionTime = 0x04;
inline constexpr uint32_t kThreshold = 0x08;
inline constexpr uint32_t kUpperBodyRate = 0x0C;
inline constexpr uint32_t kRepeatInterval = 0x10;
inline constexpr uint32_t kReactionLimit = 0x18;
inline constexpr uint32_t kSneakAware = 0x1C;
inline constexpr uint32_t kSneakUnaware = 0x20;
inline constexpr uint32_t kArmourKind = 0x24;
inline constexpr uint32_t kSpecialFlags = 0x28;  // bit 0 launch, bit 1 hit-position reaction
}  // namespace AIHitOffset

// Offsets inside the third section (the class's own range data).
namespace AIRangeOffset {
inline constexpr uint32_t kTurnRate = 0x00;
inline constexpr uint32_t kBodyTurnAngle = 0x04;  // radians between look and body before the body turns
inline constexpr uint32_t kAnimationMode = 0x08;  // 1: weapon animation variants
inline constexpr uint32_t kLookLayerMode = 0x10C;
inline constexpr uint32_t kAimBlock = 0x110;      // AimTune
inline constexpr uint32_t kDummyTargetClass = 0x17C;  // name word
inline constexpr uint32_t kShootWhileWalking = 0x144;  // 1: fires while it walks a patrol
}  // namespace AIRangeOffset

// Offsets inside the eighth section (the attached effect).
namespace AIEffectOffset {
inline constexpr uint32_t kAttachment = 0x0C;  // record word: offset vector, rotation, node
inline constexpr uint32_t kEffectName = 0x10;  // name word
}  // namespace AIEffectOffset

// A view of a checked AI tune block. An empty view (no record) reads 0 and
// null everywhere.
class AITune {
 public:
  AITune() = default;
  // The record's block when it holds kSize bytes; an empty view (reported)
  // otherwise.
  static AITune Read(vrk::TuneData* record, const char* className);
  // The view of a creature's class data.
  static AITune Of(const vrk::Creature* creature);
  // A block made by code (tests, tools): taken as given.
  static AITune FromBlock(const uint8_t* block);

  bool IsValid() const { return block_ != nullptr; }
  const uint8_t* Block() const { return block_; }
  const vrk::RecordExtent& Extent() const { return extent_; }

  float F(uint32_t offset) const;
  int32_t I(uint32_t offset) const;
  uint32_t U(uint32_t offset) const;
  // The text a name word points to, or null (none, or reported outside the
  // record).
  const char* Name(uint32_t offset) const;
  // The record of size bytes a record word points to, or null (none, or
  // reported outside the record).
  const uint8_t* Record(uint32_t offset, uint32_t size, const char* reader) const;
  // Section i (0-7) of the block, or null.
  const uint8_t* Section(int i) const;
  // A float clamped to [lo, hi]; what is not a number reads as lo.
  float Bounded(uint32_t offset, float lo, float hi) const;

 private:
  const uint8_t* block_ = nullptr;
  vrk::RecordExtent extent_;
};

}  // namespace sp
