#include "kit/Session/JobProcessFault.h"

#include <set>
#include <vector>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Session/PromotionReferee.h"
#include "kit/Session/Session.h"
#include "kit/Session/Station.h"

namespace Kit {
namespace {

constexpr uint8_t kSessionTerminated = 3;

PromotionReferee* FindReferee(DOHandle handle) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(handle) : nullptr;
  return o != nullptr && o->IsA(_DO_PromotionReferee::s_uiClassID) ? static_cast<PromotionReferee*>(o) : nullptr;
}

}  // namespace

// --- one DO

FaultProcessingContext::FaultProcessingContext() = default;

FaultProcessingContext::~FaultProcessingContext() {
  if (m_call.GetState() == CallContext::kCallInProgress) m_call.Cancel();
}

const char* FaultProcessingContext::GetStateName(uint32_t state) {
  static const char* const kNames[] = {"Ready", "ElectionInProgress", "ElectionComplete", "ConfirmingElection",
                                       "FaultProcessingComplete"};
  return state < 5 ? kNames[state] : "Unknown state";
}

void FaultProcessingContext::Start(DuplicatedObject* object, PromotionReferee* referee) {
  if (object == nullptr || referee == nullptr) {
    m_state = kFaultProcessingComplete;
    return;
  }
  object->Trace(0x20);
  m_hReferee = referee->GetHandle();
  m_hFaulty = object->GetMasterStation();
  m_refDO = object->GetHandle();
  const bool known = referee->RequestElection(&m_call, &m_hElected, &m_generation, object->GetHandle(), m_hFaulty,
                                              object->GetMigrationSequence());
  m_state = known ? kElectionComplete : kElectionInProgress;
}

void FaultProcessingContext::Restart() {
  PromotionReferee* referee = FindReferee(m_hReferee);
  DuplicatedObject* object = m_refDO.GetObject();
  if (referee == nullptr || object == nullptr) {
    m_lostReferee = referee == nullptr && object != nullptr;
    m_state = kFaultProcessingComplete;
    return;
  }
  m_call.Reset();
  m_state = kReady;
  // The DO keeps its faulty master until the recovery: the same key.
  Start(object, referee);
}

// Every station computed the referee's new master by itself, and one that
// asked this station for the referee before it took over was refused and
// dropped its copy: the new master gives every station of the session a
// copy again.
void FaultProcessingContext::ShareReferee(DuplicatedObject* referee) {
  auto* root = dynamic_cast<RootDO*>(referee);
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (root == nullptr || store == nullptr) return;
  const DOHandle local = Station::GetLocalStation();
  const Selection& all = store->GetAllDOs();
  for (DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    Station* s = Station::Find(h);
    if (s == nullptr || h == local || h == m_hFaulty || !s->HoldsSelfReference() || s->IsEndPointFaulty()) continue;
    if (s->GetState() != StationLink::kParticipating) continue;
    root->AddDuplicaLocation(local, h, true, local);
  }
}

