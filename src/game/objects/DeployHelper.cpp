#include "game/objects/DeployHelper.h"

#include "anim/AnimController.h"
#include "collision/CollisionRegistration.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/planner/BlockingVolumeManager.h"
#include "render/effects/EffectInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

const DeployServices* s_services = nullptr;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

bool FlashFits(const console::Ptr32<const SquibFlash>& block, const vrk::RecordExtent& extent, const char* reader) {
  return block.raw() == 0 || vrk::CheckedRecords(block, 1, extent, reader, "light flash") != nullptr;
}

vrk::EffectInstance* Effect(const vrk::WeakRef& handle) {
  return static_cast<vrk::EffectInstance*>(handle.Get<vrk::RefObject>());
}

}  // namespace

const DeployParams* CheckDeployParams(const void* record, const vrk::RecordExtent& extent, const char* reader) {
  const auto* p = vrk::CheckedRecord<DeployParams>(record, extent, reader);
  if (p == nullptr) return nullptr;
  if (!vrk::ListFits(p->colourItems, p->colourItemCount, extent, reader, "colour items")) return nullptr;
  for (const auto* name : {&p->sparkEffect, &p->deploySound, &p->deployedSound, &p->destroyedSound, &p->deployEffect,
                           &p->destroyedEffect}) {
    if (!vrk::NameFits(*name, extent, reader)) return nullptr;
  }
  for (const auto* flash : {&p->deployFlash, &p->deployedFlash, &p->destroyedFlash}) {
    if (!FlashFits(*flash, extent, reader)) return nullptr;
  }
  return p;
}

void SetDeployServices(const DeployServices* services) { s_services = services; }
const DeployServices* GetDeployServices() { return s_services; }

DeployHelper::DeployHelper(const DeployParams& params, vrk::Creature* creature, int32_t team)
    : params_(params), creature_(creature) {
  if (creature_ == nullptr) return;
  TakeTeamColour(team);
  creature_->ClearSecondFlagBits(vrk::Creature::kAnimBoundsA | vrk::Creature::kAnimBoundsB);
  if (vrk::AnimController* anim = creature_->GetAnimationInstance())
    anim->PlayAnimation(vrk::Symbol("deploy"), creature_, 0);
  SetDeployCollision();
  if (BlockingVolumeManager* manager = GetBlockingVolumeManager())
    volume_ = manager->AddVolume(creature_, kBlockedKinds, nullptr, true);
  const vrk::Vector4& at = creature_->GetPosition();
  if (params_.deploySound.raw() != 0) vrk::PlaySound(params_.deploySound.get(), &at);
  if (params_.deployEffect.raw() != 0) vrk::StartEffectAt(vrk::Symbol(params_.deployEffect.get()), Xyz(at), nullptr);
  Flash(params_.deployFlash);
  if (params_.sparkEffect.raw() != 0) {
    vrk::EffectInstance* spark = vrk::StartEffectWithParams(vrk::Symbol(params_.sparkEffect.get()), Xyz(at),
                                                            Xyz(creature_->GetOrientation()), nullptr);
    if (spark != nullptr) {
      spark->SetEndPoint(Xyz(at));
      spark_ = vrk::WeakRef(spark);
    }
  }
  sparkTimer_ = 0.0f;
}

DeployHelper::~DeployHelper() {
  vrk::ReleaseSoundHandle(&loopSound_);
  vrk::EffectHandle::Reset(&spark_);
  delete volume_;
}

// Zero entries of the list are slots the wall keeps in its own colour.
void DeployHelper::TakeTeamColour(int32_t team) {
  if (s_services == nullptr || s_services->colourSlot == nullptr) return;
  const int32_t* items = params_.colourItemCount > 0 ? params_.colourItems.get() : nullptr;
  for (int32_t i = 0; items != nullptr && i < params_.colourItemCount; ++i) {
    if (items[i] != 0) s_services->colourSlot(creature_, items[i], team);
  }
}

void DeployHelper::SetDeployCollision() {
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(creature_, category, mask);
  category = (category & ~kClearedCategory) | kSetCategory;
  vrk::SetObjectCollisionFlags(creature_, category, mask, -1);
}

void DeployHelper::Flash(const console::Ptr32<const SquibFlash>& block) {
  if (block.raw() == 0 || s_services == nullptr || s_services->flash == nullptr) return;
  s_services->flash(Xyz(creature_->GetPosition()), Xyz(creature_->GetOrientation()), *block.get());
}

void DeployHelper::Update(float dt) {
  if (creature_ == nullptr) return;
  if (deployed_ == 0) {
    float step = dt;
    if ((creature_->AdvanceAnimation(&step) & 0x4) != 0) {
      deployed_ = 1;
      if (params_.deployedSound.raw() != 0)
        vrk::PlaySoundWithHandle(params_.deployedSound.get(), &loopSound_, &creature_->GetPosition());
      Flash(params_.deployedFlash);
    }
  }
  if (Effect(spark_) == nullptr) return;
  sparkTimer_ -= dt;
  if (sparkTimer_ <= 0.0f) {
    sparkA_ = vrk::Vector3(0.0f, -90.0f, 90.0f * vrk::RandomFloat(0.0f, 1.0f));
    sparkB_ = vrk::Vector3(0.0f, 90.0f, 90.0f * vrk::RandomFloat(0.0f, 1.0f));
    sparkTimer_ = kSparkInterval;
  }
  MoveSpark();
}

// The spark's two ends ride on the wall's face.
void DeployHelper::MoveSpark() {
  vrk::Matrix frame;
  vrk::Matrix::Compose(vrk::Vector3(1.0f, 1.0f, 1.0f), Xyz(creature_->GetOrientation()),
                       Xyz(creature_->GetPosition()), frame);
  vrk::Matrix::TransformPoint(sparkStart_, frame, sparkA_);
  vrk::Matrix::TransformPoint(sparkEnd_, frame, sparkB_);
  vrk::EffectInstance* spark = Effect(spark_);
  spark->SetPosition(sparkStart_, 0);
  spark->SetEndPoint(sparkEnd_);
}

void DeployHelper::Destroyed() {
  if (creature_ == nullptr) return;
  vrk::StopSoundHandle(&loopSound_);
  vrk::EffectHandle::Release(&spark_);
  if (params_.destroyedSound.raw() != 0) vrk::PlaySound(params_.destroyedSound.get(), nullptr);
  if (params_.destroyedEffect.raw() != 0)
    vrk::StartEffectAt(vrk::Symbol(params_.destroyedEffect.get()), Xyz(creature_->GetPosition()), nullptr);
  Flash(params_.destroyedFlash);
}

}  // namespace game
