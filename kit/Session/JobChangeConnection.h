// The base of the jobs that change the connection to one remote station (the
// connection and disconnection jobs). The station manager lets one such job
// run per station; the job tells it when it is done with the station, either
// early (ReleaseFromManager, so that the station's next job can start) or,
// at the latest, when it is destroyed. The manager hears of each job once.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/StepSequenceJob.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class StationManager;

class JobChangeConnection : public StepSequenceJob {
 public:
  // Connection states a job leads to.
  static constexpr int kTargetDisconnected = 0;
  static constexpr int kTargetConnected = 2;

  // A job for the station of handle; it traces under the station-job
  // category.
  JobChangeConnection(const char* name, DOHandle station);
  // Reports the job's end to the station manager unless it did already.
  ~JobChangeConnection() override;

  // Reports the job's end to the station manager now; later calls and the
  // destructor report nothing more.
  void ReleaseFromManager();
  bool IsReleasedFromManager() const { return m_released != 0; }

  // Set by the station manager when a newer job for the station waits: the
  // job ends early at its next step.
  void RequestCancellation() { m_cancelRequested = 1; }
  bool IsCancellationRequested() const { return m_cancelRequested != 0; }

  DOHandle GetStation() const { return m_refStation.GetHandle(); }
  const DORef& GetStationRef() const { return m_refStation; }

  // The connection state the job leads to (kTargetConnected or
  // kTargetDisconnected).
  virtual int GetTargetConnectionState() const = 0;

  // A job that needs the station connected (Suspended; the connection job
  // keeps a reference) runs again from its start once the connection is
  // made, and is completed unrun when it fails or the job ends first.
  void AddWaitingJob(Job* job);
  // The connection job calls this when it ends: connected, each waiting job
  // runs once at once on this thread, in the order it came; otherwise each
  // is completed unrun.
  void ReleaseWaitingJobs(bool connected);
  size_t GetWaitingJobCount() const { return m_waiting.size(); }

  // The transports are about to go: every live job lets go of its station
  // DO and of any end point it holds while they are still there (a job the
  // scheduler still holds is destroyed after them).
  static void LetGoOfAllStations();

 protected:
  DORef m_refStation;

 private:
  friend class StationManager;
  // The manager is going away (or forgets this job): nothing is reported to
  // it any more, and what the job holds of it is let go while it still exists.
  void DetachFromManager() {
    m_released = 1;
    OnDetachedFromManager();
  }
  virtual void OnDetachedFromManager() {}
  // Gives back the end point the job holds, if any.
  virtual void LetGoOfEndPoint() {}

  std::vector<Job*> m_waiting;
  uint8_t m_cancelRequested = 0;
  uint8_t m_released = 0;
};

}  // namespace Kit
