// A herf barb stuck where it struck, that every station shares, one of its
// owner's pool. Included by the generated GameDDL.h right after its
// generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOHerfBarb : public Kit::_DO_DOHerfBarb {
 public:
  // ds_state.m_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kAttached = 1;

  // --- the master, each state change published
  void Attach(const StickyPos& at);
  // The death to the duplicas, then cleared and inactive.
  void Die();
  // Cleared and inactive, without a word.
  void Deactivate();
  // The zap of a player to the duplicas.
  void ZapTarget(Kit::DOHandle target);

  // On a duplica, from the master. A zap names a player held here.
  void RMCDie() override;
  void RMCZapTarget(Kit::DOHandle& target) override;

 private:
  void PublishState();
};
