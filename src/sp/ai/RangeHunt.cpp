#include "sp/ai/RangeHunt.h"

#include <cmath>
#include <cstring>

#include "anim/AnimLayerDriver.h"
#include "collision/WorldSweep.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/planner/PlanCover.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/AimController.h"
#include "sp/ai/CombatManeuvers.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GotoPos.h"
#include "sp/ai/GunReload.h"
#include "sp/ai/GunRunShoot.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "sp/variants/SightTests.h"
#include "game/objects/BroadcastGroups.h"
#include "sp/ai/RangeCombat.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {


constexpr const char* kStateNames[RangeHunt::kStateCount] = {
    "start", "combat", "draw", "retreat", "stalk", "sheathe", "chase", "to_position", "to_cover",
    "line_of_fire", "hold", "hit", "reload", "kneeling", "stand_from_kneel", "ducking", "stand_from_duck",
    "kneel_from_duck", "duck_from_kneel", "strafe_left", "strafe_right", "centre_from_left", "centre_from_right",
    "weapon_switch", "hide", "ready", "turn"};

constexpr const char* kPostureNames[3] = {"stand", "kneel", "duck"};

const PerceptionSensor* SensorOf(const vrk::Creature* owner) {
  auto* script = owner != nullptr ? dynamic_cast<MonsterScriptObject*>(owner->GetScriptObject()) : nullptr;
  return script != nullptr ? script->GetSensor() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Posture rules

void ChoosePostureForCover(int32_t current, int32_t& posture, int32_t& kind, int32_t wanted, int32_t coverClass) {
  if (wanted == kWantKneel) {
    if (coverClass == 0) {
      posture = kStand;
      if (current == kKneel || current == kDuck) kind = kChangeRequired;
    } else if (coverClass == 1) {
      posture = kDuck;
      if (current == kStand || current == kKneel) kind = kChangeRequired;
    } else if (coverClass == 2) {
      posture = kKneel;
      if (current == kStand) kind = kChangeRequired;
    }
    return;
  }
  if (wanted != kWantDuck) return;
  if (coverClass == 2) {
    if (current == kKneel) {
      posture = kStand;
      kind = kChangeRequired;
    }
  } else if (coverClass == 0 || coverClass == 1) {
    if (current == kKneel) {
      posture = kStand;
      kind = kChangeOptional;
    } else if (current == kStand) {
      posture = kKneel;
      kind = kChangeOptional;
    } else {
      posture = kKneel;
      kind = kChangeRequired;
    }
  }
}

TransitionRow PostureTransition(int32_t from, int32_t to) {
  struct Row {
    int32_t from, to;
    TransitionRow row;
  };
  static constexpr Row kRows[] = {
      {kStand, kKneel, {"kneel", RangeHunt::kKneeling}},
      {kKneel, kStand, {"stand_up_from_kneel", RangeHunt::kStandFromKneel}},
      {kStand, kDuck, {"duck", RangeHunt::kDucking}},
      {kDuck, kStand, {"stand_up_from_duck", RangeHunt::kStandFromDuck}},
      {kDuck, kKneel, {"kneel_from_duck", RangeHunt::kKneelFromDuck}},
      {kKneel, kDuck, {"duck_from_kneel", RangeHunt::kDuckFromKneel}},
  };
  for (const Row& r : kRows)
    if (r.from == from && r.to == to) return r.row;
  return {nullptr, -1};
}

TransitionRow StrafeTransition(int32_t from, int32_t to) {
  if (from == kCentred && to == kLeft) return {"strafe_left", RangeHunt::kStrafeLeft};
  if (from == kCentred && to == kRight) return {"strafe_right", RangeHunt::kStrafeRight};
  if (from == kLeft && to == kCentred) return {"strafe_right", RangeHunt::kCentreFromLeft};
  if (from == kRight && to == kCentred) return {"strafe_left", RangeHunt::kCentreFromRight};
  return {nullptr, -1};
}

bool AttackerTakesOver(float sinceRetarget, float hold, bool isPlayer, bool sameSide, float distanceSquared,
                       float weaponRange) {
  if (!(sinceRetarget > hold) && !isPlayer) return false;
  const float reach = 0.8f * weaponRange;
  return !sameSide && distanceSquared <= reach * reach;
}

bool LeashReturnWanted(float leashRadius, float ownerToHomeSquared, float targetToHomeSquared, float leashRange) {
  if (leashRadius < 0.0f) return false;
  const float margin = leashRadius + 5.0f;
  if (ownerToHomeSquared <= margin * margin) return false;
  const float keep = 1.2f * leashRange;
  return !(targetToHomeSquared < keep * keep);
}

// ---------------------------------------------------------------------------
// The object

RangeHunt::RangeHunt() = default;
RangeHunt::~RangeHunt() = default;

vrk::String RangeHunt::GetTypeName() const { return vrk::String("rangehunt"); }

const char* RangeHunt::StateName(int32_t state) {
  return state >= 0 && state < kStateCount ? kStateNames[state] : "?";
}

void RangeHunt::Initialise(const void* parameters) {
  const auto* p = static_cast<const RangeHuntParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (p == nullptr || core == nullptr || GetOwner() == nullptr || p->target == nullptr) {
    SetInactive();
    return;
  }
  range_ = p->range != nullptr ? *p->range : SharedRangeData::Read(core->tune);
  core->SetTarget(p->target);
  core->alertState = 1;
  SetUpCombatState();
  flagA_ = p->flagA;
  retarget_ = p->retarget;
  coverTime_ = std::fmax(range_.minCoverTime, range_.coverSettleTime);
  randomDuration_ = range_.durationMin + AIRandom() * (range_.durationMax - range_.durationMin);
  core->targetVisible = VisibleFrom(OwnerPosition()) ? 1 : 0;
  if (core->targetVisible != 0) {
    lastSeenOwner_ = OwnerPosition();
    lastSeenTarget_ = TargetPosition();
  }
  core->stance = kStand;
  core->strafe = kCentred;
  postureTimer_ = kPostureWait;
  if (AimController* aim = core->GetAimController()) aim->SetEnabled(false);
  vrk::GetDebugStream().Printf("AI %s: fights %s at %.0f\n", GetOwner()->GetName().GetText(),
                               p->target->GetName().GetText(), std::sqrt(Squared(OwnerPosition(), TargetPosition())));
  // The weapon comes out first, turning towards the target; the draw
  // state's handler runs when it is out.
  if (Plan() != nullptr) StartDraw();
  RefreshCoverNode(0);
}

void RangeHunt::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->stance = kStand;
  core->strafe = kCentred;
  DestroyOverlay();
  if (core->aimLayerDriver != nullptr) core->aimLayerDriver->ClearDirection();
  if (combat_ != nullptr && core->combatState.get() == combat_) core->combatState = nullptr;
  delete combat_;
  combat_ = nullptr;
  core->SetTarget(nullptr);
  ReleaseNodes();
  if (AimController* aim = core->aimController.get()) aim->SetEnabled(false);
}

