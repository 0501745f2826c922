#include "kit/Session/Session.h"

#include <cstring>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/ProductInfo.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOFilter.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/JobJoinSession.h"
#include "kit/Session/SessionClockExtension.h"
#include "kit/Session/SessionCreatedCallbacks.h"
#include "kit/Session/SessionOperation.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationManager.h"

namespace Kit {
namespace {

uint32_t s_stateMirror = 0;
Session::JoinApprovalCallback s_joinApproval = nullptr;

// A master change that concerns this station: it is the new master or the
// one before.
bool ConcernsLocalStation(DOOperation* operation) {
  auto* change = static_cast<ChangeMasterStationOperation*>(operation);
  const DOHandle local = LocalStationHandle::Get();
  return change->GetNewMaster() == local || change->GetPreviousMaster() == local;
}

// A search that had to start the protocol stops it when it ends.
void StopProtocol(CallContext*) {
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) protocol->Stop();
}

}  // namespace

void Session::OnOperationBegin(DOOperation* operation) {
  // Mastership coming here from a leaving master: the termination barrier
  // waits for that station to go.
  if (operation->GetType() == ChangeMasterStationOperation::kType && ConcernsLocalStation(operation) &&
      !IsADuplicationMaster()) {
    Station* master = Station::Find(GetMasterStation());
    if (master != nullptr &&
        (master->GetState() == StationLink::kLeaving || master->GetState() == StationLink::kLeavingOnFault))
      m_leavingMaster = master->GetHandle();
  }
  // The session enters the store as a master published here: it carries
  // the local description.
  if (operation->GetType() == AddToStoreOperation::kType &&
      static_cast<AddToStoreOperation*>(operation)->GetMasterFlag() != 0) {
    if (SessionDescription* local = GetLocalDescription()) m_dsSessionDiscoveryDescription.Fill(*local);
  }
}

void Session::OnOperationEnd(DOOperation* operation) {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  if (table == nullptr) return;
  SessionDescription& local = table->GetLocalDescription();
  if (operation->GetType() == AddToStoreOperation::kType) {
    // Hosting follows mastership.
    if (IsADuplicationMaster()) {
      table->SetHosting(true);
    } else {
      table->SetHosting(false);
      m_dsSessionDiscoveryDescription.CopyTo(local);
    }
    UpdateLocalDescription(this);
    local.SetChangeCallback(&OnLocalDescriptionChange);
  } else if (operation->GetType() == ChangeMasterStationOperation::kType && ConcernsLocalStation(operation)) {
    if (IsADuplicationMaster()) {
      table->SetHosting(true);
      UpdateLocalDescription(this);
      table->Reannounce();
    } else {
      table->SetHosting(false);
    }
  }
}

void Session::NotifyDataSetOperation(DOOperation* operation, bool after) {
  const uint32_t type = operation->GetType();
  if (after && (type == UpdateDataSetOperation::kType || type == AddToStoreOperation::kType)) {
    if (operation->ConcernsDataSet(kSessionDiscoveryDescription)) {
      if (SessionDescription* local = GetLocalDescription()) m_dsSessionDiscoveryDescription.CopyTo(*local);
    }
    if (operation->ConcernsDataSet(kSessionState)) s_stateMirror = m_dsSessionState.m_bySessionState;
  }
  _DO_Session::NotifyDataSetOperation(operation, after);
}

Session* Session::GetInstance() {
  DORef ref(g_hCoreSession.GetHandle());
  return ref.As<Session>();
}

const char* Session::GetName(Session* session) {
  if (session == nullptr || session->m_dsSessionInfo.m_szSessionName[0] == '\0') return nullptr;
  return session->m_dsSessionInfo.m_szSessionName;
}

void Session::SetSessionState(Session* session, uint8_t state) {
  session->m_dsSessionState.m_bySessionState = state;
  s_stateMirror = state;
  session->RequestUpdate(&session->m_dsSessionState);
}

uint32_t Session::GetSessionStateMirror() { return s_stateMirror; }

