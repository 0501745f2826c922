#include "kit/Session/JobProcessJoinRequest.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RefusalTrace.h"
#include "kit/Plugins/Transport.h"
#include "kit/Session/JobChangeConnection.h"
#include "kit/Session/JobConnectStation.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionOperation.h"
#include "kit/Session/StationConnectionManager.h"

namespace Kit {
namespace {

std::atomic<uint32_t> s_live{0};

// Jobs still holding their joiner's end point, so that teardown can make
// them let go while the transport is still there.
std::mutex s_holdersLock;
std::vector<JobProcessJoinRequest*>& Holders() {
  static std::vector<JobProcessJoinRequest*> holders;
  return holders;
}

SystemComponent* JoinProcessingComponent() {
  DOCore* core = DOCore::GetInstance();
  return core != nullptr ? core->GetJoinProcessing() : nullptr;
}

bool Usable(const SystemComponent* component) {
  return component != nullptr &&
         (component->GetState() == SystemComponent::kReady || component->GetState() == SystemComponent::kReadyInUse);
}

// A DO that a station in its join may already hold.
bool GoesToJoiner(DuplicatedObject* object) {
  return object->IsAWellKnownDO() || object->IsDuplicatedDuringJoin();
}

}  // namespace

JobProcessJoinRequest::JobProcessJoinRequest(EndPoint* endPoint, const JoinAuthentication& authentication,
                                             const StationIdentification& identification)
    : StepSequenceJob("JobProcessJoinRequest", kTraceCategory),
      endPoint_(endPoint),
      use_(JoinProcessingComponent()) {
  ++s_live;
  endPoint_->AcquireReference();
  endPoint_->RaiseUse();
  std::lock_guard<std::mutex> hold(s_holdersLock);
  Holders().push_back(this);
  authentication_.SetWire(authentication);
  identification_.m_strIdentificationToken = identification.m_strIdentificationToken;
  identification_.m_strProcessName = identification.m_strProcessName;
  identification_.m_uiProcessType = identification.m_uiProcessType;
  identification_.m_uiProductVersion = identification.m_uiProductVersion;
  SetStep(KIT_STEP(JobProcessJoinRequest, ReceivedRequest));
}

JobProcessJoinRequest::~JobProcessJoinRequest() {
  {
    std::lock_guard<std::mutex> hold(s_holdersLock);
    auto& holders = Holders();
    holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
  }
  LetGoOfEndPoint();
  newStation_.Release();
  --s_live;
}

void JobProcessJoinRequest::LetGoOfEndPoint() {
  if (endPoint_ == nullptr) return;
  EndPoint* endPoint = endPoint_;
  endPoint_ = nullptr;
  endPoint->LowerUse();
  endPoint->GetTransport()->ReleaseEndPoint(endPoint);
}

void JobProcessJoinRequest::ReleaseAllEndPoints() {
  ScopedSchedulerLock scheduling;
  std::lock_guard<std::mutex> hold(s_holdersLock);
  for (JobProcessJoinRequest* job : Holders()) {
    job->LetGoOfEndPoint();
    // The join component and the store go with the kit core too.
    job->use_.Drop();
    job->newStation_.Release();
    job->newStation_ = DORef();
  }
}

uint32_t JobProcessJoinRequest::GetLiveCount() { return s_live.load(); }

void JobProcessJoinRequest::PreStep() {
  if (endPoint_ == nullptr || (participating_ == 0 && !Usable(JoinProcessingComponent())))
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
}

void JobProcessJoinRequest::Wait(uint32_t ms) {
  SetDelay(ms);
  SetState(kWaiting);
}

void JobProcessJoinRequest::ReceivedRequest() { SetStep(KIT_STEP(JobProcessJoinRequest, CheckStationState)); }

void JobProcessJoinRequest::CheckStationState() {
  if (!use_.IsUsable() || Session::GetRole() != 1) {
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
    return;
  }
  Station* local = Station::Find(Station::GetLocalStation());
  const bool ready = local != nullptr && local->IsInStore() && local->GetState() == StationLink::kParticipating;
  SetStep(ready ? KIT_STEP(JobProcessJoinRequest, AuthenticateRequest) : KIT_STEP(JobProcessJoinRequest, JoinDenied));
}

void JobProcessJoinRequest::AuthenticateRequest() {
  AuthenticationInfo local;
  if (!local.IsCompatible(authentication_)) {
    // A sender of such requests without end gets a line a second.
    static std::mutex lock;
    static RefusalTrace trace;
    uint32_t address = 0, held = 0;
    uint16_t port = 0;
    endPoint_->GetURL().GetInetAddress(address, port);
    std::lock_guard<std::mutex> hold(lock);
    if (trace.Allow(address, port, Time::GetTime(), &held))
      EventLog::Log(EventLog::kNotice, "JobProcessJoinRequest: a join request from %s is incompatible (and %u more "
                    "not shown)", endPoint_->GetURL().GetURL(), held);
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinDenied));
    return;
  }
  if (authentication_.RequestsParseTree()) {
    // No run-time extension is registered in this system.
    TraceLog::Trace(3, "The joining process requests parse tree tranmission, but the DynRunTime extension isn't "
                       "registered");
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinDenied));
    return;
  }
  SetStep(KIT_STEP(JobProcessJoinRequest, CreateStation));
}