bool RangeHunt::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  // A fatal hit during a flinch is not the flinch's: the brain starts the
  // death.
  if (message.GetId() == aimsg::kHit && overlayMode_ == kFlinch) {
    if (const auto* hit = message.Payload<game::DamageInfo>(); hit != nullptr && HitWouldKill(*hit)) DestroyOverlay();
  }
  if (OfferToOverlay(message)) return true;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Tick(message.GetStep());
      return true;
    case aimsg::kHit:
      if (auto* hit = message.Payload<game::DamageInfo>()) return ReactToHit(*hit);
      return false;
    case game::GameEvent::kId:
      return KillNotice(message);
    case aimsg::kReturnToHunt:
      if (const auto* order = message.Payload<ReturnToHunt>(); order != nullptr && order->flag != 0) {
        vrk::GetDebugStream().Printf("AI %s: takes its return order\n", GetOwner()->GetName().GetText());
        returnPending_ = 1;
        returnOrder_ = 1;
        returnWait_ = 0.0f;
        postureTimer_ = FLT_MAX;
        DestroyOverlay();
      }
      return true;
    case aimsg::kAllegianceChanged:
      return AllegianceChanged(message);
    case aimsg::kAttackedBy:
      if (const auto* by = message.Payload<AttackedBy>()) RetargetToAttacker(by->attacker.Get<vrk::Creature>());
      return true;
    case aimsg::kShotOrCover:
      return ShotOrCoverRequest(message);
    case aimsg::kForceWeaponChoice:
      if (const auto* on = message.Payload<game::BiomodSwitchedOn>();
          on != nullptr && on->player.get() != nullptr && on->player.get() == Target() && TargetAlive())
        ForceWeaponChoice();
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Small helpers

