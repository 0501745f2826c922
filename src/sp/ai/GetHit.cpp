#include "sp/ai/GetHit.h"

#include <cmath>

#include "anim/AnimLayerDriver.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr int32_t kEmp = 7;
constexpr int32_t kAllyAlertKind = 5;
constexpr int32_t kImpactBone = 14;
constexpr uint32_t kEffectCodeLaunch = 29;

float HitFloat(const uint8_t* settings, uint32_t at, float fallback) {
  if (settings == nullptr) return fallback;
  const float v = console::wire::GetF32(settings + at);
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

vrk::String GetHit::GetTypeName() const { return vrk::String("gethit"); }

const char* GetHit::ReactionAnimation(int32_t stance, bool fromFront, bool high) {
  switch (stance) {
    case 0:
      if (high) return fromFront ? "gethit_high_front" : "gethit_high_back";
      return fromFront ? "gethit_low_front" : "gethit_low_back";
    case 1:
      return fromFront ? "gethit_kneel_front" : "gethit_kneel_back";
    case 2:
      return "gethit_kneel_front";
    default:
      return nullptr;
  }
}

void GetHit::Initialise(const void* parameters) {
  const auto* p = static_cast<const GetHitParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  if (core == nullptr || p->hit == nullptr) {
    finished_ = true;
    return;
  }
  settings_ = core->Section(1);
  attacker_ = p->hit->attacker;
  upperBody_ = p->upperBody != 0;
  if (vrk::AnimationInst* animation = core->GetAnimation()) {
    savedReactionRate_ = animation->GetLayerRate(ReactionLayer());
    savedBaseRate_ = animation->GetLayerRate(0);
  }
  minimumRepeat_ = FLT_MAX;
  if (core->HitCounts(game::HandleCreature(attacker_))) Apply(*p->hit, true);
  if (!reacting_) finished_ = true;
  core->SetLookMode(0);
}

bool GetHit::ReactionDue(AICore& core, const game::DamageInfo& hit, float damage) {
  ClassFlagQuery flag;
  if (vrk::Creature* owner = core.owner.get()) game::SendGameMessage(owner, flag);
  const float threshold = HitFloat(core.Section(1), AIHitOffset::kThreshold, 0.0f);
  return (damage > threshold && hit.type != kEmp) || (flag.answer != 0 && hit.type == kEmp);
}

bool GetHit::WouldReact(AICore& core, const game::DamageInfo& hit) {
  if (!core.HitCounts(game::HandleCreature(hit.attacker))) return false;
  const int32_t armour = (core.aiFlags & kAIFlagArmour15) != 0 ? 15 : core.armourKind;
  return ReactionDue(core, hit, core.ComputeDamage(hit, armour, false));
}

void GetHit::Apply(game::DamageInfo& hit, bool allowReaction) {
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 at = PositionOf(owner);
  const float heading = owner->GetOrientation().z;
  vrk::Vector3 forward(1.0f, 0.0f, 0.0f);
  vrk::Vector3::RotateZ(forward, heading);
  const vrk::Vector3 toHit(hit.hitPosition.x - at.x, hit.hitPosition.y - at.y, hit.hitPosition.z - at.z);
  fromFront_ = forward.x * toHit.x + forward.y * toHit.y + forward.z * toHit.z > 0.0f;
  hitAngle_ = WrapAngle(std::atan2(toHit.y, toHit.x) - heading + (fromFront_ ? 0.0f : 3.1415927f));

  vrk::Creature* attacker = game::HandleCreature(hit.attacker);
  if (!(attacker_ == hit.attacker)) attacker_ = hit.attacker;
  const int32_t armour = (core->aiFlags & kAIFlagArmour15) != 0 ? 15 : core->armourKind;
  const float damage = core->ComputeDamage(hit, armour, false);
  core->DamageReaction(damage, hit.type, attacker);
  if ((hit.type != kEmp || core->pools[2] > 0.0f) && hit.amount > 0.0f) {
    game::GameEvent alert(owner, core->side, kAllyAlertKind);
    alert.cause = hit.attacker;
    game::BroadcastGroups::SendToGroup4(vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &alert),
                                        owner);
  }
  const bool due = ReactionDue(*core, hit, damage);
  vrk::GetDebugStream().Printf("AI %s: hit for %.1f (health %.1f of %.1f)\n", owner->GetName().GetText(), damage,
                               core->pools[1], core->pools[0]);
  if (core->pools[1] <= 0.0f) {
    core->deathAnimation = vrk::String(AICore::ChooseDeathAnimation(*core, hit.type, fromFront_, hit.hitPart));
    core->hitAngle = hitAngle_;
    core->deathByte = hit.flag;
    core->deathDamageType = hit.type;
    if (!(core->killer == hit.attacker)) core->killer = hit.attacker;
    const vrk::Vector3 bone = owner->GetNodePosition(kImpactBone, nullptr);
    vrk::Vector3 d(bone.x - hit.hitPosition.x, bone.y - hit.hitPosition.y, bone.z - hit.hitPosition.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float strength = damage * 0.05f;
    core->deathImpulse = length > 0.0f ? vrk::Vector3(d.x / length * strength, d.y / length * strength,
                                                      d.z / length * strength)
                                       : vrk::Vector3();
    hit.result = lastResult_ = game::DamageInfo::kResultKilledTarget;
    return;
  }
  hit.result = lastResult_ = game::DamageInfo::kResultTaken;
  if (due && allowReaction) {
    if (core->aimLayerDriver != nullptr) core->aimLayerDriver->ClearDirection();
    vrk::AnimationInst* animation = core->GetAnimation();
    bool started = false;
    if (upperBody_) {
      started = core->PlayNamed(vrk::String("gethit_waist_up"), 3);
      const float rate = HitFloat(settings_, AIHitOffset::kUpperBodyRate, 1.0f);
      if (started && animation != nullptr && std::fabs(rate - 1.0f) > 0.001f && rate > 0.0f) {
        animation->SetLayerRate(0, rate);
        baseRateChanged_ = true;
      }
    } else {
      const bool high = hit.hitPosition.z > at.z + kHighHit;
      const char* name = ReactionAnimation(core->stance, fromFront_, high);
      if (name != nullptr) started = core->PlayNamedWithVariant(vrk::String(name), 0, false);
      if (started) vrk::GetDebugStream().Printf("AI %s: flinches, %s\n", owner->GetName().GetText(), name);
      if (started && animation != nullptr && settings_ != nullptr &&
          console::wire::GetI32(settings_ + AIHitOffset::kTimedReactions) == 1) {
        const float wanted = HitFloat(settings_, AIHitOffset::kReactionTime, 0.0f);
        const float length = animation->GetLayerClipLength(0);
        if (wanted > 0.0f && length > 0.0f) animation->SetLayerRate(0, length / wanted);
      }
    }
    if (started) {
      reacting_ = true;
      finished_ = false;
      elapsed_ = 0.0f;
      minimumRepeat_ = HitFloat(settings_, AIHitOffset::kRepeatInterval, FLT_MAX);
    }
  }
  const int32_t special = settings_ != nullptr ? console::wire::GetI32(settings_ + AIHitOffset::kSpecialFlags) : 0;
  if ((special & 1) != 0) {
    hit.reply = kEffectCodeLaunch;
    core->HitLaunch(vrk::Vector3(hit.hitPosition.x, hit.hitPosition.y, hit.hitPosition.z));
  }
}

void GetHit::Update(float dt) {
  AICore* core = GetCore();
  if (core == nullptr) return;
  elapsed_ += dt;
  if (!alerted_ && elapsed_ > HitFloat(settings_, AIHitOffset::kReactionLimit, FLT_MAX)) {
    core->SetAlertCue(1, true, false);
    alerted_ = true;
  }
  if (!upperBody_) core->MoveStep(dt, nullptr);
  if (!reacting_) return;
  vrk::AnimationInst* animation = core->GetAnimation();
  const int32_t layer = ReactionLayer();
  const vrk::AnimLayerPlayer* player = animation != nullptr ? animation->GetLayerPlayer(layer) : nullptr;
  const bool ended = upperBody_ ? (player == nullptr || (animation->GetLayerResult(layer) & 0x4) != 0)
                                : (core->stepResult & 0x4) != 0;
  if (ended) finished_ = true;
}

bool GetHit::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case aimsg::kProcess:
      Update(message.GetStep());
      return true;
    case aimsg::kEndOfTick:
      if (finished_) SetInactive();
      return true;
    case aimsg::kHit: {
      auto* hit = message.Payload<game::DamageInfo>();
      AICore* core = GetCore();
      if (hit == nullptr || core == nullptr) return false;
      if (minimumRepeat_ >= 0.0f && elapsed_ >= minimumRepeat_) return false;  // a new reaction is the parent's
      if (core->HitCounts(game::HandleCreature(hit->attacker))) Apply(*hit, false);
      return true;
    }
    default:
      return false;
  }
}

