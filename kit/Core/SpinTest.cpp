#include "kit/Core/SpinTest.h"

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"

namespace Kit {

SpinTest::SpinTest(uint32_t periodMs, uint32_t timeoutMs) : period_(periodMs), timeout_(timeoutMs), start_(Time::GetTime()) {}

uint32_t SpinTest::GetRemainingTime() const {
  if (timeout_ == kNoTimeout) return kNoTimeout;
  return (start_ + timeout_).GetRemaining(Time::GetTime());
}

bool SpinTest::Continue(const char* file, int line, const char* condition) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler && !scheduler->IsWorkerThread() && !scheduler->CanWaitInCurrentThread())
    Scheduler::Dispatch(scheduler, Scheduler::kNoTimeout, 0);
  Thread::Sleep(period_);
  if (GetRemainingTime() > 0) return true;
  if (signalError_) {
    SystemError::SignalError(kErrTimeout);
  } else {
    EventLog::Log(EventLog::kWarning, "Timeout occured waiting to satisfy %s, at <%s,%d>", condition, file, line);
  }
  return false;
}

}  // namespace Kit
