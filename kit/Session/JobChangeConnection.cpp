#include "kit/Session/JobChangeConnection.h"

#include <algorithm>
#include <mutex>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Session/StationManager.h"

namespace Kit {
namespace {

std::mutex s_liveLock;
std::vector<JobChangeConnection*>& Live() {
  static std::vector<JobChangeConnection*> live;
  return live;
}

}  // namespace

JobChangeConnection::JobChangeConnection(const char* name, DOHandle station)
    : StepSequenceJob(name, TraceLog::kStationJobs), m_refStation(station) {
  std::lock_guard<std::mutex> hold(s_liveLock);
  Live().push_back(this);
}

JobChangeConnection::~JobChangeConnection() {
  {
    std::lock_guard<std::mutex> hold(s_liveLock);
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  ReleaseWaitingJobs(false);
  if (!m_released) ReleaseFromManager();
}

void JobChangeConnection::ReleaseFromManager() {
  if (m_released) return;
  // Flagged first: the manager may drop the last reference to this job while
  // it hands the station to the next one.
  m_released = 1;
  if (StationManager* manager = StationManager::GetInstance()) manager->OnJobDone(this);
}

void JobChangeConnection::LetGoOfAllStations() {
  ScopedSchedulerLock scheduling;
  std::vector<JobChangeConnection*> jobs;
  {
    std::lock_guard<std::mutex> hold(s_liveLock);
    jobs = Live();
  }
  for (JobChangeConnection* job : jobs) {
    job->LetGoOfEndPoint();
    // The last reference may be this one: the station DO goes now, and
    // with it the end point it holds.
    job->m_refStation.Release();
  }
}

void JobChangeConnection::AddWaitingJob(Job* job) {
  if (job == nullptr) return;
  job->AcquireRef();
  m_waiting.push_back(job);
}

void JobChangeConnection::ReleaseWaitingJobs(bool connected) {
  std::vector<Job*> jobs;
  jobs.swap(m_waiting);
  Scheduler* scheduler = Scheduler::GetInstance();
  for (Job* job : jobs) {
    if (connected && scheduler != nullptr) {
      // Run at once, in the order they came: work that arrives for the
      // station from now on must not overtake them.
      job->Trace(TraceLog::kStationJobs);
      job->SetState(Job::kReady);
      scheduler->RunNow(job);
    } else {
      job->SetState(Job::kComplete);
    }
    job->ReleaseRef();
  }
}

}  // namespace Kit
