#include "kit/Session/Station.h"

#include <cstring>

#include "kit/Core/Log.h"
#include "kit/Core/ObserverDistanceCache.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/Transport.h"
#include "kit/Plugins/UpdateContext.h"
#include "kit/Session/JobDisconnectStation.h"
#include "kit/Session/JobProcessFault.h"
#include "kit/Session/SessionOperation.h"
#include "kit/Session/StationManager.h"

namespace Kit {

namespace {

bool WriteHandle(Message& m, DOHandle h) { return m.AddUInt32(h.GetValue()); }
bool ReadHandle(Message& m, DOHandle& h) {
  uint32_t v = 0;
  if (!m.ExtractUInt32(v)) return false;
  h = DOHandle(v);
  return true;
}

}  // namespace

// --- datasets

bool StationIdentification::Write(Message& m) const {
  return m.AddText(m_strIdentificationToken) && m.AddText(m_strProcessName) &&
         m.AddUInt32(m_uiProcessType) &&
         m.AddUInt32(m_uiProductVersion);
}

bool StationIdentification::Read(Message& m) {
  return m.ExtractText(m_strIdentificationToken) && m.ExtractText(m_strProcessName) &&
         m.ExtractUInt32(m_uiProcessType) && m.ExtractUInt32(m_uiProductVersion);
}

StationIdentification& StationIdentification::GetLocal() {
  static StationIdentification local;
  return local;
}

bool StationInfo::Write(Message& m) const { return WriteHandle(m, m_hObserver) && m.AddUInt32(m_uiMachineUID); }
bool StationInfo::Read(Message& m) { return ReadHandle(m, m_hObserver) && m.ExtractUInt32(m_uiMachineUID); }
bool StationState::Write(Message& m) const { return m.AddUInt16(m_ui16State); }
bool StationState::Read(Message& m) { return m.ExtractUInt16(m_ui16State); }

// --- the station

Station::Station() { UseWeakSystemReferences(); }

Station::~Station() {
  if (m_endPoint != nullptr && m_endPoint->IsConnected()) {
    Trace(1);
    if (StationManager* manager = StationManager::GetInstance()) manager->TraceStation(GetHandle(), 1);
  }
  // Another station of this machine may take over the well-known port.
  JobListenOnWellKnown::Start();
  SetEndPoint(nullptr);
  UpdateContextTable::Delete(m_contexts);
}

DOHandle Station::GetLocalStation() { return LocalStationHandle::Get(); }
void Station::SetLocalStation(DOHandle handle) { LocalStationHandle::Set(handle); }

DOHandle Station::MakeStationHandle(uint32_t stationId) {
  return DOHandle::Make(DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation), stationId);
}

const char* Station::GetStateName(uint16_t state) {
  static const char* const kNames[] = {"Unknown", "JoiningSession", "CreatingSession", "Participating", "Leaving",
                                       "LeavingOnFault"};
  if (state < sizeof(kNames) / sizeof(kNames[0])) return kNames[state];
  EventLog::Log(4, "About to ASSERT.  Converting invalid state %d to a string", state);
  return "invalid state";
}

Station* Station::Find(DOHandle handle) {
  if (handle.IsNull() || !handle.IsA(s_uiClassID)) return nullptr;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  return store != nullptr ? dynamic_cast<Station*>(store->Find(handle)) : nullptr;
}

uint32_t Station::GetStationID() const {
  const uint32_t id = GetHandle().GetSerial();
  if (id == 0) SystemError::SignalError(kErrInvalidOperation);
  return id;
}

bool Station::IsLocal() const {
  if (GetHandle().GetSerial() == 0) SystemError::SignalError(kErrInvalidOperation);
  return GetHandle() == GetLocalStation();
}

bool Station::IsValidTransition(uint16_t from, uint16_t to) {
  if (from == kUnknown || from == to) return true;
  switch (from) {
    case kJoiningSession: return to == kParticipating || to == kLeavingOnFault;
    case kCreatingSession: return to == kParticipating;
    case kParticipating: return to == kLeaving || to == kLeavingOnFault;
    case kLeaving: return to == kLeavingOnFault;
    default: return false;
  }
}

