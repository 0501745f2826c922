// What the object-duplication layer needs of stations, which the session
// layer builds on top of it: the station DO's link to its station (its
// end point, its message bundle, its end-of-stream flag, its copies of
// extrapolated datasets) and the station manager's connections. The
// session layer's Station class and station manager implement these; the
// DO layer reaches them from a station DO or from the DO core.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/MessageBundle.h"

namespace Kit {

class DuplicatedObject;
class EndPoint;
class Job;
class Message;
class UpdateContextTable;

class StationLink {
 public:
  // Station states (m_ui16State).
  enum State : uint16_t { kUnknown = 0, kJoiningSession = 1, kCreatingSession = 2, kParticipating = 3, kLeaving = 4,
                          kLeavingOnFault = 5 };

  virtual ~StationLink() = default;

  // Sends message to the station: delivered locally for the local station,
  // else directly or through its router; false when it cannot go.
  virtual bool SendMessage(Message* message, bool reliable) = 0;
  virtual EndPoint* GetEndPoint() const = 0;
  // Under the scheduler lock: an end point that is Faulty.
  virtual bool IsEndPointFaulty() const = 0;
  // Connected directly or through a connected router.
  virtual bool IsConnected() const = 0;
  virtual uint16_t GetState() const = 0;
  virtual void SetEOSReceived() = 0;
  // The station's table of dataset update contexts (made on first use).
  virtual UpdateContextTable& GetUpdateContexts() = 0;
  // The distance from the station's observer DO to object (-1: unknown).
  virtual float GetObserverDistance(DOHandle object) = 0;
  // The identifier of the machine the station runs on.
  virtual uint32_t GetMachineUID() const = 0;

  // The DO messages collected for the station.
  MessageBundle& GetBundle() { return bundle_; }
  // Under the scheduler lock: sends the bundle when the station has an end
  // point.
  void FlushBundle();
  // Flushes every station DO's bundle and records now as the last flush.
  static void FlushAllBundles();
  static Time GetLastFlushTime();

  // The station link of a DO: null for a DO that is no station.
  static StationLink* Of(DuplicatedObject* object);

 private:
  MessageBundle bundle_;
};

// The station manager's answer about a station's connection.
enum StationConnection : int { kStationConnected = 0, kStationUnreachable = 1, kStationConnecting = 2 };

class StationConnector {
 public:
  virtual ~StationConnector() = default;
  // kStationConnected for a connected or the local station;
  // kStationConnecting while a connection job runs for it (one may be
  // started); kStationUnreachable when it will not connect.
  virtual int ConnectStation(DOHandle station) = 0;
  // Hands job (Suspended, one reference taken) to the station's running
  // connection job, which runs it again once connected and completes it
  // when the connection fails; false when no connection job runs.
  virtual bool DeferUntilConnected(DOHandle station, Job* job) = 0;
  // Before a ROUTE is forwarded by a station that is not the session's
  // master.
  virtual void OnRouteReceived(DOHandle target) { (void)target; }
  // The connection to station faulted: the session layer elects new
  // masters for what it mastered.
  virtual void OnStationFault(DOHandle station) { (void)station; }
  // The far side of station's connection endPoint ended it.
  virtual void OnStationDisconnected(DOHandle station, EndPoint* endPoint) {
    (void)station;
    (void)endPoint;
  }

  // The kit instance's station manager, as the DO core holds it (null
  // without one).
  static StationConnector* GetInstance();
};

}  // namespace Kit