void JobProcessJoinRequest::CreateStation() {
  DOClass* stations = DOClass::FindDOClass(Station::s_uiClassID);
  uint32_t serial = 0;
  if (stations == nullptr || !stations->GetNewID(serial, 0) || serial == 0) {
    Wait(kWaitMs);
    return;
  }
  auto* station = dynamic_cast<Station*>(DuplicatedObject::CreateWithID(Station::s_uiClassID, serial));
  if (station == nullptr) {
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
    return;
  }
  newStation_ = DORef(static_cast<DuplicatedObject*>(station));
  newStationHandle_ = station->GetHandle();
  station->SetIdentification(identification_);
  station->SetState(StationLink::kJoiningSession);
  station->m_dsConnectionInfo.info.AddStationURL(endPoint_->GetURL());
  endPoint_->SetFarStation(newStationHandle_.GetValue());
  SetStep(KIT_STEP(JobProcessJoinRequest, ApproveJoinOperation));
}

void JobProcessJoinRequest::ApproveJoinOperation() {
  if (!operation_) operation_ = std::make_unique<JoinSessionOperation>(newStationHandle_);
  operation_->ResetDecision();
  Session::ApproveJoin(operation_.get());
  switch (operation_->GetDecision()) {
    case JoinSessionOperation::kAccepted:
      SetStep(KIT_STEP(JobProcessJoinRequest, InitiateConnection));
      break;
    case JoinSessionOperation::kPostponed:
      Wait(operation_->GetDelay());
      break;
    case JoinSessionOperation::kRefused:
      SetStep(KIT_STEP(JobProcessJoinRequest, JoinDenied));
      break;
    default:
      break;
  }
}

void JobProcessJoinRequest::InitiateConnection() {
  SetStep(KIT_STEP(JobProcessJoinRequest, CompleteConnection));
  // The joiner's own connection serves both ways once it is up.
  if (endPoint_->IsConnected()) return;
  const Buffer data = StationConnectionManager::MakeConnectionData(Station::GetLocalStation(), newStationHandle_);
  AcquireRef();
  SetState(kSuspended);
  const Result started = endPoint_->Connect(&data, nullptr, &JobProcessJoinRequest::OnConnected,
                                            reinterpret_cast<uint64_t>(this), Network::GetConnectionTimeout());
  if (!started.IsSuccess()) {
    ReleaseRef();
    SetState(kRunning);
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
  }
}

void JobProcessJoinRequest::OnConnected(EndPoint*, uint64_t context, const Result& result) {
  auto* job = reinterpret_cast<JobProcessJoinRequest*>(context);
  ScopedSchedulerLock hold;
  if (!result.IsSuccess()) job->SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
  if (job->GetState() == kSuspended) {
    job->SetState(kReady);
    if (Scheduler* scheduler = Scheduler::GetInstance()) scheduler->Queue(job);
  }
  job->ReleaseRef();
}

void JobProcessJoinRequest::CompleteConnection() {
  auto* station = dynamic_cast<Station*>(newStation_.GetObject());
  if (station == nullptr) {
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
    return;
  }
  endPoint_->SetEventHandler(ObjDupProtocol::GetInstance());
  station->SetEndPoint(endPoint_);
  SetStep(KIT_STEP(JobProcessJoinRequest, WelcomeStation));
}

void JobProcessJoinRequest::WelcomeStation() {
  SessionOperation::Begin(operation_.get());
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  auto* station = dynamic_cast<Station*>(newStation_.GetObject());
  if (protocol == nullptr || station == nullptr) {
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
    return;
  }
  Message* welcome = protocol->CreateMessage(kDOJoinResponse);
  AddJoinResponse(*welcome, {ObjDupProtocol::kWelcome, newStationHandle_, Station::GetLocalStation()});
  const bool sent = station->SendMessage(welcome, true);
  protocol->DeleteMessage(welcome);
  if (!sent || !station->Publish(0)) {
    SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
    return;
  }
  DuplicateToNewStation(station);
  SetStep(KIT_STEP(JobProcessJoinRequest, MigrateStation));
}

void JobProcessJoinRequest::DuplicateToNewStation(Station* station) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return;
  const DOHandle local = Station::GetLocalStation();
  std::vector<DOHandle> all;
  {
    ScopedSchedulerLock hold;
    const Selection& every = store->GetAllDOs();
    for (DOHandle h = every.FindNextHandle(0); !h.IsNull(); h = every.FindNextHandle(h)) all.push_back(h);
  }
  for (DOHandle h : all) {
    if (h == newStationHandle_) continue;
    DORef ref(h);
    auto* object = dynamic_cast<RootDO*>(ref.GetObject());
    if (object == nullptr || !object->HoldsSelfReference()) continue;
    if (object->IsADuplicationMaster() && GoesToJoiner(object) && station->MayReceiveDuplica(object))
      object->AddDuplicaLocation(local, newStationHandle_, false, local);
    // Every station that takes part learns of the new one and connects to
    // it.
    auto* other = dynamic_cast<Station*>(object);
    if (other != nullptr && h != local &&
        (other->GetState() == StationLink::kParticipating || other->GetState() == StationLink::kJoiningSession))
      station->AddDuplicaLocation(local, h, false, local);
  }
}

