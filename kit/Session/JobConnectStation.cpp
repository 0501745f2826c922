#include "kit/Session/JobConnectStation.h"

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupJobs.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/Transport.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Session/Session.h"
#include "kit/Session/Station.h"
#include "kit/Session/StationConnectionManager.h"
#include "kit/Session/StationManager.h"

namespace Kit {
namespace {

bool ManagerTerminating() {
  StationManager* manager = StationManager::GetInstance();
  if (manager == nullptr) return true;
  const int state = manager->GetState();
  return state == SystemComponent::kTerminating || state == SystemComponent::kTerminatingInUse;
}

// The DO stream's RUDP transport.
Transport* Rudp() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  return protocol != nullptr && protocol->GetTransportProtocol() != nullptr
             ? protocol->GetTransportProtocol()->GetStream()
             : nullptr;
}

}  // namespace

JobConnectStation::JobConnectStation(DOHandle station)
    : JobChangeConnection("JobConnectStation", station), m_managerUse(StationManager::GetInstance()) {
  m_techniques = {KIT_STEP(JobConnectStation, TryConnectViaUndelete),
                  KIT_STEP(JobConnectStation, TryConnectViaInitialEndPoint),
                  KIT_STEP(JobConnectStation, TryConnectViaIncomingEndPoint),
                  KIT_STEP(JobConnectStation, TryConnectViaURLs),
                  KIT_STEP(JobConnectStation, TryWaitingForIncomingEndPoint)};
  SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
  Trace(1);
}

JobConnectStation::~JobConnectStation() { ForgetEndPoint(); }

void JobConnectStation::PreStep() {
  if (m_cancellationCheckOff) return;
  if (ManagerTerminating() || IsCancellationRequested()) SetStep(KIT_STEP(JobConnectStation, ConnectionCancelled));
}

void JobConnectStation::CheckSuspended() {
  bool cancel = ManagerTerminating() || IsCancellationRequested();
  if (!cancel && m_fetch.GetState() == CallContext::kCallInProgress) {
    DORef ref(GetStation());
    ref.Resolve();
    cancel = ref.GetObject() != nullptr && !ref->HoldsSelfReference();
  }
  if (!cancel) return;
  SetStep(KIT_STEP(JobConnectStation, ConnectionCancelled));
  SetState(kReady);
}

void JobConnectStation::Trace(uint32_t category) {
  JobChangeConnection::Trace(category);
  if (Station* station = Station::Find(GetStation())) station->Trace(category);
}

void JobConnectStation::Wait(uint32_t ms) {
  SetDelay(ms);
  SetState(kWaiting);
}

void JobConnectStation::ForgetEndPoint() {
  if (m_endPoint == nullptr) return;
  m_endPoint->GetTransport()->ReleaseEndPoint(m_endPoint);
  m_endPoint = nullptr;
}

void JobConnectStation::SelectConnectionTechnique() {
  if (m_techniques.empty()) {
    SetStep(KIT_STEP(JobConnectStation, ConnectionFailed));
    return;
  }
  const Step next = m_techniques.front();
  m_techniques.erase(m_techniques.begin());
  m_trying = next.name;
  SetStep(next);
}

void JobConnectStation::TryConnectViaUndelete() {
  Station* station = Station::Find(GetStation());
  if (station == nullptr || station->IsEndPointFaulty()) {
    SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
    return;
  }
  if (station->HoldsSelfReference()) station->Trace(1);
  switch (station->GetState()) {
    case StationLink::kJoiningSession:
    case StationLink::kParticipating:
      SetStep(station->IsConnected() ? KIT_STEP(JobConnectStation, CompleteConnection)
                                     : KIT_STEP(JobConnectStation, SelectConnectionTechnique));
      break;
    case StationLink::kCreatingSession:
      // Being created: look again shortly rather than spin.
      Wait(kRetryMs);
      break;
    default:
      SetStep(KIT_STEP(JobConnectStation, ConnectionFailed));
      break;
  }
}

