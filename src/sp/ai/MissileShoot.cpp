#include "sp/ai/MissileShoot.h"

#include <cmath>

#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/GameMessages.h"
#include "game/objects/GunModels.h"
#include "game/objects/Missiles.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr int32_t kUpperBodyLayer = 3;

}  // namespace

vrk::String MissileShoot::GetTypeName() const { return vrk::String("missile_shoot"); }

void MissileShoot::Initialise(const void* parameters) {
  GunBehaviorBase::Initialise(parameters);
  const auto* p = static_cast<const GunShootParams*>(parameters);
  AICore* core = GetCore();
  AIWeaponSet* weapons = core != nullptr ? core->weaponSet.get() : nullptr;
  weapon_ = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  CombatActorStateData* state = core != nullptr ? core->combatState.get() : nullptr;
  if (p == nullptr || weapon_ == nullptr || state == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  settings_ = p->settings;
  waistUp_ = p->waistUp;
  released_ = 0;
  BurstRecord record;
  CurrentBurstRecord(*core, record);
  CountTriggerPull(*state, record, -1, vrk::GetRandom().Next());
  const vrk::String name(waistUp_ != 0 ? "weapon_shoot_waist_up"
                                        : core->stance == 1 ? "weapon_kneel_shoot" : "weapon_shoot");
  const int32_t layer = waistUp_ != 0 ? kUpperBodyLayer : 0;
  const uint8_t* range = core->Section(2);
  const bool fromWeapon = range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1;
  const bool played = fromWeapon ? core->PlayFromOwner(name, weapon_, layer) : core->PlayNamed(name, layer);
  // Without a shooting animation no fire event comes: it fires now.
  if (!played) {
    Release();
    SetInactive();
  }
}

void MissileShoot::Process() {
  AICore& core = *GetCore();
  if (!Live(core.GetTarget())) {
    SetInactive();
    return;
  }
  if (!started_) {
    started_ = true;
    return;
  }
  vrk::AnimationInst* animation = core.GetAnimation();
  const int32_t layer = waistUp_ != 0 ? kUpperBodyLayer : 0;
  if (animation == nullptr || animation->GetLayerPlayer(layer) == nullptr ||
      (animation->GetLayerResult(layer) & 0x4) != 0)
    SetInactive();
}

void MissileShoot::Release() {
  if (released_ != 0) return;
  released_ = 1;
  AICore& core = *GetCore();
  CombatActorStateData* state = core.combatState.get();
  if (state == nullptr || weapon_ == nullptr) return;
  AICore::PlayAnimation(vrk::String("shoot"), weapon_, nullptr, 0);
  const vrk::Vector4 at = weapon_->GetPosition();
  if (state->rounds < 0) {
    if (const char* sound = WeaponRecordName(weapon_, state->weaponData, AIShotOffset::kDryFireSound))
      vrk::PlaySound(sound, &at);
    return;
  }
  game::WeaponRecordQuery record;
  game::SendGameMessage(weapon_, record);
  const auto* gun = reinterpret_cast<const game::GunWeaponRecord*>(record.weaponRecord.get());
  const char* projectile = gun != nullptr && gun->projectileClass.raw() != 0 ? gun->projectileClass.get() : nullptr;
  if (projectile == nullptr) {
    vrk::GetDebugStream().Printf("AI %s: its weapon names no missile\n", GetOwner()->GetName().GetText());
    return;
  }
  game::MuzzleNodeQuery muzzle;
  game::SendGameMessage(weapon_, muzzle);
  vrk::Vector3 launch = muzzle.node >= 0 ? weapon_->GetNodePosition(muzzle.node, nullptr)
                                         : vrk::Vector3(at.x, at.y, at.z);
  const vrk::Matrix& aim = state->aim;
  const float length = std::sqrt(aim.m[0][0] * aim.m[0][0] + aim.m[0][1] * aim.m[0][1] + aim.m[0][2] * aim.m[0][2]);
  const vrk::Vector3 d = length > 0.0f ? vrk::Vector3(aim.m[0][0] / length, aim.m[0][1] / length, aim.m[0][2] / length)
                                       : vrk::Vector3(1, 0, 0);
  MuzzleCheck(GetOwner(), launch, d, 20.0f, 5.0f);
  vrk::Creature* missile = game::SpawnProjectile(GetOwner(), projectile, launch, d, vrk::Vector3(), vrk::Vector3(),
                                                 core.GetTarget(), nullptr, game::LaunchMode::kLocal);
  const float* clock = vrk::GetInstalledLineOfSightClock();
  vrk::GetDebugStream().Printf("AI %s: fires a missile (%s) at %.2f s%s\n", GetOwner()->GetName().GetText(),
                               projectile, clock != nullptr ? *clock : 0.0f,
                               missile != nullptr ? "" : ", which could not be made");
  if (const char* sound = WeaponRecordName(weapon_, state->weaponData, AIShotOffset::kShotSound))
    vrk::PlaySound(sound, &at);
}

void MissileShoot::Shutdown() {
  AICore* core = GetCore();
  if (core != nullptr && waistUp_ != 0 && restoreLayer_ != 0) core->ResetLayer(-1, kUpperBodyLayer);
}

bool MissileShoot::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process();
      return true;
    case aimsg::kFireEvent:
      Release();
      return true;
    default:
      return false;
  }
}

vrk::Behavior* MissileShootFactory(vrk::Creature*) { return new MissileShoot; }

}  // namespace sp
