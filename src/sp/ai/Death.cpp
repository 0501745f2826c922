#include "sp/ai/Death.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/CollisionRegistration.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "anim/AnimationInst.h"
#include "cinematics/CameraManager.h"
#include "collision/WorldSweep.h"
#include "foundation/Random.h"
#include "foundation/WeakRef.h"
#include "game/core/MapManager.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/BodyDrivers.h"
#include "sp/ai/ItemDrops.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/ScriptEvents.h"
#include "sp/scripting/MonsterScriptObject.h"
#include "sp/ai/TopLevelAI.h"
#include "sp/variants/SenseQuery.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureModel.h"
#include "world/models/ModelSetInst.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/LineOfSight.h"
#include "world/creatures/StateStream.h"

namespace sp {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kLongestCorpseTime = 3600.0f;
// The groups a living AI creature belongs to.
constexpr int kLivingGroups[] = {0, 1, 3};
constexpr int32_t kMapIconKind = 2;

// The world's corpses, oldest first. Each death leaves it at its Shutdown,
// so an entry's creature is alive while it is listed.
std::vector<vrk::WeakRef>& Corpses() {
  static std::vector<vrk::WeakRef> list;
  return list;
}

void ForgetCorpse(const vrk::Creature* creature) {
  auto& list = Corpses();
  for (auto it = list.begin(); it != list.end();) {
    vrk::Creature* c = it->Get<vrk::Creature>();
    if (c == nullptr || c == creature) it = list.erase(it);
    else ++it;
  }
}

}  // namespace

int32_t CorpseCount() {
  ForgetCorpse(nullptr);
  return static_cast<int32_t>(Corpses().size());
}

vrk::Creature* CorpseAt(int32_t i) {
  ForgetCorpse(nullptr);
  return i >= 0 && i < static_cast<int32_t>(Corpses().size()) ? Corpses()[static_cast<size_t>(i)].Get<vrk::Creature>()
                                                             : nullptr;
}

bool IsOldestCorpse(const vrk::Creature* creature) {
  ForgetCorpse(nullptr);
  return !Corpses().empty() && Corpses().front().Get<vrk::Creature>() == creature;
}

vrk::String Death::GetTypeName() const { return vrk::String("death"); }

bool Death::PostureOf(const char* animation, bool& onFront) {
  static const vrk::Symbol kBack[] = {vrk::Symbol("death_fall_backward"), vrk::Symbol("death_writhing_on_back")};
  static const vrk::Symbol kFront[] = {vrk::Symbol("death_during_crawl"), vrk::Symbol("death_fall_forward"),
                                       vrk::Symbol("death_twitching_on_front")};
  if (animation == nullptr || animation[0] == '\0') return false;
  const vrk::Symbol name(animation);
  for (const vrk::Symbol& s : kBack) {
    if (s == name) {
      onFront = false;
      return true;
    }
  }
  for (const vrk::Symbol& s : kFront) {
    if (s == name) {
      onFront = true;
      return true;
    }
  }
  return false;
}

float Death::CorpseLimit(float corpseTime, bool playerFar, bool drawn, bool placed) {
  float limit = corpseTime;
  if (playerFar) limit *= 0.5f;
  if (!drawn) limit *= 0.33333334f;
  if (!placed) limit *= 0.25f;
  return limit;
}

