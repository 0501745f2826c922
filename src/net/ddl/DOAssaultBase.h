// A team's base in "at" and "tat": its health in percent and whether it
// stands, is active or lies destroyed. Its master is the session's host;
// the station whose player hits the base sends the hit to the master,
// which checks it again and lets the base's creature take the damage;
// the creature writes the health back. Included by the generated
// GameDDL.h right after its generated part; include "net/ddl/GameDDL.h"
// instead.
#pragma once

#include <cstdint>

class DOAssaultBase : public Kit::_DO_DOAssaultBase {
 public:
  // m_state of ds_state.
  static constexpr int8_t kInactive = 0;
  static constexpr int8_t kActive = 1;
  static constexpr int8_t kDestroyed = 2;

  // What the game lends the bases while a session runs: on the master, a
  // hit that passed the checks goes to the base's creature; once a base is
  // destroyed, the round upkeep runs.
  struct Hooks {
    void (*hit)(DOAssaultBase& base, float amount, Kit::DOHandle attacker) = nullptr;
    void (*scoreUpkeep)() = nullptr;
  };
  static void SetHooks(const Hooks& hooks);

  int8_t GetTeam() const { return ds_team.m_type; }
  uint8_t GetHealthPct() const { return ds_state.m_healthPct; }
  int8_t GetState() const { return ds_state.m_state; }

  // Any station: the attacker (a persona) may hurt this base: a persona of
  // the other team, and the base's team not shielded by the capture points
  // (no points object: open; a master base whose points object is
  // mastered elsewhere: shielded).
  bool IsVulnerable(Kit::DOHandle attacker) const;
  // The local player's hit on the base, sent to the master while the base
  // is vulnerable to the local persona. False when not sent.
  bool GetHit(float amount, Kit::DOHandle localPersona);

  // --- the master
  // The creature's health in percent (at most 100); 0 destroys the base
  // and runs the round upkeep once. An unchanged value does nothing.
  void SetHealthPct(uint8_t pct);
  // The map's base creature registered: full health, active.
  void Activate();
  // The round's end.
  void Deactivate();

  // On the master: a hit of a finite amount of at least 0 on an active
  // base, in the name of the calling station's persona, which must be able
  // to hurt the base; refused and traced otherwise.
  void RMCGetHit(float damage, Kit::DOHandle& attacker) override;

 private:
  void StateChanged();
};
