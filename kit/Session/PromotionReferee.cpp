#include "kit/Session/PromotionReferee.h"

#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/Station.h"

namespace Kit {
namespace {

_DOC_PromotionReferee* Descriptor() {
  return static_cast<_DOC_PromotionReferee*>(DOClass::FindDOClass(_DO_PromotionReferee::s_uiClassID));
}

// A station of the session as seen here: held, not leaving, not faulted.
bool InSession(DOHandle station) {
  if (station == Station::GetLocalStation()) return true;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(station) : nullptr;
  StationLink* link = o != nullptr && o->HoldsSelfReference() ? StationLink::Of(o) : nullptr;
  if (link == nullptr || link->IsEndPointFaulty()) return false;
  const uint16_t state = link->GetState();
  return state != StationLink::kLeaving && state != StationLink::kLeavingOnFault;
}

}  // namespace

// --- the table

void ElectionTable::Purge(const Time& now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An undecided entry stays until it is decided: a lone low-priority
    // vote would otherwise start over for ever.
    if (it->second.deadline.GetValue() == 0 && it->second.expiry < now) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

ElectionTable::Answer ElectionTable::Vote(DOHandle object, DOHandle faulty, DOHandle candidate, uint8_t generation,
                                          uint8_t priority, uint32_t delayMs, const Time& now) {
  Purge(now);
  const Key key(object.GetValue(), faulty.GetValue());
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    Entry e;
    e.elected = candidate;
    e.generation = generation;
    e.priority = priority;
    e.expiry = now + kLifetimeMs;
    e.deadline = now + delayMs;
    it = entries_.emplace(key, e).first;
  } else if (it->second.deadline.GetValue() != 0 && it->second.priority < priority) {
    it->second.elected = candidate;
    it->second.priority = priority;
    it->second.deadline = now + delayMs;
  }
  Entry& e = it->second;
  if (e.deadline.GetValue() != 0 && (e.deadline < now || e.priority == 255)) {
    e.deadline = Time(0);
    if (e.expiry < now + kLifetimeMs) e.expiry = now + kLifetimeMs;
  }
  Answer a;
  if (e.deadline.GetValue() == 0) {
    if (e.elected == candidate || e.confirmed) {
      a.known = true;
      a.elected = e.elected;
      a.generation = e.generation;
    } else {
      a.retryMs = kDecidedRetryMs;
    }
  } else {
    a.retryMs = e.deadline.GetRemaining(now);
  }
  return a;
}

bool ElectionTable::Confirm(DOHandle object, DOHandle faulty) {
  auto it = entries_.find(Key(object.GetValue(), faulty.GetValue()));
  if (it == entries_.end()) return false;
  it->second.confirmed = true;
  return true;
}

void ElectionTable::ForgetStation(DOHandle station) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.elected == station) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

const ElectionTable::Entry* ElectionTable::Find(DOHandle object, DOHandle faulty) const {
  auto it = entries_.find(Key(object.GetValue(), faulty.GetValue()));
  return it != entries_.end() ? &it->second : nullptr;
}

// --- the calls

bool _DOC_PromotionReferee::DispatchCallMethod(CallMethodOperation* call) {
  auto* referee = static_cast<PromotionReferee*>(call->GetTargetObject());
  if (referee == nullptr) return false;
  Message* in = call->GetCallMessage();
  const DOHandle caller(call->GetOrigin());
  if (call->GetMethodID() == GetMethodID(kElectNewMaster)) {
    uint32_t object = 0, faulty = 0, candidate = 0;
    uint8_t changes = 0, priority = 0;
    uint16_t delay = 0;
    if (!in->ExtractUInt32(object) || !in->ExtractUInt32(faulty) || !in->ExtractUInt8(changes) ||
        !in->ExtractUInt32(candidate) || !in->ExtractUInt8(priority) || !in->ExtractUInt16(delay))
      return false;
    ElectionTable::Answer answer;
    if (!referee->ElectNewMaster(caller, DOHandle(object), DOHandle(faulty), changes, DOHandle(candidate), priority,
                                 delay, answer))
      return false;
    if (!answer.known) call->Postpone(ElectionTable::PostponeMs(answer.retryMs));
    Message* out = call->GetResponseMessage();
    return out->AddUInt32(answer.known ? answer.elected.GetValue() : 0) && out->AddUInt8(answer.generation);
  }
  if (call->GetMethodID() == GetMethodID(kConfirmElection)) {
    uint32_t object = 0, faulty = 0, elected = 0;
    if (!in->ExtractUInt32(object) || !in->ExtractUInt32(faulty) || !in->ExtractUInt32(elected)) return false;
    if (!referee->ConfirmElection(caller, DOHandle(object), DOHandle(faulty), DOHandle(elected))) return false;
    call->GetResponseMessage();
    return true;
  }
  return _DOC_RootDO::DispatchCallMethod(call);
}