void Death::RestoreState(const void* parameters, vrk::StateReader& reader) {
  const auto* p = static_cast<const DeathParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  if (p == nullptr || GetCore() == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  noticesSent_ = reader.ReadBool(false) ? 1 : 0;
  corpseSetUp_ = reader.ReadBool(false) ? 1 : 0;
  SetUp(*p);
}

void Death::SetUp(const DeathParams& p) {
  AICore& core = *GetCore();
  vrk::Creature* owner = GetOwner();
  const AITune& tune = core.tune;
  state_ = kDying;
  corpseTime_ = 0.0f;
  animation_ = tune.I(AIDeathOffset::kPlayAnimation) == 1 ? p.animation : vrk::String();
  firstStep_ = 1;
  effectNode_ = p.effectNode;
  revive_ = p.revive;
  waitForSignal_ = p.waitForSignal;
  removeAtOnce_ = p.removeAtOnce;
  reviveSignal_ = 0;
  bark_ = p.bark;
  bool onFront = liesOnFront_ != 0;
  postureKnown_ = PostureOf(animation_.CStr(), onFront) ? 1 : 0;
  liesOnFront_ = onFront ? 1 : 0;
  vrk::GetDebugStream().Printf("AI %s: killed, dies with %s\n", NameOf(owner),
                               animation_.IsEmpty() ? "no animation" : animation_.CStr());

  core.DeleteMachineGun();
  for (int level : {2, 3, 1}) core.SetAlertCue(level, false, true);
  core.alertState = 0;
  core.pools[3] = 0.0f;
  // What the class leaves where it died (once: not again on a restore).
  if (tune.I(AIDeathOffset::kSpawnOnDeath) != 0 && noticesSent_ == 0) {
    if (const char* spawn = tune.Name(AIDeathOffset::kSpawnClass)) {
      const vrk::Vector4& at = owner->GetPosition();
      const vrk::Vector4& o = owner->GetOrientation();
      vrk::Creature* left = vrk::CreateCreature(spawn, vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(o.x, o.y, o.z),
                                                vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr, vrk::String(), nullptr, owner);
      vrk::GetDebugStream().Printf("AI %s: leaves %s where it died\n", NameOf(owner), left != nullptr ? spawn : "nothing");
    }
  }
  if (revive_ == 0) Corpses().push_back(owner->GetWeakRef());

  core.ReleaseAuxiliary();
  core.ResetLayer(-1, 3);
  if (!animation_.IsEmpty()) core.PlayNamedWithVariant(animation_, 0, false);
  // A creature saved while dying dropped its items already.
  if (noticesSent_ == 0) DropCreatureItems(core.weaponSet.get(), owner, DropRecord::Of(owner), DropTune::Read(tune));

  if (tune.I(AIDeathOffset::kKeepCollision) == 1) EnableCreatureCollision(owner);
  else if (revive_ != 0) DisableCreatureCollision(owner);
  else vrk::RemoveObjectCollision(owner);

  core.SetLookMode(0);
  core.aimLayerDriver = nullptr;
  vrk::GetLineOfSightCache().RemoveCreature(owner);
  const bool quiet = core.deathByte != 0 && tune.I(AIDeathOffset::kQuietDeath) != 0;
  if (bark_ != 0 && !quiet) core.Bark("deth", false);
  for (int group : kLivingGroups) game::BroadcastGroups::Leave(group, owner);
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(owner);
  core.DeleteBodyDriver();
  if (tune.I(AIDeathOffset::kRenderAnimOn) == 1) {
    const int32_t anim = tune.I(AIDeathOffset::kRenderAnim);
    const int32_t frame = tune.I(AIDeathOffset::kRenderAnimFrame);
    if (vrk::ModelSetInst* model = vrk::GetModelSetInst(owner)) model->PlayRenderAnim(anim, frame, 0);
    vrk::GetDebugStream().Printf("AI %s: shows frame %d of render animation %d\n", NameOf(owner), frame, anim);
  }
  core.SetTarget(nullptr);
}

void Death::FirstStep() {
  AICore& core = *GetCore();
  vrk::Creature* owner = GetOwner();
  if (noticesSent_ == 0) {
    const bool quiet = core.deathByte != 0 && core.tune.I(AIDeathOffset::kQuietDeath) != 0;
    game::GameEvent notice;
    notice.creature = owner->GetWeakRef();
    notice.position = owner->GetPosition();
    notice.category = core.side;
    notice.kind = quiet ? 2 : 1;
    notice.cause = core.killer;
    game::BroadcastGroups::SendToGroup4(vrk::CreatureMessage(game::GameEvent::kId, game::GameEvent::kMode, &notice),
                                        owner);
    game::DestroyedNotification destroyed;
    destroyed.creature = owner;
    destroyed.name = owner->GetName();
    game::BroadcastGroups::Send(
        vrk::CreatureMessage(game::DestroyedNotification::kId, game::DestroyedNotification::kMode, &destroyed), owner,
        game::BroadcastGroups::kDestroyed);
  }
  if (vrk::Creature* player = vrk::GetPlayerCreature()) {
    console::Ptr32<vrk::Creature> who(owner);
    player->SendMessage(vrk::CreatureMessage(aimsg::kDeathReport, vrk::CreatureMessage::kModeTargeted, &who));
  }
  firstStep_ = 0;
  noticesSent_ = 1;
}

void Death::Dying(float dt) {
  AICore& core = *GetCore();
  bool ended = false;
  if (!animation_.IsEmpty()) ended = core.MoveStep(dt, nullptr);
  if (core.hitAngle <= kTwoPi && core.tune.I(AIDeathOffset::kTurnToHeading) == 1) {
    vrk::Creature* owner = GetOwner();
    vrk::Vector4 o = owner->GetOrientation();
    float d = (core.hitAngle - o.z) / kTwoPi;
    d = (d - std::floor(d)) * kTwoPi;
    if (d > kPi) d -= kTwoPi;
    const float step = core.GetTurnRate() * dt;
    o.z += std::fmax(-step, std::fmin(step, d));
    owner->SetOrientation(o);
    if (std::fabs(d) < 0.0001f) core.hitAngle = FLT_MAX;
  }
  if (animation_.IsEmpty() || ended) EnterCorpse();
}

void Death::EnterCorpse() {
  AICore& core = *GetCore();
  core.aiState = kAIDead;
  // The corpse keeps the last pose of its death.
  if (vrk::AnimationInst* animation = core.GetAnimation()) animation->SetLayerRate(0, 0.0f);
  if (corpseSetUp_ == 0) {
    vrk::Creature* owner = GetOwner();
    if (const char* effect = core.tune.Name(AIDeathOffset::kCorpseEffect)) {
      vrk::StartCreatureEffect(vrk::Symbol(effect), owner, effectNode_);
      vrk::GetDebugStream().Printf("AI %s: corpse effect %s\n", NameOf(owner), effect);
    }
    // The script hears of the death once per life.
    TopLevelAI* brain = TopLevelAI::Of(owner);
    if (brain != nullptr && brain->TakeDeathEvent()) {
      AIScriptEvent died;
      died.code = AIScriptEvent::kDied;
      if (vrk::Creature* killer = core.killer.Get<vrk::Creature>()) died.subject = killer->GetWeakRef();
      const vrk::Vector4& at = owner->GetPosition();
      died.point = vrk::Vector3(at.x, at.y, at.z);
      if (PostScriptEvent(owner, died)) vrk::GetDebugStream().Printf("AI %s: death event raised\n", NameOf(owner));
    }
  }
  corpseSetUp_ = 1;
  state_ = kCorpse;
  core.hitAngle = FLT_MAX;
  vrk::GetDebugStream().Printf("AI %s: lies dead\n", NameOf(GetOwner()));
}

bool Death::CorpseExpired() const {
  if (removeAtOnce_ != 0) return true;
  vrk::Creature* owner = GetOwner();
  const float corpseTime = GetCore()->tune.Bounded(AIDeathOffset::kCorpseTime, 0.0f, kLongestCorpseTime);
  bool far = false;
  if (vrk::Creature* player = vrk::GetPlayerCreature()) {
    const vrk::Vector4& a = player->GetPosition();
    const vrk::Vector4& b = owner->GetPosition();
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    far = dx * dx + dy * dy + dz * dz > kFarFromPlayer * kFarFromPlayer;
  }
  const uint32_t frame = vrk::GetCreatureFrame();
  const uint32_t drawnAt = owner->GetLastDrawnFrame();
  const bool drawn = drawnAt != vrk::Creature::kNeverDrawn && drawnAt + 1 >= frame;
  const bool placed = owner->GetLookupRegion() != nullptr;
  if (IsOldestCorpse(owner) && CorpseCount() >= kCorpseLimit) return true;
  if (revive_ != 0 && corpseTime_ > 1.0f) return true;
  return corpseTime_ > CorpseLimit(corpseTime, far, drawn, placed);
}

// The fade record gives the fade's seconds; a class without one has its
// corpse removed at once.
void Death::Fade() {
  vrk::Creature* owner = GetOwner();
  const uint8_t* record = GetCore()->tune.Record(AIDeathOffset::kFadeRecord, 4, "death fade");
  const uint32_t drawnAt = owner->GetLastDrawnFrame();
  const bool drawn = drawnAt != vrk::Creature::kNeverDrawn && drawnAt + 1 >= vrk::GetCreatureFrame();
  if (record == nullptr || !drawn) return;
  const float seconds = console::wire::GetF32(record);
  if (!(seconds > 0.0f && seconds < kLongestCorpseTime)) return;
  vrk::PathTrackPayload fade;
  fade.durations.Add(seconds);
  fade.values.Add(vrk::Vector4(1.0f, 1.0f, 1.0f, 0.0f));
  fade.hideWhenTransparent = 1;
  vrk::AttachPathTrack(owner, fade);
  vrk::GetDebugStream().Printf("AI %s: corpse fades out\n", NameOf(owner));
}

void Death::Process(float dt) {
  if (firstStep_ != 0) FirstStep();
  vrk::Creature* owner = GetOwner();
  switch (state_) {
    case kDying:
      Dying(dt);
      break;
    case kCorpse:
      corpseTime_ += dt;
      if (CorpseExpired()) {
        state_ = kFading;
        Fade();
      }
      break;
    case kFading:
      if (owner->GetTimedTrackCount() > 0) break;
      if (revive_ != 0) {
        Hide();
        break;
      }
      vrk::GetDebugStream().Printf("AI %s: corpse removed after %.1f s\n", NameOf(owner), corpseTime_);
      SetInactive();
      vrk::KillCreature(owner);
      break;
    case kWaiting:
      if (reviveSignal_ != 0) {
        reviveSignal_ = 0;
        state_ = kReviving;
      }
      break;
    default:
      Revive(dt);
      break;
  }
}

// A reviving creature waits, unseen, where it was placed.
void Death::Hide() {
  vrk::Creature* owner = GetOwner();
  DisableCreatureCollision(owner);
  if (TopLevelAI* brain = TopLevelAI::Of(owner)) {
    const vrk::Vector3& at = brain->GetSavedPosition();
    const vrk::Vector3& o = brain->GetSavedOrientation();
    owner->SetPositionOrientation(vrk::Vector4(at.x, at.y, at.z, 1.0f), vrk::Vector4(o.x, o.y, o.z, 0.0f));
  }
  owner->ForceProcess();
  vrk::GetLineOfSightCache().RemoveCreature(owner);
  PerceptionSensor::SetVisibleOfAll(owner->GetName(), false);
  auto* script = dynamic_cast<MonsterScriptObject*>(owner->GetScriptObject());
  if (PerceptionSensor* own = script != nullptr ? script->GetSensor() : nullptr) own->SetVisibleOfEvery(false);
  state_ = waitForSignal_ != 0 ? kWaiting : kReviving;
  vrk::GetDebugStream().Printf("AI %s: waits to revive%s\n", NameOf(owner), waitForSignal_ != 0 ? " for the signal" : "");
}

bool Death::InView(const vrk::Vector3& point) {
  vrk::CameraManager* cameras = vrk::CameraManager::Get();
  if (cameras == nullptr || cameras->GetCurrentCamera() == nullptr) return false;
  float u = 0.0f, v = 0.0f;
  return cameras->ProjectToScreen(point, u, v) != 0 && u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

void Death::Revive(float dt) {
  AICore& core = *GetCore();
  vrk::Creature* owner = GetOwner();
  const vrk::Vector4& p = owner->GetPosition();
  if (InView(vrk::Vector3(p.x, p.y, p.z))) return;
  EnableCreatureCollision(owner);
  core.EnsureGroundProbe();
  if (SenseResult* probe = core.groundProbe.get()) {
    const vrk::Vector3 ground = probe->position;
    owner->SetPosition(vrk::Vector4(ground.x, ground.y, ground.z, p.w));
  }
  if (TopLevelAI* brain = TopLevelAI::Of(owner)) brain->Revive();
  if (const uint8_t* sight = core.Section(0)) {
    auto* script = dynamic_cast<MonsterScriptObject*>(owner->GetScriptObject());
    if (PerceptionSensor* own = script != nullptr ? script->GetSensor() : nullptr) {
      own->SetSightParameterB(console::ToAddr(sight + AIBodyOffset::kSight));
    }
  }
  core.hitAngle = FLT_MAX;
  if (vrk::AnimationInst* animation = core.GetAnimation()) animation->SetLayerRate(0, 1.0f);
  core.PlayNamed(vrk::String("idle"), 0);
  core.MoveStep(dt, nullptr);
  vrk::PathTrackPayload show;
  show.durations.Add(0.5f);
  show.values.Add(vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
  show.hideWhenTransparent = 1;
  vrk::AttachPathTrack(owner, show);
  for (int group : kLivingGroups) game::BroadcastGroups::Join(group, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIconKind);
  vrk::GetDebugStream().Printf("AI %s: revives at %.1f,%.1f,%.1f\n", NameOf(owner), owner->GetPosition().x,
                               owner->GetPosition().y, owner->GetPosition().z);
  SetInactive();
}

bool Death::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) {
        reply->identity = state_ == kDying ? kWatchDying : kWatchCorpse;
      }
      return true;
    case aimsg::kReviveSignal:
      reviveSignal_ = 1;
      return true;
    default:
      return false;
  }
}