void JobConnectStation::TryConnectViaInitialEndPoint() {
  StationManager* manager = StationManager::GetInstance();
  if (manager != nullptr && manager->GetInitialEndPoint() != nullptr && manager->GetInitialStation() == GetStation()) {
    m_endPoint = manager->GetInitialEndPoint()->AcquireReference();
    SetStep(KIT_STEP(JobConnectStation, CompleteConnection));
    return;
  }
  SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
}

void JobConnectStation::TryConnectViaIncomingEndPoint() {
  m_triesLeft = 1;
  SetStep(KIT_STEP(JobConnectStation, TryConnectViaIncomingEndPointImpl));
}

void JobConnectStation::TryWaitingForIncomingEndPoint() {
  m_triesLeft = kWaitingTries;
  SetStep(KIT_STEP(JobConnectStation, TryConnectViaIncomingEndPointImpl));
}

void JobConnectStation::RetryIncomingOrNext() {
  if (m_triesLeft > 0) {
    SetStep(KIT_STEP(JobConnectStation, TryConnectViaIncomingEndPointImpl));
    Wait(kRetryMs);
  } else {
    SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
  }
}

void JobConnectStation::TryConnectViaIncomingEndPointImpl() {
  --m_triesLeft;
  Transport* rudp = Rudp();
  EndPoint* found = rudp != nullptr ? rudp->FindEndPointByFarStation(GetStation().GetValue()) : nullptr;
  if (found == nullptr) {
    RetryIncomingOrNext();
    return;
  }
  m_endPoint = found->AcquireReference();
  if (found->IsConnected()) {
    // The station's own connection to this one is up already: it serves
    // both ways.
    m_result = Result(0x00010001u);
    SetStep(KIT_STEP(JobConnectStation, CompleteConnection));
    return;
  }
  const Buffer data = StationConnectionManager::MakeConnectionData(Station::GetLocalStation(), GetStation());
  AcquireRef();
  SetState(kSuspended);
  SetStep(KIT_STEP(JobConnectStation, ProcessIncomingConnectionResult));
  m_result = found->Connect(&data, nullptr, &JobConnectStation::OnIncomingConnected, reinterpret_cast<uint64_t>(this),
                            Network::GetConnectionTimeout());
  if (!m_result.IsSuccess()) {
    ReleaseRef();
    SetState(kRunning);
    ForgetEndPoint();
    RetryIncomingOrNext();
  }
}

void JobConnectStation::OnIncomingConnected(EndPoint*, uint64_t context, const Result& result) {
  auto* job = reinterpret_cast<JobConnectStation*>(context);
  ScopedSchedulerLock hold;
  if (job->GetState() == kSuspended) {
    job->m_result = result;
    job->SetState(kReady);
    if (Scheduler* scheduler = Scheduler::GetInstance()) scheduler->Queue(job);
  }
  job->ReleaseRef();
}

void JobConnectStation::ProcessIncomingConnectionResult() {
  if (m_result.IsSuccess()) {
    SetStep(KIT_STEP(JobConnectStation, CompleteConnection));
    return;
  }
  ForgetEndPoint();
  RetryIncomingOrNext();
}

void JobConnectStation::TryConnectViaURLs() { SetStep(KIT_STEP(JobConnectStation, RetrieveURLs)); }

// The station's URLs come from the session master; without a session DO
// the technique passes.
void JobConnectStation::RetrieveURLs() {
  Session* session = Session::GetInstance();
  if (session == nullptr) {
    SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
    return;
  }
  m_urlCall.ClearFlag(DOCallContext::kFlagBlocking);
  m_urlCall.SetFlag(DOCallContext::kFlagAuthority | DOCallContext::kFlagToMaster);
  m_urls.clear();
  SetStep(Session::CallRetrieveURLs(session, &m_urlCall, GetStation(), &m_urls)
              ? KIT_STEP(JobConnectStation, WaitForURLs)
              : KIT_STEP(JobConnectStation, ConnectionFailed));
}

