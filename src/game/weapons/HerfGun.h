// The HERF gun (weapon id 5): held, its trigger locks onto a creature ahead
// and grows a chain from it, target to target, drawing arcs between them;
// every pulse interval it takes a round and hurts the whole chain with
// electromagnetic and hazard damage. Only creatures with a networked object
// can be locked, so outside a networked game no chain forms. Its alternate
// attack launches one projectile a press with the player's own velocity.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/WeakRef.h"
#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace vrk {
class ProbeAccelerator;
class SoundInst;
}  // namespace vrk

namespace game {

class BehaviorFxSet;
struct BehaviorFxDesc;

// The HERF sub-record (record 424, 56 bytes).
struct HerfParams {
  const char* projectileClass = nullptr;
  float lockRange = 0.0f;
  float lockRadius = 0.0f;
  float coneHalfAngle = 0.0f;
  float linkInterval = 0.0f;
  float linkSearchRadius = 0.0f;
  float linkMaxDistance = 0.0f;
  uint32_t maxTargets = 0;
  float reacquireDelay = 0.0f;
  const char* searchEffect = nullptr;
  const char* endEffect = nullptr;
};
bool ReadHerfParams(const WeaponRecord& rec, HerfParams& out);
// The arc variants the HERF sub-record lists, checked against the weapon
// list; null (count 0) for none or for variants that do not fit (reported).
const BehaviorFxDesc* ReadHerfArcs(const WeaponRecord& rec, int32_t& count);

// What the networked game tells the gun: a creature's networked object and
// the broadcast group the chain grows through. Without it no creature has
// a networked object and the group is 18.
struct HerfNetwork {
  uint32_t (*referenceOf)(vrk::Creature* creature) = nullptr;  // 0: none
  int32_t (*chainGroup)() = nullptr;
};
void SetHerfNetwork(const HerfNetwork* network);
const HerfNetwork* GetHerfNetwork();

class HerfGun : public Weapon {
 public:
  static constexpr int32_t kId = 5;
  HerfGun(const WeaponRecord& record, PlayerData* pd, const PlayerTune* tune, vrk::Creature* owner);
  ~HerfGun() override;

  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // The alternate shot: a projectile launched with the player's velocity.
  void Discharge(const WeaponRecord& rec, const vrk::Vector4& muzzle, const ShotAim& aim, vrk::Creature* owner,
                 PlayerData& pd, const PlayerTune* tune) override;
  void OnSelect(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  void OnDeselect(PlayerData&, vrk::Creature*, const PlayerTune*, const WeaponRecord&) override {}

  std::unique_ptr<BehaviorFxSet> arcEffects;
  vrk::ProbeAccelerator* probe = nullptr;
  uint8_t primaryLatched = 0;
  uint8_t secondaryLatched = 0;
  // The weapon's light was switched on by the attack press.
  uint8_t lightOn = 0;
};

// One burst: the chain and a pulse every record-16 seconds while the
// trigger is held and the clip lasts.
class HerfFireAction : public WeaponAction {
 public:
  HerfFireAction(HerfGun* weapon, const WeaponRecord& record, vrk::Creature* owner, PlayerData* pd,
                 const PlayerTune* tune);
  ~HerfFireAction() override;
  void Update() override;
  bool Allows(int32_t type) override;

  bool IsHerfTarget(vrk::Creature* creature) const;
  void ResetChain();

  float timeLeft = 0.0f;
  HerfGun* weapon = nullptr;
  WeaponRecord record;
  bool hasParams = false;
  HerfParams params;
  vrk::WeakRef searchEffect;
  std::vector<vrk::WeakRef> targets;
  float linkTimer = 0.0f;
  float reacquireTimer = 0.0f;
  vrk::SoundInst* burstSound = nullptr;
  uint8_t rumbling = 0;

 private:
  void Acquire();
  void MaintainChain();
  bool ChainBroken() const;
  void GrowChain();
  void Pulse();
  void UpdateSearchEffect();
  void Publish();
  void StartArc(vrk::Creature* from, int32_t node, vrk::Creature* to, bool alternate);
  void StopArcs();
};

}  // namespace game