void Death::Shutdown() { ForgetCorpse(GetOwner()); }

void Death::SaveState(vrk::StateWriter& writer) {
  writer.WriteBool(noticesSent_ != 0);
  writer.WriteBool(corpseSetUp_ != 0);
}

// ---------------------------------------------------------------------------
// ballistic

namespace {

// The flying body where the class gives none of its own.
game::MoverParameters DefaultBody() {
  game::MoverParameters body{};
  body.weight = 180.0f;
  body.friction = 0.6f;
  body.restitution = 0.15f;
  body.maximumSpin = 15.0f;
  body.eventThreshold = 1.0e9f;
  body.inertiaScale = 1.0f;
  body.wakeFactor = 1.0f;
  return body;
}

float Wrapped(float a) {
  float d = (a + kPi) / kTwoPi;
  d = (d - std::floor(d)) * kTwoPi - kPi;
  return d <= -kPi ? d + kTwoPi : d;
}

bool LaunchedByVehicle(const vrk::Creature* launcher) {
  const vrk::Behavior* main = launcher != nullptr ? launcher->GetMainBehavior() : nullptr;
  return main != nullptr && main->GetTypeName().Compare("vehicle") == 0;
}

float Length(const vrk::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The solid world geometry a flight stops at.
constexpr uint32_t kWorldMask = 0x10000000;
// A surface whose normal's height is at least this is ground to land on;
// a steeper one is a wall, which the body is kept this far from.
constexpr float kGround = 0.7f;
constexpr float kWallGap = 1.0f;

}  // namespace

Ballistic::Ballistic() = default;
Ballistic::~Ballistic() = default;

vrk::String Ballistic::GetTypeName() const { return vrk::String("ballistic"); }

bool Ballistic::Launch(const vrk::Vector3& impulse, bool fromVehicle, float heading, vrk::Vector3& velocity,
                       float& speed, float& facing) {
  const vrk::Vector3 third(impulse.x * 0.33333334f, impulse.y * 0.33333334f, impulse.z * 0.33333334f);
  const float length = Length(third);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  const float lo = fromVehicle ? kSlowestFromVehicle : kSlowest;
  const float hi = fromVehicle ? kFastestFromVehicle : kFastest;
  speed = std::fmin(std::fmax(length, lo), hi);
  velocity = vrk::Vector3(third.x / length * speed, third.y / length * speed, third.z / length * speed);
  const float yaw = std::atan2(velocity.y, velocity.x);
  facing = std::fabs(Wrapped(yaw - heading)) > kPi * 0.5f ? yaw + kPi : yaw;
  return true;
}

float Ballistic::SpinRate(float speed, bool fromVehicle, float random) {
  const float lo = fromVehicle ? kSlowestFromVehicle : kSlowest;
  const float hi = fromVehicle ? kFastestFromVehicle : kFastest;
  return (1.5f + 3.5f * (speed - lo) / (hi - lo)) * random;
}

void Ballistic::RestoreState(const void* parameters, vrk::StateReader& reader) {
  const auto* p = static_cast<const BallisticParams*>(parameters);
  AICore::AttachBehaviour(this, p != nullptr ? p->core : nullptr);
  AICore* core = GetCore();
  vrk::Creature* owner = GetOwner();
  if (core == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  if (TopLevelAI* brain = TopLevelAI::Of(owner)) {
    revive_ = brain->RevivesAfterDeath() ? 1 : 0;
    reviveOnSignal_ = brain->RevivesOnSignal() ? 1 : 0;
  }
  delete core->groundProbe.get();
  core->groundProbe = nullptr;
  DisableCreatureCollision(owner);
  const int32_t saved = reader.ReadInt(0);
  if (saved != 0) {
    // Restored after the flight: it lies where it was saved.
    core->PlayNamedWithVariant(vrk::String("ballistic_back_dead"), 0, false);
    mode_ = saved == kLanded ? kLanded : kHandedOver;
    return;
  }
  Start(*p);
}

void Ballistic::Start(const BallisticParams& p) {
  AICore& core = *GetCore();
  vrk::Creature* owner = GetOwner();
  const vrk::Vector3 impulse = p.launch != nullptr ? vrk::Vector3(p.launch->impulse[0], p.launch->impulse[1], p.launch->impulse[2]) : vrk::Vector3();
  const bool fromVehicle = p.launch != nullptr && LaunchedByVehicle(p.launch->launcher.get());
  vrk::Vector3 velocity;
  float speed = 0.0f, facing = 0.0f;
  // A launch without a direction throws the creature up where it stands.
  if (!Launch(impulse, fromVehicle, owner->GetOrientation().z, velocity, speed, facing)) {
    Launch(vrk::Vector3(0.0f, 0.0f, 1.0f), fromVehicle, owner->GetOrientation().z, velocity, speed, facing);
    facing = owner->GetOrientation().z;
  }
  const vrk::Vector4& at = owner->GetPosition();
  owner->SetPositionOrientation(vrk::Vector4(at.x, at.y, at.z + kLift, at.w), vrk::Vector4(0.0f, 0.0f, facing, 0.0f));
  owner->UpdateTransform();
  UseBallisticBox(owner);

  const uint8_t* own = core.tune.IsValid() ? core.tune.Block() + AIDeathOffset::kBallisticBody : nullptr;
  const game::MoverParameters* checked = nullptr;
  if (own != nullptr && console::wire::GetF32(own) > 0.0f) {
    checked = game::CheckMoverParameters(own, core.tune.Extent(), "ballistic body");
  }
  // A body that cannot turn (no inertia) would tumble into numbers that
  // are none: the default body flies instead.
  if (checked != nullptr && !(checked->inertiaScale > 0.0f && std::isfinite(checked->inertiaScale))) {
    vrk::ReportError("AI %s: the ballistic body's inertia scale is unusable; the default body flies\n", NameOf(owner));
    checked = nullptr;
  }
  bodyParameters_ = checked != nullptr ? *checked : DefaultBody();
  body_ = std::make_unique<game::RigidBodyMover>(owner, bodyParameters_, nullptr, true);
  const float yaw = std::atan2(velocity.y, velocity.x);
  const vrk::Vector3 axis(-std::sin(yaw), std::cos(yaw), 0.0f);
  const float rate = SpinRate(speed, fromVehicle, vrk::RandomFloat(0.8f, 1.3f));
  body_->SetMotionState(body_->GetMatrix(),
                        vrk::Vector3(velocity.x * kBodyScale, velocity.y * kBodyScale, velocity.z * kBodyScale),
                        vrk::Vector3(axis.x * rate, axis.y * rate, axis.z * rate));
  body_->Start();

  const vrk::Vector4& from = owner->GetPosition();
  start_ = vrk::Vector3(from.x, from.y, from.z);
  core.PlayNamedWithVariant(vrk::String("ballistic"), 0, false);
  core.Bark("deth", false);
  wasForced_ = (owner->GetStateWord() & vrk::Creature::kForceProcess) != 0 ? 1 : 0;
  owner->ForceProcess();
  vrk::GetDebugStream().Printf("AI %s: thrown at %.0f units/s, facing %.2f\n", NameOf(owner), speed * kBodyScale,
                               facing);
}

// A game that has the "ballisticbox" class gives every flying body that
// class's collision in place of the creature's own.
void Ballistic::UseBallisticBox(vrk::Creature* owner) {
  const vrk::CreatureFactory* box = vrk::FindExistingCreatureFactory(vrk::Symbol("ballisticbox"));
  const vrk::CollisionModel* chain = box != nullptr ? box->GetCollisionModel() : nullptr;
  if (chain == nullptr) return;
  vrk::RemoveObjectCollision(owner);
  const vrk::String name(owner->GetName().GetText());
  if (vrk::AddObjectCollision(owner, chain, true, &name, 0) == nullptr) return;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::GetDebugStream().Printf("AI %s: flies in the ballistic box (category 0x%x, mask 0x%x)\n", NameOf(owner),
                               category, mask);
}

void Ballistic::SetMode(int32_t mode) {
  if (mode == kLanded) {
    body_.reset();
    vrk::RemoveObjectCollision(GetOwner());
  }
  mode_ = mode;
}

// Moves the creature back to the point to, out of the wall of normal n
// (the body with it), and takes away the body's speed into the wall and
// its spin.
void Ballistic::StopAtWall(const vrk::Vector3& to, const vrk::Vector3& n) {
  vrk::Creature* owner = GetOwner();
  const vrk::Vector4 at = owner->GetPosition();
  vrk::Matrix m = body_->GetMatrix();
  m.m[3][0] += to.x - at.x;
  m.m[3][1] += to.y - at.y;
  m.m[3][2] += to.z - at.z;
  vrk::Vector3 v = body_->GetVelocity();
  const float into = v.x * n.x + v.y * n.y + v.z * n.z;
  if (into < 0.0f) v = vrk::Vector3(v.x - n.x * into, v.y - n.y * into, v.z - n.z * into);
  body_->SetMotionState(m, v, vrk::Vector3());
  owner->SetPosition(vrk::Vector4(to.x, to.y, to.z, at.w));
  vrk::GetDebugStream().Printf("AI %s: hits a wall at %.1f,%.1f,%.1f\n", NameOf(owner), to.x, to.y, to.z);
}

void Ballistic::Land() {
  vrk::Creature* owner = GetOwner();
  // The body's forward axis: up means it lies on its back.
  const vrk::Matrix& m = body_ != nullptr ? body_->GetMatrix() : vrk::Matrix::kIdentity;
  const bool onBack = m.m[0][2] > 0.0f;
  if (GetCore()->tune.I(AIDeathOffset::kLandingPose) == 1) {
    GetCore()->PlayNamedWithVariant(vrk::String(onBack ? "ballistic_back_dead" : "ballistic_front_dead"), 0, false);
  }
  const vrk::Vector4& at = owner->GetPosition();
  vrk::GetDebugStream().Printf("AI %s: lands at %.1f,%.1f,%.1f%s\n", NameOf(owner), at.x, at.y, at.z,
                               stuck_ != 0 ? " (stuck)" : "");
  SetMode(kLanded);
}

void Ballistic::Process(float dt) {
  AICore& core = *GetCore();
  vrk::Creature* owner = GetOwner();
  flightTime_ += dt;
  if (moved_ != 0) movingTime_ += dt;
  sinceMove_ += dt;
  core.Step(dt, nullptr, nullptr);
  if (mode_ == kFlying) {
    if (body_ == nullptr) {
      SetMode(kLanded);
      return;
    }
    const vrk::Vector4 before = owner->GetPosition();
    body_->Step(dt, vrk::Vector3(), vrk::Vector3(), true, false);
    // The creature's own collision is off while it flies: the flight
    // stops at the world geometry its move meets, on the ground; a wall
    // only stops it going on that way, and it falls from there.
    const vrk::Vector4 after = owner->GetPosition();
    vrk::Vector3 end(after.x, after.y, after.z);
    vrk::CollisionSummary met;
    if (vrk::CollideLineSegmentAndWorld(vrk::Vector3(before.x, before.y, before.z), end, owner, nullptr, &met,
                                        kWorldMask, 2)) {
      // The face's normal, unit length, turned against the move.
      const float length = Length(met.normal);
      vrk::Vector3 n = length > 0.0f ? vrk::Vector3(met.normal.x / length, met.normal.y / length, met.normal.z / length)
                                     : vrk::Vector3(0.0f, 0.0f, 1.0f);
      const vrk::Vector3 move(after.x - before.x, after.y - before.y, after.z - before.z);
      if (n.x * move.x + n.y * move.y + n.z * move.z > 0.0f) n = vrk::Vector3(-n.x, -n.y, -n.z);
      if (!(n.z < kGround)) {
        owner->SetPosition(vrk::Vector4(end.x, end.y, end.z, after.w));
        Land();
        return;
      }
      StopAtWall(vrk::Vector3(end.x + n.x * kWallGap, end.y + n.y * kWallGap, end.z + n.z * kWallGap), n);
    }
    if (movingTime_ > kStuckTime && sinceMove_ < kSettle) stuck_ = 1;
    if (!body_->IsActive() || stuck_ != 0) {
      Land();
      return;
    }
    const vrk::Vector4& at = owner->GetPosition();
    const float dx = at.x - start_.x, dy = at.y - start_.y, dz = at.z - start_.z;
    if (dx * dx + dy * dy + dz * dz > kFarthest * kFarthest) {
      core.PlayNamedWithVariant(vrk::String("ballistic_back_dead"), 0, false);
      SetMode(kLanded);
    }
    return;
  }
  if (mode_ == kLanded) {
    settle_ -= dt;
    if (settle_ > 0.0f) return;
    const vrk::Matrix m = owner->GetMatrixOrDefault();
    mode_ = kHandedOver;
    DeathParams death;
    death.core = &core;
    death.bark = 0;
    death.effectNode = core.tune.I(AIDeathOffset::kBallisticEffectNode);
    death.revive = revive_;
    death.waitForSignal = reviveOnSignal_;
    death.removeAtOnce = std::fabs(m.m[0][2]) < 0.707f || stuck_ != 0 ? 1 : 0;
    SetState(&DeathFactory, &death);
    return;
  }
  const vrk::Behavior* death = GetNext();
  if (death == nullptr || death->IsInactive()) SetInactive();
}

bool Ballistic::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kTransformSet:
      if (body_ != nullptr) body_->HandleMessage(message);
      if (mode_ == kFlying && secondPosePending_ != 0 && flightTime_ > kSecondPose) {
        GetCore()->PlayNamedWithVariant(vrk::String("ballistic2"), 0, false);
        secondPosePending_ = 0;
      }
      sinceMove_ = 0.0f;
      moved_ = 1;
      return true;
    case aimsg::kRigidBodyNotice:
    case aimsg::kMassQuery:
      if (body_ != nullptr) body_->HandleMessage(message);
      return true;
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kWatchKindQuery:
      if (auto* reply = message.Payload<game::IdentifyQuery>()) {
        reply->identity = mode_ == kHandedOver ? Death::kWatchCorpse : Death::kWatchDying;
      }
      return true;
    default:
      return false;
  }
}

