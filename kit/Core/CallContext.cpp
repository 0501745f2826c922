#include "kit/Core/CallContext.h"

#include <algorithm>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/Event.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"

namespace Kit {

CallContext::CallContext() = default;

CallContext::~CallContext() {
  {
    ScopedSchedulerLock hold;
    destroying_ = true;  // no reference is released from here on
    if (state_ == kCallInProgress) {
      if (cancellation_) {
        Cancel(kCallCancelled);
      } else {
        Move(kCallCancelled, Result(Result::kFailure), true);
      }
    }
    Unregister();
  }
  ClearCallbacks();
  delete cancellation_;
}

bool CallContext::IsAllowed(int from, int to) {
  if (from == kAvailable) return to == kCallInProgress;
  if (from == kCallInProgress) return IsFinal(to);
  return IsFinal(from) && to == kAvailable;
}

bool CallContext::CheckFlags() const { return !((flags_ & 0x8) && !(flags_ & 0x4)); }

bool CallContext::SetState(int state, const Result& result, bool storeResult) {
  ScopedSchedulerLock hold;
  return Move(state, result, storeResult);
}

bool CallContext::Move(int state, const Result& result, bool storeResult) {
  const int old = state_;
  if (!IsAllowed(old, state)) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  OnStateChange(old, state);
  state_ = state;
  if (storeResult) outcome_ = result;
  if (old == kCallInProgress || state == kAvailable) Unregister();
  if (state == kAvailable) outcome_ = Result(Result::kFailure);
  if (!IsFinal(state)) return true;
  for (Event* e : waiters_) e->Signal();
  // A callback may add callbacks or reset the context: walk a copy, and
  // skip those a reset has cleared (they are deleted after the run).
  const std::list<CallbackRoot*> run = callbacks_;
  ++runningCallbacks_;
  for (CallbackRoot* c : run) {
    if (std::find(callbacks_.begin(), callbacks_.end(), c) != callbacks_.end()) c->Call();
  }
  if (--runningCallbacks_ == 0) {
    for (CallbackRoot* c : retired_) delete c;
    retired_.clear();
  }
  OnCompletion();
  if ((flags_ & kReleaseOnCompletion) && !destroying_) ReleaseRef();
  return true;
}

bool CallContext::Start() {
  ScopedSchedulerLock hold;
  if (state_ == kCallInProgress) return false;
  if (IsFinal(state_) && !Reset()) return false;
  return Move(kCallInProgress, Result(Result::kFailure), true);
}

bool CallContext::Reset() {
  ScopedSchedulerLock hold;
  if (state_ == kCallInProgress) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  if (state_ == kAvailable) return true;
  ClearCallbacks();
  return Move(kAvailable, Result(Result::kFailure), true);
}

bool CallContext::Cancel(int finalState) {
  ScopedSchedulerLock hold;
  if (IsFinal(state_)) return true;
  if (state_ != kCallInProgress || !cancellation_ || !IsAllowed(state_, finalState)) return false;
  // The move may release the context (flag 0x2): keep it alive for the
  // cancellation callback.
  const bool hold_ref = !destroying_;
  if (hold_ref) AcquireRef();
  CallbackRoot* cancel = cancellation_;
  Move(finalState, Result(Result::kFailure), true);
  cancel->Call();
  if (hold_ref) ReleaseRef();
  return true;
}

bool CallContext::Wait(uint32_t ms) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (!scheduler) {
    if (IsFinal(state_)) return true;
    if (ms != 0) SystemError::SignalError(kErrTimeout);
    return false;
  }
  return scheduler->WaitUntil([this] { return IsFinal(state_); }, waiters_, ms);
}

void CallContext::AddCompletionCallback(CallbackRoot* callback, bool atFront) {
  if (!callback) return;
  ScopedSchedulerLock hold;
  if (atFront) {
    callbacks_.push_front(callback);
  } else {
    callbacks_.push_back(callback);
  }
}

void CallContext::AddCompletionCallback(void (*function)(CallContext*), bool atFront) {
  if (function) AddCompletionCallback(new FunctionCallback<CallContext*>(function, this), atFront);
}

void CallContext::SetCancellationCallback(CallbackRoot* callback) {
  ScopedSchedulerLock hold;
  delete cancellation_;
  cancellation_ = callback;
}

void CallContext::ClearCallbacks() {
  if (runningCallbacks_ > 0) {
    retired_.splice(retired_.end(), callbacks_);
    return;
  }
  for (CallbackRoot* c : callbacks_) delete c;
  callbacks_.clear();
}

bool CallContext::RegisterCall() {
  CallContextRegister* reg = CallContextRegister::GetInstance();
  if (!reg) return false;
  ScopedSchedulerLock hold;
  Unregister();
  callId_ = reg->Register(this);
  registered_ = true;
  return true;
}

void CallContext::Unregister() {
  if (!registered_) return;
  if (CallContextRegister* reg = CallContextRegister::GetInstance()) reg->Unregister(this);
  registered_ = false;
}

CallContextRegister* CallContextRegister::GetInstance() {
  Core* core = Core::GetInstance();
  return core ? core->GetCallContextRegister() : nullptr;
}

uint32_t CallContextRegister::Register(CallContext* context) {
  uint32_t id = nextCallId_++;
  if (id == 0) id = nextCallId_++;  // 0 names no call
  calls_[id] = context;
  return id;
}

void CallContextRegister::Unregister(CallContext* context) {
  auto it = calls_.find(context->callId_);
  if (it != calls_.end() && it->second == context) calls_.erase(it);
}

CallContext* CallContextRegister::Find(uint32_t callId) const {
  auto it = calls_.find(callId);
  return it == calls_.end() ? nullptr : it->second;
}

void CallContextRegister::FailCallsOfConnection(uint32_t connectionId) {
  ScopedSchedulerLock hold;
  std::vector<CallContext*> failing;
  for (auto& [id, context] : calls_)
    if (context->GetState() == CallContext::kCallInProgress && context->GetConnectionId() == connectionId && connectionId != 0)
      failing.push_back(context);
  for (CallContext* c : failing) {
    // An earlier failure's callbacks may have ended or destroyed this one.
    if (Find(c->GetCallId()) != c) continue;
    c->SetState(CallContext::kCallFailure, Result(kConnectionFailed));
  }
}

}  // namespace Kit
