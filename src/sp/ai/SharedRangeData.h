// The ranged-combat tune of a creature class: the fields of the class's
// range section (the AI tune's third section) that the ranged-combat
// behaviour reads, taken once into plain values. Distances are kept within
// [0, 1e5], times within [0, 1e4] s, chances within [0, 1] and angles within
// [0, 2 pi]; a value that is not a number reads as its lower bound.
#pragma once
#include <cstdint>

namespace sp {

class AITune;

// Offsets inside the range section (after the aim block and the dummy
// target's class name).
namespace RangeDataOffset {
inline constexpr uint32_t kChaseDistance = 0x180;
inline constexpr uint32_t kChaseAllowed = 0x184;
inline constexpr uint32_t kChaseDivisor = 0x188;
inline constexpr uint32_t kMinRange = 0x18C;
inline constexpr uint32_t kMaxRange = 0x190;
inline constexpr uint32_t kPreferredRange = 0x194;
inline constexpr uint32_t kPostureDistance = 0x198;
inline constexpr uint32_t kNoRetreat = 0x19C;
inline constexpr uint32_t kKind2RetreatFactor = 0x1A0;
inline constexpr uint32_t kReloadPostureSwitch = 0x1A4;
inline constexpr uint32_t kCoverPostureSwitch = 0x1A8;
inline constexpr uint32_t kCoverMode = 0x1AC;  // 0 cover, 1 advance, other none
inline constexpr uint32_t kFacingToleranceShoot = 0x1B0;
inline constexpr uint32_t kFacingToleranceStalk = 0x1B4;
inline constexpr uint32_t kSeekChance = 0x1B8;
inline constexpr uint32_t kOpenFighter = 0x1BC;
inline constexpr uint32_t kCrowdRadius = 0x1C0;
inline constexpr uint32_t kCoverSettleTime = 0x1C4;
inline constexpr uint32_t kMinCoverTime = 0x1C8;
inline constexpr uint32_t kMinShotTime = 0x1CC;
inline constexpr uint32_t kInCoverWait = 0x1D0;
inline constexpr uint32_t kDurationMin = 0x1D4;
inline constexpr uint32_t kDurationMax = 0x1D8;
inline constexpr uint32_t kRepositionDelay = 0x1DC;
inline constexpr uint32_t kPostureChangeSwitch = 0x1E0;
inline constexpr uint32_t kCoverRequestSwitch = 0x1E4;
inline constexpr uint32_t kStrafeSwitch = 0x1E8;
inline constexpr uint32_t kMinNodeDistance = 0x1EC;
inline constexpr uint32_t kDefaultFacingTolerance = 0x1F0;
inline constexpr uint32_t kMinAcceptScore = 0x1F4;
inline constexpr uint32_t kDefaultRange = 0x1F8;
inline constexpr uint32_t kLeashRange = 0x1FC;
inline constexpr uint32_t kNodeScore = 0x200;  // 34 words, the NodeScore block
inline constexpr uint32_t kRetargetInterval = 0x288;
inline constexpr uint32_t kRetargetHold = 0x28C;
inline constexpr uint32_t kReSightLimit = 0x294;
inline constexpr uint32_t kLineOfFirePatience = 0x298;
inline constexpr uint32_t kSightBlocks = 0x2A8;  // two {min, max, radius, patience}
inline constexpr uint32_t kFlank = 0x2C8;        // {bearing weight, offset min, max, facing weight, facing offset}
inline constexpr uint32_t kEnd = 0x2DC;
// The gun fight's settings, in words the fields above leave free.
inline constexpr uint32_t kDryFireAllowance = 0x290;  // pulls on an empty clip; negative: any
inline constexpr uint32_t kCloseRange = 0x29C;
inline constexpr uint32_t kFarAimTolerance = 0x2A0;   // radians
inline constexpr uint32_t kWarningShots = 0x2A4;      // 1: a warning shot opens the fight
inline constexpr uint32_t kInitialFireDelay = 0x2DC;
inline constexpr uint32_t kLingerTime = 0x2E0;
inline constexpr uint32_t kBurstClipLimit = 0x2E4;    // negative: bursts not cut to the clip
inline constexpr uint32_t kCloseScaleClass2 = 0x2E8;  // the close range against a weapon of class 2
inline constexpr uint32_t kGiveUpDelay = 0x2EC;       // the delay of the ready state's return order
inline constexpr uint32_t kAttackPattern = 0x2F0;     // the AttackPattern record
// The fight's moves, after the attack pattern: how long a clear shot must
// last before a run for a line of fire ends, how long a blocked shot is
// borne before the run starts, and the class's walk to a spot (nearer than
// the arrival distance it is there, beyond the run distance it runs; 1:
// it always runs).
inline constexpr uint32_t kClearShotTime = 0x2FC;
inline constexpr uint32_t kBlockedShotPatience = 0x300;
inline constexpr uint32_t kArrivalDistance = 0x304;
inline constexpr uint32_t kRunDistance = 0x308;
inline constexpr uint32_t kAlwaysRun = 0x30C;
// How often the fight weighs its weapons again (seconds), and 1 when it
// fires and reloads on the run: words of the tune at 0x9D4 and 0x9D8,
// after the grenade-use words (the words after kAlwaysRun are the ambush
// tune's).
inline constexpr uint32_t kChoiceInterval = 0x788;
inline constexpr uint32_t kRunAndGun = 0x78C;
}  // namespace RangeDataOffset

// The attack pattern record: bursts in a sequence (negative: no limit),
// then the reload time range (seconds).
namespace AttackPatternOffset {
inline constexpr uint32_t kMaxBursts = 0x0;
inline constexpr uint32_t kReloadMin = 0x4;
inline constexpr uint32_t kReloadMax = 0x8;
inline constexpr uint32_t kSize = 0xC;
}  // namespace AttackPatternOffset

struct SightBlock {
  float durationMin = 0.0f, durationMax = 0.0f, radius = 0.0f, patience = 0.0f;
};

// Node score block, in its order in the record.
struct NodeScore {
  float randomMin = 0.0f, randomMax = 0.0f;
  float pathNearTargetPenalty = 0.0f;
  float tooCloseBase = 0.0f, tooFarBase = 0.0f, tooCloseSlope = 0.0f, tooFarSlope = 0.0f;
  float coverByClass[4] = {};            // class 3, 2, 1, 0
  float neighbourKneel[8] = {};          // mode 3 by class 3..0, then mode 0
  float coverByClassDuck[4] = {};        // class 3 first
  float neighbourOther[8] = {};
  float neighbourRadius = 0.0f;
  int32_t neighbourDepth = 0;
  float notVisiblePenalty = 0.0f;
};

struct SharedRangeData {
  float turnRate = 0.0f;
  float chaseDistance = 0.0f;
  int32_t chaseAllowed = 0;
  float chaseDivisor = 0.0f;
  float minRange = 0.0f, maxRange = 0.0f, preferredRange = 0.0f;
  float postureDistance = 0.0f;
  int32_t noRetreat = 0;
  float kind2RetreatFactor = 0.0f;
  int32_t reloadPostureSwitch = 0, coverPostureSwitch = 0, coverMode = 0;
  float facingToleranceShoot = 0.0f, facingToleranceStalk = 0.0f;
  float seekChance = 0.0f;
  int32_t openFighter = 0;
  float crowdRadius = 0.0f;
  float coverSettleTime = 0.0f, minCoverTime = 0.0f, minShotTime = 0.0f, inCoverWait = 0.0f;
  float durationMin = 0.0f, durationMax = 0.0f;
  float repositionDelay = 0.0f;
  int32_t postureChangeSwitch = 0, coverRequestSwitch = 0, strafeSwitch = 0;
  float minNodeDistance = 0.0f, defaultFacingTolerance = 0.0f, minAcceptScore = 0.0f;
  float defaultRange = 0.0f, leashRange = 0.0f;
  NodeScore score;
  float retargetInterval = 0.0f, retargetHold = 0.0f;
  float reSightLimit = 0.0f, lineOfFirePatience = 0.0f;
  SightBlock sight[2];
  float flank[5] = {};
  int32_t dryFireAllowance = 0;
  float closeRange = 0.0f;
  float farAimTolerance = 0.0f;
  int32_t warningShots = 0;
  float initialFireDelay = 0.0f;
  float lingerTime = 0.0f;
  int32_t burstClipLimit = 0;
  float closeScaleClass2 = 0.0f;
  float giveUpDelay = 0.0f;
  float clearShotTime = 0.0f;
  float blockedShotPatience = 0.0f;
  float arrivalDistance = 0.0f;
  float runDistance = 0.0f;
  int32_t alwaysRun = 0;
  float choiceInterval = 0.0f;
  int32_t runAndGun = 0;

  // The class's range data; all zero for a tune without one.
  static SharedRangeData Read(const AITune& tune);
  // The class's attack pattern record inside its tune, or null.
  static const uint8_t* AttackPattern(const AITune& tune);
};

}  // namespace sp