void Ballistic::Shutdown() {
  body_.reset();
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (revive_ != 0 || reviveOnSignal_ != 0) {
    // The bone spheres record: the bone's name, then {radius, point} twice.
    const AITune& tune = GetCore()->tune;
    constexpr uint32_t kSpheres = 0x898;
    BallisticSpheres spheres;
    spheres.bone = tune.Name(kSpheres);
    spheres.radiusA = tune.F(kSpheres + 4);
    spheres.pointA = vrk::Vector3(tune.F(kSpheres + 8), tune.F(kSpheres + 12), tune.F(kSpheres + 16));
    spheres.radiusB = tune.F(kSpheres + 20);
    spheres.pointB = vrk::Vector3(tune.F(kSpheres + 24), tune.F(kSpheres + 28), tune.F(kSpheres + 32));
    SetUpBallisticCollision(owner, spheres);
  }
  if (wasForced_ == 0) owner->ClearForceProcess();
}

void Ballistic::SaveState(vrk::StateWriter& writer) { writer.WriteInt(mode_); }

bool BallisticPathClear(vrk::Creature* creature, const vrk::Vector3& direction) {
  if (creature == nullptr) return false;
  const float flat = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  if (!(flat > 0.0f)) return false;
  const vrk::Vector4& at = creature->GetPosition();
  const vrk::Vector3 from(at.x, at.y, at.z + 60.0f);
  vrk::Vector3 to(from.x + direction.x / flat * 180.0f, from.y + direction.y / flat * 180.0f, from.z);
  return !vrk::CollideLineSegmentAndWorld(from, to, creature, nullptr, nullptr, 0x40, 2);
}

vrk::Behavior* DeathFactory(vrk::Creature*) { return new Death; }
vrk::Behavior* BallisticFactory(vrk::Creature*) { return new Ballistic; }

}  // namespace sp
