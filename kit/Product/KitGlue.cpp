#include "kit/Product/KitGlue.h"

#include <cstdio>

#include "kit/Core/Core.h"
#include "kit/Core/Job.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/TransportTable.h"
#include "kit/Product/ProductFacade.h"

namespace NetKitGlue {
namespace {

// Flushes the bundles every 50 ms until the kit stops.
class FlushJob : public Kit::PeriodicJob {
 public:
  explicit FlushJob(Kit::FacadeComponents* components)
      : Kit::PeriodicJob("BundlingPolicy::FlushJob"), components_(components) {
    SetPeriod(kFlushPeriodMs);
  }
  void Execute() override {
    if (!stopped_) components_->FlushBundles();
  }
  void AfterRun() override {
    if (stopped_) SetState(kComplete);
    else Kit::PeriodicJob::AfterRun();
  }
  void Stop() { stopped_ = true; }

 private:
  Kit::FacadeComponents* components_;
  bool stopped_ = false;
};

struct TransportSet {
  uint32_t faultTimeout;
  uint32_t resendLimit;
};
constexpr TransportSet kSets[kTransportSets] = {{10000, 20}, {60000, 20}, {600000, 100}};

Kit::ProductFacade* s_facade = nullptr;
FlushJob* s_flushJob = nullptr;
uint32_t s_servicingTime = 0;

}  // namespace

bool StartKit(Kit::FacadeComponents* components) {
  if (s_facade) {
    Kit::SystemError::SignalError(Kit::kErrInvalidOperation);
    return false;
  }
  auto* facade = new Kit::ProductFacade(components);
  if (!facade->IsValid()) {
    TraceLastError();
    delete facade;
    return false;
  }
  s_facade = facade;
  facade->GetComponents()->EnableBundling();
  s_flushJob = new FlushJob(facade->GetComponents());
  Kit::Scheduler::GetInstance()->Queue(s_flushJob);
  Kit::Network::GetInstance()->GetChecksumSeeds().Copy(3, 1);
  return true;
}

void StopKit() {
  if (!s_facade) return;
  // The scheduler keeps the job until its next run ends it, or until the
  // kit core goes with the facade.
  s_flushJob->Stop();
  s_flushJob->ReleaseRef();
  s_flushJob = nullptr;
  delete s_facade;
  s_facade = nullptr;
}

Kit::ProductFacade* GetFacade() { return s_facade; }

bool ConfigureTransport(uint32_t set) {
  if (set >= kTransportSets) {
    Kit::SystemError::SignalError(Kit::kErrValueOutOfRange);
    return false;
  }
  Kit::TransportTable* table = s_facade ? s_facade->GetComponents()->GetTransportTable() : nullptr;
  Kit::Transport* rudp = table ? table->FindTransport("rudp") : nullptr;
  if (!rudp) {
    Kit::SystemError::SignalError(Kit::kErrItemNotFound);
    return false;
  }
  const bool fault = rudp->SetOption(kOptionFaultTimeout, kSets[set].faultTimeout).IsSuccess();
  const bool resend = rudp->SetOption(kOptionResendLimit, kSets[set].resendLimit).IsSuccess();
  return fault && resend;
}

void Service(uint32_t flag) {
  if (!s_facade) return;
  const uint64_t start = Kit::HighResolutionClock::Sample();
  if (flag) s_facade->GetComponents()->ServiceStations();
  Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
  const uint64_t ticks = Kit::HighResolutionClock::Sample() - start;
  // Wraps modulo 2^32 like the counter it is.
  s_servicingTime += static_cast<uint32_t>(ticks * 1000000u / Kit::HighResolutionClock::kTicksPerSecond);
}

uint32_t GetServicingTime() { return s_servicingTime; }
void ResetServicingTime() { s_servicingTime = 0; }

void FormatLastError(char (&out)[kTraceBytes]) {
  const uint32_t code = Kit::SystemError::GetLastError();
  const char* text = Kit::SystemError::GetErrorText(code);
  std::snprintf(out, sizeof out, "Kit last error 0x%08X: %s", code, text ? text : "(no text)");
}

void TraceLastError() {
  char line[kTraceBytes];
  FormatLastError(line);
  Kit::TraceLog::Trace(0, "%s", line);
}

}  // namespace NetKitGlue
