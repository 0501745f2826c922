#include "sp/ai/GunReload.h"

#include <cmath>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/GetHit.h"
#include "sp/ai/SharedRangeData.h"
#include "sp/ai/WeaponDraw.h"
#include "world/creatures/Creature.h"
#include "world/creatures/LineOfSight.h"

namespace sp {

namespace {

constexpr int32_t kUpperBodyLayer = 3;

bool WeaponAnimations(const AICore& core) {
  const uint8_t* range = core.Section(2);
  return range != nullptr && console::wire::GetI32(range + AIRangeOffset::kAnimationMode) == 1;
}

// Plays name on the layer: from the weapon's animation set when the class
// plays its weapon's variants, else by name.
bool PlayWeaponAnimation(AICore& core, const char* name, vrk::Creature* weapon, int32_t layer) {
  if (WeaponAnimations(core) && weapon != nullptr) return core.PlayFromOwner(vrk::String(name), weapon, layer);
  return core.PlayNamed(vrk::String(name), layer);
}

const uint8_t* AskWeaponData(vrk::Creature* weapon) {
  game::WeaponRecordQuery query;
  if (!game::SendGameMessage(weapon, query)) return nullptr;
  const uint32_t record = query.weaponRecord.raw();
  if (record == 0 || !console::InEeRange(record, AIWeaponDataOffset::kSize)) return nullptr;
  return console::FromAddr<const uint8_t>(record);
}

// Stretches the layer's clip to a reload time of the attack pattern.
void StretchLayer(AICore& core, int32_t layer) {
  vrk::AnimationInst* animation = core.GetAnimation();
  if (animation == nullptr || animation->GetLayerPlayer(layer) == nullptr) return;
  const CombatActorStateData* state = core.combatState.get();
  const float t = ReloadTime(state != nullptr ? state->attackPattern : nullptr);
  animation->SetLayerRate(layer, StretchedRate(animation->GetLayerClipLength(layer), animation->GetLayerRate(layer), t));
}

bool PassEnded(AICore& core, int32_t layer) {
  vrk::AnimationInst* animation = core.GetAnimation();
  return animation == nullptr || animation->GetLayerPlayer(layer) == nullptr ||
         (animation->GetLayerResult(layer) & 0x4) != 0;
}

void Refill(AICore& core, vrk::Creature* weapon) {
  CombatActorStateData* state = core.combatState.get();
  const uint8_t* data = AskWeaponData(weapon);
  if (state == nullptr || data == nullptr) return;
  const int32_t clip = ClipSize(data);
  state->rounds = clip < 0 ? CombatActorStateData::kNoClip : clip;
  vrk::GetDebugStream().Printf("AI %s: reloads\n", core.GetOwner()->GetName().GetText());
}

}  // namespace

float StretchedRate(float length, float currentRate, float t) {
  if (!(t > 0.0f) || !(length > 0.0f) || currentRate == 0.0f) return currentRate;
  return std::copysign(length / t, currentRate);
}

// ---------------------------------------------------------------------------
// gun_reload_2

GunReload2::GunReload2() = default;

vrk::String GunReload2::GetTypeName() const { return vrk::String("gun_reload_2"); }

void GunReload2::PlayBody() {
  AICore& core = *GetCore();
  const char* name = core.stance == 2 ? "weapon_duck_reload" : core.stance == 1 ? "weapon_kneel_reload" : "weapon_reload";
  PlayWeaponAnimation(core, name, weapon_, 0);
}

void GunReload2::Initialise(const void* parameters) {
  RangedCombatBase::Initialise(parameters);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  vrk::AnimationInst* animation = core->GetAnimation();
  savedRate_ = animation != nullptr ? animation->GetLayerRate(0) : 1.0f;
  BeginAttack();
  AIWeaponSet* weapons = core->weaponSet.get();
  weapon_ = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  if (weapon_ == nullptr) {
    SetInactive();
    return;
  }
  AICore::PlayAnimation(vrk::String("reload"), weapon_, nullptr, 0);
  core->Bark("mt", false);
  PlayBody();
  StretchLayer(*core, 0);
  Refill(*core, weapon_);
}

void GunReload2::Process(float dt) {
  AICore& core = *GetCore();
  vrk::Behavior* child = GetNext();
  if (child != nullptr && AIClassOf(child) == &GetHitFactory) {
    if (!child->IsInactive()) return;
    SetState(nullptr, nullptr);
    PlayBody();
    // On from where the hit stopped it.
    if (vrk::AnimationInst* animation = core.GetAnimation()) {
      for (int32_t layer = 0; layer < kLayers; ++layer)
        if (animation->GetLayerPlayer(layer) != nullptr) animation->SetLayerTime(layer, remembered_[layer]);
    }
    return;
  }
  CombatActorStateData* state = core.combatState.get();
  if (state == nullptr || state->weaponData == nullptr) {
    SetInactive();
    return;
  }
  if (AttackKind(state->weaponData) == 3) {
    TurnTowardsPoint(GetOwner(), state->lobTarget, dt, settings_ != nullptr ? settings_->turnRate : core.GetTurnRate());
    core.MoveStep(dt, nullptr);
  } else {
    if (move_ != nullptr) move_->flags &= ~0x400u;
    core.MoveStep(dt, nullptr);
    if (vrk::Creature* target = core.GetTarget()) {
      const vrk::Vector4& p = target->GetPosition();
      core.TurnTowards(dt, vrk::Vector3(p.x, p.y, p.z));
    }
  }
  // The first step plays the new clip: its end flag is the reload's own
  // from then on.
  if (started_ == 0) {
    started_ = 1;
    return;
  }
  if ((core.stepResult & 0x4) != 0) SetInactive();
}

void GunReload2::Shutdown() {
  AICore* core = GetCore();
  vrk::AnimationInst* animation = core != nullptr ? core->GetAnimation() : nullptr;
  if (animation != nullptr) animation->SetLayerRate(0, savedRate_);
}

bool GunReload2::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (!IsInactive()) Process(message.GetStep());
      return true;
    case aimsg::kHit: {
      auto* hit = message.Payload<game::DamageInfo>();
      if (hit == nullptr || IsInactive()) return false;
      vrk::AnimationInst* animation = GetCore()->GetAnimation();
      for (int32_t layer = 0; layer < kLayers; ++layer) {
        const vrk::AnimLayerPlayer* player = animation != nullptr ? animation->GetLayerPlayer(layer) : nullptr;
        remembered_[layer] = player != nullptr ? player->GetTime() : 0.0f;
      }
      GetHitParams react;
      react.core = GetCore();
      react.hit = hit;
      react.upperBody = 0;
      SetState(&GetHitFactory, &react);
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// gun_run_reload

vrk::String GunRunReload::GetTypeName() const { return vrk::String("gun_run_reload"); }

void GunRunReload::Initialise(const void* parameters) {
  const auto* p = static_cast<const GunRunReloadParams*>(parameters);
  CombatParams combat;
  if (p != nullptr) {
    combat.core = p->core;
    combat.settings = p->settings;
    combat.parent = p->parent;
  }
  RangedCombatBase::Initialise(&combat);
  AICore* core = GetCore();
  if (core == nullptr || GetOwner() == nullptr) {
    SetInactive();
    return;
  }
  BeginAttack();
  vrk::AnimationInst* animation = core->GetAnimation();
  savedRate_ = animation != nullptr ? animation->GetLayerRate(kUpperBodyLayer) : 1.0f;
  AIWeaponSet* weapons = core->weaponSet.get();
  vrk::Creature* weapon = weapons != nullptr ? weapons->FindWeapon(kRangedKind) : nullptr;
  if (weapon == nullptr) {
    SetInactive();
    return;
  }
  PlayWeaponAnimation(*core, "weapon_reload_waist_up", weapon, kUpperBodyLayer);
  StretchLayer(*core, kUpperBodyLayer);
  Refill(*core, weapon);
}

void GunRunReload::Shutdown() {
  AICore* core = GetCore();
  if (core == nullptr) return;
  if (vrk::AnimationInst* animation = core->GetAnimation()) animation->SetLayerRate(kUpperBodyLayer, savedRate_);
  core->ResetLayer(-1, kUpperBodyLayer);
  CombatActorStateData* state = core->combatState.get();
  BurstRecord record;
  if (state != nullptr && CurrentBurstRecord(*core, record)) {
    const float rate = FireRate(state->weaponData);
    state->cooldown = std::fmax(BurstPause(record), rate > 0.0f ? 1.0f / rate : 0.0f);
  }
}

bool GunRunReload::HandleMessage(const vrk::CreatureMessage& message) {
  if (GetCore() == nullptr) return false;
  switch (message.GetId()) {
    case aimsg::kDebugStateName:
      return false;
    case aimsg::kProcess:
      if (IsInactive()) return true;
      // The first process comes before the new clip has stepped.
      if (started_ == 0) {
        started_ = 1;
      } else if (PassEnded(*GetCore(), kUpperBodyLayer)) {
        SetInactive();
      }
      return true;
    default:
      return false;
  }
}

vrk::Behavior* GunReload2Factory(vrk::Creature*) { return new GunReload2; }
vrk::Behavior* GunRunReloadFactory(vrk::Creature*) { return new GunRunReload; }

}  // namespace sp