void Session::UpdateLocalDescription(Session* session) {
  UpdateLocalProductInfo();
  SessionDescription* local = GetLocalDescription();
  if (local == nullptr || session == nullptr) return;
  const char* name = GetName(session);
  local->SetSessionName(name != nullptr ? name : "");
  local->SetSessionID(session->m_dsSessionInfo.m_uiSessionID);
  if (Station* station = Station::Find(Station::GetLocalStation())) local->SetHostStationURL(station->GetStationURL(0));
}

void Session::PublishLocalDescription(Session* session) {
  SessionDescription* local = GetLocalDescription();
  if (local == nullptr || session == nullptr) return;
  session->m_dsSessionInfo.m_uiSessionID = local->GetSessionID();
  session->m_dsSessionDiscoveryDescription.Fill(*local);
  session->RequestUpdate(&session->m_dsSessionDiscoveryDescription);
}

void Session::OnLocalDescriptionChange() {
  DORef ref(g_hCoreSession.GetHandle());
  Session* session = ref.As<Session>();
  if (session != nullptr && session->IsADuplicationMaster()) PublishLocalDescription(session);
}

// --- the interface

uint32_t Session::GetRole() { return DuplicatedObject::GetLocalSessionRole(); }

bool Session::MatchesLocalProduct(const SessionDescription& description) {
  const SessionDescription* local = GetLocalDescription();
  if (local == nullptr) return false;
  return std::strcmp(description.GetAccessKey(), local->GetAccessKey()) == 0 &&
         (description.GetBuild() >> 16) == (local->GetBuild() >> 16);
}

bool Session::FindSessions(CallContext* context, SessionDiscoveryTable::DescriptionList* list, bool filter,
                           uint32_t timeoutMs) {
  if (GetRole() != 0) {
    SystemError::SignalError(kErrClusterAlreadyInitialized);
    return false;
  }
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  if (list == nullptr || context == nullptr || table == nullptr) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  const bool started = protocol != nullptr && !protocol->IsListening();
  if (started) protocol->Start();  // the search goes on without it
  if (!table->FindSessions(context, list, filter ? &MatchesLocalProduct : nullptr, timeoutMs)) {
    if (started) protocol->Stop();
    return false;
  }
  if (started) context->AddCompletionCallback(&StopProtocol);
  return true;
}

uint32_t Session::FindSessions(SessionDiscoveryTable::DescriptionList* list, bool filter, uint32_t timeoutMs) {
  CallContext context;
  if (!FindSessions(&context, list, filter, timeoutMs)) return 0;
  context.Wait(CallContext::kInfinite);
  return static_cast<uint32_t>(list->size());
}

SessionDescription* Session::GetLocalDescription() {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  return table != nullptr ? &table->GetLocalDescription() : nullptr;
}

bool Session::RegisterDiscoveryProtocol(SessionDiscoveryProtocol* protocol, bool select) {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  return table != nullptr && protocol != nullptr && table->RegisterProtocol(protocol, select);
}

bool Session::UnregisterDiscoveryProtocol(SessionDiscoveryProtocol* protocol) {
  SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance();
  return table != nullptr && table->UnregisterProtocol(protocol);
}

void Session::UpdateLocalProductInfo() {
  SessionDescription* local = GetLocalDescription();
  if (local == nullptr) return;
  local->SetAccessKey(AuthenticationInfo::GetAccessKey());
  local->SetVersion(ProductInfo::GetVersion(), ProductInfo::GetBuild());
}

// --- creating and joining