void JobProcessJoinRequest::MigrateStation() {
  DuplicatedObject* station = newStation_.GetObject();
  const bool started = station != nullptr && station->StartMigration(newStationHandle_);
  SetStep(started ? KIT_STEP(JobProcessJoinRequest, DuplicateOnSessionMaster)
                  : KIT_STEP(JobProcessJoinRequest, JoinFailed));
}

void JobProcessJoinRequest::DuplicateOnSessionMaster() {
  Session* session = Session::GetInstance();
  if (session == nullptr || session->IsADuplicationMaster()) {
    SetStep(KIT_STEP(JobProcessJoinRequest, WaitForParticipating));
    return;
  }
  auto* station = dynamic_cast<RootDO*>(newStation_.GetObject());
  if (station == nullptr || !station->IsADuplica()) {
    Wait(kWaitMs);
    return;
  }
  station->AddDuplicaLocation(Station::GetLocalStation(), session->GetMasterStation(), false,
                              Station::GetLocalStation());
  SetStep(KIT_STEP(JobProcessJoinRequest, WaitForParticipating));
}

void JobProcessJoinRequest::WaitForParticipating() {
  participating_ = 1;
  auto* station = dynamic_cast<Station*>(newStation_.GetObject());
  const uint16_t state = station != nullptr && station->HoldsSelfReference() ? station->GetState() : StationLink::kUnknown;
  switch (state) {
    case StationLink::kJoiningSession:
      Wait(kWaitMs);
      break;
    case StationLink::kParticipating:
      SetStep(KIT_STEP(JobProcessJoinRequest, AddStationToSession));
      break;
    default:
      SetStep(KIT_STEP(JobProcessJoinRequest, JoinFailed));
      break;
  }
}

void JobProcessJoinRequest::AddStationToSession() {
  EventLog::Log(EventLog::kNotice, "JobProcessJoinRequest: station %x joined the session",
                newStationHandle_.GetValue());
  if (Session* session = Session::GetInstance()) Session::NotifyMulticastInterface(session, newStationHandle_);
  SetStep(KIT_STEP(JobProcessJoinRequest, JoinSuccess));
}

void JobProcessJoinRequest::JoinSuccess() {
  SessionOperation::End(operation_.get());
  SetState(kComplete);
}

void JobProcessJoinRequest::DeleteNewStation() {
  DuplicatedObject* station = newStation_.GetObject();
  if (station != nullptr && station->IsADuplicationMaster() && station->HoldsSelfReference()) {
    ScopedSchedulerLock hold;
    station->Delete();
  }
  newStation_.Release();
  newStation_ = DORef();
}

void JobProcessJoinRequest::JoinDenied() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol != nullptr && endPoint_ != nullptr) {
    Message* refusal = protocol->CreateJoinResponse(JoinResponsePayload::kRefused);
    protocol->SendDirect(endPoint_, *refusal, EndPoint::kSendReliable);
    protocol->DeleteMessage(refusal);
  }
  DeleteNewStation();
  SetState(kComplete);
}

void JobProcessJoinRequest::JoinFailed() {
  DeleteNewStation();
  SetState(kComplete);
}

void JoinAdmission::ReleaseEndPoints() {
  JobProcessJoinRequest::ReleaseAllEndPoints();
  JobChangeConnection::LetGoOfAllStations();
}

void JoinAdmission::OnJoinRequest(EndPoint* endPoint, const JoinAuthentication& authentication,
                                  const JoinIdentification& identification) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (endPoint == nullptr || scheduler == nullptr) return;
  if (JobProcessJoinRequest::GetLiveCount() >= kMaxJobs) {
    ++dropped_;
    const Time now = Time::GetTime();
    if (now.GetValue() - lastNotice_.GetValue() >= 1000) {
      lastNotice_ = now;
      EventLog::Log(EventLog::kWarning, "JoinAdmission: %u joins under way; %llu join requests dropped so far",
                    kMaxJobs, static_cast<unsigned long long>(dropped_));
    }
    return;
  }
  StationIdentification id;
  id.m_strIdentificationToken = identification.token;
  id.m_strProcessName = identification.processName;
  id.m_uiProcessType = identification.processType;
  id.m_uiProductVersion = identification.productVersion;
  auto* job = new ("JoinAdmission", 1) JobProcessJoinRequest(endPoint, authentication, id);
  scheduler->Queue(job);
  job->ReleaseRef();
}

}  // namespace Kit
