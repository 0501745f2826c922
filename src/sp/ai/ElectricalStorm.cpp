#include "sp/ai/ElectricalStorm.h"

#include <cfloat>
#include <cmath>

#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/planner/PlanNodeDatabase.h"
#include "game/planner/PlanRegion.h"
#include "render/effects/EffectInstance.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/ActorPlayanim.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/GotoPos.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"

namespace sp {

namespace {

constexpr uint16_t kReserved = 0x10;
constexpr int kMostVictims = 64;
constexpr int32_t kEmpHit = 7;
constexpr float kLongest = 1.0e5f;

void MarkNode(const vrk::Creature* owner, int16_t node, bool on) {
  PlanNodeDatabase* db = GetCreaturePlanRegion(owner);
  if (db == nullptr || node < 0 || node >= db->GetNodeCount()) return;
  const uint16_t flags = db->GetFlags(node);
  db->SetFlags(node, static_cast<uint16_t>(on ? flags | kReserved : flags & ~kReserved));
}

bool PlayerAlive(vrk::Creature* player) {
  if (player == nullptr) return false;
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                             vrk::Creature::kUnbirthed;
  if ((player->GetStateWord() & kGone) != 0) return false;
  game::HealthQuery health;
  return !game::SendGameMessage(player, health) || health.health > 0.0f;
}

}  // namespace

bool StormWanted(uint32_t aiFlags, float empReserve, float empClock, float threshold, float d2, float nearDistance,
                 float farDistance, float cooldown) {
  if ((aiFlags & kAIFlagStormAllowed) == 0 || !(empReserve > 0.0f) || !(empClock > threshold)) return false;
  if (!(d2 < farDistance * farDistance)) return false;
  return !(cooldown > 0.0f) || d2 < nearDistance * nearDistance;
}

float StormChargeBonus(float bonus, float total, float amount, float maxHealth) {
  if (!(maxHealth > 0.0f)) return 0.0f;
  const float extra = bonus * total * (amount / maxHealth);
  return std::isfinite(extra) ? extra : 0.0f;
}

UseElectricalStorm::~UseElectricalStorm() {
  if (chargeTotal_ > 0.0f) StopEffect();
}

vrk::String UseElectricalStorm::GetTypeName() const { return vrk::String("use_electrical_storm"); }

float UseElectricalStorm::Tune(uint32_t offset, float hi) const {
  return GetCore()->tune.Bounded(offset, 0.0f, hi);
}

void UseElectricalStorm::Play(const char* name, int32_t loops) {
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol(name);
  play.loops = loops;
  SetState(&ActorPlayanimFactory, &play);
}

void UseElectricalStorm::StopEffect() {
  if (auto* effect = effect_.Get<vrk::EffectInstance>()) effect->Stop();
  effect_.Reset();
}

void UseElectricalStorm::RestartEffect(uint32_t nameOffset) {
  StopEffect();
  const AITune& tune = GetCore()->tune;
  const char* name = tune.Name(nameOffset);
  if (name == nullptr) return;
  effect_ = vrk::StartCreatureEffectHandle(vrk::Symbol(name), GetOwner(), tune.I(nameOffset + 4));
}

void UseElectricalStorm::ReleaseNode() {
  MarkNode(GetOwner(), node_, false);
  node_ = -1;
}

void UseElectricalStorm::Initialise(const void* parameters) {
  const auto* p = static_cast<const AIParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  chargeTotal_ = 0.0f;
  StopEffect();
  core->aiFlags |= kAIFlagStorm;
  StartApproach();
}

void UseElectricalStorm::StartApproach() {
  AICore& core = *GetCore();
  state_ = kApproach;
  vrk::Creature* target = core.GetTarget();
  if (target == nullptr) {
    SetInactive();
    return;
  }
  const vrk::Vector3 goal = PositionOf(target);
  const float range = Tune(AIStormOffset::kRange, kLongest);
  if (SquaredDistance(PositionOf(GetOwner()), goal) < range * range) {
    SetState(nullptr, nullptr);
    return;
  }
  int16_t node = -1;
  vrk::Vector3 position = PositionOf(GetOwner());
  if (!core.FindPositionNear(range, node, position, goal)) {
    SetInactive();
    return;
  }
  if (node >= 0) {
    ReleaseNode();
    node_ = node;
    MarkNode(GetOwner(), node_, true);
    if (PlanNodeDatabase* db = GetCreaturePlanRegion(GetOwner())) position = db->Node(node_).Position();
  }
  GotoPosParams go;
  go.core = &core;
  go.target = position;
  go.gait = vrk::Symbol("run");
  go.partialAccept = 60.0f;
  vrk::Behavior* child = SetState(&GotoPosFactory, &go);
  if (child == nullptr || GotoPos::GetStatus(child) == GotoPos::kFailed) {
    SetInactive();
    return;
  }
  vrk::GetDebugStream().Printf("AI %s: closes in for a storm\n", GetOwner()->GetName().GetText());
}

bool UseElectricalStorm::StateDone(float dt) {
  const vrk::Behavior* child = GetNext();
  switch (state_) {
    case kApproach:
      return child == nullptr || child->IsInactive();
    case kCharge:
      chargeTimer_ -= dt;
      return chargeTimer_ <= 0.0f;
    case kRelease:
      return child == nullptr || child->IsInactive();
    case kHitReaction:
      return child != nullptr && child->IsInactive();
    default:
      return true;
  }
}

void UseElectricalStorm::StartCharge() {
  ReleaseNode();
  ActorPlayanimParams play;
  play.core = GetCore();
  play.name = vrk::Symbol("estorm_charge");
  play.loops = 0;
  play.maxDuration = FLT_MAX;
  SetState(&ActorPlayanimFactory, &play);
  const float lo = Tune(AIStormOffset::kChargeMin, 60.0f);
  const float hi = std::fmax(lo, Tune(AIStormOffset::kChargeMax, 60.0f));
  chargeTimer_ = chargeTotal_ = lo + AIRandom() * (hi - lo);
  RestartEffect(AIStormOffset::kChargeEffect);
  state_ = kCharge;
  vrk::GetDebugStream().Printf("AI %s: charges a storm for %.1f s\n", GetOwner()->GetName().GetText(), chargeTimer_);
}

void UseElectricalStorm::Release() {
  AICore& core = *GetCore();
  Play("estorm_use", 1);
  chargeTotal_ = 0.0f;
  chargeTimer_ = kReleaseTime;
  RestartEffect(AIStormOffset::kReleaseEffect);
  state_ = kRelease;
  const vrk::Vector3 at = PositionOf(GetOwner());
  const float radius = Tune(AIStormOffset::kDamageRadius, kLongest);
  vrk::Creature* found[kMostVictims + 1] = {};
  int count = game::BroadcastGroups::CollectInRange(0, at, radius, found, kMostVictims);
  vrk::Creature* player = vrk::GetPlayerCreature();
  bool listed = false;
  for (int i = 0; i < count; ++i) listed = listed || found[i] == player;
  if (!listed && PlayerAlive(player) && SquaredDistance(PositionOf(player), at) <= radius * radius)
    found[count++] = player;
  vrk::GetDebugStream().Printf("AI %s: releases its storm\n", GetOwner()->GetName().GetText());
  const AITune& tune = core.tune;
  const char* victimEffect = tune.Name(AIStormOffset::kVictimEffect);
  for (int i = 0; i < count; ++i) {
    vrk::Creature* victim = found[i];
    if (victim == nullptr || victim == GetOwner()) continue;
    game::ItemKindQuery side;
    game::SendGameMessage(victim, side);
    if (!IsHostileSide(core.side, side.kind)) continue;
    vrk::GetDebugStream().Printf("AI %s: storm strikes %s\n", GetOwner()->GetName().GetText(),
                                 victim->GetName().GetText());
    game::DamageRequest hit;
    hit.target = victim;
    hit.type = kStormDamageKind;
    hit.amount = kStormDamage;
    hit.position = at;
    hit.attacker = GetOwner();
    game::SendDamage(hit);
    if (victimEffect != nullptr)
      vrk::StartCreatureEffect(vrk::Symbol(victimEffect), victim, tune.I(AIStormOffset::kVictimEffect + 4));
  }
}

void UseElectricalStorm::Finish() {
  GetCore()->stormCooldown = 0.0f;
  SetInactive();
}

void UseElectricalStorm::Process(float dt) {
  if (!StateDone(dt)) return;
  switch (state_) {
    case kApproach:
      StartCharge();
      break;
    case kCharge:
      Release();
      break;
    case kRelease:
      SetState(nullptr, nullptr);
      state_ = kFinish;
      break;
    case kHitReaction:
      if (savedState_ == kApproach) {
        StartApproach();
      } else if (savedState_ == kCharge) {
        // The charge goes on for what is left of it.
        state_ = kCharge;
        Play("ready", 0);
      } else {
        SetState(nullptr, nullptr);
        state_ = kFinish;
      }
      break;
    default:
      Finish();
      break;
  }
}

bool UseElectricalStorm::OnDamage(const vrk::CreatureMessage& message) {
  auto* hit = message.Payload<game::DamageInfo>();
  if (hit == nullptr) return false;
  AICore& core = *GetCore();
  if (hit->type == kEmpHit) {
    if (CombatActorStateData* record = core.combatState.get())
      record->cooldown = Tune(AIStormOffset::kEmpCooldown, 1.0e4f);
    return false;
  }
  chargeTimer_ += StormChargeBonus(Tune(AIStormOffset::kChargeBonus, 1.0e4f), chargeTotal_, hit->amount,
                                   core.pools[0]);
  if (state_ != kHitReaction) {
    savedState_ = state_;
    state_ = kHitReaction;
    GetHitParams react;
    react.core = &core;
    react.hit = hit;
    react.upperBody = 0;
    SetState(&GetHitFactory, &react);
  }
  return true;
}

void UseElectricalStorm::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  core->aiFlags &= ~kAIFlagStorm;
  const float lo = Tune(AIStormOffset::kCooldownMin, 1.0e4f);
  const float hi = std::fmax(lo, Tune(AIStormOffset::kCooldownMax, 1.0e4f));
  core->stormCooldown = lo + AIRandom() * (hi - lo);
  ReleaseNode();
  // A charge cut short ends its endless effect; a released storm's burst
  // runs out by itself.
  if (chargeTotal_ > 0.0f) StopEffect();
  effect_.Reset();
}

bool UseElectricalStorm::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kHit:
      return !IsInactive() && OnDamage(message);
    default:
      return false;
  }
}

vrk::Behavior* UseElectricalStormFactory(vrk::Creature*) { return new UseElectricalStorm; }

}  // namespace sp
