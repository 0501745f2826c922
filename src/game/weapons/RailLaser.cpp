#include "game/weapons/RailLaser.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "collision/WorldSweep.h"
#include "foundation/Array.h"
#include "foundation/KeywordSet.h"
#include "foundation/Symbol.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerAnimationLink.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerStats.h"
#include "game/weapons/WeaponActions.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace R = WeaponRecordOffset;
namespace RR = RailRecordOffset;

namespace {

constexpr int32_t kBodyLayer = 1;
constexpr int32_t kRailLaserId = 8;
constexpr uint32_t kBeamMask = 0x80000;
constexpr uint32_t kBeamFlags = 6;
constexpr int32_t kCreatureCollideable = 3;
constexpr uint32_t kNeverProcessed = 0xFFFFFFFFu;

ChargedShotBuilder s_chargedShot = nullptr;

// A creature processed this frame or the one before; one never processed
// does not count.
bool ProcessedLately(const vrk::Creature& c) {
  const uint32_t last = c.GetLastProcessedFrame();
  return last != kNeverProcessed && last + 1 >= vrk::GetCreatureFrame();
}

bool IsRailSolid(const vrk::CollisionSummary& hit) {
  static const vrk::Symbol kTag("RailLaserSolid");
  const vrk::CollisionMaterial* material = hit.material.get();
  const vrk::CollisionPartProperties* properties = hit.properties.get();
  const auto holds = [](const vrk::CollisionAttributeSet* set) {
    const vrk::KeywordSetData* data = set != nullptr ? set->GetKeywordSet().GetData() : nullptr;
    return data != nullptr && data->Find(kTag) != nullptr;
  };
  return holds(material) || holds(properties);
}

vrk::Creature* HitCreature(const vrk::CollisionSummary& hit) {
  vrk::Collideable* owner = hit.owner.get();
  if (owner == nullptr || owner->GetKind() != kCreatureCollideable) return nullptr;
  return static_cast<vrk::Creature*>(owner);
}

void PlaySurfaceImpact(const vrk::CollisionSummary& hit, const vrk::Vector3& point, int32_t weaponId) {
  const int surface = GameSurfaceDatabase::FindSurface(hit);
  const ImpactSelection* selection = SurfaceEffects::StartImpactEffects(surface, weaponId);
  if (selection == nullptr) return;
  SurfaceEffects::PlayImpactAt(selection, point, hit.normal, nullptr, true);
  const auto decal = GetShotEffectRoutines().impactDecal;
  if (decal != nullptr && selection->effect != nullptr) decal(*selection->effect, point, hit.normal);
}

}  // namespace

void SetChargedShotBuilder(ChargedShotBuilder builder) { s_chargedShot = builder; }
ChargedShotBuilder GetChargedShotBuilder() { return s_chargedShot; }

void RailLaser::UpdateSelected(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune, const WeaponRecord& rec) {
  if (pd.buttonDown[kButtonAttack] != 0 && primaryLatched == 0 && !IsActionBlocked(pd, kActionCharge)) {
    primaryLatched = 1;
    const AmmoEntry* entry = FindAmmoEntry(pd.inventory, ammoType);
    if (entry != nullptr && entry->current > 0) {
      CancelActions(pd, kActionAny);
      auto* fire = new RailFireAction(*this, rec, o, &pd, tune);
      if (s_chargedShot == nullptr) {
        delete fire;  // nothing paces the shot: no beam
      } else if (WeaponAction* charging = s_chargedShot(fire, *this, rec, o, pd, tune)) {
        AppendAction(pd, charging);
      }
    } else {
      DryFire(rec, o, tune);
    }
  } else if (IsSecondaryTriggerActive(*this, pd) && secondaryLatched == 0 && !IsActionBlocked(pd, kActionDetonate)) {
    secondaryLatched = 1;
    Fire(pd, o, tune, rec);
  }
  if (pd.buttonReleased[kButtonAttack] != 0) primaryLatched = 0;
  if (pd.buttonReleased[kButtonAlternateAttack] != 0) secondaryLatched = 0;
}

void RailLaser::UpdateOwned(PlayerData& pd, vrk::Creature* o, const PlayerTune* tune) {
  Weapon::UpdateOwned(pd, o, tune);
  beamEffect.Update(pd.frameTime);
}

void RailLaser::OnSelect(PlayerData& pd, vrk::Creature*, const PlayerTune*, const WeaponRecord&) {
  if (pd.buttonDown[kButtonAttack] != 0) {
    primaryLatched = 0;
  } else if (pd.buttonDown[kButtonAlternateAttack] != 0) {
    secondaryLatched = 0;
  }
}

void RailLaser::Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* o,
                          PlayerData& pd, const PlayerTune* tune) {
  ++GetPlayerStats().shotsFired;
  Weapon::Discharge(rec, muzzle, aim, o, pd, tune);
}

RailFireAction::RailFireAction(RailLaser& w, const WeaponRecord& rec, vrk::Creature* o, PlayerData* pd,
                               const PlayerTune* tune)
    : WeaponAction(o, pd, tune), timeLeft(w.triggerHoldLimit), record(rec), weapon(&w) {
  type = kActionShot;
}

void RailFireAction::SetCharge(float amount) { charge = amount; }

void RailFireAction::Update() {
  if (fired != 0) {
    CountDown(timeLeft, playerData->frameTime);
    if (timeLeft <= 0.0f) done = 1;
    return;
  }
  fired = 1;
  Fire();
}

