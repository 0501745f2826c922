#include "sp/ai/GunShoot.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr int32_t kUpperBodyLayer = 3;

}  // namespace

// ---------------------------------------------------------------------------
// GunShot

GunShot::~GunShot() { vrk::ReleaseSoundHandle(&sound_); }

void GunShot::Init(vrk::Creature* owner, vrk::Creature* target, vrk::Creature* weapon, const uint8_t* weaponData,
                   int32_t attribution) {
  shotOwner_ = owner != nullptr ? owner->GetWeakRef() : vrk::WeakRef();
  shotTarget_ = target != nullptr ? target->GetWeakRef() : vrk::WeakRef();
  shotWeapon_ = weapon != nullptr ? weapon->GetWeakRef() : vrk::WeakRef();
  shotData_ = weaponData;
  attribution_ = attribution;
  game::MuzzleNodeQuery query;
  game::SendGameMessage(weapon, query);
  muzzleNode_ = query.node;
}

vrk::Creature* GunShot::Fire(const vrk::Matrix& aim, bool forcedMiss, float spread) {
  vrk::Creature* owner = shotOwner_.Get<vrk::Creature>();
  vrk::Creature* weapon = shotWeapon_.Get<vrk::Creature>();
  if (owner == nullptr || weapon == nullptr) return nullptr;
  AIShotRequest shot;
  shot.owner = owner;
  shot.weapon = weapon;
  shot.weaponData = shotData_;
  shot.muzzleNode = muzzleNode_;
  shot.attribution = attribution_;
  shot.sound = &sound_;
  shot.spread = spread;
  shot.muzzle = muzzleNode_ >= 0 ? weapon->GetNodePosition(muzzleNode_, nullptr) : PositionOf(weapon);
  const float length = std::sqrt(aim.m[0][0] * aim.m[0][0] + aim.m[0][1] * aim.m[0][1] + aim.m[0][2] * aim.m[0][2]);
  shot.direction = length > 0.0f ? vrk::Vector3(aim.m[0][0] / length, aim.m[0][1] / length, aim.m[0][2] / length)
                                 : vrk::Vector3(1, 0, 0);
  MuzzleCheck(owner, shot.muzzle, shot.direction, 20.0f, 5.0f);
  const uint32_t drawn = owner->GetLastDrawnFrame();
  const bool seen = drawn != vrk::Creature::kNeverDrawn && drawn + 1 >= vrk::GetCreatureFrame();
  shot.flags = kShotByAI | (seen ? kShotSeen : 0u) | (forcedMiss ? kShotForcedMiss : 0u);
  vrk::Creature* target = shotTarget_.Get<vrk::Creature>();
  if (Live(target)) {
    shot.target = target;
    // The middle of the target: half the shooter's eye height above its
    // feet, as the fight's sight line takes it.
    vrk::GetCreatureMotionVector(shot.targetPoint, target);
    vrk::Vector3 eye;
    vrk::GetMotionVector(eye, owner, 1);
    shot.targetPoint.z += 0.5f * (eye.z - owner->GetPosition().z);
  }
  return FireShot(shot);
}

// ---------------------------------------------------------------------------
// gun_shoot

vrk::String GunShoot::GetTypeName() const { return vrk::String("gun_shoot"); }

void GunShoot::Initialise(const void* parameters) {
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
  fired_ = 0;
  BurstRecord record;
  CurrentBurstRecord(*core, record);
  CountTriggerPull(*state, record, settings_ != nullptr ? settings_->burstClipLimit : -1, vrk::GetRandom().Next());
  GunShot::Init(GetOwner(), core->GetTarget(), weapon_, state->weaponData, core->shotAttribution);
  const vrk::String name(waistUp_ != 0 ? "weapon_shoot_waist_up"
                                        : core->stance == 1 ? "weapon_kneel_shoot" : "weapon_shoot");
  const int32_t layer = waistUp_ != 0 ? kUpperBodyLayer : 0;
  const uint8_t* range = core->Section(2);
  const bool fromWeapon = range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1;
  const bool played = fromWeapon ? core->PlayFromOwner(name, weapon_, layer)
                                 : core->PlayNamedWithVariant(name, layer, false);
  // Without a shooting animation no fire event comes: the pull fires now.
  if (!played) {
    OnFireEvent();
    SetInactive();
  }
}

bool GunShoot::TargetGone() const { return !Live(GetCore()->GetTarget()); }

void GunShoot::Process() {
  AICore& core = *GetCore();
  if (TargetGone()) {
    SetInactive();
    return;
  }
  // The first process comes before the new animation has stepped.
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

void GunShoot::OnFireEvent() {
  if (fired_ != 0) return;
  fired_ = 1;
  AICore& core = *GetCore();
  CombatActorStateData* state = core.combatState.get();
  if (state == nullptr || weapon_ == nullptr) return;
  AICore::PlayAnimation(vrk::String("shoot"), weapon_, nullptr, 0);
  if (state->rounds < 0) {
    const vrk::Vector4 at = weapon_->GetPosition();
    if (const char* sound = WeaponRecordName(weapon_, state->weaponData, AIShotOffset::kDryFireSound))
      vrk::PlaySound(sound, &at);
    vrk::GetDebugStream().Printf("AI %s: fires dry\n", GetOwner()->GetName().GetText());
    return;
  }
  vrk::Creature* target = core.GetTarget();
  game::ItemKindQuery side;
  const bool answered = Live(target) && game::SendGameMessage(target, side);
  if (answered && settings_ != nullptr &&
      IsWarningShot(settings_->warningShots, state->burstsFired, state->rounds, ClipSize(state->weaponData),
                    side.kind)) {
    const vrk::Vector3 a = PositionOf(GetOwner()), b = PositionOf(target);
    const float distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    // Within the offset the shot goes as far off as it can.
    const float s = distance > kWarningOffset ? kWarningOffset / distance : 1.0f;
    vrk::Matrix aim = state->aim;
    vrk::Matrix::RotateY(aim, s, std::sqrt(std::fmax(0.0f, 1.0f - s * s)));
    Fire(aim, false, 0.0f);
    return;
  }
  const bool miss = RationHit(core.hitAccumulator, HitRate(state->weaponData), FireRate(state->weaponData));
  Fire(state->aim, miss, -1.0f);
}

void GunShoot::Shutdown() {
  AICore* core = GetCore();
  if (core != nullptr && waistUp_ != 0 && restoreLayer_ != 0) core->ResetLayer(-1, kUpperBodyLayer);
}

bool GunShoot::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kProcess:
      if (!IsInactive()) Process();
      return true;
    case aimsg::kFireEvent:
      OnFireEvent();
      return true;
    default:
      return false;
  }
}

vrk::Behavior* GunShootFactory(vrk::Creature*) { return new GunShoot; }

}  // namespace sp
