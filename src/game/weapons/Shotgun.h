// The shotgun (weapon id 6): the primary blast is a spread of instant-hit
// pellets fired over several frames (1, then up to 3 a frame); the
// alternate burst fires special pellets at once that fix spang objects to
// what they hit, whose charge the player pumps up by holding the alternate
// trigger. It reloads one shell per animation cycle.
#pragma once
#include <cstdint>
#include <vector>

#include "world/regions/ResourceRef.h"
#include "foundation/WeakRef.h"
#include "game/player/DOPlayer.h"
#include "game/weapons/Weapon.h"

namespace game {

// The shotgun's parameters (record 448; the instant-hit extra).
namespace ShotgunParameterOffset {
inline constexpr uint32_t kPrimaryPellets = 0;
inline constexpr uint32_t kAlternatePellets = 4;
inline constexpr uint32_t kSpangWord = 8;
inline constexpr uint32_t kSpangName = 12;   // name; spangs need it
inline constexpr uint32_t kSpangClass = 16;  // name
inline constexpr uint32_t kYawSpread = 20;
inline constexpr uint32_t kPitchSpread = 24;
inline constexpr uint32_t kChargeRate = 32;
inline constexpr uint32_t kChargeStart = 36;
inline constexpr uint32_t kChargeMax = 40;
}  // namespace ShotgunParameterOffset

// What a spang creature is born with.
struct SpangCreationRecord : public vrk::BehaviorParameters {
  int32_t word = 0;                  // parameters 8
  const char* name = nullptr;        // parameters 12
  vrk::WeakRef shooter;
  int32_t shooterPersona = 0;
  const float* charge = nullptr;     // the shooter's live spang charge
  vrk::Vector4 position;             // relative to the creature hit
  vrk::Vector4 orientation;
  int32_t placement[2] = {0, 0};     // node and kind of the placement
};

class Shotgun : public Weapon {
 public:
  static constexpr int32_t kId = 6;
  Shotgun(const WeaponRecord& record, PlayerData* pd, const PlayerTune* tune, vrk::Creature* owner);
  ~Shotgun() override;

  void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune) override;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // The alternate burst (Weapon::Fire has spent its ammunition).
  void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                 PlayerData& pd, const PlayerTune* tune) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;

  // One later pellet of the current blast or burst.
  void FireExtraPellet(PlayerData& pd, vrk::Creature* owner);
  void FireSpangPellet(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim,
                       vrk::Creature* owner, PlayerData& pd);
  // A spang pellet hit: fixes a spang where it struck.
  static void SpangHitCallback(vrk::Creature* hit, bool hitFlag, const vrk::Vector4& position,
                               const vrk::Vector3& direction);

  WeaponRecord record;
  uint8_t spangActive = 0;
  uint8_t spangLocked = 0;
  float shotAngles[4] = {0, 0, 0, 0};
  uint8_t altLatch = 0;
  GameCallback* pelletCallback = nullptr;
  std::vector<SpangHit> spangHits;

 private:
  void FireBlast(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec,
                 const ShotAim& aim, const vrk::Vector4& muzzle);
  void PumpCharge(PlayerData& pd);
  void ReleasePelletCallback();
  void FixSpang(vrk::Creature* hit, const vrk::Vector4& position, const vrk::Vector3& direction);
  WeaponRecordView Parameters() const;
};

}  // namespace game
