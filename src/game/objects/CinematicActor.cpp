#include "game/objects/CinematicActor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "foundation/DebugOutput.h"
#include "cinematics/CinematicCommands.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/core/CreatureShadows.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureShadow.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/models/ModelSetInst.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kReader = "cintoplevel";
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kForever = FLT_MAX;

bool CheckModelLists(const CinTable<CinModelList>& table, const vrk::RecordExtent& extent, const char* reader) {
  if (!vrk::ListFits(table.entries, table.count, extent, reader, "model lists")) return false;
  for (int32_t i = 0; i < table.count; ++i) {
    const CinModelList& list = table.entries.get()[i];
    if (!vrk::ListFits(list.models, list.count, extent, reader, "models")) return false;
    for (int32_t m = 0; m < list.count; ++m)
      if (!vrk::NameFits(list.models.get()[m].name, extent, reader)) return false;
  }
  return true;
}

bool CheckHeadBones(const CinTable<CinHeadBone>& table, const vrk::RecordExtent& extent, const char* reader) {
  if (!vrk::ListFits(table.entries, table.count, extent, reader, "head bones")) return false;
  for (int32_t i = 0; i < table.count; ++i)
    if (!vrk::NameFits(table.entries.get()[i].name, extent, reader)) return false;
  return true;
}

// The level-of-detail switch value of a model: the distance squared, or
// with rounding its whole part plus 0.1.
float SwitchValue(const CinModelEntry& model, bool rounding) {
  const float d2 = model.distance * model.distance;
  return rounding && model.rounding != 0 ? static_cast<float>(static_cast<int32_t>(d2)) + 0.1f : d2;
}

// One model set of the list's models found by name; its switch values only
// when it has two or more.
void AddModelList(vrk::CreatureRenderComponent& component, const CinModelList& list, bool rounding) {
  std::vector<vrk::Model*> parts;
  std::vector<float> switches;
  for (int32_t i = 0; i < list.count && parts.size() < vrk::ModelSetInst::kMaxParts; ++i) {
    const CinModelEntry& entry = list.models.get()[i];
    vrk::Model* model = entry.name.raw() != 0 ? vrk::ModelManager::GetModel(vrk::Symbol(entry.name.get())) : nullptr;
    if (model == nullptr) continue;
    parts.push_back(model);
    switches.push_back(SwitchValue(entry, rounding));
  }
  if (parts.empty()) return;
  vrk::RefPtr<vrk::ModelSet> set(new vrk::ModelSet);
  if (!set->AddModel(parts.data(), static_cast<int32_t>(parts.size()))) return;
  const bool withSwitches = list.count >= 2;
  component.AddModelSet(set.Get(), withSwitches ? switches.data() : nullptr,
                        withSwitches ? static_cast<int32_t>(switches.size()) : 0);
}

vrk::CreatureRenderComponent& EnsureRenderComponent(vrk::Creature& creature) {
  if (vrk::CreatureRenderComponent* existing = vrk::GetRenderComponent(creature)) return *existing;
  auto* component = new vrk::CreatureRenderComponent;
  creature.SetComponent(vrk::kComponentRender, component);
  return *component;
}

}  // namespace

const CinActorRecord* CheckCinActorRecord(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* r = vrk::CheckedRecord<CinActorRecord>(record, extent, reader);
  if (r == nullptr) return nullptr;
  if (!CheckModelLists(r->listA, extent, reader) || !CheckModelLists(r->listB, extent, reader) ||
      !CheckHeadBones(r->headBones, extent, reader))
    return nullptr;
  return r;
}

// ---------------------------------------------------------------------------
// Head tracking

float WrappedYawTo(const vrk::Creature& actor, const vrk::Creature& target) {
  const vrk::Vector4& from = actor.GetPosition();
  const vrk::Vector4& to = target.GetPosition();
  const float a = std::atan2(to.y - from.y, to.x - from.x) - actor.GetOrientation().z;
  float wrapped = (a / kTwoPi - std::floor(a / kTwoPi)) * kTwoPi;
  if (wrapped > kPi) wrapped -= kTwoPi;
  return wrapped;
}

constexpr float kDegrees = 0.017453292f;

HeadTracker::HeadTracker(vrk::Creature& actor, const CinTable<CinHeadBone>& bones) : actor_(actor.GetWeakRef()) {
  CreateDriver(actor, bones);
}

