#include "kit/Session/JobDisconnectStation.h"

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Transport.h"
#include "kit/Session/Station.h"

namespace Kit {
namespace {

bool StoreTerminating() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  return store == nullptr || store->IsTerminating();
}

}  // namespace

JobDisconnectStation::JobDisconnectStation(DOHandle station) : JobChangeConnection("JobDisconnectStation", station) {
  if (station.GetSerial() == 0) SystemError::SignalError(kErrInvalidOperation);
  // The job holds the station DO without keeping it alive, through its
  // leaving the store up to the closing of its connection.
  m_refStation.MakeWeak();
  SetStep(KIT_STEP(JobDisconnectStation, Init));
}

JobDisconnectStation::~JobDisconnectStation() { LetGoOfEndPoint(); }

void JobDisconnectStation::LetGoOfEndPoint() {
  if (m_endPoint == nullptr) return;
  m_endPoint->GetTransport()->ReleaseEndPoint(m_endPoint);
  m_endPoint = nullptr;
}

Station* JobDisconnectStation::Held() const { return dynamic_cast<Station*>(m_refStation.GetObject()); }

void JobDisconnectStation::Execute() {
  const uint32_t category = GetTraceCategory();
  Trace(category);
  while (GetState() == kRunning) {
    if (IsCancellationRequested() && !IsReleasedFromManager())
      SetStep(KIT_STEP(JobDisconnectStation, WaitForCancellationComplete));
    const Step step = GetStep();
    (this->*step.method)();
    if (category != 0) TraceLog::Trace(category, "%s", step.name);
  }
}

// A step that waits leaves the job for ms; one that runs on stays Running.
void JobDisconnectStation::AfterRun() {}

void JobDisconnectStation::Wait(uint32_t ms) {
  SetDelay(ms);
  SetState(kWaiting);
}

void JobDisconnectStation::Init() { SetStep(KIT_STEP(JobDisconnectStation, DeleteMainReference)); }

void JobDisconnectStation::DeleteMainReference() {
  if (Station* station = Held(); station != nullptr && station->IsInStore())
    station->StartRemoveFromStore(Station::GetLocalStation(), true, false);
  SetStep(KIT_STEP(JobDisconnectStation, ReleaseSystemReferences));
}

void JobDisconnectStation::ReleaseSystemReferences() {
  if (Station* station = Held()) station->ReleaseSystemReferences();
  SetStep(KIT_STEP(JobDisconnectStation, WaitForLastReference));
}

void JobDisconnectStation::WaitForLastReference() {
  Station* station = Held();
  // Besides this job's own reference, at most the DO's self reference.
  if (station == nullptr || station->GetRefCount() <= 2) {
    SetStep(KIT_STEP(JobDisconnectStation, QueueEOS));
    return;
  }
  Wait(kPollMs);
}

void JobDisconnectStation::QueueEOS() {
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) protocol->QueueEOS(GetStation());
  SetStep(KIT_STEP(JobDisconnectStation, WaitForEOS));
}

void JobDisconnectStation::WaitForEOS() {
  Station* station = Held();
  // A station DO that is gone has nothing left to end, and one whose
  // connection faulted or went will never send its end.
  if (StoreTerminating() || station == nullptr || station->IsEOSReceived() || station->IsEndPointFaulty() ||
      !station->IsConnected()) {
    SetStep(KIT_STEP(JobDisconnectStation, InitiateDisconnection));
    return;
  }
  Wait(kPollMs);
}

void JobDisconnectStation::InitiateDisconnection() {
  SetStep(KIT_STEP(JobDisconnectStation, CompleteDisconnection));
  Station* station = Held();
  if (station != nullptr) m_endPoint = station->DetachEndPoint();
  if (m_endPoint == nullptr || !m_endPoint->IsConnected()) return;
  AcquireRef();
  SetState(kSuspended);
  const Result started = m_endPoint->Disconnect(&JobDisconnectStation::OnDisconnected,
                                                reinterpret_cast<uint64_t>(this), kDisconnectTimeoutMs);
  if (!started.IsSuccess()) {
    SetState(kRunning);
    ReleaseRef();
  }
}

void JobDisconnectStation::OnDisconnected(EndPoint*, uint64_t context, const Result&) {
  auto* job = reinterpret_cast<JobDisconnectStation*>(context);
  ScopedSchedulerLock hold;
  if (job->GetState() == kSuspended) {
    job->SetState(kReady);
    if (Scheduler* scheduler = Scheduler::GetInstance()) scheduler->Queue(job);
  }
  job->ReleaseRef();
}

void JobDisconnectStation::CompleteDisconnection() {
  LetGoOfEndPoint();
  SetState(kComplete);
}

void JobDisconnectStation::WaitForCancellationComplete() {
  if (!IsReleasedFromManager()) ReleaseFromManager();
  Station* station = Station::Find(GetStation());
  if (station != nullptr && station->IsInStore()) {
    SetState(kComplete);
    return;
  }
  SetStep(KIT_STEP(JobDisconnectStation, CompleteCancellation));
  Wait(kPollMs);
}

void JobDisconnectStation::CompleteCancellation() { SetState(kComplete); }

void JobListenOnWellKnown::Start() {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) return;
  auto* job = new ("JobListenOnWellKnown", 1) JobListenOnWellKnown;
  scheduler->Queue(job);
  job->ReleaseRef();  // the scheduler holds it
}

void JobListenOnWellKnown::Execute() {
  if (StoreTerminating()) {
    m_done = true;
    return;
  }
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  if (protocol == nullptr) {
    m_done = true;
    return;
  }
  if (protocol->ShouldListenOnWellKnownPort()) protocol->ListenOnWellKnownPort();
}

void JobListenOnWellKnown::AfterRun() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  const bool listening = protocol != nullptr && protocol->GetWellKnownPort() != 0;
  if (m_done || listening || m_retries == 0) {
    SetState(kComplete);
    return;
  }
  --m_retries;
  SetDelay(kRetryMs);
  SetState(kWaiting);
}

}  // namespace Kit