bool _DOC_PromotionReferee::ExtractRMCResponse(RMCContext* context) {
  Message* reply = context->GetResponseMessage();
  if (context->GetMethodID() == GetMethodID(kElectNewMaster)) {
    uint32_t elected = 0;
    uint8_t generation = 0;
    if (!reply->ExtractUInt32(elected) || !reply->ExtractUInt8(generation)) return false;
    if (auto* out = static_cast<DOHandle*>(context->GetRegisteredOutParameter(0))) *out = DOHandle(elected);
    if (auto* out = static_cast<uint8_t*>(context->GetRegisteredOutParameter(1))) *out = generation;
    return true;
  }
  if (context->GetMethodID() == GetMethodID(kConfirmElection)) return true;
  return _DOC_RootDO::ExtractRMCResponse(context);
}

// --- the referee

PromotionReferee* PromotionReferee::GetInstance() {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(g_hPromotionReferee.GetHandle()) : nullptr;
  return o != nullptr && o->IsA(s_uiClassID) ? static_cast<PromotionReferee*>(o) : nullptr;
}

PromotionReferee* PromotionReferee::CreateOnMaster() {
  auto* referee = static_cast<PromotionReferee*>(DuplicatedObject::CreateWellKnownDO(g_hPromotionReferee));
  if (referee != nullptr && !referee->Publish(0)) return nullptr;
  return referee;
}

void PromotionReferee::GetPromotionPriority(uint8_t& priority, uint32_t& delayMs) {
  PromotionReferee* referee = GetInstance();
  if (referee != nullptr && referee->IsADuplicationMaster()) {
    priority = kMasterPriority;
    delayMs = 0;
  } else {
    priority = kOtherPriority;
    delayMs = kOtherDelayMs;
  }
}

DOHandle PromotionReferee::ComputeNewMaster(DOHandle faulty, DOHandle fallback) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return fallback;
  const Selection& all = store->GetAllDOs();
  const uint32_t stationClass = DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation);
  for (DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    DuplicatedObject* o = all.Peek(h);
    if (o == nullptr || !o->IsAKindOf(stationClass) || !o->IsInStore() || h == faulty) continue;
    StationLink* link = StationLink::Of(o);
    if (link != nullptr && link->IsEndPointFaulty()) continue;
    return h;
  }
  return fallback;
}

void PromotionReferee::ForgetStation(DOHandle station) {
  ScopedSchedulerLock hold;
  PromotionReferee* referee = GetInstance();
  if (referee != nullptr && referee->IsADuplicationMaster()) referee->table_.ForgetStation(station);
}

bool PromotionReferee::RequestElection(RMCContext* context, DOHandle* elected, uint8_t* generation, DOHandle object,
                                       DOHandle faulty, uint8_t masterChanges) {
  if (object == GetHandle() && GetHandle().GetSerial() != 0) {
    *elected = ComputeNewMaster(faulty, Station::GetLocalStation());
    *generation = static_cast<uint8_t>(GetMigrationSequence() + 1);
    return true;
  }
  _DOC_PromotionReferee* d = Descriptor();
  if (d == nullptr || context == nullptr) return false;
  ScopedSchedulerLock hold;
  context->ClearFlag(DOCallContext::kRecipientFlags | DOCallContext::kFlagBlocking);
  context->SetTargetStation(DOHandle());
  context->SetFlag(DOCallContext::kFlagToMaster | DOCallContext::kFlagAuthority);
  uint8_t priority = 0;
  uint32_t delay = 0;
  GetPromotionPriority(priority, delay);
  context->ClearOutParameters();
  if (!context->PrepareCall(GetHandle(), d->GetMethodID(_DOC_PromotionReferee::kElectNewMaster))) return false;
  Message* m = context->GetCallMessage();
  m->AddUInt32(object.GetValue());
  m->AddUInt32(faulty.GetValue());
  m->AddUInt8(masterChanges);
  m->AddUInt32(Station::GetLocalStation().GetValue());
  m->AddUInt8(priority);
  m->AddUInt16(static_cast<uint16_t>(delay));
  context->AddOutParameter(elected);
  context->AddOutParameter(generation);
  context->Launch();
  return false;
}

bool PromotionReferee::ElectNewMaster(DOHandle caller, DOHandle object, DOHandle faulty, uint8_t masterChanges,
                                      DOHandle candidate, uint8_t priority, uint32_t delayMs,
                                      ElectionTable::Answer& answer) {
  ScopedSchedulerLock hold;
  // Only a station of the session may vote, and only for itself.
  if (!IsADuplicationMaster() || candidate != caller || !InSession(caller) || faulty == caller) return false;
  answer = table_.Vote(object, faulty, candidate, static_cast<uint8_t>(masterChanges + 1), priority, delayMs,
                       Time::GetTime());
  return true;
}

bool PromotionReferee::ConfirmElection(DOHandle caller, DOHandle object, DOHandle faulty, DOHandle elected) {
  ScopedSchedulerLock hold;
  (void)elected;
  if (!IsADuplicationMaster() || !InSession(caller)) return false;
  // Only the winner confirms its own election.
  const ElectionTable::Entry* e = table_.Find(object, faulty);
  if (e != nullptr && e->elected != caller) return false;
  table_.Confirm(object, faulty);
  return true;
}

}  // namespace Kit
