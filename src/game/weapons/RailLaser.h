// The rail laser (weapon id 8): the attack press charges a shot; the
// released shot is a beam from the eye along the aim that passes through
// every creature on its way, hurting each once with laser damage, and
// stops only behind a surface tagged "RailLaserSolid". The owner is never
// hurt. Its alternate attack is one record-driven shot per press.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Array.h"

#include "game/player/WeaponAction.h"
#include "game/weapons/RailBeamEffect.h"
#include "game/weapons/Weapon.h"

namespace vrk {
struct CollisionSummary;
}

namespace game {

class RailLaser : public Weapon {
 public:
  using Weapon::Weapon;

  // The first-person beam runs on while the weapon is owned.
  void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune) override;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                 PlayerData& pd, const PlayerTune* tune) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) override {}

  // The first-person beam, from node 2 of the first-person model.
  RailBeamEffect beamEffect;
  uint8_t primaryLatched = 0;
  uint8_t secondaryLatched = 0;
};
// The first-person model's node the beam leaves from.
inline constexpr int32_t kRailBeamNode = 2;

// The beam's action: on its first update the beam goes off with the
// charge it was handed; it then holds every other action off for the
// weapon's trigger hold time.
class RailFireAction : public WeaponAction {
 public:
  RailFireAction(RailLaser& weapon, const WeaponRecord& rec, vrk::Creature* owner, PlayerData* pd,
                 const PlayerTune* tune);
  void Update() override;
  void SetCharge(float amount) override;

  float timeLeft = 0.0f;
  uint8_t fired = 0;
  WeaponRecord record;
  float charge = 0.0f;
  RailLaser* weapon = nullptr;

 private:
  void Fire();
};

// The rail record (record 432): base damage, damage per charge unit above
// the charge threshold, radius of the beam's sweep.
namespace RailRecordOffset {
inline constexpr uint32_t kBaseDamage = 0;
inline constexpr uint32_t kDamagePerUnit = 4;
inline constexpr uint32_t kRadius = 8;
}  // namespace RailRecordOffset
// The charge threshold: the whole units of the charged shot's initial
// charge (the float at 20 of record 412), below which no charge can start.
inline constexpr uint32_t kChargeThresholdOffset = 20;

// The whole charge units of a charge (toward zero; 0 for no number), and
// the beam's damage: base + (units - threshold) x per unit, unclamped.
int32_t RailChargeUnits(float charge);
float RailBeamDamage(const WeaponRecord& rec, float charge);
// Laser damage to each victim once, from the beam's start, counted as the
// rail laser's hits; nothing for a damage of 0 or less.
void DamageRailVictims(const std::vector<vrk::Creature*>& victims, float damage, const vrk::Vector3& start,
                       vrk::Creature* owner, const PlayerData& pd);
// The beam: swept from the eye along the aim for record 40 units; every
// creature it meets up to the first "RailLaserSolid" surface (the owner
// and creatures not processed last frame excepted) takes the damage once.
// It is drawn as the record's trail from the eye to its end, with the
// muzzle's light flash, and as the weapon's first-person beam.
// The walk of the beam's hits, in order: world hits play their surface's
// impact and leave its decal; creatures other than the owner that were processed this frame or
// the last are collected once each; the walk ends after a hit on a surface
// tagged "RailLaserSolid".
std::vector<vrk::Creature*> WalkRailHits(const vrk::Array<vrk::CollisionSummary>& hits, const vrk::Vector3& start,
                                         const vrk::Vector3& end, const vrk::Creature* owner, int32_t weaponId);
void FireRailBeam(RailLaser& weapon, const WeaponRecord& rec, const ShotAim& aim, const vrk::Vector4& muzzle,
                  PlayerData& pd, vrk::Creature* owner, float damage);

// The charged-shot action that paces an attack press: built with the fire
// action it takes over (it appends it with the charge when the player lets
// go, or deletes it unfired); a builder returning null deletes the fire
// action itself. The programs install the charged shot of
// game/weapons/ChargedShotAction.h; without a builder a press fires nothing.
using ChargedShotBuilder = WeaponAction* (*)(WeaponAction* fireAction, Weapon& weapon, const WeaponRecord& rec,
                                             vrk::Creature* owner, PlayerData& pd, const PlayerTune* tune);
void SetChargedShotBuilder(ChargedShotBuilder builder);
ChargedShotBuilder GetChargedShotBuilder();

}  // namespace game
