// The promotion referee: the session's well-known DO that elects a new
// master for each DO whose master station faulted. Every station that
// noticed the fault votes for itself through "ElectNewMaster" on the
// referee's master; the referee's own master votes with priority 100 and no
// delay, every other station with priority 0 and a 15 s delay, so the
// referee's master wins whenever it holds the DO. The elected station
// confirms with "ConfirmElection" and the others then receive the same
// answer. When the referee's own master is the one that faulted, every
// station computes the winner itself: the lowest-handle station that is
// neither the faulty one nor faulted. Its frame (_DO_PromotionReferee,
// _DOC_PromotionReferee) is generated from ddl/PromotionRefereeDDL.
#pragma once
#include <cstdint>
#include <map>
#include <utility>

#include "kit/Core/Time.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Session/SessionDDL.h"

namespace Kit {

class RMCContext;

// The votes per (DO, faulty station). Pure bookkeeping on explicit times.
class ElectionTable {
 public:
  static constexpr uint32_t kLifetimeMs = 5000;
  static constexpr uint32_t kDecidedRetryMs = 100;

  struct Entry {
    DOHandle elected;
    uint8_t generation = 0;
    uint8_t priority = 0;
    Time expiry;
    Time deadline;  // 0: decided
    bool confirmed = false;
  };
  struct Answer {
    bool known = false;
    DOHandle elected;
    uint8_t generation = 0;
    uint32_t retryMs = 0;  // when not known: when to ask again
  };

  // One vote of candidate; the answer once the entry is decided for it.
  Answer Vote(DOHandle object, DOHandle faulty, DOHandle candidate, uint8_t generation, uint8_t priority,
              uint32_t delayMs, const Time& now);
  // False when there is no entry.
  bool Confirm(DOHandle object, DOHandle faulty);
  // Entries won by station go.
  void ForgetStation(DOHandle station);
  const Entry* Find(DOHandle object, DOHandle faulty) const;
  size_t GetCount() const { return entries_.size(); }

  // How long an unanswered call waits before it is run again.
  static uint32_t PostponeMs(uint32_t retryMs) { return retryMs >= 250 ? 250 : retryMs + 10; }

 private:
  using Key = std::pair<uint32_t, uint32_t>;
  void Purge(const Time& now);
  std::map<Key, Entry> entries_;
};

class PromotionReferee : public _DO_PromotionReferee {
 public:
  static constexpr uint8_t kMasterPriority = 100;
  static constexpr uint8_t kOtherPriority = 0;
  static constexpr uint32_t kOtherDelayMs = 15000;

  // The session's referee, typed; null when it does not resolve.
  static PromotionReferee* GetInstance();
  // The referee's master: made and published on the station that creates
  // the session.
  static PromotionReferee* CreateOnMaster();

  // A local result (true: elected and generation are set) or the call sent
  // on context (false).
  bool RequestElection(RMCContext* context, DOHandle* elected, uint8_t* generation, DOHandle object,
                       DOHandle faulty, uint8_t masterChanges);
  // The lowest-handle station held here that is neither faulty nor faulted;
  // fallback when none.
  static DOHandle ComputeNewMaster(DOHandle faulty, DOHandle fallback);
  // 100 and 0 ms on the referee's master; 0 and 15000 ms elsewhere.
  static void GetPromotionPriority(uint8_t& priority, uint32_t& delayMs);
  static void ForgetStation(DOHandle station);

  // The handlers, run on the referee's master. caller is the station the
  // call came from; a caller that is no station of the session, or that
  // votes for another station, gets nothing.
  bool ElectNewMaster(DOHandle caller, DOHandle object, DOHandle faulty, uint8_t masterChanges, DOHandle candidate,
                      uint8_t priority, uint32_t delayMs, ElectionTable::Answer& answer);
  bool ConfirmElection(DOHandle caller, DOHandle object, DOHandle faulty, DOHandle elected);

  ElectionTable& GetTable() { return table_; }
  bool ApproveFaultRecovery() override { return true; }
  bool IsACoreDO() const override { return true; }
  bool IsDuplicatedDuringJoin() const override { return true; }

 private:
  ElectionTable table_;
};

}  // namespace Kit
