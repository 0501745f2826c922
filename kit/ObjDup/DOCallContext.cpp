#include "kit/ObjDup/DOCallContext.h"

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SpinTest.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

uint32_t StationClassID() { return DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation); }

}  // namespace

const char* DOCallContext::GetOutcomeName(uint32_t outcome) {
  switch (outcome) {
    case kSuccess: return "Success";
    case kCallPostponed: return "CallPostponed";
    case kUnknownOutcome: return "UnknownOutcome";
    case kErrorAccessDenied: return "ErrorAccessDenied";
    case kErrorInvalidParameters: return "ErrorInvalidParameters";
    case kErrorStationNotReached: return "ErrorStationNotReached";
    case kErrorTargetStationDisconnect: return "ErrorTargetStationDisconnect";
    case kErrorLocalStationLeaving: return "ErrorLocalStationLeaving";
    case kErrorObjectNotFound: return "ErrorObjectNotFound";
    case kErrorInvalidRole: return "ErrorInvalidRole";
    case kErrorCallTimeout: return "ErrorCallTimeout";
    case kErrorRMCDispatchFailed: return "ErrorRMCDispatchFailed";
    case kErrorMigrationInProgress: return "ErrorMigrationInProgress";
    case kErrorNoAuthority: return "ErrorNoAuthority";
    default: return "InvalidOutcome";
  }
}

DOCallContext::DOCallContext(DOHandle targetStation, bool blocking) : source_(LocalStationHandle::Get()) {
  if (blocking) SetFlag(kFlagBlocking);
  SetTargetStation(targetStation);
}

DOCallContext::~DOCallContext() { WaitForRelease(); }

void DOCallContext::WaitForRelease() {
  if (released_) return;
  released_ = true;
  // Nothing is released on the way out of a context being destroyed.
  ClearFlag(kReleaseOnCompletion);
  if (GetState() == kCallInProgress) {
    if (IsFlagSet(kFlagMigration)) {
      // A migration is not cut short: its outcome changes the master.
      Wait(kInfinite);
    } else {
      SetOutcome(kCallCancelled, kUnknownOutcome);
    }
  }
  // Whoever still holds the context (a reply being processed) lets go
  // first.
  SpinTest spin(10, 10000);
  while (GetRefCount() > 1) {
    if (!spin.Continue("DOCallContext", 240, "GetRefCount()>1")) break;
    Scheduler::DispatchAll(10);
  }
}

bool DOCallContext::CheckFlags() const {
  const uint32_t f = GetFlags();
  if ((f & kFlagUnreliable) && !(f & kFlagOneWay)) return false;
  if (f & kFlagToDuplicas) {
    const DuplicatedObject* o = targetDO_.GetObject();
    if (o == nullptr || !o->IsADuplicationMaster()) return false;
  }
  if ((f & kFlagOneWay) && GetCallType() != kRMC) return false;
  if ((f & (kFlagMasterOnly | kFlagAuthority)) && !(f & kFlagToMaster)) return false;
  return true;
}

void DOCallContext::ExtractOutcome(Message&, int& state, uint32_t& outcome) {
  state = kCallFailure;
  outcome = kUnknownOutcome;
}

void DOCallContext::SetTargetStation(DOHandle station) {
  targetStation_ = station;
  if (station.IsNull()) {
    ClearFlag(kFlagToTargetStation);
  } else {
    SetFlag(kFlagToTargetStation);
  }
}

void DOCallContext::SetTimeout(uint32_t ms) { deadline_ = Time::GetTime() + ms; }

bool DOCallContext::HasExpired() const { return deadline_.GetValue() != 0 && deadline_ < Time::GetTime(); }

void DOCallContext::ProcessResponse(Message& reply) {
  int state = kCallFailure;
  uint32_t outcome = kUnknownOutcome;
  ExtractOutcome(reply, state, outcome);
  if (state != kCallInProgress) SetOutcome(state, outcome);
}

