#include "kit/Session/JobChangeConnection.h"

#include "kit/Core/Log.h"
#include "kit/Session/StationManager.h"

namespace Kit {

JobChangeConnection::JobChangeConnection(const char* name, DOHandle station)
    : StepSequenceJob(name, TraceLog::kStationJobs), m_refStation(station) {}

JobChangeConnection::~JobChangeConnection() {
  if (!m_released) ReleaseFromManager();
}

void JobChangeConnection::ReleaseFromManager() {
  if (m_released) return;
  // Flagged first: the manager may drop the last reference to this job while
  // it hands the station to the next one.
  m_released = 1;
  if (StationManager* manager = StationManager::GetInstance()) manager->OnJobDone(this);
}

}  // namespace Kit
