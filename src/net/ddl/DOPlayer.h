// A participant's avatar that every station shares. Included by the
// generated GameDDL.h right after its generated part; include
// "net/ddl/GameDDL.h" instead.
#pragma once

class DOPlayer : public Kit::_DO_DOPlayer {
 public:
  // Damage kinds a hit may carry.
  static constexpr int8_t kFirstDamageKind = 1;
  static constexpr int8_t kLastDamageKind = 10;
  // Bit 14 of the fire word: a target position follows.
  static constexpr int16_t kFireTargetBit = 0x4000;
  // Loadouts a player can hold (the bits of ds_loadout).
  static constexpr int8_t kLoadoutCount = 8;

  // What the receiving station's game does with the calls that reach a
  // player, once their arguments have been checked.
  class Calls {
   public:
    virtual ~Calls() = default;
    // target: null unless bit 14 of the word is set.
    virtual void WeaponsFire(DOPlayer& player, int16_t fireWord, const NetPos3* target) = 0;
    virtual void GetHit(DOPlayer& player, int8_t kind, float amount, uint32_t hit, const NetPos3& at,
                        Kit::DOHandle attacker) = 0;
  };
  // The game's handler (null: the calls are checked and go no further).
  static void SetCalls(Calls* calls);
  static Calls* GetCalls();

  // Runs RMCWeaponsFireWithSpang at (0, 0, 0).
  void RMCWeaponsFire(int16_t fireWord) override;
  // The target is passed on only when bit 14 of the word says so.
  void RMCWeaponsFireWithSpang(int16_t fireWord, int16_t x, int16_t y, int16_t z) override;
  // On the master: a hit of a known kind and an amount of at least 0 from a
  // persona; anything else is refused and traced.
  void RMCGetHit(int8_t kind, float amount, uint32_t hit, int16_t x, int16_t y, int16_t z,
                 Kit::DOHandle& attacker) override;
  // On the master, while the player lives (state 1 to 3): sets the
  // loadout's bit and sends ds_loadout; an index outside the loadouts, a
  // handle that is no persona and a call on a duplica are refused.
  void RMCAcquireLoadout(int8_t loadout, Kit::DOHandle& persona) override;
};