void RailFireAction::Fire() {
  if (owner == nullptr) return;
  PlayerData& pd = *playerData;
  const ShotAim aim = ComputeShotAim(*owner, pd, false, record.F(R::kYawSpread), record.F(R::kPitchSpread));
  const vrk::Vector4 muzzle = ComputeMuzzlePosition(*owner, weapon, aim, pd, false, true);
  PlayPlayerAnimation(owner, "shoot", kBodyLayer);
  PlayOnViewModel(pd, "special1");
  PlayShotRumble(record.Name(R::kPrimaryRumble));
  vrk::PlaySound(record.Name(R::kClassShotSound), &muzzle);
  const WeaponRecordView rail = record.Sub(R::kRailRecord, WeaponSubRecordSize::kRail);
  const WeaponRecordView chargeRecord = record.Sub(R::kChargeRecord, WeaponSubRecordSize::kCharge);
  if (rail && chargeRecord) {
    const int32_t units = RailChargeUnits(charge);
    const float damage = RailBeamDamage(record, charge);
    // The rounds come from the reserve, which never goes below empty.
    if (AmmoEntry* entry = FindAmmoEntry(pd.inventory, weapon->ammoType); entry != nullptr && units > 0)
      entry->current -= std::min(units, std::max(entry->current, 0));
    FireRailBeam(*weapon, record, aim, muzzle, pd, owner, damage);
  }
  if (const char* effect = ShotEffectName(record, 0); effect != nullptr && pd.viewModel != nullptr)
    vrk::StartCreatureEffect(vrk::Symbol(effect), pd.viewModel, 0);
  NotifyWeaponFired(pd, playerTune);
}

std::vector<vrk::Creature*> WalkRailHits(const vrk::Array<vrk::CollisionSummary>& hits, const vrk::Vector3& start,
                                         const vrk::Vector3& end, const vrk::Creature* owner, int32_t weaponId) {
  std::vector<vrk::Creature*> victims;
  const uint32_t count = static_cast<uint32_t>(hits.GetCount());
  for (uint32_t i = 0; i < count; ++i) {
    const vrk::CollisionSummary& hit = hits[static_cast<int>(i)];
    const vrk::Vector3 point(start.x + (end.x - start.x) * hit.t, start.y + (end.y - start.y) * hit.t,
                             start.z + (end.z - start.z) * hit.t);
    vrk::Creature* creature = HitCreature(hit);
    if (creature == nullptr) {
      PlaySurfaceImpact(hit, point, weaponId);
    } else if (creature != owner && ProcessedLately(*creature) &&
               std::find(victims.begin(), victims.end(), creature) == victims.end()) {
      victims.push_back(creature);
    }
    // Solid for the beam: nothing behind this hit is reached.
    if (IsRailSolid(hit)) break;
  }
  return victims;
}

int32_t RailChargeUnits(float charge) {
  // Toward zero; a charge that is no number counts as none.
  return std::isfinite(charge) ? static_cast<int32_t>(std::clamp(charge, -1.0e6f, 1.0e6f)) : 0;
}

float RailBeamDamage(const WeaponRecord& rec, float charge) {
  const WeaponRecordView rail = rec.Sub(R::kRailRecord, WeaponSubRecordSize::kRail);
  const WeaponRecordView chargeRecord = rec.Sub(R::kChargeRecord, WeaponSubRecordSize::kCharge);
  const int32_t above = RailChargeUnits(charge) - RailChargeUnits(chargeRecord.F(kChargeThresholdOffset));
  return rail.F(RR::kBaseDamage) + static_cast<float>(above) * rail.F(RR::kDamagePerUnit);
}

void DamageRailVictims(const std::vector<vrk::Creature*>& victims, float damage, const vrk::Vector3& start,
                       vrk::Creature* owner, const PlayerData& pd) {
  if (damage <= 0.0f) return;
  GameCallback* source = NewShotCallback(kRailLaserId, 0);
  for (vrk::Creature* victim : victims) {
    DamageRequest request;
    request.target = victim;
    request.type = kDamageLaser;
    request.amount = damage;
    request.position = start;
    request.attacker = owner;
    request.networkIdentity = static_cast<uint32_t>(pd.persona);
    source->AddRef();  // the request's reference
    request.source = source;
    request.secondSenderFlag = 1;
    SendDamage(request);
  }
  source->Release();
}

void FireRailBeam(RailLaser& weapon, const WeaponRecord& rec, const ShotAim& aim, const vrk::Vector4& muzzle,
                  PlayerData& pd, vrk::Creature* owner, float damage) {
  if (owner == nullptr) return;
  const WeaponRecordView rail = rec.Sub(R::kRailRecord, WeaponSubRecordSize::kRail);
  const vrk::Vector3 start = EyePosition(*owner, pd);
  const vrk::Vector3 d = AimDirection(aim);
  const float length = rec.F(R::kDamage);
  vrk::Vector3 end(start.x + d.x * length, start.y + d.y * length, start.z + d.z * length);
  vrk::Array<vrk::CollisionSummary> hits;
  vrk::CollideSphereAndWorld(start, end, rail.F(RR::kRadius), nullptr, nullptr, hits, kBeamMask, kBeamFlags);
  if (const auto trail = GetShotEffectRoutines().trail)
    trail(weapon.instantHitParams, weapon.listExtent, vrk::Vector4(start.x, start.y, start.z, 1.0f),
          vrk::Vector4(end.x, end.y, end.z, 1.0f));
  StartWeaponLightFlash(rec, muzzle, aim);
  if (rail && pd.viewModel != nullptr) weapon.beamEffect.Fire(rail, pd.viewModel, kRailBeamNode, end);
  // Peers hear of the shot; the end point cannot travel with the report.
  SendWeaponsFire(pd, weapon.id, false, false, false);
  const std::vector<vrk::Creature*> victims = WalkRailHits(hits, start, end, owner, weapon.id);
  ++GetPlayerStats().shotsFired;
  DamageRailVictims(victims, damage, start, owner, pd);
}

}  // namespace game
