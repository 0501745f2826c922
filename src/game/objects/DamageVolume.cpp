#include "game/objects/DamageVolume.h"

#include <algorithm>
#include <cmath>

#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "foundation/Random.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/planner/ProximitySensor.h"
#include "render/effects/EffectInstance.h"
#include "render/screen/FullScreenEffect.h"
#include "render/screen/WorldLook.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/Model.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kReader = "damage volume";
// The ground probe under each ambient effect.
constexpr uint32_t kProbeMask = 0x10000000;
constexpr uint32_t kProbeFlags = 2;
constexpr float kPi = 3.14159265358979f;

float NextFraction() { return static_cast<float>(vrk::GetRandom().Next() * (1.0 / 4294967296.0)); }

// A random offset in [-s/4, s/4) that keeps the grid from looking regular.
float Jitter(float spacing) { return -spacing / 4.0f + NextFraction() * spacing / 2.0f; }

// The grid positions along one axis of a box side: count of them, spread
// from -size/2 + s/2 to size/2 - s/2 (the centre when there is only one).
int32_t GridCount(float size, float spacing) {
  return std::max(1, static_cast<int32_t>(std::floor(size / spacing + 0.5f)));
}
float GridPoint(int32_t i, int32_t count, float size, float spacing) {
  if (count < 2) return 0.0f;
  return -size / 2.0f + spacing / 2.0f + static_cast<float>(i) * (size - spacing) / static_cast<float>(count - 1);
}

}  // namespace

DamageVolume::~DamageVolume() {
  StopAmbientEffects();
  delete blocking_;
  ReleaseProximity();
}

vrk::String DamageVolume::GetTypeName() const { return vrk::String("damagevolume"); }
const char* DamageVolume::GetIntroRecordName() const { return "damagevolumeintro"; }
vrk::Vector4 DamageVolume::GetDebugColour() const { return vrk::Vector4(1.0f, 1.0f, 0.0f, active_ ? 1.0f : 0.4f); }

// A tune whose record, names or effect variants do not fit its data is
// refused as a whole: the volume stays harmless.
const DamageVolumeTune* CheckDamageVolumeTune(const void* p, const vrk::RecordExtent& extent) {
  const auto* tune = vrk::CheckedRecord<DamageVolumeTune>(p, extent, kReader);
  if (tune == nullptr) return nullptr;
  if (!vrk::NameFits(tune->ambientEffect, extent, kReader) || !vrk::NameFits(tune->screenEffect, extent, kReader))
    return nullptr;
  if (tune->variantCount < 0 ||
      (tune->variantCount > 0 && CheckBehaviorFxDescs(tune->variants, tune->variantCount, extent, kReader) == nullptr)) {
    vrk::ReportError("%s: its %d effect variants cannot be read\n", kReader, static_cast<int>(tune->variantCount));
    return nullptr;
  }
  return tune;
}

// A restore that runs again (a scene reset) first lets go of what the last
// one took.
void DamageVolume::RestoreState(const void* parameters, vrk::StateReader& reader) {
  ReleaseShape();
  ReleaseProximity();
  StopAmbientEffects();
  TriggerVolume::RestoreState(parameters, reader);
  const auto* p = vrk::CheckedRecord<DamageVolumeParameters>(parameters, GetParametersExtent(), kReader);
  active_ = p == nullptr || p->startsInactive == 0;
  playerInside_ = false;
  fade_ = 0.0f;
  tune_ = CheckDamageVolumeTune(GetClassData(), GetClassDataExtent());
  vrk::Creature* owner = GetOwner();
  localFrame_ = vrk::Matrix::kIdentity;
  if (owner != nullptr && owner->GetWorldMatrix() != nullptr) vrk::Matrix::Inverse(*owner->GetWorldMatrix(), localFrame_);
  sinceSweep_ = tune_ != nullptr ? tune_->sweepInterval : 0.0f;
  sinceHit_ = tune_ != nullptr ? tune_->hitInterval : 0.0f;
  screenEffect_ = nullptr;
  if (tune_ != nullptr && tune_->screenEffect.raw() != 0)
    screenEffect_ = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(tune_->screenEffect.get()));
  TakeModelExtents();
  if (owner == nullptr) return;
  BuildShape();
  SetActive(active_);
}

