// The charged shot (action type 10): while the attack or alternate attack
// button is held the charge grows, paced by the ammunition the player
// carries, with effects on the first-person model, a charge sound and
// rumble. When both buttons are up the charge goes to the fire action
// (negative for an alternate charge), which is appended to the player's
// actions. Holding past the overcharge time fizzles the shot.
#pragma once
#include <cstdint>
#include <memory>

#include "game/core/WeaponRecord.h"
#include "game/player/WeaponAction.h"

namespace game {

class Weapon;
struct AmmoEntry;

class ChargedShotAction : public WeaponAction {
 public:
  // Takes over fireAction. Ends done at once when the record cannot
  // charge or (clicking) when the ammunition does not cover the initial
  // charge.
  ChargedShotAction(WeaponAction* fireAction, Weapon* weapon, const WeaponRecord& record, vrk::Creature* owner,
                    PlayerData* pd, const PlayerTune* tune);
  ~ChargedShotAction() override;
  void Update() override;
  bool Allows(int32_t type) override;

  float elapsed = 0.0f;
  float rate = 0.0f;
  float charge = 0.0f;
  float maxCharge = 0.0f;
  // The first-person arm pose's blend (its filter handle, 0: none).
  uint16_t armBlend = 0;
  uint8_t alternate = 0;
  Weapon* weapon = nullptr;
  WeaponRecord record;
  // Owned until it is handed over at the release.
  std::unique_ptr<WeaponAction> fireAction;
  uint8_t rumbleOn = 0;
  uint8_t altRumbleOn = 0;

 private:
  bool FreeCharging() const;
  // charge / maxCharge, 0 without a maximum.
  float ChargeFraction() const;
  // The ammunition entry of the weapon's type, or null.
  AmmoEntry* Ammo() const;
  void Start();
  void Fizzle();
  void Release();
  // One step of growth; false when the ammunition cannot cover it.
  bool Grow(float dt);
  void RestartEffect(uint32_t primaryName, uint32_t alternateName);

  // The weapon's light (record 300, or 308 for an alternate charge) on or
  // off, and its colour towards the full-charge colour by the fraction.
  void SwitchLight(bool on);
  void BlendLight();
  // The charge sub-record (record 412).
  WeaponRecordView sub_;
};

// Builds the action; the caller appends it to the player's actions.
ChargedShotAction* CreateChargedShotAction(WeaponAction* fireAction, Weapon* weapon, const WeaponRecord& record,
                                           vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune);

}  // namespace game