// The bones the record names that the actor's skeleton has (a name it
// lacks is reported and left out), claimed on the driver layer with their
// weights and limits.
void HeadTracker::CreateDriver(vrk::Creature& actor, const CinTable<CinHeadBone>& bones) {
  vrk::AnimationInst* instance = actor.GetSkeletonInstance();
  if (instance == nullptr || bones.count <= 0) return;
  std::vector<uint16_t> nodes;
  std::vector<const CinHeadBone*> found;
  for (int32_t i = 0; i < bones.count; ++i) {
    const CinHeadBone& entry = bones.entries.get()[i];
    const char* name = entry.name.raw() != 0 ? entry.name.get() : "";
    const vrk::Skeleton::Bone* bone = instance->GetSkeleton().FindBone(vrk::Symbol(name));
    if (bone == nullptr) {
      vrk::ReportError("%s: the actor's skeleton has no head bone \"%s\"\n", kReader, name);
      continue;
    }
    nodes.push_back(bone->ref.nodeId);
    found.push_back(&entry);
  }
  if (nodes.empty()) return;
  vrk::AnimLayerDriver* driver = vrk::AnimLayerDriver::Create(*instance, kLayer, kPriority, kFilterKind, nodes.data(),
                                                              static_cast<int32_t>(nodes.size()));
  if (driver == nullptr) return;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const CinHeadBone& b = *found[i];
    driver->SetBoneLimits(nodes[i], b.weight,
                          vrk::Vector3(b.minimum[0] * kDegrees, b.minimum[1] * kDegrees, b.minimum[2] * kDegrees),
                          vrk::Vector3(b.maximum[0] * kDegrees, b.maximum[1] * kDegrees, b.maximum[2] * kDegrees));
  }
  driver->SetBlendRate(kBlendRate);
  driver_ = vrk::WeakRef::To(driver, driver->HandleField());
}

HeadTracker::~HeadTracker() {
  vrk::AnimLayerDriver* driver = GetDriver();
  auto* actor = actor_.Get<vrk::Creature>();
  vrk::AnimationInst* instance = actor != nullptr ? actor->GetSkeletonInstance() : nullptr;
  if (driver == nullptr || instance == nullptr || instance->GetFilterTable().GetFilter(kLayer) != driver) return;
  instance->GetFilterTable().Remove(instance->GetLayerPlayer(kLayer));
}

vrk::AnimLayerDriver* HeadTracker::GetDriver() const { return driver_.Get<vrk::AnimLayerDriver>(); }

// Modes 2 and 3 start over without a target; mode 5 looks around without
// end in a random direction. A change of mode (and mode 0) first lets the
// head turn back.
void HeadTracker::SetMode(int32_t mode) {
  if (mode != mode_ || mode == 0) {
    if (vrk::AnimLayerDriver* driver = GetDriver()) driver->ClearDirection();
  }
  if (mode == 2 || mode == 3) aimed_.Reset();
  if (mode == 5) {
    remaining_ = kForever;
    direction_ = (vrk::GetRandom().Next() & 1u) != 0 ? 1 : -1;
  }
  mode_ = mode;
}

vrk::Creature* HeadTracker::GetAimTarget() const { return aimed_.Get<vrk::Creature>(); }

void HeadTracker::AimAt(vrk::Creature* target) {
  if (target == GetAimTarget()) return;
  aimed_ = target != nullptr ? target->GetWeakRef() : vrk::WeakRef();
}

void HeadTracker::Steer(const vrk::Creature& actor) {
  vrk::AnimLayerDriver* driver = GetDriver();
  if (driver == nullptr) return;
  const vrk::Creature* target = GetAimTarget();
  if (target == nullptr) {
    driver->ClearDirection();
    return;
  }
  const vrk::Vector4& from = actor.GetPosition();
  const vrk::Vector4& to = target->GetPosition();
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float yaw = std::clamp(WrappedYawTo(actor, *target), -kAngleLimit, kAngleLimit);
  const float flat = std::sqrt(dx * dx + dy * dy);
  driver->SetDirection(vrk::Vector3(flat * std::cos(yaw), flat * std::sin(yaw), to.z - from.z));
}

void HeadTracker::Update(const vrk::Creature& actor, vrk::Creature* target, float dt) {
  if (target == nullptr) {
    Steer(actor);
    return;
  }
  if (remaining_ > 0.0f) {
    if (std::fabs(WrappedYawTo(actor, *target)) < maximumYaw_)
      AimAt(target);
    else
      aimed_.Reset();
    remaining_ -= dt;
    Steer(actor);
  } else {
    remaining_ = 0.0f;
    SetMode(0);
  }
}

// ---------------------------------------------------------------------------
// Actor

CinTopLevel::~CinTopLevel() { delete tracker_; }

vrk::String CinTopLevel::GetTypeName() const { return vrk::String("cinTopLevel"); }