float RangeHunt::Squared(const vrk::Vector3& a, const vrk::Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

PlanNodeDatabase* RangeHunt::Plan() const { return GetCreaturePlanRegion(GetOwner()); }

vrk::Creature* RangeHunt::Target() const { return Core().GetTarget(); }

bool RangeHunt::TargetAlive() const {
  vrk::Creature* t = Target();
  // Suspended (bits 2-4) or unbirthed creatures are not fought.
  return t != nullptr && (t->GetStateWord() & (0x1Cu | vrk::Creature::kUnbirthed)) == 0;
}

vrk::Vector3 RangeHunt::OwnerPosition() const { return PositionOf(GetOwner()); }

vrk::Vector3 RangeHunt::TargetPosition() const {
  vrk::Creature* t = Target();
  return t != nullptr ? PositionOf(t) : lastSeenTarget_;
}

vrk::Vector3 RangeHunt::NodePosition(int16_t node) const {
  PlanNodeDatabase* db = Plan();
  return db != nullptr && node >= 0 && node < db->GetNodeCount() ? db->Node(node).Position() : OwnerPosition();
}

int32_t RangeHunt::CoverClassTowardsTarget(int16_t node) const {
  PlanNodeDatabase* db = Plan();
  return db != nullptr ? GetCoverClass(*db, node, TargetPosition()) : 0;
}

bool RangeHunt::VisibleFrom(const vrk::Vector3& point) const {
  vrk::Creature* t = Target();
  if (t == nullptr) return false;
  // The owner's eye (sense point 1) carried to the point.
  vrk::Vector3 eye;
  vrk::GetMotionVector(eye, GetOwner(), 1);
  const vrk::Vector3 at = OwnerPosition();
  const vrk::Vector3 from(point.x + eye.x - at.x, point.y + eye.y - at.y, point.z + eye.z - at.z + 0.1f);
  // Aimed at the target's middle: half the owner's eye height above its
  // feet.
  vrk::Vector3 end;
  vrk::GetCreatureMotionVector(end, t);
  end.z += 0.5f * (eye.z - at.z);
  vrk::CollisionSummary summary;
  if (!vrk::CollideLineSegmentAndWorld(from, end, GetOwner(), nullptr, &summary, vrk::kSightNowMask, 2)) return true;
  return summary.owner.get() == static_cast<vrk::Collideable*>(t);
}

bool RangeHunt::ChildFinished() const {
  const vrk::Behavior* child = GetNext();
  return child != nullptr && child->IsInactive();
}

void RangeHunt::LogState(int32_t from, int32_t to) const {
  vrk::GetDebugStream().Printf("AI %s: rangehunt %s -> %s\n", GetOwner()->GetName().GetText(), StateName(from),
                               StateName(to));
}

void RangeHunt::EnterState(int32_t state) {
  if (state != state_) LogState(state_, state);
  state_ = state;
  UpdateAimSwitch();
}

void RangeHunt::UpdateAimSwitch() {
  const int32_t state = state_;
  // The aim follows the target in the fighting states, unless a reload or
  // a flinch holds the upper body.
  const bool aiming = ((state >= 1 && state <= 4) || (state >= 6 && state <= 8) || (state >= 13 && state <= 22) ||
                       (state >= 24 && state <= 26)) &&
                      (overlayMode_ == kNoOverlay || overlayMode_ == kRunAndGun);
  if (AimController* aim = Core().aimController.get()) {
    if (aiming && !aim->IsEnabled() && Target() != nullptr && aim->GetAimError(TargetPosition()) > 0.7853982f)
      aim->Reset();
    aim->SetEnabled(aiming);
  }
  if (!aiming && Core().aimLayerDriver != nullptr) Core().aimLayerDriver->ClearDirection();
}

vrk::Behavior* RangeHunt::StartChild(const char* typeName, const void* parameters) {
  for (int32_t i = 0; i < AIBehaviorCatalogueCount(); ++i) {
    const AIBehaviorEntry& e = AIBehaviorCatalogue()[i];
    if (std::strcmp(e.typeName, typeName) == 0) return SetState(e.factory, parameters);
  }
  return nullptr;
}

void RangeHunt::PlayAnimationChild(const char* name, int32_t loops, int32_t state) {
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol(name);
  play.loops = loops;
  SetState(&ActorPlayanimFactory, &play);
  EnterState(state);
}

void RangeHunt::Hold(const char* animation) { PlayAnimationChild(animation, 0, kHold); }

void RangeHunt::MoveToNode(int16_t node, int32_t state, int32_t sideStyle, float avoidFactor) {
  ReserveNode(destination_, node);
  // The route keeps off the target's surroundings.
  ManeuverToPosParams go;
  go.core = GetCore();
  go.avoid = Target();
  go.destination = NodePosition(node);
  go.sideStyle = sideStyle;
  go.avoidRadius = avoidFactor * range_.preferredRange;
  SetState(&ManeuverToPosFactory, &go);
  sinceManeuver_ = 0.0f;
  EnterState(state);
}

void RangeHunt::SetUpCombatState() {
  AICore& core = Core();
  if (core.combatState.get() == nullptr) {
    combat_ = new CombatActorStateData;
    core.combatState = combat_;
  }
  const AIWeaponSet* weapons = core.weaponSet.get();
  CombatActorStateData::UpdateForWeapon(core, weapons != nullptr ? weapons->CurrentWeapon() : nullptr);
  if (CombatActorStateData* state = core.combatState.get()) state->attackPattern = SharedRangeData::AttackPattern(core.tune);
}

// ---------------------------------------------------------------------------
// Operations

bool RangeHunt::CoverTest(int32_t posture, int32_t strafe, int16_t node) const {
  PlanNodeDatabase* db = Plan();
  if (db == nullptr || node < 0 || !TargetAlive()) return false;
  const vrk::Vector3 target = TargetPosition();
  if (Squared(NodePosition(node), target) < kNearTargetSquared) return false;
  const int32_t c = GetCoverClass(*db, node, target);
  const StepOutMasks masks = GetStepOutMasks(*db, node);
  const uint32_t bit = 1u << StepOutSector(*db, node, target);
  switch (posture) {
    case kStand:
      if (c != 3) return false;
      if (strafe == kLeft) return (masks.left & bit) == 0;
      if (strafe == kRight) return (masks.right & bit) == 0;
      return true;
    case kKneel:
      return c >= 2;
    default:
      return c >= 1;
  }
}

void RangeHunt::DecisionStep(int32_t value, bool noPosture) {
  (void)value;
  (void)noPosture;
  AICore& core = Core();
  // A burst on the run ends where the creature stops.
  if (overlayMode_ == kRunAndGun && overlay_.get() != nullptr && !overlay_->IsInactive()) return;
  // The held cover node stays: the fight goes on from it.
  ReserveNode(destination_, -1);
  core.strafe = kCentred;
  if (coverNode_ < 0 && core.stance != kStand) {
    SetPosture(kStand, true);
    if (state_ == kStandFromKneel || state_ == kStandFromDuck) return;
  }
  DestroyOverlay();
  // Fight from here: range_combat readies the weapon and fires while the
  // target can be fought from this spot.
  CombatParams fight;
  fight.core = &core;
  fight.target = Target();
  fight.settings = &range_;
  fight.parent = this;
  SetState(&RangeCombatFactory, &fight);
  EnterState(kCombat);
}

void RangeHunt::StartReload() {
  CombatParams reload;
  reload.core = &Core();
  reload.target = Target();
  reload.settings = &range_;
  reload.parent = this;
  SetState(&GunReload2Factory, &reload);
  EnterState(kReload);
}

void RangeHunt::StartDraw() {
  DrawWeaponParams draw;
  draw.core = GetCore();
  draw.kind = kRangedKind;
  draw.face = Target();
  SetState(&DrawWeaponFactory, &draw);
  EnterState(kDraw);
}

void RangeHunt::LeaveCombat() {
  AICore& core = Core();
  DestroyOverlay();
  if (core.stance != kStand) {
    SetPosture(kStand, true);
    return;
  }
  AIParams sheath;
  sheath.core = &core;
  SetState(&SheathWeaponFactory, &sheath);
  EnterState(kSheathe);
  core.SetTarget(nullptr);
}

// Exposed with no cover node to use: nothing to change the posture for,
// cover is to be found first.
bool RangeHunt::StayExposed() const { return covered_ == 0 && coverNode_ < 0; }

bool RangeHunt::GoodSpot(int16_t node) {
  return node >= 0 && Core().IsWithinLeash(NodePosition(node));
}

void RangeHunt::NoCoverFallback() {
  if (state_ != kCombat) DecisionStep(0, false);
}

bool RangeHunt::HitWouldKill(const game::DamageInfo& hit) const {
  const AICore& core = Core();
  if (hit.type == game::kDamageElectroMagnetic || !core.HitCounts(game::HandleCreature(hit.attacker))) return false;
  const int32_t armour = (core.aiFlags & kAIFlagArmour15) != 0 ? 15 : core.armourKind;
  return core.pools[1] - core.ComputeDamage(hit, armour, false) <= 0.0f;
}

HitPlan PlanHit(int32_t state, bool fightsOnTheRun, bool emp, bool wouldReact) {
  HitPlan plan;
  const bool moving = state == RangeHunt::kRetreat || state == RangeHunt::kChase || state == RangeHunt::kToPosition ||
                      state == RangeHunt::kToCover;
  const bool empOnTheRun = fightsOnTheRun && emp;
  if (moving && !empOnTheRun) {
    plan.flinchOnTheMove = true;
    return plan;
  }
  plan.callBack = state == RangeHunt::kToPosition && empOnTheRun;
  plan.reel = wouldReact;
  return plan;
}

bool RangeHunt::ReactToHit(game::DamageInfo& hit) {
  AICore& core = Core();
  // A fatal hit is the brain's, which starts the death.
  if (HitWouldKill(hit)) return false;
  const bool fightsOnTheRun = (core.aiFlags & (1u << 5)) != 0;
  const HitPlan plan = PlanHit(state_, fightsOnTheRun, hit.type == game::kDamageElectroMagnetic,
                               GetHit::WouldReact(core, hit));
  const char* who = GetOwner()->GetName().GetText();
  if (plan.flinchOnTheMove) {
    // An upper-body flinch, so that the move goes on.
    GetHitParams flinch;
    flinch.core = &core;
    flinch.hit = &hit;
    flinch.upperBody = 1;
    StartOverlay(&GetHitFactory, &flinch, kFlinch);
    if (overlay_.get() != nullptr) {
      vrk::GetDebugStream().Printf("AI %s: flinches on the move (%s)\n", who, StateName(state_));
      return true;
    }
    // No flinch could start: the hit is taken where the fighter stands.
  }
  if (plan.callBack) {
    vrk::GetDebugStream().Printf("AI %s: called back by the EMP hit\n", who);
    SetReturnOrder(1, 0.0f);
    returnPending_ = 1;
    PlayAnimationChild("ready", 0, kReady);
  }
  if (plan.reel) {
    DestroyOverlay();
    GetHitParams reel;
    reel.core = &core;
    reel.hit = &hit;
    reel.upperBody = 0;
    vrk::GetDebugStream().Printf("AI %s: reels from the hit (%s)\n", who, StateName(state_));
    SetState(&GetHitFactory, &reel);
    EnterState(kHitReaction);
    return true;
  }
  core.ApplyHit(hit);
  return true;
}

bool RangeHunt::KillNotice(const vrk::CreatureMessage& message) {
  const auto* event = message.Payload<game::GameEvent>();
  if (event == nullptr || event->kind < 1 || event->kind > 4) return false;
  vrk::Creature* dead = game::HandleCreature(event->creature);
  if (dead == nullptr || dead != Target()) return false;
  if (dead == vrk::GetPlayerCreature()) Core().Bark("kill_player", false);
  leaveRequest_ = 1;
  return true;
}

void RangeHunt::StartOverlay(vrk::BehaviorFactory factory, const void* parameters, int32_t mode) {
  DestroyOverlay();
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  // Beside the state's child, not in the chain: the fight hands it its
  // messages.
  overlay_ = owner->AddBehavior(factory, parameters, GetClassData(), nullptr, nullptr, vrk::RecordExtent(),
                                GetClassDataExtent());
  overlayMode_ = overlay_.get() != nullptr ? mode : kNoOverlay;
  UpdateAimSwitch();
}

void RangeHunt::DestroyOverlay() {
  if (overlay_.get() != nullptr) vrk::DestroyBehaviorChain(overlay_);
  if (overlayMode_ != kNoOverlay) {
    overlayMode_ = kNoOverlay;
    UpdateAimSwitch();
  }
}

bool RangeHunt::OfferToOverlay(const vrk::CreatureMessage& message) {
  vrk::Behavior* beside = overlay_.get();
  if (beside == nullptr) return false;
  bool handled = false;
  if (!beside->IsInactive() && !beside->IsDying()) handled = vrk::DispatchMessageToBehaviors(beside, message);
  if (beside->IsInactive()) DestroyOverlay();
  return handled && message.mode != vrk::CreatureMessage::kModeAll;
}

bool RangeHunt::AllegianceChanged(const vrk::CreatureMessage& message) {
  const auto* notice = message.Payload<game::CreatureNoticeA>();
  vrk::Creature* who = notice != nullptr ? game::HandleCreature(notice->creature) : nullptr;
  if (!TargetAlive() || who == nullptr || (who != Target() && who != GetOwner())) return false;
  game::ItemKindQuery side;
  game::SendGameMessage(Target(), side);
  if (IsHostileSide(Core().side, side.kind)) return false;
  vrk::GetDebugStream().Printf("AI %s: %s is no longer hostile\n", GetOwner()->GetName().GetText(),
                               Target()->GetName().GetText());
  LeaveCombat();
  return true;
}

bool RangeHunt::ShotOrCoverRequest(const vrk::CreatureMessage& message) {
  auto* request = message.Payload<ShotOrCover>();
  if (request == nullptr || Core().stance != kStand) return true;
  shotRequest_ = 1;
  request->takesCover = range_.coverRequestSwitch == 1 && coverNode_ >= 0 && !Crowded() ? 1 : 0;
  return true;
}

bool RangeHunt::Crowded() const {
  const vrk::Vector3 at = OwnerPosition();
  const float r = range_.crowdRadius;
  if (!(r > 0.0f)) return false;
  constexpr int kMaxNear = 16;
  vrk::Creature* found[kMaxNear];
  const int n = game::BroadcastGroups::CollectInRange(0, at, r, found, kMaxNear);
  for (int i = 0; i < n; ++i)
    if (found[i] != GetOwner() && found[i] != Target() && Squared(PositionOf(found[i]), at) < r * r) return true;
  return false;
}

void RangeHunt::UpdateRetarget(float dt) {
  if (retarget_ == 0) return;
  retargetTimer_ += dt;
  sinceRetarget_ += dt;
  if (!(retargetTimer_ > range_.retargetInterval)) return;
  retargetTimer_ = 0.0f;
  const PerceptionSensor* sensor = SensorOf(GetOwner());
  if (sensor == nullptr) return;
  vrk::Creature* nearest = nullptr;
  float best = FLT_MAX;
  for (const auto& [name, entry] : sensor->Known()) {
    auto* c = entry.creature.Get<vrk::Creature>();
    if (c == nullptr || c == GetOwner() || !IsHostileSide(Core().side, entry.side) ||
        (c->GetStateWord() & (0x1Cu | vrk::Creature::kUnbirthed)) != 0)
      continue;
    const float d2 = Squared(PositionOf(c), OwnerPosition());
    if (d2 < best) {
      best = d2;
      nearest = c;
    }
  }
  if (nearest != nullptr && nearest != Target()) Retarget(nearest);
}

void RangeHunt::RetargetToAttacker(vrk::Creature* attacker) {
  if (retarget_ == 0 || attacker == nullptr || attacker == Target() || attacker == GetOwner() ||
      (attacker->GetStateWord() & (0x1Cu | vrk::Creature::kUnbirthed)) != 0)
    return;
  game::ItemKindQuery side;
  game::SendGameMessage(attacker, side);
  if (AttackerTakesOver(sinceRetarget_, range_.retargetHold, attacker == vrk::GetPlayerCreature(),
                        game::DamageKindMatches(Core().side, side.kind), Squared(PositionOf(attacker), OwnerPosition()),
                        WeaponRange()))
    Retarget(attacker);
}

void RangeHunt::Retarget(vrk::Creature* creature) {
  sinceRetarget_ = 0.0f;
  vrk::GetDebugStream().Printf("AI %s: turns on %s\n", GetOwner()->GetName().GetText(), creature->GetName().GetText());
  Core().SetTarget(creature);
  sightLostDuration_ = -1.0f;
  if (Core().targetVisible != 0) {
    lastSeenOwner_ = OwnerPosition();
    lastSeenTarget_ = TargetPosition();
  }
}

bool RangeHunt::LeashReturn() {
  AICore& core = Core();
  if (!TargetAlive() || !LeashReturnWanted(core.leashRadius, Squared(OwnerPosition(), core.home),
                                           Squared(TargetPosition(), core.home), range_.leashRange))
    return false;
  const float keep = 1.2f * range_.leashRange;
  vrk::GetDebugStream().Printf("AI %s: goes back within its leash\n", GetOwner()->GetName().GetText());
  ReserveNode(destination_, -1);
  selfExposed_ = 1;
  ManeuverToPosParams go;
  go.core = &core;
  go.avoid = Target();
  go.destination = core.home;
  go.sideStyle = 3;
  go.avoidRadius = keep;
  SetState(&ManeuverToPosFactory, &go);
  sinceManeuver_ = 0.0f;
  EnterState(kToPosition);
  return true;
}

// ---------------------------------------------------------------------------
// Posture and strafe

void RangeHunt::SetPosture(int32_t posture, bool force) {
  AICore& core = Core();
  if (postureTimer_ <= kPostureWait && !force) return;
  if (posture == core.stance) return;
  if ((core.targetVisible == 0 || core.lineOfFireClear == 0) && posture != kStand) return;
  const bool willCover = CoverTest(posture, core.strafe, coverNode_);
  if (!willCover) {
    if (covered_ != 0 && !force && coverTime_ < range_.minCoverTime) return;
    selfExposed_ = 1;
  } else if (covered_ == 0 && !force &&
             (coverTime_ < range_.coverSettleTime || shotTime_ < range_.minShotTime)) {
    return;
  }
  const TransitionRow row = PostureTransition(core.stance, posture);
  vrk::GetDebugStream().Printf("AI %s: %s -> %s\n", GetOwner()->GetName().GetText(), kPostureNames[core.stance],
                               kPostureNames[posture]);
  core.stance = posture;
  if (row.animation != nullptr) {
    PlayAnimationChild(row.animation, 1, row.state);
    postureTimer_ = 0.0f;
  }
}

bool RangeHunt::SetStrafe(int32_t strafe) {
  AICore& core = Core();
  if (strafe == core.strafe || (strafe != kCentred && core.strafe != kCentred) || coverTime_ < range_.minCoverTime)
    return false;
  const TransitionRow row = StrafeTransition(core.strafe, strafe);
  if (row.animation == nullptr) return false;
  selfExposed_ = 1;
  core.strafe = strafe;
  vrk::GetDebugStream().Printf("AI %s: steps %s\n", GetOwner()->GetName().GetText(),
                               strafe == kLeft ? "out left" : strafe == kRight ? "out right" : "back");
  PlayAnimationChild(row.animation, 1, row.state);
  return true;
}

bool RangeHunt::TryCoverPostureChange(int32_t wanted) {
  AICore& core = Core();
  if (range_.postureChangeSwitch == 0) return false;
  if (!RefreshCoverNode(0) || coverNode_ < 0) return false;
  const int32_t c = CoverClassTowardsTarget(coverNode_);
  if (TargetAlive() && core.stance == kStand && !(c == 2 && wanted == kWantKneel) &&
      Squared(OwnerPosition(), TargetPosition()) < range_.postureDistance * range_.postureDistance)
    return false;
  if (core.strafe != kCentred) return false;
  int32_t posture = kStand, kind = kChangeNone;
  ChoosePostureForCover(core.stance, posture, kind, wanted, c);
  if (range_.postureChangeSwitch != 1 || kind == kChangeNone || StayExposed()) return false;
  float chance = kind == kChangeRequired ? 1.0f : 0.3f;
  if ((shotRequest_ != 0 && core.stance == kStand) || (secondRequest_ != 0 && core.stance == kKneel)) {
    chance = 1.0f;
    shotRequest_ = secondRequest_ = 0;
  }
  if (!(AIRandom() < chance)) return false;
  if (posture == kStand && core.stance != kStand && wanted == kWantKneel) {
    returnToKneel_ = 1;
    returnKneelChance_ = 1.0f;
  }
  SetPosture(posture, false);
  return true;
}

bool RangeHunt::TryCoverStrafe(int32_t wanted) {
  AICore& core = Core();
  PlanNodeDatabase* db = Plan();
  if (range_.strafeSwitch == 0 || db == nullptr) return false;
  if (!RefreshCoverNode(0) || coverNode_ < 0 || core.stance != kStand) return false;
  const int32_t c = CoverClassTowardsTarget(coverNode_);
  const StepOutMasks masks = GetStepOutMasks(*db, coverNode_);
  const uint32_t bit = 1u << StepOutSector(*db, coverNode_, TargetPosition());
  if (wanted == kWantDuck && c == 3 && core.strafe == kCentred) {
    const int32_t side = (masks.left & bit) != 0 ? kLeft : (masks.right & bit) != 0 ? kRight : kCentred;
    return SetStrafe(side);
  }
  if (wanted == kWantKneel && core.strafe != kCentred) {
    const int16_t node = coverNode_;
    MoveToNode(node, kToCover);
    core.strafe = kCentred;
  }
  return false;
}

vrk::Behavior* RangeHuntFactory(vrk::Creature*) { return new RangeHunt; }

}  // namespace sp
