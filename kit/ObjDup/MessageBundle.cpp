#include "kit/ObjDup/MessageBundle.h"

#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOMessage.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/RootTransport.h"

namespace Kit {
namespace {

BundlingPolicy* s_policy = nullptr;
Time s_lastFlush = Time::GetTime();

}  // namespace

MessageBundle::MessageBundle() { bundle_.AddUInt32(kDOMessageBundle); }

bool MessageBundle::IsOlderThan(int32_t ms) const { return Time::GetTime().Difference(start_) > ms; }

bool MessageBundle::WouldOverflow(const Message& message) const {
  const BundlingPolicy* policy = BundlingPolicy::GetInstance();
  const uint64_t limit = policy != nullptr ? policy->GetSizeLimit() : RootTransport::GetMaxMessageSize();
  const uint64_t needed = uint64_t{message.GetPayloadSize()} + 4 + bundle_.GetPayloadSize() + 4;
  return limit < needed;
}

bool MessageBundle::Add(const Message& message, uint32_t options) {
  const bool overflow = WouldOverflow(message);
  if (IsEmpty()) {
    start_ = Time::GetTime();
    bundleOptions_ |= options;
    bundle_.AddBuffer(message);
    // A message larger than the limit travels alone, at once.
    return overflow;
  }
  if (overflow) {
    pending_.AddBuffer(message);
    noPending_ = false;
    pendingOptions_ |= options;
    return true;
  }
  const bool late = BundlingPolicy::GetInstance() != nullptr &&
                    IsOlderThan(BundlingPolicy::GetInstance()->GetFlushDelay());
  bundleOptions_ |= options;
  bundle_.AddBuffer(message);
  return late;
}

void MessageBundle::Reset() {
  bundle_.Reset();
  bundle_.AddUInt32(kDOMessageBundle);
  bundleOptions_ = 0;
  if (noPending_) return;
  // The pending message holds the waiting entry after its own header.
  bundle_.AddMessage(pending_);
  bundleOptions_ |= pendingOptions_;
  start_ = Time::GetTime();
  noPending_ = true;
  pending_.Reset();
}

Result MessageBundle::Flush(StationLink& station) {
  if (IsEmpty()) return Result(Result::kSuccess);
  bundle_.AddUInt32(0);
  Result result(Result::kFailure);
  if (ObjDupProtocol* protocol = ObjDupProtocol::GetInstance()) {
    result = protocol->SendDirect(station.GetEndPoint(), bundle_, bundleOptions_);
  }
  if (BundlingPolicy* policy = BundlingPolicy::GetInstance()) policy->CountBundleSent();
  Reset();
  return result;
}

// --- the policy

class BundlingPolicy::FlushJob : public PeriodicJob {
 public:
  FlushJob() : PeriodicJob("FlushBundleJob") { SetPeriod(kFlushPeriodMs); }
  void Execute() override {
    BundlingPolicy* policy = BundlingPolicy::GetInstance();
    if (stopped_ || policy == nullptr) return;
    if (Time::GetTime() >= StationLink::GetLastFlushTime() + policy->GetFlushDelay()) StationLink::FlushAllBundles();
  }
  // A stopped job still waits in the scheduler's queue: its next run ends
  // it without flushing.
  void AfterRun() override {
    if (stopped_) SetState(kComplete);
    else PeriodicJob::AfterRun();
  }
  void Stop() { stopped_ = true; }

 private:
  bool stopped_ = false;
};

BundlingPolicy* BundlingPolicy::Create() {
  if (s_policy == nullptr) s_policy = new ("BundlingPolicy", 30) BundlingPolicy;
  s_lastFlush = Time::GetTime();
  return s_policy;
}

void BundlingPolicy::Destroy() {
  delete s_policy;
  s_policy = nullptr;
}

BundlingPolicy* BundlingPolicy::GetInstance() { return s_policy; }

BundlingPolicy::~BundlingPolicy() { Disable(); }

int BundlingPolicy::Enable() {
  if (flushJob_ != nullptr) return 1;
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) return 0;
  // The creation reference is the policy's; the scheduler takes its own.
  flushJob_ = new ("BundlingPolicy", 60) FlushJob;
  return scheduler->Queue(flushJob_) ? 1 : 0;
}

bool BundlingPolicy::Disable() {
  if (flushJob_ == nullptr) return false;
  flushJob_->Stop();
  flushJob_->ReleaseRef();
  flushJob_ = nullptr;
  return true;
}

uint32_t BundlingPolicy::GetSizeLimit() const {
  uint32_t packet = RootTransport::GetMaxMessageSize();
  const ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
  const uint32_t overhead = protocol != nullptr ? protocol->GetTransportOverhead() : 0;
  packet = packet > overhead ? packet - overhead : 0;
  return maxBundleSize_ < packet ? maxBundleSize_ : packet;
}

Result BundlingPolicy::Submit(DuplicatedObject* station, const Message& message, uint32_t options) {
  StationLink* link = StationLink::Of(station);
  if (link == nullptr) return Result(Result::kFailure);
  ++counters_.messages;
  if (options & EndPoint::kSendBundled) {
    // A reliable message must not overtake what waits in the bundle.
    if (options & EndPoint::kSendReliable) link->GetBundle().Flush(*link);
    ++counters_.direct;
    ObjDupProtocol* protocol = ObjDupProtocol::GetInstance();
    return protocol != nullptr ? protocol->SendDirect(link->GetEndPoint(), message, options)
                               : Result(Result::kFailure);
  }
  if (link->GetBundle().Add(message, options)) return link->GetBundle().Flush(*link);
  return Result(Result::kSuccess);
}

// --- the stations' bundles

Time StationLink::GetLastFlushTime() { return s_lastFlush; }

StationConnector* StationConnector::GetInstance() {
  DOCore* core = DOCore::GetInstance();
  return core != nullptr ? dynamic_cast<StationConnector*>(core->GetStationManager()) : nullptr;
}

// The station class implements the link beside its DO part.
StationLink* StationLink::Of(DuplicatedObject* object) {
  return object != nullptr ? dynamic_cast<StationLink*>(object) : nullptr;
}

void StationLink::FlushBundle() {
  ScopedSchedulerLock hold;
  if (GetEndPoint() != nullptr) GetBundle().Flush(*this);
}

void StationLink::FlushAllBundles() {
  s_lastFlush = Time::GetTime();
  const uint32_t stationClass = DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation);
  if (stationClass == 0) return;
  SelectionIteratorBase walk(SelectionIteratorBase::GetStoreSelection(true, true));
  auto* kind = new ("MessageBundle", 150) IsAKindOfDOFilter(stationClass);
  walk.SetFilter(kind);
  kind->ReleaseRef();
  for (walk.GotoStart(); !walk.EndReached(); walk.Next()) {
    if (StationLink* link = StationLink::Of(walk.GetCurrent())) link->FlushBundle();
  }
}

}  // namespace Kit