// Part 0 of the first model: its collision extents, when it has them, give
// the volume's size; a set of two or more models shows model 1.
void DamageVolume::TakeModelExtents() {
  modelPart_ = nullptr;
  vrk::Creature* owner = GetOwner();
  const vrk::ModelSet* set = owner != nullptr ? owner->GetModelSet() : nullptr;
  if (set == nullptr) return;
  const vrk::ModelSetModel* first = set->GetModel(0);
  modelPart_ = first != nullptr && first->GetPartCount() > 0 ? first->parts[0].Get() : nullptr;
  if (modelPart_ != nullptr && modelPart_->GetCollisionModel() != nullptr) {
    vrk::Vector3 min, max;
    vrk::GetCollisionModelExtents(min, max, modelPart_->GetCollisionModel());
    const vrk::Vector3 d(max.x - min.x, max.y - min.y, max.z - min.z);
    SetShapeSize(d, 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  if (set->GetModelCount() > 1) owner->SelectModel(1);
}

void DamageVolume::ReleaseShape() {
  delete blocking_;
  blocking_ = nullptr;
  if (vrk::Creature* owner = GetOwner()) vrk::RemoveObjectCollision(owner);
  vrk::DeleteCollisionModel(collideable_);
  collideable_ = nullptr;
}

void DamageVolume::BuildShape() {
  ReleaseShape();
  collideable_ = IsBox() ? BuildBoxCollideable(GetSize()) : BuildSphereCollideable(GetRadius());
  vrk::Creature* owner = GetOwner();
  if (collideable_ == nullptr || owner == nullptr) return;
  if (BlockingVolumeManager* manager = GetBlockingVolumeManager())
    blocking_ = manager->AddVolume(owner, kBlockedKinds, collideable_, false);
  const vrk::String name(owner->GetName().GetText());
  vrk::AddObjectCollisionWithFlags(owner, collideable_, kCategory, 0, &name, 0);
}

void DamageVolume::SetActive(bool on) {
  vrk::Creature* owner = GetOwner();
  if (on) {
    LayAmbientEffects();
    if (blocking_ != nullptr) blocking_->Insert();
    // The volume looks for creatures in the game's trigger set, where the
    // player and the other activators are; one that hurts every creature
    // inside sweeps, so it finds the AI's creatures too.
    ProximitySet* set = GetTriggerProximitySet();
    if (proximity_ == nullptr && owner != nullptr && set != nullptr) {
      const vrk::Vector3 size = GetSize();
      const float radius =
          IsBox() ? 0.5f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z) : GetRadius();
      const bool sweeps = tune_ != nullptr && tune_->sweepEveryStep != 0;
      proximity_ = ProximitySensor::Create(
          set, owner, ProximitySensor::kTrigger | (sweeps ? ProximitySensor::kSweeper : 0u), radius);
    }
  } else {
    StopAmbientEffects();
    if (blocking_ != nullptr) blocking_->Remove();
    ReleaseProximity();
  }
  active_ = on;
}

void DamageVolume::ReleaseProximity() {
  delete proximity_;
  proximity_ = nullptr;
}

void DamageVolume::StopAmbientEffects() {
  for (vrk::EffectInstance*& effect : ambient_) vrk::EffectHandle::Stop(&effect);
  ambient_.clear();
  effects_.reset();
}

// Effects on a jittered grid over the volume's floor: rings in six
// directions for a sphere, rows and columns for a box, each dropped onto
// the ground below it.
void DamageVolume::LayAmbientEffects() {
  StopAmbientEffects();
  if (tune_ == nullptr) return;
  const float s = tune_->ambientSpacing;
  if (tune_->ambientEffect.raw() != 0 && s > 0.0f) {
    if (!IsBox()) {
      const float radius = GetRadius();
      const int32_t rings = GridCount(radius, s);
      for (int32_t i = 0; i < 6; ++i) {
        for (int32_t k = 0; k < rings; ++k) {
          const float d = rings >= 2 ? s / 2.0f + static_cast<float>(k) * (radius - s) / static_cast<float>(rings - 1)
                                     : 0.0f;
          vrk::Vector3 point(d + Jitter(s), 0.0f, 0.0f);
          const float turn = static_cast<float>(i) * kPi / 3.0f + (NextFraction() - 0.5f) * kPi / 6.0f;
          vrk::Vector3::RotateZ(point, turn);
          StartAmbientAt(point);
        }
      }
    } else {
      const vrk::Vector3 size = GetSize();
      const int32_t nx = GridCount(size.x, s), ny = GridCount(size.y, s);
      for (int32_t i = 0; i < nx; ++i) {
        for (int32_t j = 0; j < ny; ++j) {
          const float x = GridPoint(i, nx, size.x, s) + Jitter(s);
          const float y = GridPoint(j, ny, size.y, s) + Jitter(s);
          StartAmbientAt(vrk::Vector3(x, y, 0.0f));
        }
      }
    }
  }
  if (tune_->variantCount > 0) {
    const vrk::Creature* owner = GetOwner();
    const vrk::Vector4& c = owner->GetPosition();
    const float centre[4] = {c.x, c.y, c.z, c.w};
    const vrk::Vector3 size = GetSize();
    const float sizes[3] = {IsBox() ? size.x : GetRadius(), size.y, size.z};
    effects_ = std::make_unique<BehaviorFxSet>(GetOwner(), tune_->variants.get(), tune_->variantCount, modelPart_,
                                               centre, IsBox() ? 0 : 1, sizes);
  }
}

void DamageVolume::StartAmbientAt(const vrk::Vector3& local) {
  vrk::Creature* owner = GetOwner();
  vrk::Vector3 top = local;
  top.w = 1.0f;
  if (const vrk::Matrix* world = owner->GetWorldMatrix()) vrk::Matrix::TransformPoint(top, *world, local);
  vrk::Vector3 bottom(top.x, top.y, top.z - GetSize().z, 1.0f);
  vrk::CollideLineSegmentAndWorld(top, bottom, owner, nullptr, nullptr, kProbeMask, kProbeFlags);
  vrk::EffectInstance* effect =
      vrk::StartEffectWithParams(vrk::Symbol(tune_->ambientEffect.get()), bottom, vrk::Vector3::kZero, nullptr);
  if (effect != nullptr) ambient_.push_back(effect);
}

bool DamageVolume::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case 1:
      if (blocking_ != nullptr) {
        blocking_->Remove();
        if (active_) blocking_->Insert();
      }
      return true;
    case vrk::kMsgProcess:
      Process(message.GetStep());
      return true;
    case Wind::kId:
      this->Wind(message);
      return true;
    case SetActive::kId:
      if (const auto* set = message.Payload<game::SetActive>(); set != nullptr && (set->active != 0) != active_)
        SetActive(set->active != 0);
      return true;
    default:
      TriggerVolume::HandleMessage(message);
      return true;
  }
}