void CinTopLevel::Initialise(const void*) {
  vrk::Creature* owner = GetOwner();
  record_ = CheckCinActorRecord(GetClassData(), GetClassDataExtent(), kReader);
  if (record_ != nullptr) {
    BuildModels(*record_);
    SetUpShadow(record_->shadowMode);
  }
  // The actor keeps running while the world is suspended for a cinematic.
  owner->SetFlagWordBits(uint64_t{vrk::Creature::kProcessWhilePaused} << 32);
  flags_ = 0;
  if (record_ == nullptr) return;
  if (record_->ownModel == 1) flags_ |= kOwnModel;
  if (record_->flagB == 1) flags_ |= kFlagB;
  if (record_->flagC == 1) flags_ |= kFlagC;
}

// Model list B gives the extra model sets (switch distances rounded as the
// list says); the own model list A adds its first entry.
void CinTopLevel::BuildModels(const CinActorRecord& record) {
  vrk::Creature* owner = GetOwner();
  const bool useB = record.listB.count > 0;
  const bool useA = record.ownModel == 1 && record.listA.count > 0;
  if (!useB && !useA) {
    if (vrk::GetRenderComponent(*owner) != nullptr) owner->SetComponent(vrk::kComponentRender, nullptr);
    return;
  }
  vrk::CreatureRenderComponent& component = EnsureRenderComponent(*owner);
  for (int32_t i = 0; useB && i < record.listB.count; ++i) AddModelList(component, record.listB.entries.get()[i], true);
  if (useA) AddModelList(component, record.listA.entries.get()[0], false);
  component.Build(*owner);
}

// Texture shadows: of the creature's own model (4), or of it together with
// its extra model sets (5). The record holds no blob settings, so a blob
// (3) is the game's standard one, kept under the actor by its update.
void CinTopLevel::SetUpShadow(int32_t mode) {
  vrk::Creature* owner = GetOwner();
  if (mode == kShadowBlob) {
    CreateBlobShadow(owner);
  } else if (mode == kShadowOwnModel) {
    vrk::CreateCreatureShadowTexture(owner, nullptr);
  } else if (mode == kShadowGroup) {
    vrk::CreateGroupShadowTexture(owner, nullptr);
    if (const vrk::CreatureRenderComponent* component = vrk::GetRenderComponent(*owner))
      for (int32_t i = 0; i < component->GetInstanceCount(); ++i)
        vrk::AddToCreatureShadowGroup(owner, component->GetInstance(i));
    vrk::BuildCreatureShadowGroupView(owner);
  }
}

void CinTopLevel::Shutdown() {
  delete tracker_;
  tracker_ = nullptr;
  target_.Reset();
}

CinTable<CinHeadBone> CinTopLevel::HeadBones() const {
  return record_ != nullptr ? record_->headBones : CinTable<CinHeadBone>{};
}

void CinTopLevel::LookAt(float seconds, vrk::Creature* target) {
  if (target == nullptr) {
    if (tracker_ != nullptr) tracker_->SetMode(0);
    delete tracker_;
    tracker_ = nullptr;
    target_.Reset();
    return;
  }
  if (tracker_ == nullptr) tracker_ = new HeadTracker(*GetOwner(), HeadBones());
  tracker_->SetMode(2);
  tracker_->AimAt(target);
  tracker_->SetTime(seconds);
  tracker_->SetMaximumYaw(kPi);
  target_ = target->GetWeakRef();
}

void CinTopLevel::Update(float dt) {
  vrk::Creature* owner = GetOwner();
  if (record_ != nullptr && record_->actorMode == kShadowBlob) {
    if (auto* blob = dynamic_cast<vrk::BlobShadowController*>(owner->GetController()))
      blob->SetAnchor(owner->GetPosition(), vrk::Vector4(0.0f, 0.0f, 1.0f, 0.0f));
  }
  if (tracker_ != nullptr) tracker_->Update(*GetOwner(), target_.Get<vrk::Creature>(), dt);
  secondTimer_ -= dt;
  idleTimer_ -= dt;
}

bool CinTopLevel::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      Update(message.GetStep());
      return true;
    case vrk::kMsgAugs:
      // Selectors 0 to 2 are answered "not taken"; 3 gets no answer.
      if (auto* augs = message.Payload<vrk::AugsPayload>(); augs != nullptr && augs->selector >= 0 &&
                                                             augs->selector <= 2)
        augs->handled = 0;
      return true;
    case vrk::kMsgHeadTrack: {
      auto* const* target = message.Payload<vrk::Creature* const>();
      LookAt(kForever, target != nullptr ? *target : nullptr);
      return true;
    }
    case vrk::kMsgAimWeapon:
      return true;  // no weapon aiming in these cinematics
    default:
      return false;
  }
}

vrk::Behavior* CinTopLevelFactory(vrk::Creature*) { return new CinTopLevel; }

}  // namespace game
