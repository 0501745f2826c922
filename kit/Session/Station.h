// The station DO: every process of a session is a station, and each holds
// one Station DO per station (its own as the master, the others' as
// duplicas). Its datasets tell the others how to reach the station, who it
// is and where it stands in the session; locally it is the link through
// which DO messages go to that station (end point, bundle, EOS flag).
// Its frame (_DO_Station, _DOC_Station) is generated from ddl/StationDDL.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "kit/Core/String.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/ConnectionInfo.h"
#include "kit/Session/SessionDDL.h"

namespace Kit {

class EndPoint;
class LeaveSessionOperation;
class Message;

class Station : public _DO_Station, public StationLink {
 public:
  enum ConnectionType : int { kNoConnection = 0, kDirect = 1, kIndirect = 2 };
  // A send on a faulted connection.
  static constexpr uint32_t kErrConnectionFaulty = 0x8001000Au;

  Station();
  ~Station() override;

  // --- the instance's local station
  static DOHandle GetLocalStation();
  static void SetLocalStation(DOHandle handle);
  static DOHandle MakeStationHandle(uint32_t stationId);
  static uint32_t GetStationIDOfHandle(DOHandle handle) { return handle.GetSerial(); }
  static const char* GetStateName(uint16_t state);
  // The station DO of handle in the store (class-checked), or null.
  static Station* Find(DOHandle handle);

  uint32_t GetStationID() const;
  bool IsLocal() const;
  bool IsRemote() const { return !IsLocal(); }

  uint16_t GetState() const override { return m_dsStationState.m_ui16State; }
  // Always takes effect locally; an update goes to the duplicas.
  void SetState(uint16_t state);
  void SetLeaving(bool onFault);
  void SetIdentification(const StationIdentification& identification);
  // This station's URLs from the root transport.
  void UpdateConnectionInfo();
  uint32_t GetInputLatency() const { return m_dsConnectionInfo.info.m_uiInputLatency; }
  uint32_t GetOutputLatency() const { return m_dsConnectionInfo.info.m_uiOutputLatency; }
  uint32_t GetMachineUID() const override { return m_dsInfo.m_uiMachineUID; }
  uint32_t GetProcessType() const { return m_dsIdentification.m_uiProcessType; }
  const char* GetStationURL(int index) const { return m_dsConnectionInfo.info.GetStationURL(index); }

  // --- the connection (under the scheduler lock)
  EndPoint* GetEndPoint() const override;
  // The station holds a reference on endPoint until it is detached.
  void SetEndPoint(EndPoint* endPoint);
  // Flushes the bundle and hands the end point (with the station's
  // reference) to the caller.
  EndPoint* DetachEndPoint();
  DOHandle GetRouterStation() const { return m_refRouterStation.GetHandle(); }
  void ClearRouterStation() { m_refRouterStation.Release(); m_refRouterStation = DORef(); }
  bool IsEndPointFaulty() const override;
  // The station takes part in the session, and its connection has ended
  // (its far side ended it).
  bool HasLostConnection() const;
  // Makes an ended connection count as faulty: nothing reconnects the
  // station, and no election picks it.
  void MarkEndPointFaulty();
  int GetConnectionType() const;
  bool IsConnected() const override { return GetConnectionType() != kNoConnection; }

  bool SendMessage(Message* message, bool reliable) override;
  // On a router station: message wrapped in a ROUTE for target.
  bool RouteMessage(DOHandle target, const Message& message, bool reliable);
  // Whether a duplica of object may be given to this station now.
  bool MayReceiveDuplica(DuplicatedObject* object) const;
  float GetObserverDistance(DOHandle object) override;
  UpdateContextTable& GetUpdateContexts() override;

  void SetEOSReceived() override { m_eos = 1; }
  void ClearEOSReceived() { m_eos = 0; }
  bool IsEOSReceived() const { return m_eos != 0; }
  // Cancels the station's calls; true when the departure was processed
  // before.
  bool ProcessDeparture();
  // Drops what the kit holds because of this station (calls, routes,
  // duplication sets, the initial end point).
  void ReleaseSystemReferences();

  // --- the DO's operations
  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return false; }
  void NotifyDataSetOperation(DOOperation* operation, bool after) override;
  void CheckOperation(DOOperation* operation) override;
  void OnOperationBegin(DOOperation* operation) override;
  void OnOperationEnd(DOOperation* operation) override;
  void Trace(uint32_t flags) override;
  bool IsACoreDO() const override { return true; }
  bool IsDuplicatedDuringJoin() const override { return true; }

  // While the local station takes part: a connection to this remote
  // station, newer than the local one, that takes part or joins, unless it
  // has one.
  void ConnectIfNew();
  // The same for every station held here.
  static void ConnectToEveryStation();
  // Accepted state changes; a refused one is undone.
  static bool IsValidTransition(uint16_t from, uint16_t to);

 private:
  void StoreState(uint16_t state);

  EndPoint* m_endPoint = nullptr;
  DORef m_refRouterStation;
  UpdateContextTable* m_contexts = nullptr;
  uint8_t m_eos = 0;
  uint32_t m_departureProcessed = 0;
  std::mutex m_lock;
  // The departure of this station while it leaves the store as a master.
  std::unique_ptr<LeaveSessionOperation> m_leave;
};

}  // namespace Kit
