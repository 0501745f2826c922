#include "kit/Session/JobClearTheStore.h"

#include <vector>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemComponent.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOFilter.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Session/Session.h"
#include "kit/Session/Station.h"

namespace Kit {
namespace {

constexpr uint8_t kSessionTerminated = 3;

uint32_t ClassOf(DOCoreDDLDeclarations::Class c) { return DOCoreDDLDeclarations::Get().GetClassID(c); }

template <class F, class... A>
DOFilter* Make(A... args) {
  return new ("JobClearTheStore", 1) F(args...);
}

// The session DO, typed; null when the handle does not resolve to one.
DuplicatedObject* FindSession() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return nullptr;
  DuplicatedObject* o = store->Find(g_hCoreSession.GetHandle());
  return o != nullptr && o->IsA(ClassOf(DOCoreDDLDeclarations::kSession)) ? o : nullptr;
}

uint8_t StateOf(DuplicatedObject* session) {
  auto* s = dynamic_cast<Session*>(session);
  return s != nullptr ? Session::GetSessionState(s) : 0;
}

bool SessionEnded() {
  DuplicatedObject* session = FindSession();
  return session == nullptr || StateOf(session) == kSessionTerminated;
}

// A component the DO core made is still at work while a user holds it.
bool ComponentIdle(SystemComponent* component) {
  if (component == nullptr) return true;
  const int state = component->GetState();
  return state != SystemComponent::kReadyInUse && state != SystemComponent::kTerminatingInUse;
}

bool CallRegisteredOn(DOHandle object) {
  CallRegister* calls = CallRegister::GetInstance();
  return calls != nullptr && calls->HasCallOn(object);
}

// The DOs of selection that filter accepts and that have not been deleted
// yet: a deleted DO stays in the store only while another DO still refers
// to it (a station by what it masters), and goes with that one.
std::vector<uint32_t> HandlesOf(const Selection& selection, DOFilter* filter) {
  std::vector<uint32_t> out;
  for (DOHandle h = selection.FindNextHandle(0); !h.IsNull(); h = selection.FindNextHandle(h)) {
    DuplicatedObject* o = selection.Peek(h);
    if (o != nullptr && o->HoldsSelfReference() && filter->Test(o)) out.push_back(h.GetValue());
  }
  return out;
}

void CancelCalls() {
  if (CallRegister* calls = CallRegister::GetInstance()) calls->CancelAllCalls();
}

}  // namespace

JobClearTheStore::JobClearTheStore(CallContext* done)
    : Job("JobClearTheStore"), m_stepStart(Time::GetTime()), m_done(done) {}

JobClearTheStore::~JobClearTheStore() = default;

bool JobClearTheStore::Start(CallContext* done) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) return false;
  auto* job = new ("JobClearTheStore", 0) JobClearTheStore(done);
  const bool queued = scheduler->Queue(job);
  job->ReleaseRef();
  return queued;
}

DOFilter* JobClearTheStore::MakeFilter(uint32_t step) {
  const uint32_t station = ClassOf(DOCoreDDLDeclarations::kStation);
  const uint32_t session = ClassOf(DOCoreDDLDeclarations::kSession);
  switch (step) {
    case 4:
      return Make<UserDOFilter>();
    case 6:
      return Make<AndDOFilter>(Make<AndDOFilter>(Make<CoreDOFilter>(), Make<IsAWellKnownDOFilter>(false)),
                               Make<NotDOFilter>(Make<IsAKindOfDOFilter>(station)));
    case 7:
      return Make<AndDOFilter>(Make<IsAWellKnownDOFilter>(true), Make<NotDOFilter>(Make<IsADOFilter>(session)));
    case 10:
      return Make<AndDOFilter>(Make<IsADOFilter>(station), Make<IsADuplicationMasterDOFilter>());
    case 11:
      return Make<IsADOFilter>(session);
    case 12:
      return Make<IsADOFilter>(station);
    default:
      return nullptr;
  }
}

bool JobClearTheStore::DeleteMatching(DOFilter* filter, bool withDuplicas) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr || filter == nullptr) return true;
  ScopedSchedulerLock hold;
  bool none = true;
  for (uint32_t h : HandlesOf(*store->GetSelection(DuplicatedObjectStore::kMasters), filter)) {
    none = false;
    DuplicatedObject* o = store->Find(DOHandle(h));
    if (o != nullptr && o->IsADuplicationMaster() && !CallRegisteredOn(DOHandle(h))) o->Delete();
  }
  if (withDuplicas) {
    for (uint32_t h : HandlesOf(*store->GetSelection(DuplicatedObjectStore::kDuplicas), filter)) {
      none = false;
      if (DuplicatedObject* o = store->Find(DOHandle(h))) o->ForceDelete();
    }
  }
  return none;
}

bool JobClearTheStore::ClearStep(uint32_t step, bool withDuplicas) {
  if (m_step != step) return false;
  DOFilter* filter = MakeFilter(step);
  if (DeleteMatching(filter, withDuplicas)) NextStep();
  filter->ReleaseRef();
  return true;
}

void JobClearTheStore::NextStep() {
  m_stepStart = Time::GetTime();
  m_forced = false;
  ++m_step;
}

void JobClearTheStore::Execute() {
  while (GetState() == kRunning) {
    const uint32_t step = m_step;
    CheckTimeout();
    RunStep();
    if (m_step == step && GetState() == kRunning) {
      SetDelay(kRoundMs);
      SetState(kWaiting);
    }
  }
}