void JobConnectStation::WaitForURLs() {
  if (m_urlCall.GetState() == CallContext::kCallInProgress) {
    Wait(kURLWaitMs);
    return;
  }
  // The end point of the DO stream at each address.
  for (StationURL& url : m_urls) {
    url.SetStreamType(1);
    url.SetStreamID(1);
  }
  SetStep(KIT_STEP(JobConnectStation, DirectConnectViaURLs));
}

void JobConnectStation::DirectConnectViaURLs() {
  m_connect.Reset();
  std::vector<StationURL> urls;
  for (const StationURL& url : m_urls) {
    uint32_t address = 0;
    uint16_t port = 0;
    if (url.GetInetAddress(address, port) && address != 0 && port != 0) urls.push_back(url);
  }
  // The session master gives the station's own URLs: a connection still
  // held with one of those addresses for another station is that of an
  // earlier instance, gone, whose process the station replaced there. It
  // ends as a fault (that station's part in the session ends), and the
  // new instance is connected in its place.
  if (auto* rudp = dynamic_cast<RUDPTransport*>(Rudp())) {
    for (const StationURL& url : urls) {
      if (const uint32_t earlier = rudp->EndConnectionOfOtherStation(url, GetStation().GetValue()))
        EventLog::Log(EventLog::kNotice, "JobConnectStation: station %x is at the address of station %x, whose "
                      "connection ends", GetStation().GetValue(), earlier);
    }
  }
  StationManager* manager = StationManager::GetInstance();
  StationConnectionManager* connections = manager != nullptr ? manager->GetConnectionManager() : nullptr;
  const Buffer data = StationConnectionManager::MakeConnectionData(Station::GetLocalStation(), GetStation());
  ForgetEndPoint();
  if (urls.empty() || connections == nullptr ||
      !connections->Connect(&m_connect, &data, nullptr, urls, &m_endPoint, Network::GetConnectionTimeout())) {
    SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
    return;
  }
  if (m_connect.GetState() == CallContext::kCallInProgress) {
    AddCompletionCallback(&m_connect, KIT_STEP(JobConnectStation, ProcessConnectionResult));
    return;
  }
  SetStep(KIT_STEP(JobConnectStation, ProcessConnectionResult));
}

void JobConnectStation::ProcessConnectionResult() {
  if (m_connect.GetState() == CallContext::kCallSuccess && m_endPoint != nullptr) {
    SetStep(KIT_STEP(JobConnectStation, CompleteConnection));
    return;
  }
  ForgetEndPoint();
  SetStep(KIT_STEP(JobConnectStation, SelectConnectionTechnique));
}

void JobConnectStation::Attach(Station* station) {
  if (m_endPoint == nullptr) return;
  m_endPoint->SetEventHandler(ObjDupProtocol::GetInstance());
  m_endPoint->SetFarStation(GetStation().GetValue());
  station->SetEndPoint(m_endPoint);
  ForgetEndPoint();
}

void JobConnectStation::CompleteConnection() {
  m_cancellationCheckOff = 1;
  m_technique = m_trying;
  Station* station = Station::Find(GetStation());
  StationManager* manager = StationManager::GetInstance();
  if (station == nullptr) {
    station = manager != nullptr ? manager->CreateOrphanStation(GetStation()) : nullptr;
    if (station != nullptr) {
      Attach(station);
      manager->AddOrphanStation(station);
    }
  } else if (!station->HoldsSelfReference()) {
    Attach(station);
    station->Undelete();
    station->ClearEOSReceived();
  } else if (m_endPoint != nullptr && station->GetEndPoint() == nullptr) {
    // A held station without a connection takes the one found for it.
    Attach(station);
  }
  // A station DO that came through another station is fetched from the
  // station itself, which keeps it current from then on.
  if (station != nullptr && station->IsADuplica()) station->SetFlags(DuplicatedObject::kAwaitingMasterState);
  EventLog::Log(EventLog::kNotice, "JobConnectStation: station %x connected by %s", GetStation().GetValue(), m_technique);
  ReleaseFromManager();
  ReleaseWaitingJobs(true);
  SetStep(KIT_STEP(JobConnectStation, ConnectOrphanStation));
}