void Station::StoreState(uint16_t state) {
  if (!IsValidTransition(m_dsStationState.m_ui16State, state))
    TraceLog::Trace(TraceLog::kStationJobs, "Station %x: state %s to %s is not a transition; set locally",
                    GetHandle().GetValue(), GetStateName(m_dsStationState.m_ui16State), GetStateName(state));
  m_dsStationState.m_ui16State = state;
}

void Station::SetState(uint16_t state) {
  StoreState(state);
  if (state == kParticipating) {
    if (DOCore* core = DOCore::GetInstance()) {
      if (SystemComponent* join = core->GetJoinProcessing()) join->MakeReady();
    }
  }
  RequestUpdate(&m_dsStationState);
}

void Station::SetLeaving(bool onFault) {
  if (!onFault) {
    SetState(kLeaving);
    return;
  }
  SetState(kLeavingOnFault);
  Delete();
}

void Station::SetIdentification(const StationIdentification& id) {
  m_dsIdentification.m_strIdentificationToken = id.m_strIdentificationToken;
  m_dsIdentification.m_strProcessName = id.m_strProcessName;
  m_dsIdentification.m_uiProcessType = id.m_uiProcessType;
  m_dsIdentification.m_uiProductVersion = id.m_uiProductVersion;
}

void Station::UpdateConnectionInfo() {
  m_dsConnectionInfo.info = ConnectionInfo();
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) protocol->FillStationURLs(m_dsConnectionInfo.info);
  m_dsInfo.m_uiMachineUID = 0;  // no machine identifier on this console
}

EndPoint* Station::GetEndPoint() const { return m_endPoint; }

void Station::SetEndPoint(EndPoint* endPoint) {
  ScopedSchedulerLock hold;
  if (endPoint != m_endPoint) {
    if (endPoint != nullptr) endPoint->AcquireReference();
    if (m_endPoint != nullptr) m_endPoint->GetTransport()->ReleaseEndPoint(m_endPoint);
    m_endPoint = endPoint;
  }
  ClearRouterStation();
}

EndPoint* Station::DetachEndPoint() {
  ScopedSchedulerLock hold;
  FlushBundle();
  ClearRouterStation();
  EndPoint* endPoint = m_endPoint;
  m_endPoint = nullptr;
  return endPoint;
}

bool Station::IsEndPointFaulty() const {
  ScopedSchedulerLock hold;
  return m_endPoint != nullptr && m_endPoint->IsFaulty();
}

bool Station::HasLostConnection() const {
  ScopedSchedulerLock hold;
  return m_endPoint != nullptr && m_endPoint->GetState() == EndPoint::kNotConnected && GetState() == kParticipating;
}

void Station::MarkEndPointFaulty() {
  ScopedSchedulerLock hold;
  if (m_endPoint == nullptr || m_endPoint->IsFaulty() || m_endPoint->IsConnected()) return;
  if (auto* rudp = dynamic_cast<RUDPTransport*>(m_endPoint->GetTransport())) rudp->MarkFaulty(m_endPoint);
}

int Station::GetConnectionType() const {
  ScopedSchedulerLock hold;
  if (m_endPoint != nullptr && m_endPoint->IsConnected()) return kDirect;
  if (m_refRouterStation.GetHandle().IsNull()) return kNoConnection;
  DORef router(m_refRouterStation.GetHandle());
  auto* station = dynamic_cast<Station*>(router.GetTypedObject(s_uiClassID));
  return station != nullptr && station->IsConnected() ? kIndirect : kNoConnection;
}