namespace {

// The local station becomes the session's first station: a master Station
// DO, published, which the DOs made before it take as their master.
bool CreateMasterStation(Session* session) {
  auto* station = dynamic_cast<Station*>(_DO_Station::Create());
  if (station == nullptr) return false;
  station->SetIdentification(StationIdentification::GetLocal());
  station->UpdateConnectionInfo();
  station->SetState(StationLink::kCreatingSession);
  if (!station->Publish(0)) {
    station->Delete();
    return false;
  }
  if (Station::GetLocalStation().IsNull()) Station::SetLocalStation(station->GetHandle());
  station->ResolveMasterStation();
  Session::NotifyMulticastInterface(session, Station::GetLocalStation());
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return true;
  const Selection& every = store->GetAllDOs();
  for (DOHandle h = every.FindNextHandle(0); !h.IsNull(); h = every.FindNextHandle(h)) {
    DuplicatedObject* object = store->Find(h);
    if (object != nullptr && object->GetMasterStation() == station->GetHandle()) object->ResolveMasterStation();
  }
  return true;
}

bool FailCreation() {
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) protocol->Stop();
  return false;
}

// Opens the DO stream for sessions: the station manager accepts
// connections and join requests on it.
bool OpenStream(bool wellKnown) {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  StationManager* manager = StationManager::GetInstance();
  if (protocol == nullptr || manager == nullptr) return false;
  if (wellKnown && !protocol->ListenOnWellKnownPort()) return false;
  return manager->StartListening();
}

}  // namespace

bool Session::CreateSession(const char* name, bool listen) {
  ScopedSchedulerLock hold;
  if (listen ? !OpenStream(true) : !OpenStream(false) || !ObjDupProtocol::GetInstance()->IsListening())
    return FailCreation();
  Station::SetLocalStation(Station::MakeStationHandle(1));
  DuplicatedObject* object = DuplicatedObject::CreateWellKnownDO(g_hCoreSession);
  auto* session = dynamic_cast<Session*>(object);
  if (session == nullptr) {
    if (object != nullptr) SystemError::SignalError(DuplicatedObject::kErrInvalidConstruction);
    return FailCreation();
  }
  std::snprintf(session->m_dsSessionInfo.m_szSessionName, sizeof session->m_dsSessionInfo.m_szSessionName, "%s",
                name != nullptr ? name : "");
  session->m_dsSessionInfo.m_uiSessionID = GetRandomUInt32(0xFFFFFFFFu);
  if (!session->Publish(0)) return FailCreation();
  // The promotion referee comes with fault processing; a kit without its
  // class runs the session without it.
  if (DOClass::FindDOClass(g_hPromotionReferee.GetHandle().GetClassID()) != nullptr) {
    if (DuplicatedObject* referee = DuplicatedObject::CreateWellKnownDO(g_hPromotionReferee)) referee->Publish(0);
  }
  SessionCreatedCallbacks::Run(true);
  if (!WKHandle::AllDeclaredInDOS()) {
    SystemError::SignalError(kErrWellKnownMissing);
    return FailCreation();
  }
  if (!CreateMasterStation(session)) return FailCreation();
  DOClass::CreateIDGenerators();
  if (Station* local = Station::Find(Station::GetLocalStation())) local->SetState(StationLink::kParticipating);
  UpdateLocalDescription(session);
  if (SessionDiscoveryTable* table = SessionDiscoveryTable::GetInstance()) table->StartAnnouncing();
  PublishLocalDescription(session);
  if (Core* core = Core::GetInstance()) {
    if (SystemComponent* group = core->Find("Session")) group->MakeReady();
  }
  EventLog::Log(EventLog::kNotice, "Session: created \"%s\" as station %x", session->m_dsSessionInfo.m_szSessionName,
                Station::GetLocalStation().GetValue());
  return true;
}

uint32_t Session::HandOverUserMasters() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return 0;
  ScopedSchedulerLock hold;
  Selection* masters = store->GetSelection(DuplicatedObjectStore::kMasters);
  if (masters == nullptr) return 0;
  UserDOFilter user;
  std::vector<DOHandle> mine;
  for (DOHandle h = masters->FindNextHandle(0); !h.IsNull(); h = masters->FindNextHandle(h)) {
    DuplicatedObject* o = store->Find(h);
    if (o != nullptr && o->HoldsSelfReference() && o->IsADuplicationMaster() && user.Test(o)) mine.push_back(h);
  }
  uint32_t moving = 0;
  for (DOHandle h : mine) {
    DORef ref(h);
    DuplicatedObject* o = ref.GetObject();
    if (o == nullptr || !o->IsADuplicationMaster()) continue;
    o->EmigrateOrDelete();
    if (o->IsMigrationInProgress()) ++moving;
  }
  // The session time goes on without this station: the clock moves with
  // the objects whose times it gives. Left here when no one can take it.
  DORef clock(g_hSessionClock.GetHandle());
  if (DuplicatedObject* o = clock.GetObject();
      o != nullptr && o->HoldsSelfReference() && o->IsADuplicationMaster() && o->Emigrate())
    ++moving;
  return moving;
}