void JobClearTheStore::CheckTimeout() {
  const int32_t lasted = Time::GetTime().Difference(m_stepStart);
  if (lasted > kForceMs && !m_forced && (m_step == 4 || m_step == kLastStep)) {
    // A leaked object would hold teardown for ever: it is let go of.
    m_forced = true;
    EventLog::Log(EventLog::kNotice,
                  m_step == 4 ? "A UserDO is remaining in the store.  This UserDO will be ignored."
                              : "A station is remaining in the store.  This can be caused by a leak of a UserDO that "
                                "has been created but never published.  This UserDO will be ignored.");
    CancelCalls();
    DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
    DOFilter* filter = MakeFilter(m_step);
    if (store != nullptr) {
      ScopedSchedulerLock hold;
      for (uint32_t h : HandlesOf(store->GetAllDOs(), filter)) {
        DuplicatedObject* o = store->Find(DOHandle(h));
        if (o == nullptr) continue;
        EventLog::Log(EventLog::kNotice,
                      "Object %s %x is remaining in the store.  The relevance count for this object will "
                      "artificially be decreased.",
                      o->GetClassName(), h);
        // Its own reference goes the ordinary way, so that whoever still
        // holds it keeps a valid object; only a leaked count is taken.
        if (o->HoldsSelfReference()) {
          o->ForceDelete();
        } else if (o->GetRefCount() > 0) {
          o->ReleaseReference();
        }
      }
    }
    filter->ReleaseRef();
  }
  if (lasted >= kGiveUpMs) {
    EventLog::Log(EventLog::kWarning, "JobClearTheStore timed out in step %u ", m_step);
    CancelCalls();
    NextStep();
  }
}

void JobClearTheStore::RunStep() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DOCore* core = DOCore::GetInstance();
  switch (m_step) {
    case 1:
      if (!ComponentIdle(core != nullptr ? core->GetJoinProcessing() : nullptr)) return;
      if (SessionEnded() || store == nullptr || store->IsReadyToClear()) NextStep();
      return;
    case 2:
      SynchronizeTermination();
      return;
    case 3: {
      DuplicatedObject* session = FindSession();
      if (session != nullptr && session->IsADuplicationMaster() && store != nullptr) {
        ScopedSchedulerLock hold;
        IsAKindOfDOFilter stations(ClassOf(DOCoreDDLDeclarations::kStation));
        for (uint32_t h : HandlesOf(store->GetAllDOs(), &stations)) {
          auto* s = dynamic_cast<Station*>(store->Find(DOHandle(h)));
          if (s != nullptr && s->GetProcessType() == 4) {
            if (auto* typed = dynamic_cast<Session*>(session)) Session::SetSessionState(typed, kSessionTerminated);
            break;
          }
        }
      }
      if (store != nullptr) store->SetClearing();
      NextStep();
      return;
    }
    case 5:
      if (Station* local = Station::Find(Station::GetLocalStation());
          local != nullptr && local->GetState() == StationLink::kParticipating)
        local->SetState(StationLink::kLeaving);
      NextStep();
      return;
    case 8: {
      DuplicatedObject* session = FindSession();
      if (session != nullptr && session->IsADuplicationMaster() && StateOf(session) != kSessionTerminated) {
        if (CallRegisteredOn(session->GetHandle())) return;
        if (session->IsMigrationInProgress()) return;
      }
      StationLink::FlushAllBundles();
      NextStep();
      return;
    }
    case 9:
      if (!ComponentIdle(core != nullptr ? core->GetStationManager() : nullptr)) return;
      NextStep();
      return;
    case 10:
    case 11: {
      DOFilter* filter = MakeFilter(m_step);
      if (DeleteMatching(filter, m_step == 11)) NextStep();
      filter->ReleaseRef();
      return;
    }
    case kLastStep:
      ClearStep(kLastStep, true);
      if (m_step > kLastStep) Complete();
      return;
    case 4:
      ClearStep(4, true);
      return;
    case 6:
      ClearStep(6, false);
      return;
    case 7:
      ClearStep(7, true);
      return;
    default:
      Complete();
  }
}

void JobClearTheStore::SynchronizeTermination() {
  DuplicatedObject* session = FindSession();
  if (session == nullptr || StateOf(session) == kSessionTerminated) {
    NextStep();
    return;
  }
  // The session's master answers its own station's call here: the call
  // would only come back to it, and its station DO may be gone already.
  if (auto* master = dynamic_cast<Session*>(session); master != nullptr && master->IsADuplicationMaster()) {
    ScopedSchedulerLock hold;
    if (master->SynchronizeTermination(Station::GetLocalStation())) NextStep();
    return;
  }
  switch (m_call.GetState()) {
    case CallContext::kCallInProgress:
      return;
    case CallContext::kCallSuccess:
      if (m_result != 0) {
        NextStep();
        return;
      }
      break;
    default:
      break;
  }
  // Available again: (re)send the barrier call to the session's master.
  m_call.Reset();
  m_result = 0;
  m_call.ClearOutParameters();
  m_call.SetFlag(DOCallContext::kFlagToMaster);
  Session::CallSynchronizeTermination(dynamic_cast<Session*>(session), &m_call, &m_result, Station::GetLocalStation());
}

void JobClearTheStore::Complete() {
  SetState(kComplete);
  if (m_done != nullptr) m_done->SetState(CallContext::kCallSuccess, Result(true));
}

}  // namespace Kit
