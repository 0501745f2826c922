// A placed proximity mine that every station shares, one of its owner's
// pool. Included by the generated GameDDL.h right after its generated part;
// include "net/ddl/GameDDL.h" instead.
#pragma once

#include <cstdint>

class DOMine : public Kit::_DO_DOMine {
 public:
  // ds_state.m_state.
  static constexpr uint8_t kInactive = 0;
  static constexpr uint8_t kArmed = 1;

  // What ProximityDetonate answers: sent, or why not.
  static constexpr int kSent = 0;
  static constexpr int kBusy = 1;
  static constexpr int kNotArmed = 3;

  DOMine();

  // --- the master, each publishing the state
  // Armed where it sits.
  void Arm(const StickyPos& at);
  // Inactive, its place cleared, without a word.
  void Clear();
  // The explosion (at the position, rounded half away from zero) to the
  // duplicas, then cleared.
  void Explode(const float position[3]);
  // The disarm to the duplicas, then cleared (sent even when not armed).
  void Disarm();

  // --- any station: ask the master to set the armed mine off, one request
  // at a time.
  int ProximityDetonate();

  // On a duplica, from the master.
  void RMCDisarm() override;
  void RMCExplode(const NetPos3& point) override;
  // On the master: only an armed mine goes off.
  void RMCProximityDetonate() override;

 private:
  void PublishState();
  Kit::RMCContext request_;
};
