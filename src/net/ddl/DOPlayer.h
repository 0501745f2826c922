// A participant's avatar that every station shares. Included by the
// generated GameDDL.h right after its generated part; include
// "net/ddl/GameDDL.h" instead.
//
// Three kinds of operation: the callers (any station: they send a remote
// call on this player), the receivers (the stations the call reaches: they
// check it and hand it to the game) and the master's setters (the local
// player's own object: they change a dataset and send it when it changed).
#pragma once

#include "foundation/Vector.h"

class DOPlayer : public Kit::_DO_DOPlayer {
 public:
  // Damage kinds a hit may carry.
  static constexpr int8_t kFirstDamageKind = 1;
  static constexpr int8_t kLastDamageKind = 10;
  // The fire word, as the player's weapons make it: the weapon id in bits
  // 0-12, bits 13 and 15 the kind of shot, bit 14 a target position
  // follows.
  static constexpr int16_t kFireTargetBit = 0x4000;
  static constexpr uint16_t kFireWeaponMask = 0x1FFF;
  // Loadouts a player can hold (the bits of ds_loadout).
  static constexpr int8_t kLoadoutCount = 8;
  // ds_state.m_state.
  static constexpr uint8_t kNotInPlay = 0;
  static constexpr uint8_t kOnFoot = 1;
  static constexpr uint8_t kInVehicle = 2;
  static constexpr uint8_t kInVehicleFlagged = 3;
  static constexpr uint8_t kDead = 4;
  // The animation state Die leaves.
  static constexpr uint8_t kDeadAnimState = 5;
  // The flags of the calls: a shot is cosmetic and goes unreliably to the
  // duplicas; a hit, an impulse and a loadout gain are requests to the
  // master; missiles, bursts and pulses are events to the duplicas.
  static constexpr uint32_t kShotFlags = 0x200 | 0x4 | 0x8;
  static constexpr uint32_t kRequestFlags = 0x400 | 0x40;
  static constexpr uint32_t kEventFlags = 0x200 | 0x4;

  // What the receiving station's game does with the calls that reach a
  // player, once their arguments have been checked. Positions are world
  // units, angles radians.
  class Calls {
   public:
    virtual ~Calls() = default;
    // On a duplica: the player's shot. target: null unless bit 14 of the
    // word is set.
    virtual void WeaponsFire(DOPlayer& player, int16_t fireWord, const NetPos3* target) = 0;
    // On the victim's master: a hit for the station's local player.
    virtual void GetHit(DOPlayer& player, int8_t kind, float amount, uint32_t hit, const NetPos3& at,
                        Kit::DOHandle attacker) = 0;
    // On the master: a push of the station's local player.
    virtual void ApplyImpulse(DOPlayer&, const vrk::Vector3& /*direction*/, float /*magnitude*/) {}
    // On the master: the player gained a loadout.
    virtual void LoadoutAcquired(DOPlayer&, int8_t /*loadout*/) {}
    // On a duplica: the player's missile, shotgun burst and storm pulse.
    virtual void FireIndependentMissile(DOPlayer&, int8_t /*kind*/, const vrk::Vector3& /*at*/,
                                        const vrk::Vector3& /*angles*/) {}
    virtual void ShotgunAltFire(DOPlayer&, const ShotgunAltFireHits&) {}
    virtual void EStormPulse(DOPlayer&, Kit::DOHandle /*target*/) {}
    // On the master, from Die and Despawn: the local player's death notice,
    // and the carried objectives left where the player last was.
    virtual void Died(DOPlayer&) {}
    virtual void DropCarriedObjectives(DOPlayer&, const vrk::Vector3& /*at*/) {}
  };
  // The game's handler (null: the calls are checked and go no further).
  static void SetCalls(Calls* calls);
  static Calls* GetCalls();