void FaultProcessingContext::Recover() {
  DuplicatedObject* object = m_refDO.GetObject();
  PromotionReferee* referee = FindReferee(m_hReferee);
  if (object == nullptr || object->GetMasterStation() != m_hFaulty || m_hElected.IsNull()) {
    EventLog::Log(EventLog::kNotice, "Fault of station %x: %x is not recovered here (master %x, elected %x)",
                  m_hFaulty.GetValue(), m_refDO.GetHandle().GetValue(),
                  object != nullptr ? object->GetMasterStation().GetValue() : 0u, m_hElected.GetValue());
    m_state = kFaultProcessingComplete;
    return;
  }
  const DOHandle handle = object->GetHandle();
  ScopedSchedulerLock hold;
  const bool recovered = object->StartFaultRecovery(m_hElected, m_generation);
  EventLog::Log(EventLog::kNotice, "Fault of station %x: %x elects %x generation %u%s", m_hFaulty.GetValue(),
                handle.GetValue(), m_hElected.GetValue(), m_generation, recovered ? "" : " (refused)");
  if (recovered && handle == m_hReferee && m_hElected == Station::GetLocalStation()) ShareReferee(object);
  if (!recovered || m_hElected != Station::GetLocalStation() || referee == nullptr || handle == m_hReferee) {
    m_state = kFaultProcessingComplete;
    return;
  }
  _DOC_PromotionReferee* d =
      static_cast<_DOC_PromotionReferee*>(DOClass::FindDOClass(_DO_PromotionReferee::s_uiClassID));
  m_call.Reset();
  m_call.ClearFlag(DOCallContext::kRecipientFlags | DOCallContext::kFlagBlocking);
  m_call.SetTargetStation(DOHandle());
  m_call.SetFlag(DOCallContext::kFlagToMaster | DOCallContext::kFlagAuthority);
  m_call.ClearOutParameters();
  if (d == nullptr || !m_call.PrepareCall(m_hReferee, d->GetMethodID(_DOC_PromotionReferee::kConfirmElection))) {
    m_state = kFaultProcessingComplete;
    return;
  }
  Message* m = m_call.GetCallMessage();
  m->AddUInt32(handle.GetValue());
  m->AddUInt32(m_hFaulty.GetValue());
  m->AddUInt32(m_hElected.GetValue());
  m_call.Launch();
  m_state = kConfirmingElection;
}

bool FaultProcessingContext::Step() {
  const uint32_t before = m_state;
  switch (m_state) {
    case kElectionInProgress:
      switch (m_call.GetState()) {
        case CallContext::kCallSuccess:
          m_state = kElectionComplete;
          break;
        case CallContext::kCallFailure:
        case CallContext::kCallCancelled:
          Restart();
          break;
        case CallContext::kCallInProgress:
          if (m_call.HasExpired()) {
            m_call.Cancel();
            Restart();
          }
          break;
        default:
          break;
      }
      break;
    case kElectionComplete:
      Recover();
      break;
    case kConfirmingElection:
      switch (m_call.GetState()) {
        case CallContext::kCallSuccess:
          m_state = kFaultProcessingComplete;
          break;
        case CallContext::kCallFailure:
        case CallContext::kCallCancelled:
          m_state = kReady;  // stays in the list until the job stops
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return m_state != before;
}

// --- the job

JobProcessFault::JobProcessFault(DOHandle faulty)
    : Job("JobProcessFault", TraceLog::kStationJobs), m_refFaultyStation(faulty), m_hFaulty(faulty) {}

JobProcessFault::~JobProcessFault() { DeleteContexts(); }

void JobProcessFault::Start(DOHandle station) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr || station.IsNull() || station == Station::GetLocalStation()) return;
  auto* job = new ("JobProcessFault", 1) JobProcessFault(station);
  if (!job->MustStop()) {
    job->SetDelay(kFirstDelayMs);
    job->SetState(kWaiting);
    scheduler->Queue(job);
  }
  job->ReleaseRef();
}

Station* JobProcessFault::Faulty() const { return dynamic_cast<Station*>(m_refFaultyStation.GetObject()); }

bool JobProcessFault::MustStop() const { return StopReason() != nullptr; }

const char* JobProcessFault::StopReason() const {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr || store->IsTerminating()) return "the store is terminating";
  if (Station::Find(Station::GetLocalStation()) == nullptr) return "no local station";
  // The job's own reference: the faulty station's DO may leave the store
  // (its new master deletes it) while DOs it mastered are still processed.
  Station* faulty = Faulty();
  if (faulty == nullptr) return "the station is gone";
  if (Session* session = Session::GetInstance(); session != nullptr && Session::GetSessionState(session) == kSessionTerminated)
    return "the session ended";
  return faulty->GetState() == StationLink::kLeaving ? "the station is leaving" : nullptr;
}

void JobProcessFault::DeleteContexts() {
  for (FaultProcessingContext* c : m_contexts) delete c;
  m_contexts.clear();
}