void DamageVolume::Wind(const vrk::CreatureMessage& message) {
  const auto* wind = message.Payload<game::Wind>();
  if (wind == nullptr) return;
  const vrk::Vector3 direction(wind->direction.x, wind->direction.y, wind->direction.z);
  for (vrk::EffectInstance* effect : ambient_) {
    if (effect == nullptr) continue;
    effect->SetTarget(direction);
    effect->SetTargetStrength(wind->strength);
  }
}

void DamageVolume::Process(float dt) {
  if (effects_ != nullptr) effects_->Update(dt);
  if (!active_ || proximity_ == nullptr || tune_ == nullptr) return;
  if (effects_ != nullptr) effects_->EmitAmbient(dt);
  sinceSweep_ += dt;
  sinceHit_ += dt;
  if ((sinceSweep_ > tune_->sweepInterval || tune_->sweepEveryStep != 0) && sinceHit_ >= tune_->hitInterval)
    DamageStep();
  Fade(dt);
}

// A volume that sweeps every step hits every creature its sensor holds;
// any other only the player. The choice rests on the tune's flag: the
// time since the last sweep starts at the sweep interval and grows by
// each step before this test, so it could never decide for a sweep.
void DamageVolume::DamageStep() {
  playerInside_ = false;
  if (tune_->sweepEveryStep != 0) {
    proximity_->UpdateBounds();
    vrk::Array<vrk::Creature*> inside(vrk::kMemGame);
    proximity_->CollectOverlappingCreatures(inside);
    for (vrk::Creature* creature : inside) Hit(creature);
    sinceSweep_ = 0.0f;
  } else {
    Hit(vrk::GetPlayerCreature());
  }
}

void DamageVolume::Hit(vrk::Creature* creature) {
  if (creature == nullptr) return;
  const vrk::Vector4& at = creature->GetPosition();
  if (!Contains(vrk::Vector3(at.x, at.y, at.z))) return;
  if (vrk::IsPlayerCreature(creature)) {
    playerInside_ = true;
    if (tune_->quietDeath != 0) {
      QuietDeath quiet;
      quiet.takeOutOfPlay = static_cast<uint8_t>(tune_->quietFlag);
      quiet.secondFlag = static_cast<uint8_t>(tune_->quietSecondFlag);
      SendGameMessage(creature, quiet);
      return;
    }
  }
  vrk::Creature* owner = GetOwner();
  const vrk::Vector4& from = owner->GetPosition();
  DamageRequest request;
  request.target = creature;
  request.position = vrk::Vector3(from.x, from.y, from.z);
  request.attacker = owner;
  request.senderFlag = 1;
  if (tune_->damage > 0.0f) {
    request.type = tune_->damageType;
    request.amount = tune_->damage;
    SendDamage(request);
  }
  if (tune_->emDamage > 0.0f) {
    request.type = kDamageElectroMagnetic;
    request.amount = tune_->emDamage;
    SendDamage(request);
  }
  if (effects_ != nullptr) effects_->FireFromOwner(creature, true);
  sinceHit_ = 0.0f;
}

// The full-screen effect grows while the player stands inside and shrinks
// after; while it shows, it takes its share from the level's own effects.
void DamageVolume::Fade(float dt) {
  const float step = tune_->fadeRate * dt;
  fade_ = playerInside_ ? std::min(1.0f, fade_ + step) : std::max(0.0f, fade_ - step);
  if (fade_ > 0.0f && screenEffect_ != nullptr) {
    vrk::FullScreenEffectManager::AddActive(screenEffect_, fade_);
    vrk::SetAmbientEffectShare(1.0f - fade_);
  }
}

void DamageVolume::Shutdown() {
  ReleaseShape();
  StopAmbientEffects();
  TriggerVolume::Shutdown();
  ReleaseProximity();
}

vrk::Behavior* DamageVolumeFactory(vrk::Creature*) { return new DamageVolume; }

}  // namespace game
