// A grenade or missile in flight that every station shares, one of its
// thrower's pool. Included by the generated GameDDL.h right after its
// generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOProjectile : public Kit::_DO_DOProjectile {
 public:
  // ds_state.m_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kFlying = 1;
  static constexpr uint8_t kStuck = 2;

  // What EnableSticky answers: sent, or why not.
  static constexpr int kSent = 0;
  static constexpr int kNotSent = 1;

  // What the projectile's events hand the game of the station they reach;
  // without a hook an event does nothing. On a duplica: the master's
  // explosion (at a position in world units) and disarm. On the master: a
  // station's sticky switch for the master's own projectile.
  struct Hooks {
    void (*exploded)(Kit::DOHandle projectile, const float position[3]) = nullptr;
    void (*disarmed)(Kit::DOHandle projectile) = nullptr;
    void (*stickySwitch)(Kit::DOHandle projectile, bool on) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  // The damage an exploding projectile of a type deals in its thrower's
  // name: the source id and its flag (0 and 0 for a type not listed).
  struct DamageSource {
    uint32_t id = 0;
    uint8_t flag = 0;
  };
  static DamageSource GetDamageSource(uint8_t type);

  // --- the master, each state change published
  // Flying from position (rounded half away from zero, its extrapolation
  // restarted) with the direction's angles (radians, to 1/256 turns) and
  // the type; its attachment cleared. Answers its own handle.
  Kit::DOHandle Master_SpawnAvatars(uint8_t type, const float position[3], const float direction[3]);
  void SetPosition(const float position[3]);
  // Stuck where the record says.
  void Stick(const StickyPos& at);
  // Inactive, its attachment cleared, without a word.
  void Clear();
  // The explosion (at the position, rounded) to the duplicas, then
  // cleared.
  void Explode(const float position[3]);
  // The disarm to the duplicas, then cleared.
  void Disarm();

  // --- any station: the sticky switch to the master.
  int EnableSticky(bool on);

  // On a duplica, from the master.
  void RMCDisarm() override;
  void RMCExplode(const NetPos3& point) override;
  // On the master.
  void RMCEnableSticky(bool enable) override;

 private:
  void PublishState();
  void PublishPosition(const float position[3]);
};