void JobConnectStation::ConnectOrphanStation() {
  Station* held = Station::Find(GetStation());
  // Gone while the job waited: there is nothing left to connect.
  if (held != nullptr && !held->HoldsSelfReference()) {
    SetStep(KIT_STEP(JobConnectStation, ConnectionCancelled));
    return;
  }
  const int64_t now = LocalClock::GetTime().GetValue();
  if (m_fetchesSince < 0) m_fetchesSince = now;
  // A station that faulted or never answers is not asked for ever.
  if (now - m_fetchesSince >= kOrphanFetchMs || (held != nullptr && held->IsEndPointFaulty())) {
    SetStep(KIT_STEP(JobConnectStation, ConnectionFailed));
    return;
  }
  // A joining station learns its own handle from the host's welcome, which
  // may come after another station connected here: a fetch sent before
  // then names no fetcher and is refused.
  if (Station::GetLocalStation().IsNull()) {
    RetryConnectOrphanStation();
    return;
  }
  m_fetch.Reset();
  m_fetch.SetTargetStation(GetStation());
  m_fetch.ClearFlag(DOCallContext::kFlagBlocking);
  m_fetch.SetTimeout(kFetchTimeoutMs);
  if (!m_fetch.Fetch(GetStation())) {
    SetStep(KIT_STEP(JobConnectStation, ConnectionFailed));
    return;
  }
  if (m_fetch.GetState() == CallContext::kCallInProgress) {
    m_cancellationCheckOff = 0;
    AddCompletionCallback(&m_fetch, KIT_STEP(JobConnectStation, ProcessConnectOrphanResult));
    return;
  }
  SetStep(KIT_STEP(JobConnectStation, ProcessConnectOrphanResult));
}

void JobConnectStation::ProcessConnectOrphanResult() {
  if (Station* held = Station::Find(GetStation()))
    TraceLog::Trace(TraceLog::kStationJobs, "JobConnectStation: the fetch of station %x ended %d (%s), master %x",
                    GetStation().GetValue(), m_fetch.GetState(),
                    DOCallContext::GetOutcomeName(m_fetch.GetOutcome().GetCode()),
                    held->GetMasterStation().GetValue());
  if (m_fetch.GetState() == CallContext::kCallSuccess) {
    // The host's copy of a station that was still joining may have answered
    // the fetch, with the host as its master: the host may have handed the
    // DO to its station before it listed this one, and the station's own
    // state then never comes. Only the station's own state ends the job.
    Station* held = Station::Find(GetStation());
    if (held == nullptr || held->GetMasterStation() == GetStation()) {
      SetStep(KIT_STEP(JobConnectStation, ConnectionSucceeded));
      return;
    }
    held->SetFlags(DuplicatedObject::kAwaitingMasterState);
  }
  // A station whose migration to itself is still on its way refuses at
  // once: asking again at once would spend the attempts in no time.
  RetryConnectOrphanStation();
}

void JobConnectStation::RetryConnectOrphanStation() {
  m_cancellationCheckOff = 0;
  SetStep(KIT_STEP(JobConnectStation, ConnectOrphanStation));
  Wait(kRetryMs);
}

void JobConnectStation::ConnectionSucceeded() { SetState(kComplete); }

void JobConnectStation::ConnectionCancelled() { ConnectionFailed(); }

void JobConnectStation::ConnectionFailed() {
  if (m_fetch.GetState() == CallContext::kCallInProgress) m_fetch.Cancel(CallContext::kCallCancelled);
  if (m_urlCall.GetState() == CallContext::kCallInProgress) m_urlCall.Cancel(CallContext::kCallCancelled);
  ReleaseWaitingJobs(false);
  EventLog::Log(EventLog::kNotice, "JobConnectStation: no connection to station %x", GetStation().GetValue());
  SetState(kComplete);
  if (Station* station = Station::Find(GetStation())) {
    if (StationManager* manager = StationManager::GetInstance()) manager->DisconnectStation(station);
  }
}

}  // namespace Kit
