#include "kit/ObjDup/CallRegister.h"

#include "kit/Core/Job.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

// The register's jobs find the register when they run, so that one that
// outlives it (queued while the kit stops) does nothing.
class JobCheckExpiredCalls : public PeriodicJob {
 public:
  JobCheckExpiredCalls() : PeriodicJob("CallRegister::CheckExpiredCalls") {}
  void Execute() override {
    if (CallRegister* r = CallRegister::GetInstance()) r->CheckExpiredCalls(0);
  }
};

class JobCancelCallToStation : public Job {
 public:
  explicit JobCancelCallToStation(DOHandle station) : Job("CallRegister::CancelCallToStation"), station_(station) {}
  void Execute() override {
    if (CallRegister* r = CallRegister::GetInstance()) r->CancelCallToStation(station_);
  }

 private:
  DOHandle station_;
};

}  // namespace

CallRegister::~CallRegister() {
  StopExpiryJob();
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

void CallRegister::StartExpiryJob() {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (expiryJob_ != nullptr || scheduler == nullptr) return;
  expiryJob_ = new ("CallRegister", 120) JobCheckExpiredCalls;
  expiryJob_->SetPeriod(100);
  scheduler->Queue(expiryJob_);
}

void CallRegister::StopExpiryJob() {
  if (expiryJob_ == nullptr) return;
  // A period of 0 lets the job complete after its next run.
  expiryJob_->SetPeriod(0);
  expiryJob_->ReleaseRef();
  expiryJob_ = nullptr;
}

void CallRegister::CheckExpiredCalls(int) {
  Walk([](DOCallContext* c) {
    if (c->GetState() == CallContext::kCallInProgress && c->HasExpired())
      c->SetOutcome(CallContext::kCallFailure, DOCallContext::kErrorCallTimeout);
    return true;
  });
}

void CallRegister::ScheduleCancelCallToStation(DOHandle station) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) return;
  auto* job = new ("CallRegister", 150) JobCancelCallToStation(station);
  scheduler->Queue(job);
  job->ReleaseRef();
}

void CallRegister::CancelCallToStation(DOHandle station) {
  Walk([station](DOCallContext* c) {
    if (c->GetState() == CallContext::kCallInProgress && c->GetTargetStation() == station)
      c->SetOutcome(CallContext::kCallFailure, DOCallContext::kErrorTargetStationDisconnect);
    return true;
  });
}

void CallRegister::TraceCalls(uint32_t categories) {
  Walk([categories](DOCallContext* c) {
    c->Trace(categories);
    return true;
  });
}

void CallRegister::CancelAllCalls() {
  Walk([](DOCallContext* c) {
    if (c->GetState() == CallContext::kCallInProgress) c->SetOutcome(CallContext::kCallFailure, DOCallContext::kErrorLocalStationLeaving);
    return true;
  });
}

void CallRegister::CompleteFetchCalls(DOHandle object, uint32_t outcome) {
  Walk([&](DOCallContext* c) {
    if (c->GetCallType() == DOCallContext::kFetch && c->GetTargetDO() == object &&
        c->GetState() == CallContext::kCallInProgress) {
      Message reply;
      reply.AddUInt32(outcome);
      c->ProcessResponse(reply);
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

bool CallRegister::HasCallOn(DOHandle object) {
  bool found = false;
  Walk([&](DOCallContext* c) {
    found = c->GetTargetDO() == object && c->GetState() == CallContext::kCallInProgress;
    return !found;
  });
  return found;
}

}  // namespace Kit
