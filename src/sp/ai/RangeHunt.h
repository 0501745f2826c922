// rangehunt: the behaviour with which a human enemy fights a target at
// range. It draws its weapon, holds or takes positions on the planner graph
// of its region (cover, advance), stands, kneels, ducks and steps out from
// cover, reacts to hits and kill notices, and finally sheathes and ends.
// Each state starts one child behaviour and waits for it; when the child
// has finished, the state's handler picks the next step. Posture and
// strafe live in the core, so that other behaviours see them.
#pragma once
#include <cfloat>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/SharedRangeData.h"

class PlanNodeDatabase;

namespace sp {
class CombatActorStateData;
}

namespace vrk {
class Collideable;
}

namespace game {
struct DamageInfo;
}

namespace sp {

struct RangeHuntParams {
  AICore* core = nullptr;
  vrk::Creature* target = nullptr;
  const SharedRangeData* range = nullptr;  // null: the class's own
  uint8_t flagA = 0;
  uint8_t retarget = 0;
};

// Postures and strafes (in the core).
enum Posture : int32_t { kStand = 0, kKneel = 1, kDuck = 2 };
enum Strafe : int32_t { kCentred = 0, kLeft = 1, kRight = 2 };

// What ChoosePostureForCover asks for: 0 a required change, 1 an optional
// one, 2 none.
enum CoverChange : int32_t { kChangeRequired = 0, kChangeOptional = 1, kChangeNone = 2 };
// Wanted cover postures of the cover choice (3: open ground).
inline constexpr int32_t kWantKneel = 1;
inline constexpr int32_t kWantDuck = 2;
inline constexpr int32_t kWantOpen = 3;

// The posture and change kind for the cover class of a node and the
// wanted cover posture, from posture current; posture and kind keep what
// the caller preset where the rule writes nothing.
void ChoosePostureForCover(int32_t current, int32_t& posture, int32_t& kind, int32_t wanted, int32_t coverClass);

// The row of a posture or strafe transition: the animation and the state.
struct TransitionRow {
  const char* animation;
  int32_t state;
};
// Null animation: no row for that pair.
TransitionRow PostureTransition(int32_t from, int32_t to);
TransitionRow StrafeTransition(int32_t from, int32_t to);

// Whether an attacker becomes the target: the time since the last
// retarget is past the hold (or the attacker is the player), it is not of
// the fighter's side, and it is within 0.8 of the weapon's range.
bool AttackerTakesOver(float sinceRetarget, float hold, bool isPlayer, bool sameSide, float distanceSquared,
                       float weaponRange);
// Whether the fighter heads home: it is more than 5 outside its leash
// (negative radius: none) and the target is not within 1.2 x leashRange of
// home.
bool LeashReturnWanted(float leashRadius, float ownerToHomeSquared, float targetToHomeSquared, float leashRange);

// What a state's handler does once the state's child has finished (leaving:
// the leave request is set; in line: the target is visible with a clear
// line of fire).
enum class HandlerStep : int32_t {
  kNothing, kShootFollowUp, kAfterDraw, kDecision, kFinish, kChaseFollowUp, kArriveAtPosition, kArriveInCover,
  kLineOfFireEnd, kRecoverFromHit, kShootFromKneel, kStandUpEnd, kHoldDuck, kSeekCover, kLeaveCombat,
  kStalkFollowUp
};
HandlerStep StateHandlerStep(int32_t state, bool leaving, bool inLine);

// How the fight takes a hit that does not kill (a fatal one is the brain's,
// which starts the death). On the move (states 3, 6, 7, 8) it flinches beside
// the move, which goes on; an EMP hit of a class that fights on the run is
// not flinched at, and on the way to a spot it calls the fighter back at
// once ("ready", state 25). Otherwise a hit that gethit reacts to is reeled
// from as the state's child (state 11), and any other hit is only taken.
struct HitPlan {
  bool flinchOnTheMove = false;
  bool callBack = false;
  bool reel = false;
  bool operator==(const HitPlan&) const = default;
};
HitPlan PlanHit(int32_t state, bool fightsOnTheRun, bool emp, bool wouldReact);

class RangeHunt : public AIBehavior {
 public:
  // States.
  enum State : int32_t {
    kStart = 0, kCombat = 1, kDraw = 2, kRetreat = 3, kStalk = 4, kSheathe = 5, kChase = 6, kToPosition = 7,
    kToCover = 8, kLineOfFire = 9, kHold = 10, kHitReaction = 11, kReload = 12, kKneeling = 13, kStandFromKneel = 14,
    kDucking = 15, kStandFromDuck = 16, kKneelFromDuck = 17, kDuckFromKneel = 18, kStrafeLeft = 19,
    kStrafeRight = 20, kCentreFromLeft = 21, kCentreFromRight = 22, kWeaponSwitch = 23, kHide = 24, kReady = 25,
    kTurn = 26, kStateCount = 27
  };
  static constexpr int32_t kResultLost = 2;
  static constexpr float kPostureWait = 2.0f;
  static constexpr float kNearTargetSquared = 14400.0f;  // never covered nearer than 120
  static constexpr float kCoverNodeReachSquared = 1600.0f;

