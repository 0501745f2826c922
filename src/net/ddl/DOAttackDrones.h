// A deployed drone swarm that every station shares, one of its owner's
// pool. Included by the generated GameDDL.h right after its generated part;
// include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOAttackDrones : public Kit::_DO_DOAttackDrones {
 public:
  // ds_state.m_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kDeployedByTeam0 = 1;
  static constexpr uint8_t kDeployedByTeam1 = 2;

  // --- the master, each publishing what it changes
  // Deployed by team 0 or 1 at the position (rounded half away from zero;
  // any other team leaves it inactive), extrapolated from there.
  void Spawn(const float position[3], int32_t team);
  void SetPosition(const float position[3]);
  // At its last position, no longer extrapolated; then the death to the
  // duplicas, then inactive.
  void Die(const float position[3]);
  // Inactive, without a word.
  void Deactivate();

  // On a duplica, from the master.
  void RMCDie() override;

 private:
  void PublishState();
  void PublishPosition(const float position[3]);
};