bool Session::JoinSession(CallContext* context, const std::vector<StationURL>& hostURLs) {
  ScopedSchedulerLock hold;
  if (context == nullptr || !context->Start()) return false;
  context->RegisterCall();
  if (WKHandle::AnyInDOS()) {
    SystemError::SignalError(kErrWellKnownExists);
    context->SetState(CallContext::kCallFailure);
    return false;
  }
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr || !OpenStream(false)) {
    EventLog::Log(4, "JoinSession - The ObjDupProtocol cannot be started");
    context->SetState(CallContext::kCallFailure);
    return false;
  }
  Scheduler* scheduler = Scheduler::GetInstance();
  auto* job = new ("Session", 1) JobJoinSession(hostURLs, context->GetCallId());
  const bool queued = scheduler != nullptr && scheduler->Queue(job);
  job->ReleaseRef();
  if (!queued) context->SetState(CallContext::kCallFailure);
  return queued;
}

bool Session::JoinSession(CallContext* context, const SessionDescription& description) {
  return JoinSession(context, std::vector<StationURL>{StationURL(description.GetHostStationURL())});
}

bool Session::JoinSession(const std::vector<StationURL>& hostURLs) {
  CallContext context;
  if (!JoinSession(&context, hostURLs)) return false;
  context.Wait(CallContext::kInfinite);
  switch (context.GetOutcome().GetCode()) {
    case JobJoinSession::kDenied:
      SystemError::SignalError(kErrJoinDenied);
      return false;
    case JobJoinSession::kFailed:
      SystemError::SignalError(kErrJoinFailed);
      return false;
    default:
      return true;
  }
}

void Session::SetJoinApprovalCallback(JoinApprovalCallback callback) { s_joinApproval = callback; }

void Session::ApproveJoin(JoinSessionOperation* operation) {
  if (operation == nullptr) return;
  if (s_joinApproval != nullptr) s_joinApproval(operation);
  if (operation->GetDecision() == JoinSessionOperation::kUndecided) operation->Accept();
}

DOHandle Session::GetSessionHandle() { return g_hCoreSession.GetHandle(); }

// --- the station URLs

std::vector<StationURL> Session::RetrieveURLs(DOHandle station) {
  std::vector<StationURL> urls;
  if (Station* s = Station::Find(station)) {
    for (int i = 0; i < ConnectionInfo::kURLSlots; ++i) urls.emplace_back(s->GetStationURL(i));
  }
  return urls;
}

bool Session::CallRetrieveURLs(Session* session, RMCContext* context, DOHandle station,
                               std::vector<StationURL>* result) {
  auto* descriptor = dynamic_cast<_DOC_Session*>(DOClass::FindDOClass(_DO_Session::s_uiClassID));
  if (session == nullptr || context == nullptr || descriptor == nullptr) return false;
  if (session->GetHandle().GetSerial() == 0) {
    SystemError::SignalError(0xE000000Eu);
    return false;
  }
  if (!context->PrepareCall(session->GetHandle(), descriptor->GetMethodID(_DOC_Session::kRetrieveURLs))) return false;
  context->AddOutParameter(result);
  context->GetCallMessage()->AddUInt32(station.GetValue());
  return context->Launch();
}

// --- the termination barrier

namespace {

// A station DO here that has not been deleted yet.
bool StationPresent(DOHandle station) {
  DORef ref(station);
  DuplicatedObject* o =
      ref.GetTypedObject(DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation));
  return o != nullptr && o->HoldsSelfReference();
}

}  // namespace