  RangeHunt();
  ~RangeHunt() override;
  vrk::String GetTypeName() const override;  // "rangehunt"
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;

  int32_t GetStateNumber() const { return state_; }
  int32_t GetResult() const { return result_; }
  int16_t GetCoverNode() const { return coverNode_; }
  int16_t GetDestination() const { return destination_; }
  bool IsCovered() const { return covered_ != 0; }
  const vrk::Vector3& GetLastSeenTarget() const { return lastSeenTarget_; }
  const SharedRangeData& Range() const { return range_; }
  // The state's name in the log.
  static const char* StateName(int32_t state);

  // ---- posture and strafe ----
  void SetPosture(int32_t posture, bool force);
  bool SetStrafe(int32_t strafe);
  bool TryCoverPostureChange(int32_t wanted);
  bool TryCoverStrafe(int32_t wanted);

  // ---- positions ----
  void ReleaseNodes();
  int16_t FindNearestNode(bool excludeOwn);
  bool RefreshCoverNode(int32_t want);
  float ScoreNode(int16_t node, int32_t wanted, bool penaliseCurrent, float* value);
  float NeighbourhoodValue(int16_t start, int32_t mode, int32_t wanted, float flagTwoFactor);
  bool FindCover(int32_t wanted, bool retry, bool penaliseCurrent);
  bool FindAdvancePosition();
  bool FindFlankPosition();
  bool SeekCover(bool retry, bool penaliseCurrent, float kneelChance, float facingTolerance);

  // ---- what the ready state reports and asks ----
  // A shot is under way: the posture waits for it.
  void NoteShot() { shotTime_ = 0.0f; }
  // The spot no longer serves: look for another.
  void RequestReplan() { repositionRequest_ = 1; }
  // A throw's animation is under way (false) or over (true).
  void SetThrowComplete(bool done) { throwComplete_ = done ? 1 : 0; }
  bool IsThrowComplete() const { return throwComplete_ != 0; }
  void SetReturnOrder(int32_t code, float delay) {
    returnOrder_ = code;
    returnDelay_ = delay;
  }
  int32_t ReturnOrder() const { return returnOrder_; }
  // The next weapon choice runs at once.
  void ForceWeaponChoice() { forceChoice_ = 1; }
  // Firing is allowed while the target has been out of sight no longer
  // than the fight's sight limit (none drawn yet: always).
  bool FirePermitted(float sinceVisible) const {
    return sightLostDuration_ < 0.0f || sightLostDuration_ > sinceVisible;
  }

  // ---- operations ----
  // Covered: the node covers posture and strafe from the target.
  bool CoverTest(int32_t posture, int32_t strafe, int16_t node) const;
  void DecisionStep(int32_t value, bool noPosture);
  void LeaveCombat();
  void Finish() { SetInactive(); }
  void FinishLost() {
    result_ = kResultLost;
    Finish();
  }

 private:
  friend class RangeHuntTest;
  AICore& Core() const { return *GetCore(); }
  static float Squared(const vrk::Vector3& a, const vrk::Vector3& b);
  PlanNodeDatabase* Plan() const;
  vrk::Creature* Target() const;
  bool TargetAlive() const;
  vrk::Vector3 OwnerPosition() const;
  vrk::Vector3 TargetPosition() const;
  vrk::Vector3 NodePosition(int16_t node) const;
  int32_t CoverClassTowardsTarget(int16_t node) const;
  bool VisibleFrom(const vrk::Vector3& point) const;
  bool ChildFinished() const;
  void EnterState(int32_t state);
  vrk::Behavior* StartChild(const char* typeName, const void* parameters);
  void PlayAnimationChild(const char* name, int32_t loops, int32_t state);
  void Hold(const char* animation);
  // maneuver_to_pos to the node (reserved as the destination), keeping
  // avoidFactor x the preferred range off the target.
  void MoveToNode(int16_t node, int32_t state, int32_t sideStyle = 1, float avoidFactor = 1.2f);
  // maneuver_to_line_of_fire (state 9).
  void StartLineOfFire();
  void LineOfFireEnd();
  void ReserveNode(int16_t& slot, int16_t node);
  void SetUpCombatState();
  void StartDraw();
  // gun_reload_2 (state 12).
  void StartReload();
  // The answer to the weapon class question (0x70043) of the target.
  int32_t TargetWeaponClass() const;
  bool StayExposed() const;
  bool GoodSpot(int16_t node);
  void NoCoverFallback();