bool Station::SendMessage(Message* message, bool reliable) {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (message == nullptr || protocol == nullptr) return false;
  if (GetHandle() == GetLocalStation()) {
    // Received here as its own copy, as if it had arrived.
    Message* copy = protocol->CreateMessage(0);
    copy->Reset();
    copy->AddMessage(*message);
    protocol->QueueReceivedMessage(copy, GetHandle(), nullptr, false);
  } else {
    if (!HoldsSelfReference()) return false;
    switch (GetConnectionType()) {
      case kDirect: {
        const Result sent = protocol->Send(this, *message, reliable ? EndPoint::kSendReliable : 0);
        if (!sent.IsSuccess()) {
          // The thread's error record notes the failed send (status 32).
          SystemError::SetLastSendStatus(SystemError::kSendStatusFailed);
          // The connection is broken: what the station mastered needs new masters.
          if (sent.GetCode() == kErrConnectionFaulty) JobProcessFault::Start(GetHandle());
          return false;
        }
        break;
      }
      case kIndirect: {
        DORef router(m_refRouterStation.GetHandle());
        auto* station = dynamic_cast<Station*>(router.GetTypedObject(s_uiClassID));
        if (station == nullptr || !station->RouteMessage(GetHandle(), *message, true)) return false;
        break;
      }
      default:
        return false;
    }
  }
  if (TraceLog* log = TraceLog::GetInstance(); log != nullptr && log->IsEnabled(TraceLog::kObjectDuplication)) {
    String text;
    protocol->Describe(*message, text);
    TraceLog::Trace(TraceLog::kObjectDuplication, "To station %x: %s", GetHandle().GetValue(), text.CStr());
  }
  return true;
}

bool Station::RouteMessage(DOHandle target, const Message& message, bool reliable) {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr) return false;
  Message* route = protocol->CreateRoute(target, message);
  const bool sent = route != nullptr && SendMessage(route, reliable);
  if (route != nullptr) protocol->DeleteMessage(route);
  return sent;
}

bool Station::MayReceiveDuplica(DuplicatedObject* object) const {
  if (object == nullptr) return false;
  switch (GetState()) {
    case kJoiningSession: return object->IsAWellKnownDO() || object->IsDuplicatedDuringJoin();
    case kParticipating: return true;
    default: return false;
  }
}

float Station::GetObserverDistance(DOHandle object) {
  return ObserverDistanceCache::GetInstance().GetDistance(m_dsInfo.m_hObserver.GetValue(), object.GetValue());
}

UpdateContextTable& Station::GetUpdateContexts() { return UpdateContextTable::Use(m_contexts); }

bool Station::ProcessDeparture() {
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance())
    protocol->GetCallRegister().ScheduleCancelCallToStation(GetHandle());
  std::lock_guard<std::mutex> hold(m_lock);
  const bool before = m_departureProcessed != 0;
  m_departureProcessed = 1;
  return before;
}

void Station::ReleaseSystemReferences() {
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance())
    protocol->GetCallRegister().ScheduleCancelCallToStation(GetHandle());
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store != nullptr) {
    std::vector<uint32_t> all;
    const Selection& every = store->GetAllDOs();
    for (DOHandle h = every.FindNextHandle(0); !h.IsNull(); h = every.FindNextHandle(h)) all.push_back(h.GetValue());
    for (uint32_t h : all) {
      DuplicatedObject* object = store->Find(DOHandle(h));
      if (object == nullptr) continue;
      if (auto* station = dynamic_cast<Station*>(object); station != nullptr && station->GetRouterStation() == GetHandle())
        station->ClearRouterStation();
      object->RemoveFromDuplicationSet(GetHandle());
      object->RemoveFromCachedSet(GetHandle());
    }
  }
  if (StationManager* manager = StationManager::GetInstance()) {
    if (manager->GetInitialStation() == GetHandle()) manager->ClearInitialEndPoint();
  }
}

void Station::NotifyDataSetOperation(DOOperation* operation, bool after) {
  if (operation->GetType() == UpdateDataSetOperation::kType && operation->ConcernsDataSet(kStationState)) {
    if (!after) {
      operation->SetUserData(GetState());
    } else {
      const auto old = static_cast<uint16_t>(operation->GetUserData());
      // A received change that is no transition is undone.
      if (!IsValidTransition(old, GetState())) m_dsStationState.m_ui16State = old;
      else if (old != GetState() && GetState() == kLeaving) ProcessDeparture();
    }
  }
  _DO_Station::NotifyDataSetOperation(operation, after);
}

