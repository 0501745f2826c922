// What a station does when the connection to another faults: for every DO
// that the faulty station mastered, one context gets the new master from
// the session's promotion referee, runs the fault recovery that makes it
// the DO's master on this station's copy, and, on the elected station,
// confirms the election to the referee. The referee itself, when its own
// master is the faulty station, is processed first and alone.
#pragma once
#include <cstdint>
#include <list>
#include <set>

#include "kit/Core/Job.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class DuplicatedObject;
class PromotionReferee;
class Station;

class FaultProcessingContext {
 public:
  enum State : uint32_t { kReady = 0, kElectionInProgress, kElectionComplete, kConfirmingElection,
                          kFaultProcessingComplete };

  FaultProcessingContext();
  virtual ~FaultProcessingContext();

  void Start(DuplicatedObject* object, PromotionReferee* referee);
  // One step by the state; true when the state changed.
  bool Step();
  bool IsComplete() const { return m_state == kFaultProcessingComplete; }
  uint32_t GetState() const { return m_state; }
  static const char* GetStateName(uint32_t state);
  DOHandle GetObject() const { return m_refDO.GetHandle(); }
  DOHandle GetElected() const { return m_hElected; }
  uint8_t GetGeneration() const { return m_generation; }
  // The context ended because the referee went before it answered: the DO
  // still needs a new master.
  bool LostReferee() const { return m_lostReferee; }

 private:
  void Restart();
  void Recover();
  void ShareReferee(DuplicatedObject* referee);

  uint32_t m_state = kReady;
  DORef m_refDO;
  DOHandle m_hFaulty;
  DOHandle m_hElected;
  uint8_t m_generation = 0;
  RMCContext m_call{DOHandle(), true};
  DOHandle m_hReferee;
  bool m_lostReferee = false;
};

class JobProcessFault : public Job {
 public:
  static constexpr uint32_t kFirstDelayMs = 1500;
  static constexpr uint32_t kPassMs = 100;
  // How long the job waits for a referee that went while it was handed over.
  static constexpr uint32_t kRefereeWaitMs = 30000;

  explicit JobProcessFault(DOHandle faulty);
  ~JobProcessFault() override;

  // Queues the fault job for station, 1.5 s from now; nothing when there is
  // nothing to do.
  static void Start(DOHandle station);
  bool MustStop() const;
  // Why the job must stop, or null.
  const char* StopReason() const;
  void Execute() override;
  void AfterRun() override {}
  size_t GetContextCount() const { return m_contexts.size(); }

 private:
  // The faulty station's DO as the job holds it, or null.
  Station* Faulty() const;
  // True when contexts were made.
  bool CreateContexts();
  void DeleteContexts();
  // Completes the job, saying why in the event log.
  void End(const char* why);

  DORef m_refFaultyStation;
  DOHandle m_hFaulty;
  bool m_firstRun = true;
  Time m_noReferee;
  std::list<FaultProcessingContext*> m_contexts;
  // DOs that had a context: each is processed once (again only when its
  // context lost the referee).
  std::set<uint32_t> m_done;
};

}  // namespace Kit