  // ---- the tick and its parts ----
  void Tick(float dt);
  void UpdateTargetSight(float dt);
  // The shot has been blocked too long while the target is in sight.
  void BlockedShot(vrk::Collideable* blocker);
  void UpdateCoverStatus(float dt);
  void UpdateAim(float dt);
  void UpdateChatter(float dt);
  // Weighs the weapons carried against the target; on a switch the fight
  // goes on with the new one.
  void UpdateWeaponChoice(float dt);
  void RepositionStep(float dt);
  void HoldingStep();
  void TurnStep(float dt);
  void RunStateHandler();
  void ShootFollowUp(int32_t code);
  void EmptyClip();
  // rangecombat_retreat from the target (state 3).
  void StartRetreat();
  void RetreatCheck();
  void RetreatStep();
  void ArriveAtPosition();
  void ArriveInCover();
  void StandUpEnd();
  void ShootFromSpot(int32_t kind, bool flag);
  void HoldingEnd();
  bool SightLost();
  void LostSight();
  // The chase, stopping nearDistance from the target.
  void StartChase(float nearDistance);
  // The drawn weapon's reach, or the class's default range.
  float WeaponRange() const;
  void ChaseFollowUp(int32_t result);
  float StalkDistance() const;
  void StartStalk(float distance);
  void StalkFollowUp(int32_t result);
  // True when the hit was taken here (the flinch beside a move).
  bool ReactToHit(game::DamageInfo& hit);
  // Whether this hit would empty the creature's health.
  bool HitWouldKill(const game::DamageInfo& hit) const;
  bool KillNotice(const vrk::CreatureMessage& message);
  // 0x7000E: true (handled) when the target is no longer hostile.
  bool AllegianceChanged(const vrk::CreatureMessage& message);
  // 0x7001F: a fighter behind asks this one out of its line of fire.
  bool ShotOrCoverRequest(const vrk::CreatureMessage& message);
  // Another member of broadcast group 0 is within the crowd radius.
  bool Crowded() const;
  // Nearest hostile the sensor knows, every retarget interval.
  void UpdateRetarget(float dt);
  void RetargetToAttacker(vrk::Creature* attacker);
  void Retarget(vrk::Creature* creature);
  // Back towards home when outside the leash while the target is not
  // near home.
  bool LeashReturn();

  // ---- the overlay beside the state's child ----
  enum OverlayMode : int32_t { kNoOverlay = 0, kRunAndGun = 1, kRunReload = 2, kFlinch = 3 };
  void StartOverlay(vrk::BehaviorFactory factory, const void* parameters, int32_t mode);
  void DestroyOverlay();
  // Whether the overlay took the message (and it goes no further).
  bool OfferToOverlay(const vrk::CreatureMessage& message);
  bool RunAndGunAllowed() const;
  void UpdateRunAndGun();
  void UpdateRunReload();
  void UpdateAimSwitch();
  void LogState(int32_t from, int32_t to) const;

  int32_t state_ = kStart;
  int32_t result_ = 0;
  SharedRangeData range_;
  float timer_ = 0.0f;
  uint8_t flagA_ = 0;
  int16_t coverNode_ = -1;
  int16_t destination_ = -1;
  float bestScore_ = -FLT_MAX;
  int16_t nearestNode_ = -1;
  vrk::Vector3 queryPosition_{1.0e9f, 1.0e9f, 1.0e9f};
  float queryTimer_ = 1.0e9f;
  uint8_t leaveRequest_ = 0;
  uint8_t retarget_ = 0;
  uint8_t covered_ = 0;
  uint8_t selfExposed_ = 0;
  float coverTime_ = 0.0f;
  float randomDuration_ = 0.0f;
  float shotTime_ = 0.0f;
  uint8_t shotRequest_ = 0;
  uint8_t secondRequest_ = 0;
  int16_t lastGoodNode_ = -1;
  float sinceManeuver_ = 0.0f;
  float sinceVisible_ = 0.0f;
  float sinceClearLine_ = 0.0f;
  float chatterTimer_ = 0.0f;
  float sightLostDuration_ = -1.0f;
  int32_t returnOrder_ = 0;
  float returnDelay_ = 0.0f;
  uint8_t returnToKneel_ = 0;
  float returnKneelChance_ = 0.0f;
  uint8_t repositionArmed_ = 0;
  float armedKneelChance_ = 0.0f;
  uint8_t repositionRequest_ = 0;
  uint8_t throwComplete_ = 1;  // also: the weapon choice may run
  uint8_t forceChoice_ = 0;
  float retargetTimer_ = 0.0f;
  console::Ptr32<vrk::Behavior> overlay_;
  int32_t overlayMode_ = kNoOverlay;
  uint8_t noRunAndGun_ = 0;
  float sinceRetarget_ = 0.0f;
  uint8_t returnPending_ = 0;
  float returnWait_ = 0.0f;
  float postureTimer_ = kPostureWait;
  CombatActorStateData* combat_ = nullptr;
  vrk::Vector3 lastSeenOwner_;
  vrk::Vector3 lastSeenTarget_;
};

vrk::Behavior* RangeHuntFactory(vrk::Creature* owner);

}  // namespace sp