void Station::CheckOperation(DOOperation* operation) {
  _DO_Station::CheckOperation(operation);
  if (GetState() != kLeaving && GetState() != kLeavingOnFault) return;
  if (operation->GetType() == AddToStoreOperation::kType) operation->Cancel();
  if (operation->GetType() == ChangeDupSetOperation::kType &&
      static_cast<ChangeDupSetOperation*>(operation)->IsAdding())
    operation->Cancel();
}

void Station::OnOperationBegin(DOOperation* operation) {
  if (operation->GetType() == FaultRecoveryOperation::kType) operation->SetUserData(GetMasterStationSerial());
  if (operation->GetType() == RemoveFromStoreOperation::kType && IsADuplicationMaster() && !m_leave) {
    m_leave = std::make_unique<LeaveSessionOperation>(GetHandle());
    SessionOperation::Begin(m_leave.get());
  }
}

// Of two stations the older (smaller handle) connects: the master gives it
// every newer station, and two connections made at once between the same
// pair would refuse each other. The newer one is reached through the
// connection the older one makes.
void Station::ConnectIfNew() {
  if (IsLocal() || !HoldsSelfReference() || IsConnected() || GetHandle() < GetLocalStation()) return;
  if (GetState() != kJoiningSession && GetState() != kParticipating) return;
  Station* local = Find(GetLocalStation());
  if (local == nullptr || local->GetState() != kParticipating) return;
  if (StationManager* manager = StationManager::GetInstance()) manager->ConnectStation(GetHandle());
}

void Station::ConnectToEveryStation() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return;
  std::vector<DOHandle> stations;
  {
    ScopedSchedulerLock hold;
    const Selection& every = store->GetAllDOs();
    for (DOHandle h = every.FindNextHandle(0); !h.IsNull(); h = every.FindNextHandle(h)) {
      if (h.IsA(s_uiClassID)) stations.push_back(h);
    }
  }
  for (DOHandle h : stations) {
    if (Station* station = Find(h)) station->ConnectIfNew();
  }
}

void Station::OnOperationEnd(DOOperation* operation) {
  switch (operation->GetType()) {
    case FaultRecoveryOperation::kType:
      if (IsADuplicationMaster()) SetLeaving(true);
      break;
    case AddToStoreOperation::kType:
      // A station that joined the session: every station takes part
      // connected to every other.
      ConnectIfNew();
      break;
    case RemoveFromStoreOperation::kType:
      TraceLog::Trace(TraceLog::kStationJobs, "Station %x: removed by %x (state %s, master %x, flags %x)",
                      GetHandle().GetValue(), operation->GetOrigin(), GetStateName(GetState()),
                      GetMasterStation().GetValue(), GetFlags());
      if (m_leave) {
        SessionOperation::End(m_leave.get());
        m_leave.reset();
      }
      if ((GetFlags() & kAwaitingMasterState) != 0 && GetState() != kLeaving && GetState() != kLeavingOnFault)
        SetState(kLeaving);
      if (!IsLocal()) {
        if (StationManager* manager = StationManager::GetInstance()) manager->DisconnectStation(this);
      }
      break;
    case ChangeMasterStationOperation::kType:
      if (static_cast<ChangeMasterStationOperation*>(operation)->GetNewMaster() == GetLocalStation() && IsLocal()) {
        UpdateConnectionInfo();
        RequestUpdateAllDataSets();
      }
      break;
    default:
      break;
  }
}

void Station::Trace(uint32_t flags) {
  TraceLog* log = TraceLog::GetInstance();
  if (log == nullptr || (log->GetFlags() & flags) != flags) return;
  ScopedSchedulerLock hold;
  _DO_Station::Trace(flags);
  String urls;
  for (int i = 0; i < ConnectionInfo::kURLSlots; ++i) {
    const char* url = GetStationURL(i);
    if (url[0] == '\0' || urls.GetLength() + std::strlen(url) + 1 > 1024) continue;
    urls.Concatenate(url);
    urls.Concatenate(" ");
  }
  TraceLog::Trace(flags, "Station %x %s URLs: %s", GetHandle().GetValue(), GetStateName(GetState()), urls.CStr());
  if (m_endPoint != nullptr) m_endPoint->Trace(flags);
}

}  // namespace Kit