bool JobProcessFault::CreateContexts() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr || store->IsClearing()) return false;
  PromotionReferee* referee = PromotionReferee::GetInstance();
  if (referee == nullptr) return false;
  std::vector<DuplicatedObject*> orphans;
  if (referee->GetMasterStation() == m_hFaulty) {
    orphans.push_back(referee);
  } else {
    const Selection& all = store->GetAllDOs();
    DuplicatedObject* own = nullptr;
    for (DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
      DuplicatedObject* o = all.Peek(h);
      if (o == nullptr || !o->IsInStore() || !o->HoldsSelfReference() || o->GetMasterStation() != m_hFaulty) continue;
      if (m_done.count(h.GetValue()) != 0) continue;
      if (h == m_hFaulty) {
        own = o;
      } else {
        orphans.push_back(o);
      }
    }
    // The faulty station's own DO goes last: its recovery deletes it.
    if (orphans.empty() && own != nullptr) orphans.push_back(own);
  }
  bool made = false;
  for (DuplicatedObject* o : orphans) {
    if (!m_done.insert(o->GetHandle().GetValue()).second) continue;
    if (!o->CanRecoverFromFault()) {
      o->ForceDelete();
      continue;
    }
    EventLog::Log(EventLog::kNotice, "Fault of station %x: %x needs a new master", m_hFaulty.GetValue(),
                  o->GetHandle().GetValue());
    auto* c = new FaultProcessingContext;
    m_contexts.push_back(c);
    c->Start(o, referee);
    made = true;
  }
  return made;
}

void JobProcessFault::End(const char* why) {
  EventLog::Log(EventLog::kNotice, "Fault processing of station %x ends: %s", m_hFaulty.GetValue(), why);
  DeleteContexts();
  SetState(kComplete);
}

void JobProcessFault::Execute() {
  ScopedSchedulerLock hold;
  if (m_firstRun) {
    m_firstRun = false;
    Station* faulty = Faulty();
    if (faulty == nullptr || faulty->ProcessDeparture()) {
      SetState(kComplete);
      return;
    }
    // A connection that its far side ended is a fault from here on, as
    // one that timed out.
    faulty->MarkEndPointFaulty();
    PromotionReferee::ForgetStation(m_hFaulty);
    EventLog::Log(EventLog::kNotice, "Processing the fault of station %x", m_hFaulty.GetValue());
  }
  if (const char* why = StopReason()) {
    End(why);
    return;
  }
  for (bool changed = true; changed;) {
    changed = false;
    if (m_contexts.empty()) {
      if (!CreateContexts()) {
        // A referee that is being handed over comes back; a job without
        // one ends after a while.
        if (PromotionReferee::GetInstance() != nullptr) m_noReferee = Time(0);
        else if (!m_noReferee.GetValue()) m_noReferee = Time::GetTime();
        const bool waiting = PromotionReferee::GetInstance() == nullptr &&
                             Time::GetTime().Difference(m_noReferee) < static_cast<int32_t>(kRefereeWaitMs);
        if (!waiting) {
          End(PromotionReferee::GetInstance() == nullptr ? "no referee" : "nothing left");
          return;
        }
        break;
      }
      changed = true;
      continue;
    }
    for (auto it = m_contexts.begin(); it != m_contexts.end();) {
      FaultProcessingContext* c = *it;
      if (c->GetState() != FaultProcessingContext::kReady && c->Step()) changed = true;
      if (c->IsComplete()) {
        // A station that asked the referee's new master before it took
        // over loses its copy of the referee until the new master shares
        // it again; the DO is processed once it is back.
        if (c->LostReferee()) {
          EventLog::Log(EventLog::kNotice, "Fault of station %x: %x waits for the referee", m_hFaulty.GetValue(),
                        c->GetObject().GetValue());
          m_done.erase(c->GetObject().GetValue());
        }
        delete c;
        it = m_contexts.erase(it);
      } else {
        ++it;
      }
    }
    if (const char* why = StopReason()) {
      End(why);
      return;
    }
  }
  SetDelay(kPassMs);
  SetState(kWaiting);
}

}  // namespace Kit
