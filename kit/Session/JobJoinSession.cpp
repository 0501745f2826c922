#include "kit/Session/JobJoinSession.h"

#include <memory>

#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/IDGenerator.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/Transport.h"
#include "kit/Session/AuthenticationInfo.h"
#include "kit/Session/JobConnectStation.h"
#include "kit/Session/Session.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationConnectionManager.h"
#include "kit/Session/StationManager.h"

namespace Kit {
namespace {

// Every class's ID generator is here.
bool AllIDGeneratorsHere() {
  DOClassesTable* table = DOClassesTable::Get(false);
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (table == nullptr || store == nullptr) return false;
  for (uint32_t id = 0; id < table->GetCapacity(); ++id) {
    DOClass* c = table->GetClass(id);
    if (c == nullptr) continue;
    DuplicatedObject* generator = store->Find(c->GetIDGeneratorHandle());
    if (generator == nullptr || !generator->IsA(_DO_IDGenerator::s_uiClassID)) return false;
  }
  return true;
}

}  // namespace

JobJoinSession::JobJoinSession(const std::vector<StationURL>& hostURLs, uint32_t callerCallId)
    : StepSequenceJob("JobJoinSession", kTraceCategory), hostURLs_(hostURLs), callerCallId_(callerCallId) {
  for (StationURL& url : hostURLs_) {
    if (url.GetPort() == 0) url.SetPort(Network::GetKitPort());
    url.SetStreamType(1);
    url.SetStreamID(1);
  }
  SetStep(KIT_STEP(JobJoinSession, InitiateConnection));
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) protocol->SetJoinJob(this);
}

JobJoinSession::~JobJoinSession() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol != nullptr && protocol->GetJoinJob() == this) protocol->SetJoinJob(nullptr);
  ForgetHostEndPoint();
}

void JobJoinSession::ForgetHostEndPoint() {
  if (host_ == nullptr) return;
  host_->GetTransport()->ReleaseEndPoint(host_);
  host_ = nullptr;
}

void JobJoinSession::Wait() {
  SetDelay(kWaitMs);
  SetState(kWaiting);
}

bool JobJoinSession::HostConnected() const { return host_ != nullptr && host_->IsConnected(); }

void JobJoinSession::SetWelcome(DOHandle station, DOHandle master) {
  station_ = station;
  master_ = master;
  Station::SetLocalStation(station);
  if (host_ != nullptr) {
    host_->SetFarStation(master.GetValue());
    if (StationManager* manager = StationManager::GetInstance()) manager->SetInitialEndPoint(master, host_);
  }
  response_ = ObjDupProtocol::kWelcome;
}

void JobJoinSession::InitiateConnection() {
  connect_.Reset();
  StationManager* manager = StationManager::GetInstance();
  StationConnectionManager* connections = manager != nullptr ? manager->GetConnectionManager() : nullptr;
  const Buffer data = StationConnectionManager::MakeConnectionData(Station::GetLocalStation(), DOHandle(0));
  ForgetHostEndPoint();
  if (connections == nullptr ||
      !connections->Connect(&connect_, &data, nullptr, hostURLs_, &host_, Network::GetConnectionTimeout()) ||
      connect_.GetState() == CallContext::kAvailable) {
    SetStep(KIT_STEP(JobJoinSession, JoinFailed));
    return;
  }
  if (connect_.GetState() == CallContext::kCallInProgress) {
    AddCompletionCallback(&connect_, KIT_STEP(JobJoinSession, ProcessConnectionResult));
    return;
  }
  SetStep(KIT_STEP(JobJoinSession, ProcessConnectionResult));
}

void JobJoinSession::ProcessConnectionResult() {
  if (connect_.GetState() != CallContext::kCallSuccess || host_ == nullptr) {
    SetStep(KIT_STEP(JobJoinSession, JoinFailed));
    return;
  }
  host_->SetEventHandler(ObjDupProtocol::GetInstance());
  SetStep(KIT_STEP(JobJoinSession, SendJoinRequest));
}

void JobJoinSession::SendJoinRequest() {
  response_ = 0;
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr || host_ == nullptr) {
    SetStep(KIT_STEP(JobJoinSession, JoinFailed));
    return;
  }
  AuthenticationInfo authentication;
  authentication.UpdateKeyChecksum();
  const StationIdentification& local = StationIdentification::GetLocal();
  const JoinIdentification identification{local.m_strIdentificationToken, local.m_strProcessName,
                                          local.m_uiProcessType, local.m_uiProductVersion};
  std::unique_ptr<Message> request(protocol->CreateJoinRequest(authentication.GetWire(), identification));
  const bool sent = protocol->SendDirect(host_, *request, EndPoint::kSendReliable).IsSuccess();
  protocol->DeleteMessage(request.release());
  SetStep(sent ? KIT_STEP(JobJoinSession, WaitForResponse) : KIT_STEP(JobJoinSession, JoinFailed));
}