  // The friendly-fire rule. Teams a and b: always in "dm", when b is no
  // team (-1) or the teams differ; equal teams only with the session's
  // friendly fire (never without a session object).
  static bool CanTeamsDamage(int32_t a, int32_t b);
  // An attacker may hurt its own persona; a victim that is not here is
  // safe; otherwise the attacker's team against the victim's.
  static bool CanDamage(Kit::DOHandle attacker, Kit::DOHandle victim);

  // --- callers (any station; false when nothing was sent)
  // The shot, with the target position when there is one (bit 14 of the
  // word is set for it, and cleared without).
  bool WeaponsFire(uint16_t fireWord, const vrk::Vector3* target = nullptr);
  // A hit on this player by attacker (the local persona): nothing when the
  // friendly-fire rule spares this player's persona.
  bool GetHit(Kit::DOHandle attacker, int8_t kind, uint32_t detail, const vrk::Vector3& at, float amount);
  bool ApplyImpulse(const vrk::Vector3& direction, float magnitude);
  // Nothing when the loadout's bit is already set.
  bool AcquireLoadout(int8_t loadout, Kit::DOHandle persona);
  bool FireIndependentMissile(int8_t kind, const vrk::Vector3& at, const vrk::Vector3& angles);
  bool ShotgunAltFire(const ShotgunAltFireHits& pellets);
  bool EStormPulse(Kit::DOHandle target);

  // --- receivers
  // Runs RMCWeaponsFireWithSpang at (0, 0, 0).
  void RMCWeaponsFire(int16_t fireWord) override;
  // The target is passed on only when bit 14 of the word says so.
  void RMCWeaponsFireWithSpang(int16_t fireWord, int16_t x, int16_t y, int16_t z) override;
  // On the master: a hit of a known kind and an amount of at least 0 from a
  // persona that the calling station holds, which the friendly-fire rule
  // lets hurt this player; anything else is refused and traced.
  void RMCGetHit(int8_t kind, float amount, uint32_t hit, int16_t x, int16_t y, int16_t z,
                 Kit::DOHandle& attacker) override;
  // On the master: a finite magnitude; the direction back to unit scale.
  void RMCApplyImpulse(float magnitude, int16_t dx, int16_t dy, int16_t dz) override;
  // On the master, while the player lives (state 1 to 3): sets the
  // loadout's bit and sends ds_loadout; an index outside the loadouts, a
  // handle that is no persona, one that is not the calling station's, a
  // match without the arms race and a call on a duplica are refused.
  void RMCAcquireLoadout(int8_t loadout, Kit::DOHandle& persona) override;
  void RMCFireIndependentMissile(int8_t kind, int16_t x, int16_t y, int16_t z, int8_t ax, int8_t ay,
                                 int8_t az) override;
  void RMCShotgunAltFire(const ShotgunAltFireHits& pellets) override;
  void RMCEStormPulse(Kit::DOHandle& target) override;

  // --- the master's setters (a duplica changes nothing)
  // A life starts: the extrapolation of position and rotation starts
  // afresh, the loadout is the spawn loadout alone.
  void Spawn(int8_t loadout, const vrk::Vector3& at, float yaw);
  void Die();
  // Leaving the round: a living player dies and drops what it carries.
  void Despawn();
  void EnterVehicle(Kit::DOHandle vehicle, bool flagged);
  void LeaveVehicle();
  void SetPosition(const vrk::Vector3& at);
  // The yaw moves the shortest way round from the stored one.
  void SetRotation(float yaw);
  void SetAimTilt(float tilt);
  void SetAnimState(uint8_t state, uint8_t subState);
  void SetWeapon(int16_t id);
  void SetBiomod(int8_t id);
  void StartMultitoolBeam(const vrk::Vector3& target);
  void StopMultitoolBeam();
  void SetHerfChain(const std::vector<Kit::DOHandle>& chain);
  void ClearHerfChain();
  bool IsAlive() const;

 private:
  // Marks the plain dataset and sends it; extrapolated ones are only sent.
  template <class DS>
  void Changed(DS& dataset);
};
