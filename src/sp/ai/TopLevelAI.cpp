#include "sp/ai/TopLevelAI.h"

#include <cmath>

#include "anim/AnimClass.h"
#include "anim/AnimationInst.h"
#include "collision/CollisionModel.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/core/MapManager.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/planner/ProximitySensor.h"
#include "platform/TuneData.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/ai/Watchables.h"
#include "sp/variants/AnimAdditions.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

using namespace aimsg;

constexpr float kLargest = 3.4028235e38f;
constexpr float kPoolLimit = 1.0e6f;
constexpr int32_t kMapIconKind = 2;
constexpr int32_t kLipSyncLayer = 4;
// The class resource's words (the creature's placement properties).
constexpr uint32_t kClassFloat = 0x3C;
constexpr uint32_t kSightingMode = 0x50;
constexpr uint32_t kRevive = 0x18;
constexpr uint32_t kReviveOnSignal = 0x1C;
constexpr uint32_t kGuardZoneCount = 0x58;
constexpr uint32_t kGuardZoneNames = 0x5C;
constexpr int32_t kMaxGuardZones = 8;
constexpr int32_t kMaxGrenadeCandidates = 64;
// The box, as big as the player's, by which damage volumes find it.
constexpr float kHazardSensorRadius = 10.0f;

// Adds to the pool whose maximum is pools[index] (its value follows it)
// while there is room and the creature lives; whether it was taken.
bool AddToPool(AICore& core, int index, float amount) {
  float& value = core.pools[index + 1];
  if (core.aiState == kAIDead || !(amount > 0.0f) || !(value < core.pools[index])) return false;
  value = std::fmin(value + amount, core.pools[index]);
  return true;
}

bool IsLive(const vrk::Creature* c) {
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                             vrk::Creature::kUnbirthed | vrk::Creature::kSuspended;
  return c != nullptr && (c->GetStateWord() & kGone) == 0;
}

// The four words of the class resource, read when it holds them.
struct ClassResource {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  vrk::RecordExtent extent;
  int32_t I(uint32_t at) const { return data != nullptr && at + 4 <= size ? console::wire::GetI32(data + at) : 0; }
  float F(uint32_t at) const { return data != nullptr && at + 4 <= size ? console::wire::GetF32(data + at) : 0.0f; }
};

ClassResource ResourceOf(const vrk::Creature* c) {
  ClassResource r;
  vrk::TuneData* record = c->GetBirthParameters().GetShared();
  if (record == nullptr || record->GetData() == nullptr) return r;
  r.data = record->GetData();
  r.size = record->GetSize();
  r.extent = vrk::RecordExtent(record);
  return r;
}

float PoolValue(float v) { return std::isfinite(v) ? std::fmax(0.0f, std::fmin(v, kPoolLimit)) : 0.0f; }

}  // namespace

int32_t SideFromTune(int32_t enumerated) {
  switch (enumerated) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    case 3: return 5;
    case 4: return 6;
    case 5: return 0;
    case 8: return 4;
    case 9: return 14;
    case 10: return 16;
    case 11: return 15;
    default: return 20;
  }
}

