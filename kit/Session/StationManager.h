// The station manager: one slot per remote station for the job that is
// changing the connection to it. One job runs per station at a time; a newer
// job waits behind it (at most one: a still newer one replaces it) and asks
// the running one to end early. It also remembers the end point that a
// joining station opened to the session host.
//
// It also owns the DO stream's connection manager, which checks every
// connection request another station makes to this one.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/SystemComponent.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Session/JobProcessJoinRequest.h"

namespace Kit {

class EndPoint;
class JobChangeConnection;
class Station;
class StationConnectionManager;

class StationManager : public SystemComponent, public StationConnector {
 public:
  // The first manager made becomes the instance's until it is destroyed.
  StationManager();
  ~StationManager() override;

  // The current kit instance's manager, or null.
  static StationManager* GetInstance();

  const char* GetType() const override { return "StationManager"; }
  bool IsAKindOf(const char* type) const override;

  // Takes over the caller's reference to job. The station's first job is
  // queued on the scheduler at once; otherwise job waits behind the running
  // one, which is asked to end early, and replaces (releases) any job that
  // was already waiting. False when job is null or could not be queued (it
  // is released).
  bool SubmitJob(JobChangeConnection* job);
  // A job is done with its station: the waiting job, if any, runs next;
  // otherwise the station's slot goes. A waiting job that ends without
  // running just leaves its place.
  void OnJobDone(JobChangeConnection* job);

  // The waiting job of the station, else its running job; null without one.
  JobChangeConnection* FindJob(DOHandle station) const;
  uint32_t GetSlotCount() const { return static_cast<uint32_t>(slots_.size()); }
  // Runs the trace of the station's running and waiting jobs.
  void TraceStation(DOHandle station, uint32_t flags) const;

  // kStationConnected for the local station and a connected one;
  // kStationConnecting while a connection job runs for it (one is started
  // when none runs); kStationUnreachable for a leaving station, one whose
  // end point is faulty, or while the manager is not usable.
  int ConnectStation(DOHandle station) override;
  // Starts a disconnection job unless the station's latest job is one.
  JobChangeConnection* DisconnectStation(Station* station);
  // The latest job's target state; else kTargetConnected for a held,
  // connected station; else kTargetDisconnected.
  int GetConnectionState(DOHandle station) const;
  // False for a leaving station and one whose end point is faulty.
  bool IsConnectable(DOHandle station) const;
  // A station DO for a station that connected before its DO was known:
  // mastered by itself, awaiting its master's state.
  Station* CreateOrphanStation(DOHandle station);
  bool AddOrphanStation(Station* station);

  // Opens the DO stream (the well-known port, else any) and lets other
  // stations connect to it through the station connection manager; join
  // requests that arrive on it go to the admission jobs.
  bool StartListening();
  StationConnectionManager* GetConnectionManager() const { return connections_; }
  // Hands job to the station's connection job.
  bool DeferUntilConnected(DOHandle station, Job* job) override;
  // Starts the fault job for the station.
  void OnStationFault(DOHandle station) override;
  // Unless the station is leaving, its part in the session ends as on a
  // fault.
  void OnStationDisconnected(DOHandle station, EndPoint* endPoint) override;

  // The end point a joining station opened to the session host.
  void SetInitialEndPoint(DOHandle station, EndPoint* endPoint);
  // Forgets the end point; the station's handle stays.
  void ClearInitialEndPoint() { initialEndPoint_ = nullptr; }
  DOHandle GetInitialStation() const { return initialStation_; }
  const JoinAdmission& GetAdmission() const { return admission_; }
  EndPoint* GetInitialEndPoint() const { return initialEndPoint_; }

 private:
  struct Slot {
    JobChangeConnection* current = nullptr;  // held by the scheduler
    JobChangeConnection* pending = nullptr;  // held by the slot
  };

  // Queues the slot's new current job; false when it cannot be queued.
  static bool Start(JobChangeConnection* job);

  std::map<DOHandle, Slot> slots_;
  StationConnectionManager* connections_ = nullptr;
  JoinAdmission admission_;
  DOHandle initialStation_ = 0;
  EndPoint* initialEndPoint_ = nullptr;
};

}  // namespace Kit