bool Session::SynchronizeTermination(DOHandle station) {
  if (!IsADuplicationMaster()) return false;
  if (CallRegister* calls = CallRegister::GetInstance(); calls != nullptr && calls->IsMigrationInProgress(GetHandle()))
    return false;
  for (DOHandle* waited : {&m_leavingMaster, &m_terminatedMaster}) {
    if (waited->IsNull()) continue;
    if (StationPresent(*waited)) return false;
    *waited = DOHandle();
  }
  if (station != GetMasterStation()) {
    m_terminationCallers.push_back(station);
    return true;
  }
  std::erase_if(m_terminationCallers, [](DOHandle h) { return !StationPresent(h); });
  if (!m_terminationCallers.empty()) return false;
  m_terminatedMaster = station;
  return true;
}

bool Session::CallSynchronizeTermination(Session* session, RMCContext* context, uint8_t* result, DOHandle station) {
  auto* descriptor = dynamic_cast<_DOC_Session*>(DOClass::FindDOClass(_DO_Session::s_uiClassID));
  if (session == nullptr || context == nullptr || descriptor == nullptr) return false;
  if (session->GetHandle().GetSerial() == 0) {
    SystemError::SignalError(0xE000000Eu);
    return false;
  }
  if (!context->PrepareCall(session->GetHandle(), descriptor->GetMethodID(_DOC_Session::kSynchronizeTermination))) return false;
  context->AddOutParameter(result);
  context->GetCallMessage()->AddUInt32(station.GetValue());
  return context->Launch();
}

bool _DOC_Session::DispatchCallMethod(CallMethodOperation* call) {
  if (call->GetMethodID() == GetMethodID(kSynchronizeTermination)) {
    uint32_t station = 0;
    auto* session = dynamic_cast<Session*>(call->GetTargetObject());
    if (session == nullptr || !call->GetCallMessage()->ExtractUInt32(station)) return false;
    return call->GetResponseMessage()->AddUInt8(session->SynchronizeTermination(DOHandle(station)) ? 1 : 0);
  }
  if (call->GetMethodID() == GetMethodID(kRetrieveURLs)) {
    uint32_t station = 0;
    if (!call->GetCallMessage()->ExtractUInt32(station)) return false;
    const std::vector<StationURL> urls = Session::RetrieveURLs(DOHandle(station));
    Message* reply = call->GetResponseMessage();
    if (!reply->AddUInt32(static_cast<uint32_t>(urls.size()))) return false;
    for (const StationURL& url : urls) {
      if (!url.AddToMessage(*reply)) return false;
    }
    return true;
  }
  return _DOC_RootDO::DispatchCallMethod(call);
}

bool _DOC_Session::ExtractRMCResponse(RMCContext* context) {
  if (context->GetMethodID() == GetMethodID(kSynchronizeTermination)) {
    uint8_t passed = 0;
    if (!context->GetResponseMessage()->ExtractUInt8(passed)) return false;
    if (auto* out = static_cast<uint8_t*>(context->GetRegisteredOutParameter(0))) *out = passed != 0 ? 1 : 0;
    return true;
  }
  if (context->GetMethodID() != GetMethodID(kRetrieveURLs)) return _DOC_RootDO::ExtractRMCResponse(context);
  Message* reply = context->GetResponseMessage();
  auto* out = static_cast<std::vector<StationURL>*>(context->GetRegisteredOutParameter(0));
  uint32_t count = 0;
  if (!reply->ExtractUInt32(count) || count > ConnectionInfo::kURLSlots) return false;
  // The caller's list gets the URLs only when the whole answer reads.
  std::vector<StationURL> urls;
  for (uint32_t i = 0; i < count; ++i) {
    StationURL url("");
    if (!url.ExtractFromMessage(*reply)) return false;
    urls.push_back(url);
  }
  if (reply->GetBytesLeft() != 0) return false;  // more than the method returns
  if (out != nullptr) out->insert(out->end(), urls.begin(), urls.end());
  return true;
}

}  // namespace Kit
