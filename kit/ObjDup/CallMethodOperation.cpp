#include "kit/ObjDup/CallMethodOperation.h"

#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/Message.h"

namespace Kit {

CallMethodOperation::CallMethodOperation(uint32_t callId, uint32_t flags, DOHandle source, DOHandle target,
                                         uint32_t methodId, Message* message)
    : DOOperation(source, target),
      callId_(callId),
      methodId_(methodId),
      message_(message),
      flags_(flags),
      outcome_(DOCallContext::kUnknownOutcome) {}

CallMethodOperation::~CallMethodOperation() { delete response_; }

void CallMethodOperation::NewReply() {
  delete response_;
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  response_ = protocol != nullptr ? protocol->CreateRMCResponse(callId_) : new Message;
  outcomeWritten_ = false;
}

void CallMethodOperation::WriteOutcome() {
  if (outcomeWritten_ || response_ == nullptr) return;
  response_->AddUInt32(outcome_.GetCode());
  outcomeWritten_ = true;
}

bool CallMethodOperation::Execute() {
  postponed_ = 0;
  NewReply();
  outcome_ = Result(DOCallContext::kUnknownOutcome);
  DuplicatedObject* target = GetAssociatedDO();
  if (target == nullptr) {
    outcome_ = Result(DOCallContext::kErrorObjectNotFound);
  } else {
    bool allowed = true;
    if (flags_ & (DOCallContext::kFlagMasterOnly | DOCallContext::kFlagAuthority)) {
      ScopedSchedulerLock hold;
      if ((flags_ & DOCallContext::kFlagMasterOnly) && !target->IsADuplicationMaster()) {
        outcome_ = Result(DOCallContext::kErrorInvalidRole);
        allowed = false;
      } else if ((flags_ & DOCallContext::kFlagAuthority) &&
                 (!target->IsADuplicationMaster() || target->IsMigrationInProgress())) {
        outcome_ = Result(DOCallContext::kErrorNoAuthority);
        allowed = false;
      }
    }
    if (allowed) {
      ++dispatches_;
      SystemError::ClearLastError();
      if (target->ExecuteOperation(this)) {
        if (postponed_) {
          // The next run does not ask for the role again.
          flags_ &= ~(DOCallContext::kFlagMasterOnly | DOCallContext::kFlagAuthority);
          return true;
        }
        if (outcome_.GetCode() == DOCallContext::kUnknownOutcome) outcome_ = Result(DOCallContext::kSuccess);
      } else if (SystemError::GetLastError() == kErrAccessDenied) {
        outcome_ = Result(DOCallContext::kErrorAccessDenied);
      } else {
        outcome_ = Result(DOCallContext::kErrorRMCDispatchFailed);
      }
    }
  }
  if (!outcome_.IsSuccess()) WriteOutcome();
  return outcome_.IsSuccess();
}

Message* CallMethodOperation::GetResponseMessage() {
  if (response_ == nullptr) NewReply();
  if (outcome_.GetCode() == DOCallContext::kUnknownOutcome) outcome_ = Result(DOCallContext::kSuccess);
  WriteOutcome();
  return response_;
}

void CallMethodOperation::Postpone(uint32_t ms) {
  outcome_ = Result(DOCallContext::kCallPostponed);
  delay_ = ms;
  postponed_ = 1;
}

CallMethodOperation* CallMethodOperation::GetCurrent() {
  Operation* top = DuplicatedObject::GetCurrentOperation();
  return top != nullptr && top->GetType() == kType ? static_cast<CallMethodOperation*>(top) : nullptr;
}

bool CallMethodOperation::SendResponse() {
  if (response_ == nullptr) return false;
  WriteOutcome();
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* station = store != nullptr ? store->Find(DOHandle(GetOrigin())) : nullptr;
  StationLink* link = StationLink::Of(station);
  return link != nullptr && link->SendMessage(response_, true);
}

}  // namespace Kit
