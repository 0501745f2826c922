// Emptying the DO store when the kit stops: user DOs first, then the kit's
// core DOs that are not well known, the well-known ones but the session,
// the station masters, the session and last every station, so that no DO
// goes while another still refers to it. The job runs twelve numbered
// steps; a step that cannot finish is retried every 50 ms, leftovers are
// forced out after 10 s in the user and station steps, and any step is given
// up after 20 s, so that teardown always ends.
#pragma once
#include <cstdint>

#include "kit/Core/CallContext.h"
#include "kit/Core/Job.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOCallContext.h"

namespace Kit {

class DOFilter;

class JobClearTheStore : public Job {
 public:
  static constexpr uint32_t kRoundMs = 50;
  static constexpr int32_t kForceMs = 10000;
  static constexpr int32_t kGiveUpMs = 20000;
  static constexpr uint32_t kLastStep = 12;

  // done (may be null) reaches CallSuccess when the job completes.
  explicit JobClearTheStore(CallContext* done = nullptr);
  ~JobClearTheStore() override;

  // Queues a new job that completes done; false without a scheduler.
  static bool Start(CallContext* done);

  void Execute() override;
  void AfterRun() override {}
  uint32_t GetStep() const { return m_step; }

  // Deletes every master of the store that filter accepts and nobody calls
  // (and, with duplicas, drops every duplica it accepts). True when none
  // matched: nothing of that kind is left.
  static bool DeleteMatching(DOFilter* filter, bool withDuplicas);
  // The step's filter, made fresh (null for the steps without one).
  static DOFilter* MakeFilter(uint32_t step);

 private:
  void CheckTimeout();
  void RunStep();
  bool ClearStep(uint32_t step, bool withDuplicas);
  void NextStep();
  void SynchronizeTermination();
  void Complete();

  uint32_t m_step = 1;
  Time m_stepStart;
  RMCContext m_call;
  uint8_t m_result = 0;
  bool m_forced = false;
  CallContext* m_done;
};

}  // namespace Kit