void DOCallContext::ProcessCallOutcome(DOHandle sender, uint32_t outcome) {
  OnCallOutcome(sender, outcome);
  if (outcome == kSuccess) {
    SetCallSuccess();
  } else {
    SetCallFailure(outcome);
  }
}

bool DOCallContext::SetOutcome(int state, uint32_t outcome) {
  if (IsFlagSet(kFlagMigration) && state == kCallCancelled && !released_) {
    Wait(kInfinite);
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  ScopedSchedulerLock hold;
  if (GetState() != kCallInProgress) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  // The end of the call gives back the register's reference: the context
  // stays alive through the state change.
  const bool hold_ref = !released_;
  if (hold_ref) AcquireRef();
  const bool moved = SetState(state, Result(outcome), true);
  if (hold_ref) ReleaseRef();
  return moved;
}

void DOCallContext::OnCompletion() {
  if (callId_ != 0) {
    if (CallRegister* r = CallRegister::GetInstance()) r->Unregister(this);
  }
  targetStation_.Release();
}

// --- calls with a message

ActiveDOCallContext::~ActiveDOCallContext() {
  WaitForRelease();
  delete callMessage_;
}

void ActiveDOCallContext::SetCallMessage(Message* message) {
  if (message == callMessage_) return;
  delete callMessage_;
  callMessage_ = message;
}

bool ActiveDOCallContext::Launch() {
  AcquireRef();
  bool result = SendCall();
  if (result && IsFlagSet(kFlagBlocking) && !IsFlagSet(kFlagOneWay)) {
    Wait(kInfinite);
    result = GetState() == kCallSuccess;
  }
  ReleaseRef();
  return result;
}

uint32_t ActiveDOCallContext::GetSendOptions() const {
  uint32_t options = 0;
  if (!IsFlagSet(kFlagUnreliable)) options |= EndPoint::kSendReliable;
  if (IsFlagSet(kFlagMarked)) options |= EndPoint::kSendMarked;
  if (IsFlagSet(kFlagNoBundling)) options |= EndPoint::kSendBundled;
  return options;
}

bool ActiveDOCallContext::SendCall() {
  ScopedSchedulerLock hold;
  if (GetOutcomeCode() == kErrorInvalidParameters) {
    SetCallMessage(nullptr);
    SetCallFailure(kErrorInvalidParameters);
    return false;
  }
  const bool sent = callMessage_ != nullptr && SendCallMessage(callMessage_);
  if (!IsFlagSet(kFlagResendOnRole) || !sent) SetCallMessage(nullptr);
  if (!sent) {
    SetCallFailure(kErrorStationNotReached);
    return false;
  }
  if (IsFlagSet(kFlagOneWay)) SetCallSuccess();
  return true;
}

bool ActiveDOCallContext::SendToStation(DOHandle station, Message* message, uint32_t options) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(station) : nullptr;
  StationLink* link = o != nullptr && o->HoldsSelfReference() ? StationLink::Of(o) : nullptr;
  return link != nullptr && link->SendMessage(message, (options & EndPoint::kSendReliable) != 0);
}

bool ActiveDOCallContext::SendCallMessage(Message* message) {
  const uint32_t f = GetFlags();
  int recipients = 0;
  if (f & kFlagToTargetStation) ++recipients;
  if (f & kFlagToMaster) ++recipients;
  if (f & kFlagToLocal) ++recipients;
  if (f & (kFlagToDuplicas | kFlagToAllStations)) recipients += 2;
  if (recipients == 0 || (recipients > 1 && !(f & kFlagOneWay))) return false;
  if (!CheckFlags()) return false;
  const uint32_t options = GetSendOptions();
  if ((f & kFlagToTargetStation) && !SendToStation(GetTargetStation(), message, options)) return false;
  if (f & kFlagToMaster) {
    DuplicatedObject* o = GetTargetObject();
    if (o == nullptr) return false;
    if (!(f & kFlagOneWay)) SetReplyStation(o->GetMasterStation());
    if (!SendToStation(o->GetMasterStation(), message, options)) return false;
  }
  if (f & kFlagToLocal) {
    if (!(f & kFlagOneWay)) SetReplyStation(LocalStationHandle::Get());
    if (!SendToStation(LocalStationHandle::Get(), message, options)) return false;
  }
  if (f & kFlagToAllStations) {
    SelectionIteratorBase walk(SelectionIteratorBase::GetStoreSelection(false, true));
    auto* kind = new ("DOCallContext", 200) IsAKindOfDOFilter(StationClassID());
    walk.SetFilter(kind);
    kind->ReleaseRef();
    for (walk.GotoStart(); !walk.EndReached(); walk.Next()) {
      if (StationLink* link = StationLink::Of(walk.GetCurrent())) link->SendMessage(message, options & 1);
    }
  }
  if (f & kFlagToDuplicas) {
    if (DuplicatedObject* o = GetTargetObject()) o->SendToDuplicationSet(message, (options & 1) != 0);
  }
  if (GetCallType() == kRMC) DropTargetObject();
  return true;
}

