#include "kit/ObjDup/CallRegister.h"

#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/ObjDupProtocol.h"

namespace Kit {

CallRegister::~CallRegister() {
  ScopedSchedulerLock hold;
  std::map<uint32_t, DOCallContext*> calls;
  calls.swap(calls_);
  for (auto& [id, context] : calls) {
    context->SetCallID(0);
    context->ReleaseRef();
  }
}

CallRegister* CallRegister::GetInstance() {
  ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  return protocol != nullptr ? &protocol->GetCallRegister() : nullptr;
}

uint32_t CallRegister::NextCallID() {
  const uint32_t id = nextCallId_;
  // On to the next free value, never 0 and never a registered call's.
  do {
    ++nextCallId_;
  } while (nextCallId_ == 0 || calls_.count(nextCallId_) != 0);
  return id;
}

uint32_t CallRegister::Register(DOCallContext* context) {
  if (context == nullptr) return 0;
  ScopedSchedulerLock hold;
  if (context->GetCallID() != 0) Unregister(context);
  const uint32_t id = NextCallID();
  context->SetCallID(id);
  context->AcquireRef();
  calls_[id] = context;
  return id;
}

void CallRegister::Unregister(DOCallContext* context) {
  if (context == nullptr) return;
  ScopedSchedulerLock hold;
  auto it = calls_.find(context->GetCallID());
  if (it == calls_.end() || it->second != context) return;
  calls_.erase(it);
  context->SetCallID(0);
  context->ReleaseRef();
}

DOCallContext* CallRegister::Acquire(uint32_t callId) {
  ScopedSchedulerLock hold;
  auto it = calls_.find(callId);
  if (it == calls_.end()) return nullptr;
  it->second->AcquireRef();
  return it->second;
}

void CallRegister::Walk(const std::function<bool(DOCallContext*)>& visit) {
  uint32_t after = 0;
  bool first = true;
  for (;;) {
    DOCallContext* context = nullptr;
    {
      ScopedSchedulerLock hold;
      auto it = first ? calls_.begin() : calls_.upper_bound(after);
      if (it == calls_.end()) return;
      after = it->first;
      context = it->second;
      context->AcquireRef();
    }
    first = false;
    const bool more = visit(context);
    context->ReleaseRef();
    if (!more) return;
  }
}

void CallRegister::CancelAllCalls() {
  Walk([](DOCallContext* c) {
    c->SetOutcome(CallContext::kCallFailure, DOCallContext::kErrorLocalStationLeaving);
    return true;
  });
}

void CallRegister::CompleteFetchCalls(DOHandle object, uint32_t outcome) {
  Walk([&](DOCallContext* c) {
    if (c->GetCallType() == DOCallContext::kFetch && c->GetTargetDO() == object) {
      if (outcome == DOCallContext::kSuccess) {
        c->SetCallSuccess();
      } else {
        c->SetCallFailure(outcome);
      }
    }
    return true;
  });
}

bool CallRegister::IsMigrationInProgress(DOHandle object, DOHandle station) {
  bool found = false;
  Walk([&](DOCallContext* c) {
    found = c->GetCallType() == DOCallContext::kMigration && c->GetState() == CallContext::kCallInProgress &&
            c->GetTargetDO() == object && (station.IsNull() || c->GetTargetStation() == station);
    return !found;
  });
  return found;
}

}  // namespace Kit