void GetHit::Shutdown() {
  vrk::Creature* owner = GetOwner();
  AICore* core = GetCore();
  if (owner == nullptr || core == nullptr) return;
  AttackedBy notice;
  notice.attacker = attacker_;
  notice.upperBody = upperBody_ ? 1 : 0;
  owner->SendMessage(vrk::CreatureMessage(AttackedBy::kId, AttackedBy::kMode, &notice));
  if (vrk::AnimationInst* animation = core->GetAnimation()) {
    if (baseRateChanged_) animation->SetLayerRate(0, savedBaseRate_);
    animation->SetLayerRate(ReactionLayer(), savedReactionRate_);
  }
  if (upperBody_) core->ResetLayer(-1, 3);
  core->SetAlertCue(1, true, false);
  vrk::Creature* attacker = game::HandleCreature(attacker_);
  if (attacker != nullptr && !attacker->IsOutOfWorld()) {
    game::SwarmQuery swarm;
    game::SendGameMessage(attacker, swarm);
    if (swarm.swarmMember != 0) core->Bark("swarm", false);
    BotBarkQuery bot;
    game::SendGameMessage(attacker, bot);
    if (bot.answer != 0) core->Bark("botdom", false);
  }
}

vrk::Behavior* GetHitFactory(vrk::Creature*) { return new GetHit; }

}  // namespace sp
