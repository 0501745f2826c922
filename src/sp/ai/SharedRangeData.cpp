#include "sp/ai/SharedRangeData.h"

#include "sp/ai/AITune.h"
#include "sp/ai/CombatBases.h"

namespace sp {

namespace {

constexpr float kLongest = 1.0e5f;
constexpr float kLongestTime = 1.0e4f;
constexpr float kTurn = 6.2831855f;

class Reader {
 public:
  explicit Reader(const AITune& tune) : tune_(tune) {}
  float Distance(uint32_t at) const { return tune_.Bounded(kBase + at, 0.0f, kLongest); }
  float Time(uint32_t at) const { return tune_.Bounded(kBase + at, 0.0f, kLongestTime); }
  float Chance(uint32_t at) const { return tune_.Bounded(kBase + at, 0.0f, 1.0f); }
  float Angle(uint32_t at) const { return tune_.Bounded(kBase + at, 0.0f, kTurn); }
  float Value(uint32_t at) const { return tune_.Bounded(kBase + at, -1.0e7f, 1.0e7f); }
  int32_t Int(uint32_t at) const { return tune_.I(kBase + at); }
  // A count of rounds or pulls: negative is -1 (no limit).
  int32_t Rounds(uint32_t at) const { return BoundedCount(Int(at), kMostRounds); }

 private:
  static constexpr uint32_t kBase = AITuneOffset::kSections[2];
  const AITune& tune_;
};

}  // namespace

SharedRangeData SharedRangeData::Read(const AITune& tune) {
  namespace o = RangeDataOffset;
  SharedRangeData d;
  if (!tune.IsValid()) return d;
  const Reader r(tune);
  d.turnRate = r.Angle(AIRangeOffset::kTurnRate);
  d.chaseDistance = r.Distance(o::kChaseDistance);
  d.chaseAllowed = r.Int(o::kChaseAllowed);
  d.chaseDivisor = r.Distance(o::kChaseDivisor);
  d.minRange = r.Distance(o::kMinRange);
  d.maxRange = r.Distance(o::kMaxRange);
  d.preferredRange = r.Distance(o::kPreferredRange);
  d.postureDistance = r.Distance(o::kPostureDistance);
  d.noRetreat = r.Int(o::kNoRetreat);
  d.kind2RetreatFactor = r.Distance(o::kKind2RetreatFactor);
  d.reloadPostureSwitch = r.Int(o::kReloadPostureSwitch);
  d.coverPostureSwitch = r.Int(o::kCoverPostureSwitch);
  d.coverMode = r.Int(o::kCoverMode);
  d.facingToleranceShoot = r.Angle(o::kFacingToleranceShoot);
  d.facingToleranceStalk = r.Angle(o::kFacingToleranceStalk);
  d.seekChance = r.Chance(o::kSeekChance);
  d.openFighter = r.Int(o::kOpenFighter);
  d.crowdRadius = r.Distance(o::kCrowdRadius);
  d.coverSettleTime = r.Time(o::kCoverSettleTime);
  d.minCoverTime = r.Time(o::kMinCoverTime);
  d.minShotTime = r.Time(o::kMinShotTime);
  d.inCoverWait = r.Time(o::kInCoverWait);
  d.durationMin = r.Time(o::kDurationMin);
  d.durationMax = r.Time(o::kDurationMax);
  d.repositionDelay = r.Time(o::kRepositionDelay);
  d.postureChangeSwitch = r.Int(o::kPostureChangeSwitch);
  d.coverRequestSwitch = r.Int(o::kCoverRequestSwitch);
  d.strafeSwitch = r.Int(o::kStrafeSwitch);
  d.minNodeDistance = r.Distance(o::kMinNodeDistance);
  d.defaultFacingTolerance = r.Angle(o::kDefaultFacingTolerance);
  d.minAcceptScore = r.Value(o::kMinAcceptScore);
  d.defaultRange = r.Distance(o::kDefaultRange);
  d.leashRange = r.Distance(o::kLeashRange);
  uint32_t at = o::kNodeScore;
  auto next = [&r, &at]() {
    const float v = r.Value(at);
    at += 4;
    return v;
  };
  NodeScore& s = d.score;
  for (float* f : {&s.randomMin, &s.randomMax, &s.pathNearTargetPenalty, &s.tooCloseBase, &s.tooFarBase,
                   &s.tooCloseSlope, &s.tooFarSlope})
    *f = next();
  for (float& f : s.coverByClass) f = next();
  for (float& f : s.neighbourKneel) f = next();
  for (float& f : s.coverByClassDuck) f = next();
  for (float& f : s.neighbourOther) f = next();
  s.neighbourRadius = r.Distance(at);
  at += 4;
  const int32_t depth = r.Int(at);
  s.neighbourDepth = depth < 1 ? 1 : (depth > 8 ? 8 : depth);
  at += 4;
  s.notVisiblePenalty = next();
  d.retargetInterval = r.Time(o::kRetargetInterval);
  d.retargetHold = r.Time(o::kRetargetHold);
  d.reSightLimit = r.Time(o::kReSightLimit);
  d.lineOfFirePatience = r.Time(o::kLineOfFirePatience);
  for (int i = 0; i < 2; ++i) {
    const uint32_t b = o::kSightBlocks + 16u * static_cast<uint32_t>(i);
    d.sight[i] = SightBlock{r.Time(b), r.Time(b + 4), r.Distance(b + 8), r.Time(b + 12)};
  }
  for (uint32_t i = 0; i < 5; ++i) d.flank[i] = r.Value(o::kFlank + 4 * i);
  d.dryFireAllowance = r.Rounds(o::kDryFireAllowance);
  d.closeRange = r.Distance(o::kCloseRange);
  d.farAimTolerance = r.Angle(o::kFarAimTolerance);
  d.warningShots = r.Int(o::kWarningShots);
  d.initialFireDelay = r.Time(o::kInitialFireDelay);
  d.lingerTime = r.Time(o::kLingerTime);
  d.burstClipLimit = r.Rounds(o::kBurstClipLimit);
  d.closeScaleClass2 = r.Distance(o::kCloseScaleClass2);
  d.giveUpDelay = r.Time(o::kGiveUpDelay);
  d.clearShotTime = r.Time(o::kClearShotTime);
  d.blockedShotPatience = r.Time(o::kBlockedShotPatience);
  d.arrivalDistance = r.Distance(o::kArrivalDistance);
  d.runDistance = r.Distance(o::kRunDistance);
  d.alwaysRun = r.Int(o::kAlwaysRun);
  d.choiceInterval = r.Time(o::kChoiceInterval);
  d.runAndGun = r.Int(o::kRunAndGun);
  return d;
}

const uint8_t* SharedRangeData::AttackPattern(const AITune& tune) {
  const uint8_t* range = tune.Section(2);
  return range != nullptr ? range + RangeDataOffset::kAttackPattern : nullptr;
}

}  // namespace sp
