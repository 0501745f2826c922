// The kicker (weapon 303): both triggers charge a shot (the attack button a
// push, the alternate a pull). Released, the kick finds a target along the
// aim, or in a cone in front of the player, reports a tiny "kicker" damage
// to it and gives it an impulse along the line from the player's kicker
// node. A pull on a member of broadcast group 14 grabs it instead: the
// player waits in KickerWait while the object is drawn to a point 50 units
// above the player, then let go.
#pragma once
#include <cstdint>

#include "game/core/WeaponRecord.h"
#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace game {

class PlayerBehavior;

// The kicker's sub-record (weapon record 416).
namespace KickerRecordOffset {
inline constexpr uint32_t kBaseStrength = 0;
inline constexpr uint32_t kStrengthPerUnit = 4;
inline constexpr uint32_t kConeHalfAngle = 8;
inline constexpr uint32_t kHoldTime = 12;
}  // namespace KickerRecordOffset

// The broadcast group whose members a pull grabs.
inline constexpr int kGrabbableGroup = 14;

class KickerWeapon : public Weapon {
 public:
  static constexpr int32_t kId = 303;
  using Weapon::Weapon;
  // A trigger starts a charged shot carrying the kick.
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void Discharge(const WeaponRecord&, const vrk::Vector4&, const ShotAim&, vrk::Creature*, PlayerData&,
                 const PlayerTune*) override {}
  void OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) override {}
};

// The kick (action type 1): handed the signed charge at the release, it
// kicks on its first update and stays for the weapon's hold limit.
class KickerFireAction : public WeaponAction {
 public:
  KickerFireAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, const WeaponRecord& record,
                   Weapon* weapon);
  void Update() override;
  bool Allows(int32_t type) override;
  void SetCharge(float amount) override;

  float timeLeft = 0.0f;
  uint8_t fired = 0;
  WeaponRecord record;
  float charge = 0.0f;
  Weapon* weapon = nullptr;

 private:
  void Kick(PlayerBehavior& player, const ShotAim& aim, const vrk::Vector4& muzzle);
};

// A charge of n whole units (sign ignored) gives base + (n - 1) x per-unit.
float KickerStrength(const WeaponRecordView& kicker, float charge);
void KickerUse(PlayerBehavior& player, vrk::Creature* target, const ShotAim& aim, const WeaponRecord& record,
               float strength);
vrk::Creature* KickerFindTarget(PlayerBehavior& player, float strength, const ShotAim& aim,
                                const WeaponRecord& record);
// Whether the target handled the impulse.
bool KickerPush(PlayerBehavior& player, float strength, vrk::Creature* target, const vrk::Vector3& from,
                const vrk::Vector3& to);
void KickerGrab(PlayerBehavior& player, float holdTime, vrk::Creature* target);
// Once per frame: draws a grabbed object to the hold point and lets it go;
// the pulled and push-exempt creatures are forgotten after their time.
void KickerHoldUpdate(PlayerBehavior& player);

}  // namespace game
