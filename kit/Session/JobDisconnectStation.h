// Taking a station out of the local picture: its DO leaves the store, the
// kit lets go of it, the last reference goes, the DO stream's end (EOS) is
// exchanged and the connection closes. A newer job for the station makes
// the disconnection stop at its next step.
//
// JobListenOnWellKnown opens the DO stream on the well-known port once no
// station of this machine with a smaller handle holds it (a few tries).
#pragma once
#include <cstdint>

#include "kit/Core/Job.h"
#include "kit/Core/Result.h"
#include "kit/Session/JobChangeConnection.h"

namespace Kit {

class EndPoint;
class Station;

class JobDisconnectStation : public JobChangeConnection {
 public:
  static constexpr uint32_t kPollMs = 100;
  static constexpr uint32_t kDisconnectTimeoutMs = 5000;

  explicit JobDisconnectStation(DOHandle station);
  ~JobDisconnectStation() override;
  int GetTargetConnectionState() const override { return kTargetDisconnected; }
  void AfterRun() override;

  void Init();
  void DeleteMainReference();
  void ReleaseSystemReferences();
  void WaitForLastReference();
  void QueueEOS();
  void WaitForEOS();
  void InitiateDisconnection();
  void CompleteDisconnection();
  void WaitForCancellationComplete();
  void CompleteCancellation();

 private:
  void Execute() override;
  void Wait(uint32_t ms);
  Station* Held() const;
  static void OnDisconnected(EndPoint* endPoint, uint64_t context, const Result& result);
  void LetGoOfEndPoint() override;

  EndPoint* m_endPoint = nullptr;
};

class JobListenOnWellKnown : public Job {
 public:
  static constexpr uint32_t kRetries = 10;
  static constexpr uint32_t kRetryMs = 500;

  JobListenOnWellKnown() : Job("JobListenOnWellKnown") {}
  // Queues a new job on the scheduler (nothing without one).
  static void Start();
  void Execute() override;
  void AfterRun() override;

 private:
  uint32_t m_retries = kRetries;
  bool m_done = false;
};

}  // namespace Kit
