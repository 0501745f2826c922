// A deployed riot wall that every station shares, one of its owner's pool.
// Included by the generated GameDDL.h right after its generated part;
// include "net/ddl/GameDDL.h" instead.
#pragma once

class DORiotWall : public Kit::_DO_DORiotWall {
 public:
  // ds_state.m_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kStandingForTeam0 = 1;
  static constexpr uint8_t kStandingForTeam1 = 2;

  // On the master, each publishing the state: the wall stands for team 1
  // (any other team stands for team 0) at the position, rounded half away
  // from zero, turned by yaw radians (a yaw that is not finite is 0).
  void Deploy(const float position[3], int32_t team, float yaw);
  // The death to the duplicas, then inactive.
  void Die();
  // Inactive, without a word.
  void Deactivate();

  // On a duplica: the master's word of the wall's death. A death that
  // reached the master is refused.
  void RMCDie() override;
  // The deaths this station's duplicas heard of.
  static uint32_t GetDeathsHeard();

 private:
  void PublishState();
};