// --- remote method calls

RMCContext::~RMCContext() { WaitForRelease(); }

bool RMCContext::PrepareCall(DOHandle target, uint32_t methodId) {
  if (!Start()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  outs_.clear();
  SetTargetDO(target);
  methodId_ = methodId;
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  SetCallMessage(protocol != nullptr ? protocol->CreateRMCCall(this) : nullptr);
  return GetCallMessage() != nullptr;
}

void* RMCContext::GetOutParameter(uint32_t index) {
  if (index < outs_.size() && outs_[index] != nullptr) return outs_[index];
  const uint32_t size = response_ != nullptr ? response_->GetPayloadSize() : 16;
  scratch_.SetSize(size < 16 ? 16 : size);
  return scratch_.GetData();
}

void RMCContext::ExtractOutcome(Message& reply, int& state, uint32_t& outcome) {
  response_ = &reply;
  outcome = kUnknownOutcome;
  if (!reply.ExtractUInt32(outcome)) {
    state = kCallFailure;
    outcome = kUnknownOutcome;
  } else if (outcome == kSuccess) {
    DOClass* c = DOClass::FindDOClass(GetTargetDO().GetClassID());
    if (c != nullptr && c->ExtractRMCResponse(this) && reply.GetBytesLeft() == 0) {
      state = kCallSuccess;
    } else {
      // Values that do not read as the method returns them, or more than
      // it returns.
      state = kCallFailure;
      outcome = kErrorInvalidParameters;
    }
  } else if ((outcome == kErrorInvalidRole || outcome == kErrorNoAuthority) && IsFlagSet(kFlagResendOnRole)) {
    DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
    if (store == nullptr || store->Find(GetTargetDO()) == nullptr) {
      state = kCallFailure;
      outcome = kErrorObjectNotFound;
    } else if (GetCallMessage() != nullptr && SendCallMessage(GetCallMessage())) {
      state = kCallInProgress;
      outcome = kUnknownOutcome;
    } else {
      state = kCallFailure;
      outcome = kErrorStationNotReached;
    }
  } else {
    state = kCallFailure;
  }
  response_ = nullptr;
}

// --- fetches

FetchContext::~FetchContext() {
  WaitForRelease();
  if (!removeOnFailure_ || GetOutcomeCode() == kSuccess) return;
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(GetTargetDO()) : nullptr;
  if (o != nullptr && (o->GetFlags() & DuplicatedObject::kAwaitingMasterState) && o->HoldsSelfReference()) {
    TraceLog::Trace(TraceLog::kStationJobs, "The fetch of %x from %x failed (%s): the waiting copy goes",
                    GetTargetDO().GetValue(), o->GetMasterStation().GetValue(), GetOutcomeName(GetOutcomeCode()));
    o->StartRemoveFromStore(LocalStationHandle::Get(), false, false);
  }
}

bool FetchContext::Fetch(DOHandle object) {
  AcquireRef();
  const bool result = StartFetch(object);
  ReleaseRef();
  return result;
}

bool FetchContext::StartFetch(DOHandle object) {
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  CallRegister* r = CallRegister::GetInstance();
  if (store == nullptr || r == nullptr || store->IsClearing() || !Start()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  r->Register(this);
  SetTargetDO(object);
  DuplicatedObject* o = store->Find(object);
  if (o == nullptr || (o->GetFlags() & DuplicatedObject::kAwaitingMasterState)) {
    ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
    SetCallMessage(protocol->CreateFetch(GetCallID(), object));
    if (!SendCall()) return false;
    if (IsFlagSet(kFlagBlocking)) {
      Wait(kInfinite);
      return GetState() == kCallSuccess;
    }
    return true;
  }
  // Held already: a DO on its way out is kept.
  if (!o->HoldsSelfReference() && !o->Undelete()) {
    SetCallFailure(kErrorObjectNotFound);
    return false;
  }
  if (GetState() == kCallInProgress) SetCallSuccess();
  return true;
}

void FetchContext::ExtractOutcome(Message& reply, int& state, uint32_t& outcome) {
  if (!reply.ExtractUInt32(outcome)) outcome = kUnknownOutcome;
  if (outcome == kSuccess) {
    state = kCallSuccess;
    SetTargetDO(GetTargetDO());
  } else {
    state = kCallFailure;
  }
}

// --- migration

MigrationContext::MigrationContext(bool blocking) : ActiveDOCallContext(0, blocking) { SetFlag(kFlagMigration); }

MigrationContext::~MigrationContext() { WaitForRelease(); }

bool MigrationContext::Migrate(DOHandle object, DOHandle destination) {
  AcquireRef();
  const bool result = StartMigration(object, destination);
  ReleaseRef();
  return result;
}

bool MigrationContext::StartMigration(DOHandle object, DOHandle destination) {
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(object) : nullptr;
  if (o == nullptr || !Start()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  SetTargetDO(object);
  sequence_ = static_cast<uint8_t>(o->GetMigrationSequence() + 1);
  if (destination == LocalStationHandle::Get()) {
    SystemError::SignalError(0xE0030006u);
    SetCallFailure(kErrorStationNotReached);
    return false;
  }
  if (o->IsADuplica()) {
    SystemError::SignalError(DuplicatedObject::kErrOnDuplica);
    SetCallFailure(kErrorStationNotReached);
    return false;
  }
  CallRegister* r = CallRegister::GetInstance();
  if (r != nullptr && r->IsMigrationInProgress(object)) {
    SystemError::SignalError(kErrInvalidOperation);
    SetCallFailure(kErrorMigrationInProgress);
    return false;
  }
  SetTargetStation(destination);
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  SetCallMessage(protocol != nullptr ? protocol->CreateMigrationRequest(this) : nullptr);
  if (!SendCall()) return false;
  if (IsFlagSet(kFlagBlocking)) {
    Wait(kInfinite);
    return GetState() == kCallSuccess;
  }
  return true;
}

bool MigrationContext::SendCallMessage(Message* message) {
  DuplicatedObject* o = GetTargetObject();
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* destination = store != nullptr ? store->Find(GetTargetStation()) : nullptr;
  if (o == nullptr || destination == nullptr || !destination->HoldsSelfReference()) return false;
  if (!o->IsInDuplicationSet(GetTargetStation())) {
    // The destination gets its duplica with the master role.
    ChangeDupSetOperation add(LocalStationHandle::Get(), o, GetTargetStation(), true, true);
    add.SetMigrationCallID(GetCallID());
    if (!o->ExecuteOperation(&add)) return false;
  }
  o->SendToDuplicationSet(message, true);
  return true;
}

void MigrationContext::OnCallOutcome(DOHandle sender, uint32_t outcome) {
  if (outcome != kSuccess) return;
  DuplicatedObject* o = GetTargetObject();
  if (o == nullptr || o->GetMasterStation() == GetTargetStation()) return;
  o->StartChangeMasterStation(sender, LocalStationHandle::Get(), GetTargetStation(), sequence_, nullptr,
                              ChangeMasterStationOperation::kFromProtocol);
}

}  // namespace Kit