int32_t SideFlagOf(int32_t side) {
  switch (side) {
    case 1: case 3: case 5: case 6: case 14: case 15:
      return 1;
    case 2: case 4: case 16:
      return 0;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------
// The base

TopLevelAIBase::~TopLevelAIBase() = default;

bool TopLevelAIBase::PassesDeadGate(uint32_t id) {
  return id == kDebugStateName || id == kPush || id == kProcess || id == kWatchKindQuery || id == kSideQuery ||
         id == kReviveSignal;
}

bool TopLevelAIBase::HandleMessage(const vrk::CreatureMessage& message) {
  AICore& core = Core();
  const uint32_t id = message.GetId();
  if (core.aiState == kAIDead && !PassesDeadGate(id)) return false;
  vrk::Creature* owner = GetOwner();
  AIWeaponSet* weapons = core.weaponSet.get();
  switch (id) {
    case kKilled:
      if (weapons != nullptr) weapons->KillWeapons();
      return true;
    case kEntityQuery:
      return true;
    case kDebugStateName:
      return false;
    case kOutOfWorld: {
      const auto* payload = message.Payload<vrk::OutOfWorldPayload>();
      const bool out = payload != nullptr && payload->outOfWorld != 0;
      if (owner != nullptr) owner->SetOutOfWorld(out);
      if (weapons != nullptr) {
        if (out) weapons->HideAll();
        else weapons->ShowDrawn();
      }
      return false;  // the engine's own handling runs too
    }
    case kProcess:
      return true;
    case kLipSync: {
      // Without a resource the lip-sync layer stops.
      vrk::AnimationInst* animation = core.GetAnimation();
      if (message.payload == nullptr && animation != nullptr && owner != nullptr) {
        owner->ClearSecondFlagBits((1u << 7) | (1u << 8));
        animation->PlayAnimationIndex(-1, owner, kLipSyncLayer);
      }
      return true;
    }
    case kSideQuery:
      if (auto* query = message.Payload<game::ItemKindQuery>()) query->kind = core.side;
      return true;
    case kWeaponRequest:
      if (const auto* request = message.Payload<WeaponRequest>(); request != nullptr && weapons != nullptr) {
        if (request->kind == 1) {
          weapons->Draw(request->slot);
        } else if (request->kind == 2) {
          weapons->Sheathe(request->slot);
        }
      }
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The brain

TopLevelAI::TopLevelAI() = default;

TopLevelAI::~TopLevelAI() {
  ReleaseHazardSensor();
  if (AIWeaponSet* weapons = core_.weaponSet.get()) weapons->DestroyWeapons();
}

void TopLevelAI::ReleaseHazardSensor() {
  delete hazardSensor_;
  hazardSensor_ = nullptr;
}

vrk::String TopLevelAI::GetTypeName() const { return vrk::String("toplevelai"); }

TopLevelAI* TopLevelAI::Of(const vrk::Creature* creature) {
  vrk::Behavior* main = creature != nullptr ? creature->GetMainBehavior() : nullptr;
  if (main == nullptr || main->GetFactory() != &TopLevelAIFactory) return nullptr;
  return static_cast<TopLevelAI*>(main);
}

void TopLevelAI::Initialise(const void*) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  AITune tune = AITune::Of(owner);
  if (!tune.IsValid()) {
    // Reported by the tune's reader: the creature stays inert.
    vrk::GetDebugStream().Printf("AI %s: no usable tune record; the creature stays inert\n",
                                 owner->GetName().GetText());
    return;
  }
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
  owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  core_.owner = owner;
  core_.tune = tune;
  core_.modelSlot = new AnimatedModelSlot(owner->GetName());
  core_.reserved = 0;
  core_.side = SideFromTune(tune.I(AITuneOffset::kSide));
  static const char* const kBodyTypes[] = {"", "", "walker", "female", "largemale", "normalmale"};
  const int32_t skeleton = tune.I(AITuneOffset::kSkeletonType);
  if (skeleton == 0 || (skeleton >= 2 && skeleton <= 5)) core_.bodyType = vrk::Symbol(kBodyTypes[skeleton]);
  core_.movementClass = tune.I(AITuneOffset::kMovementClass);
  if (core_.movementClass < 0 || core_.movementClass > 3) core_.movementClass = 0;
  core_.pools[0] = PoolValue(tune.F(AITuneOffset::kPoolAMaximum));
  const float start = PoolValue(tune.F(AITuneOffset::kPoolAStart));
  core_.pools[1] = start > 0.0f ? start : core_.pools[0];
  core_.pools[2] = core_.pools[3] = PoolValue(tune.F(AITuneOffset::kPoolB));
  core_.aiState = kAIActive;
  const uint32_t flagOffsets[4] = {AITuneOffset::kFlagBit0, AITuneOffset::kFlagBit1, AITuneOffset::kFlagBit2,
                                   AITuneOffset::kFlagBit3};
  core_.aiFlags = 0;
  for (uint32_t bit = 0; bit < 4; ++bit)
    if (tune.I(flagOffsets[bit]) == 1) core_.aiFlags |= 1u << bit;
  if (const uint8_t* hit = core_.Section(1)) core_.armourKind = console::wire::GetI32(hit + AIHitOffset::kArmourKind);
  deathValue_ = tune.I(AITuneOffset::kDeathValue);
  core_.deathAnimation = vrk::String("unknown_death");
  deathPending_ = 1;
  const ClassResource resource = ResourceOf(owner);
  sightingReactionMode_ = resource.I(kSightingMode);

  const auto* section = reinterpret_cast<const WeaponSection*>(tune.Block() + AITuneOffset::kWeaponSection);
  auto* weapons = new AIWeaponSet(owner, section, tune.Extent());
  if (weapons != nullptr) {
    core_.weaponSet = weapons;
    weapons->CreateWeapons();
  }
  longRange_ = tune.I(AITuneOffset::kLongRange);

  const vrk::Vector4& o = owner->GetOrientation();
  core_.home = savedPosition_ = returnPosition_ = PositionOf(owner);
  homeOrientation_ = savedOrientation_ = vrk::Vector3(o.x, o.y, o.z);
  classFloat_ = resource.F(kClassFloat);

  const float factor = tune.F(AITuneOffset::kTimeFactor);
  if (factor != 1.0f && std::isfinite(factor) && factor > 0.0f) {
    core_.timeScale = new TimeScaleController(5, owner->GetSkeletonInstance(), factor);
    timeScaleFactor_ = factor;
  }
  core_.modelSlot->SetDescriptor(reinterpret_cast<const AnimSlotDescriptor*>(tune.Block() + AITuneOffset::kModelSlot), 9);
  SetUpGuardZones();
  const int32_t flag = SideFlagOf(core_.side);
  if (flag >= 0) sideFlag_[0] = sideFlag_[1] = flag;
  AICore::AttachBehaviour(this, &core_);

  // The class's sense points: four {node, offset} records.
  if (vrk::MotionParams* motion = owner->GetMotionParams()) {
    motion->points.Clear();
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t at = AITuneOffset::kSenseRecords + 16 * i;
      vrk::MotionParams::SensePoint point;
      point.node = tune.I(at);
      point.offset = vrk::Vector3(tune.F(at + 4), tune.F(at + 8), tune.F(at + 12));
      motion->points.Add(point);
    }
  }

  for (int group : {0, 1, 3, 4}) game::BroadcastGroups::Join(group, owner);
  if (core_.side != 1) game::BroadcastGroups::Join(6, owner);
  if (tune.I(AITuneOffset::kGroup13) != 0) game::BroadcastGroups::Join(13, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIconKind);
  if (ProximitySet* set = GetTriggerProximitySet(); set != nullptr && hazardSensor_ == nullptr)
    hazardSensor_ = ProximitySensor::Create(set, owner, ProximitySensor::kSwept, kHazardSensorRadius);
  owner->UpdateLighting(true);
  core_.attachedEffectWanted =
      tune.Name(AITuneOffset::kSections[7] + AIEffectOffset::kEffectName) != nullptr ? 1 : 0;
  core_.CreateAlertCues();
  ready_ = true;
}

void TopLevelAI::SetUpGuardZones() {
  guardZones_.clear();
  zoneMin_ = vrk::Vector3(kLargest, kLargest, kLargest);
  zoneMax_ = vrk::Vector3(-kLargest, -kLargest, -kLargest);
  vrk::Creature* owner = GetOwner();
  const ClassResource resource = ResourceOf(owner);
  const int32_t count = resource.I(kGuardZoneCount);
  if (count <= 0) return;
  if (count > kMaxGuardZones) {
    vrk::ReportError("AI %s: %d guard zones, more than the %d a creature may have\n", owner->GetName().GetText(),
                     count, kMaxGuardZones);
    return;
  }
  const auto* names = vrk::CheckedRecords(
      console::Ptr32<const uint32_t>::FromRaw(static_cast<uint32_t>(resource.I(kGuardZoneNames))), count,
      resource.extent, "AI guard zones", "zone names");
  if (names == nullptr) return;
  bool inside = false;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = vrk::CheckedText(console::Ptr32<const char>::FromRaw(names[i]), resource.extent, "AI guard zones");
    vrk::Creature* zone = name != nullptr ? vrk::FindCreatureByName(vrk::Symbol(name), owner->GetRegion()) : nullptr;
    const vrk::CollisionModel* model = zone != nullptr ? zone->GetCollisionModel() : nullptr;
    if (model == nullptr) continue;
    guardZones_.push_back(zone->GetWeakRef());
    vrk::Vector3 lo, hi;
    model->GetWorldBox(zone->GetMatrixOrDefault(), lo, hi);
    zoneMin_ = vrk::Vector3(std::fmin(zoneMin_.x, lo.x), std::fmin(zoneMin_.y, lo.y), std::fmin(zoneMin_.z, lo.z));
    zoneMax_ = vrk::Vector3(std::fmax(zoneMax_.x, hi.x), std::fmax(zoneMax_.y, hi.y), std::fmax(zoneMax_.z, hi.z));
    const vrk::Vector3 at = PositionOf(owner);
    if (at.x > lo.x && at.x < hi.x && at.y > lo.y && at.y < hi.y && at.z > lo.z && at.z < hi.z) inside = true;
  }
  if (!inside) guardZones_.clear();
}

bool TopLevelAI::PointInGuardZones(const vrk::Vector3& p) const {
  if (guardZones_.empty()) return true;
  if (!(p.x > zoneMin_.x && p.x < zoneMax_.x && p.y > zoneMin_.y && p.y < zoneMax_.y && p.z > zoneMin_.z &&
        p.z < zoneMax_.z)) {
    return false;
  }
  for (const vrk::WeakRef& ref : guardZones_) {
    auto* zone = ref.Get<vrk::Creature>();
    const vrk::CollisionModel* model = zone != nullptr ? zone->GetCollisionModel() : nullptr;
    if (model == nullptr) continue;
    vrk::Vector3 lo, hi;
    model->GetWorldBox(zone->GetMatrixOrDefault(), lo, hi);
    if (p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z) return true;
  }
  return false;
}

void TopLevelAI::Shutdown() {
  vrk::Creature* owner = GetOwner();
  ReleaseHazardSensor();
  Watchables::Remove(owner);
  game::BroadcastGroups::LeaveAll(owner);
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(owner);
  if (AIWeaponSet* weapons = core_.weaponSet.get()) weapons->DestroyWeapons();
}

int32_t TopLevelAI::ImpactKind(int32_t current) const {
  const int32_t enumerated = core_.tune.I(AITuneOffset::kSide);
  if (enumerated == 10) return 32;
  if (enumerated == 9 || enumerated == 11) return 33;
  if (core_.tune.I(AITuneOffset::kClassFlag) != 0) return 32;
  if (core_.movementClass == 0) return 16;
  if (core_.movementClass == 1) return 34;
  return current;
}

void TopLevelAI::SendDomination(int32_t value) {
  for (const vrk::WeakRef& ref : dominationListeners_) {
    game::ShowOrHide notice;
    notice.shown = static_cast<uint8_t>(value);
    game::SendGameMessage(ref.Get<vrk::Creature>(), notice);
  }
}

void TopLevelAI::ChangeAllegiance(int32_t value) {
  vrk::Creature* owner = GetOwner();
  const int32_t before = core_.side;
  if (value == 0) {
    game::BroadcastGroups::Join(6, owner);
    if (core_.side == 1) core_.side = 3;
    else if (core_.side == 7) core_.side = 4;
  } else if (value == 1) {
    game::BroadcastGroups::Leave(6, owner);
    if (core_.side == 3) core_.side = 1;
    else if (core_.side == 4) core_.side = 7;
  }
  if (core_.side == before) return;
  Watchables::Remove(owner);
  Watchables::Add(owner, core_.side);
  game::CreatureNoticeA notice;
  notice.creature = owner->GetWeakRef();
  vrk::BroadcastMessage(vrk::CreatureMessage(game::CreatureNoticeA::kId, game::CreatureNoticeA::kMode, &notice), owner);
  game::SendGameMessage(owner, notice);
  PerceptionSensor::RefreshAll();
  PerceptionSensor::SetSideOfAll(owner->GetName(), core_.side);
}

void TopLevelAI::GrenadeReaction(game::GrenadeThreatQuery& query) {
  vrk::Creature* owner = GetOwner();
  auto* thrower = query.owner.Get<vrk::Creature>();
  const bool counts = IsLive(thrower);
  bool friendly = false;
  if (counts) {
    game::ItemKindQuery side;
    game::SendGameMessage(thrower, side);
    friendly = game::DamageKindMatches(core_.side, side.kind);
  }
  const AITune& tune = core_.tune;
  bool atMe = false;
  if (counts) {
    const float p1 = tune.F(friendly ? AITuneOffset::kGrenadeChanceFriendly : AITuneOffset::kGrenadeChanceHostile);
    if (AIRandom() < p1) {
      const vrk::Vector3 at = PositionOf(owner);
      vrk::Vector3 d(query.reference.x - at.x, query.reference.y - at.y, query.reference.z - at.z);
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (length > 0.0f) {
        const float dot = (d.x * query.direction.x + d.y * query.direction.y + d.z * query.direction.z) / length;
        atMe = dot < -0.5f;
      }
    }
  }
  bool allies = false;
  const float p2 = tune.F(friendly ? AITuneOffset::kGrenadeAlliesFriendly : AITuneOffset::kGrenadeAlliesHostile);
  if (AIRandom() < p2 && query.candidates.raw() != 0) {
    const auto* list = static_cast<vrk::Creature* const*>(query.candidates.get());
    int32_t same = 0;
    for (int32_t i = 0; i < kMaxGrenadeCandidates && list[i] != nullptr; ++i) {
      if (list[i] == owner) continue;
      game::ItemKindQuery side;
      if (game::SendGameMessage(list[i], side) && game::DamageKindMatches(side.kind, core_.side)) ++same;
    }
    allies = same >= 2;
  }
  if (atMe) {
    query.reaction = 2;
  } else if (allies) {
    query.reaction = 3;
  } else if (tune.I(friendly ? AITuneOffset::kGrenadeReplyFriendly : AITuneOffset::kGrenadeReplyAny) == 1) {
    query.reaction = 1;
  }
}

bool TopLevelAI::HandleMessage(const vrk::CreatureMessage& message) {
  if (!ready_) return false;
  const uint32_t id = message.GetId();
  if (core_.aiState == kAIDead && !PassesDeadGate(id)) return false;
  vrk::Creature* owner = GetOwner();
  const AITune& tune = core_.tune;
  switch (id) {
    case kRemoveStandingVolume:
      core_.RemoveStandingVolume();
      return true;
    case kDebugStateName:
      return false;
    case kEndOfTick:
      return true;
    case kProcess: {
      float dt = message.GetStep();
      aliveTime_ += dt;
      if ((core_.aiFlags & kAIFlagTimeScale) != 0) dt *= timeScaleFactor_;
      core_.Tick(dt);
      if (AIWeaponSet* weapons = core_.weaponSet.get()) weapons->Follow();
      if (hazardSensor_ != nullptr) hazardSensor_->UpdateBounds();
      return true;
    }
    case kSideQuery:
      if (auto* query = message.Payload<game::ItemKindQuery>()) query->kind = core_.side;
      return true;
    case kDominationEnded:
      SendDomination(1);
      dominator_.Reset();
      return true;
    case kClassDimensionQuery:
      if (auto* query = message.Payload<ClassDimensionQuery>()) {
        const uint32_t offsets[4] = {0x238, 0x234, 0x240, 0x23C};
        for (int i = 0; i < 4; ++i) query->values[i] = tune.I(offsets[i]);
      }
      return true;
    case kGrenadeAlert:
      if (auto* query = message.Payload<game::GrenadeThreatQuery>()) GrenadeReaction(*query);
      return true;
    case kPoolAQuery:
      if (auto* query = message.Payload<game::HealthQuery>()) {
        query->maximum = core_.pools[0];
        query->health = core_.pools[1];
        return true;
      }
      return false;
    case kPoolBQuery:
      if (auto* query = message.Payload<game::BioEnergyQuery>()) {
        query->maximum = core_.pools[2];
        query->energy = core_.pools[3];
        return true;
      }
      return false;
    case kAddPoolA:
      // Tending (service): taken while the pool has room.
      if (auto* heal = message.Payload<game::Heal>()) {
        heal->healed = AddToPool(core_, 0, heal->amount) ? 1 : 0;
        return true;
      }
      return false;
    case kAddPoolB:
      if (auto* energy = message.Payload<game::AddBioEnergy>()) {
        energy->raised = AddToPool(core_, 2, energy->amount) ? 1 : 0;
        return true;
      }
      return false;
    case kHit:
      if (auto* hit = message.Payload<game::DamageInfo>()) hit->reply = static_cast<uint32_t>(ImpactKind(static_cast<int32_t>(hit->reply)));
      return false;  // the hit itself is the child behaviours'
    case kDominatorQuery:
      if (auto* query = message.Payload<game::AttachPositionQuery>()) {
        auto* dominator = dominator_.Get<vrk::Creature>();
        if (!IsLive(dominator)) return false;
        vrk::Vector3 point;
        vrk::GetCreatureMotionVector(point, dominator);
        query->position = vrk::Vector4(point.x, point.y, point.z, 1.0f);
        query->designated = dominator;
        return true;
      }
      return false;
    case kGuardZoneQuery:
      if (auto* query = message.Payload<GuardZoneQuery>()) query->answer = guardZones_.empty() ? 0 : 1;
      return true;
    case kAcknowledged:
      return true;
    case kTuneFlagQuery:
      if (auto* query = message.Payload<TuneFlagQuery>()) query->answer = tune.I(AITuneOffset::kTuneFlag) == 1;
      return true;
    case kClassFlagQuery:
      if (auto* query = message.Payload<ClassFlagQuery>()) query->answer = tune.I(AITuneOffset::kClassFlag) == 1;
      return true;
    case kClassFlagAliveQuery:
      if (auto* query = message.Payload<ClassFlagAliveQuery>()) {
        query->answer = tune.I(AITuneOffset::kClassFlag) == 1 && core_.aiState < kAIDisabled;
      }
      return true;
    case kSecondClassFlagQuery:
      if (auto* query = message.Payload<SecondClassFlagQuery>()) {
        query->answer = tune.I(AITuneOffset::kSecondClassFlag) == 1;
      }
      return true;
    case kPointInGuardZones:
      if (auto* query = message.Payload<PointInGuardZonesQuery>()) {
        query->inside = PointInGuardZones(vrk::Vector3(query->point.x, query->point.y, query->point.z)) ? 1 : 0;
      }
      return true;
    case kSetPoolB:
      if (const auto* set = message.Payload<SetPoolB>()) {
        core_.pools[2] = PoolValue(set->maximum);
        core_.pools[3] = PoolValue(set->current);
        return true;
      }
      return false;
    case kSetPoolA:
      if (const auto* set = message.Payload<SetPoolA>()) {
        core_.pools[0] = PoolValue(set->maximum);
        core_.pools[1] = PoolValue(set->current);
        return true;
      }
      return false;
    case kDominated:
      core_.DeleteBodyDriver();
      if (const auto* notice = message.Payload<Dominated>()) {
        vrk::Creature* by = notice->creature.get();
        dominator_ = by != nullptr ? by->GetWeakRef() : vrk::WeakRef();
      }
      SendDomination(0);
      return true;
    case kListenForDomination:
      if (const auto* notice = message.Payload<game::DeviceAttached>()) {
        if (vrk::Creature* listener = notice->device.get()) dominationListeners_.push_back(listener->GetWeakRef());
      }
      dominationListeners_.remove_if([](const vrk::WeakRef& r) { return r.Get<vrk::Creature>() == nullptr; });
      return true;
    case kChangeAllegiance:
      if (const auto* change = message.Payload<sp::ChangeAllegiance>()) ChangeAllegiance(change->value);
      return true;
    default:
      return TopLevelAIBase::HandleMessage(message);
  }
  (void)owner;
}

bool TopLevelAI::RevivesAfterDeath() const {
  return GetOwner() != nullptr && ResourceOf(GetOwner()).I(kRevive) == 1;
}

bool TopLevelAI::RevivesOnSignal() const {
  return GetOwner() != nullptr && ResourceOf(GetOwner()).I(kReviveOnSignal) == 1;
}

bool TopLevelAI::TakeDeathEvent() {
  const bool pending = deathPending_ != 0;
  deathPending_ = 0;
  return pending;
}

void TopLevelAI::Revive() {
  vrk::Creature* owner = GetOwner();
  const AITune& tune = core_.tune;
  if (owner == nullptr || !tune.IsValid()) return;
  core_.pools[1] = core_.pools[0];
  core_.pools[3] = core_.pools[2];
  core_.aiState = kAIActive;
  core_.side = SideFromTune(tune.I(AITuneOffset::kSide));
  deathValue_ = tune.I(AITuneOffset::kDeathValue);
  sightingReactionMode_ = ResourceOf(owner).I(kSightingMode);
  deathPending_ = 1;
  if (AIWeaponSet* old = core_.weaponSet.get()) {
    old->DestroyWeapons();
    delete old;
    core_.weaponSet = nullptr;
  }
  const auto* section = reinterpret_cast<const WeaponSection*>(tune.Block() + AITuneOffset::kWeaponSection);
  auto* weapons = new AIWeaponSet(owner, section, tune.Extent());
  if (weapons != nullptr) {
    core_.weaponSet = weapons;
    weapons->CreateWeapons();
    weapons->SetProcessing(false);
  }
}

vrk::Behavior* TopLevelAIFactory(vrk::Creature*) { return new TopLevelAI; }

}  // namespace sp