void JobJoinSession::WaitForResponse() {
  switch (response_) {
    case ObjDupProtocol::kWelcome:
      SetStep(KIT_STEP(JobJoinSession, ProcessWelcome));
      return;
    case 2:
    case 3:
      SetStep(KIT_STEP(JobJoinSession, JoinDenied));
      return;
    case 0:
      if (!HostConnected() || GetRunCount() >= kResponseRuns) {
        SetStep(KIT_STEP(JobJoinSession, JoinFailed));
        return;
      }
      Wait();
      return;
    default:
      // Never sent by a master; the wait goes on until the host drops.
      Wait();
      return;
  }
}

void JobJoinSession::ProcessWelcome() { SetStep(KIT_STEP(JobJoinSession, WaitForJoinTermination)); }

void JobJoinSession::WaitForJoinTermination() {
  if (!HostConnected()) {
    SetStep(KIT_STEP(JobJoinSession, JoinFailed));
    return;
  }
  if (Session::GetRole() == 0) return Wait();
  if (Core* core = Core::GetInstance()) {
    if (SystemComponent* group = core->Find("Session")) {
      group->MakeReady();
      if (group->GetState() == SystemComponent::kFreeState128) {
        SetStep(KIT_STEP(JobJoinSession, JoinFailed));
        return;
      }
      if (group->GetState() != SystemComponent::kReady && group->GetState() != SystemComponent::kReadyInUse) {
        group->Trace(4);
        return Wait();
      }
    }
  }
  if (!WKHandle::AllDeclaredInDOS()) return Wait();
  if (Station::Find(Station::GetLocalStation()) == nullptr) return Wait();
  StationManager* manager = StationManager::GetInstance();
  if (manager == nullptr || manager->ConnectStation(master_) != kStationConnected) return Wait();
  if (!AllIDGeneratorsHere()) return Wait();
  SetStep(KIT_STEP(JobJoinSession, JoinSuccess));
}

void JobJoinSession::JoinSuccess() {
  outcome_ = kJoined;
  SetStep(KIT_STEP(JobJoinSession, CompleteJob));
}

void JobJoinSession::JoinDenied() {
  outcome_ = kDenied;
  disconnect_.Reset();
  StationManager* manager = StationManager::GetInstance();
  StationConnectionManager* connections = manager != nullptr ? manager->GetConnectionManager() : nullptr;
  SetStep(KIT_STEP(JobJoinSession, CompleteDisconnect));
  if (connections == nullptr || host_ == nullptr || !connections->Disconnect(&disconnect_, host_) ||
      disconnect_.GetState() != CallContext::kCallInProgress)
    return;
  AddCompletionCallback(&disconnect_, KIT_STEP(JobJoinSession, CompleteDisconnect));
}

void JobJoinSession::CompleteDisconnect() {
  ForgetHostEndPoint();
  SetStep(KIT_STEP(JobJoinSession, CompleteJob));
}

void JobJoinSession::JoinFailed() {
  outcome_ = kFailed;
  SetStep(KIT_STEP(JobJoinSession, CompleteJob));
}

void JobJoinSession::CompleteJob() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol != nullptr && protocol->GetJoinJob() == this) protocol->SetJoinJob(nullptr);
  SetState(kComplete);
  if (outcome_ != kJoined) {
    EventLog::Log(EventLog::kNotice, "JobJoinSession: the join %s", outcome_ == kDenied ? "was denied" : "failed");
    if (protocol != nullptr) protocol->Stop();
    CompleteCall(CallContext::kCallFailure, Result(outcome_));
    return;
  }
  if (Station* local = Station::Find(Station::GetLocalStation())) local->SetState(StationLink::kParticipating);
  // The stations that joined while this one did.
  Station::ConnectToEveryStation();
  EventLog::Log(EventLog::kNotice, "JobJoinSession: joined as station %x", Station::GetLocalStation().GetValue());
  CompleteCall(CallContext::kCallSuccess, Result(kJoined));
}

void JobJoinSession::CompleteCall(int state, const Result& result) {
  CallContextRegister* calls = CallContextRegister::GetInstance();
  CallContext* caller = calls != nullptr ? calls->Find(callerCallId_) : nullptr;
  if (caller != nullptr) caller->SetState(state, result);
}

}  // namespace Kit
