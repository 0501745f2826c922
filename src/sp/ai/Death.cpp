#include "sp/ai/Death.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/CollisionRegistration.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "anim/AnimationInst.h"
#include "foundation/WeakRef.h"
#include "game/core/MapManager.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/BodyDrivers.h"
#include "sp/ai/ItemDrops.h"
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

const char* NameOf(const vrk::Creature* c) { return c != nullptr ? c->GetName().GetText() : "?"; }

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
    default:
      if (owner->GetTimedTrackCount() > 0) break;
      vrk::GetDebugStream().Printf("AI %s: corpse removed after %.1f s\n", NameOf(owner), corpseTime_);
      SetInactive();
      vrk::KillCreature(owner);
      break;
  }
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

vrk::Behavior* DeathFactory(vrk::Creature*) { return new Death; }

}  // namespace sp
