#include "kit/Core/Job.h"

#include "kit/Core/Event.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"

namespace Kit {

const char* Job::GetStateName(int state) {
  static const char* const kNames[] = {"Waiting", "Suspended", "Ready", "Running", "Complete"};
  return state >= kWaiting && state <= kComplete ? kNames[state] : "Unknown";
}

Job::Job(const char* name, uint32_t traceCategory) : name_(name), traceCategory_(traceCategory) {}

Job::~Job() {
  for (CallbackRoot* c : callbacks_) delete c;
}

void Job::Trace(uint32_t category) {
  if (category == 0) return;
  TraceLog::Trace(category, "Job/%s: %s, run %u", name_.CStr(), GetStateName(state_), runCount_);
}

void Job::SetState(int state) {
  const bool completing = state == kComplete && state_ != kComplete;
  state_ = state;
  if (!completing) return;
  // Taken off the list before they run, so that each runs once even when a
  // callback sets the state again.
  std::list<CallbackRoot*> run;
  run.swap(callbacks_);
  for (CallbackRoot* c : run) {
    c->Call();
    delete c;
  }
  for (Event* e : waiters_) e->Signal();
}

void Job::AddCompletionCallback(CallbackRoot* callback) {
  if (callback) callbacks_.push_back(callback);
}

bool Job::Wait(uint32_t ms) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (!scheduler) {
    if (state_ == kComplete) return true;
    if (ms != 0) SystemError::SignalError(kErrTimeout);
    return false;
  }
  return scheduler->WaitUntil([this] { return state_ == kComplete; }, waiters_, ms);
}

PeriodicJob::PeriodicJob(const char* name, uint32_t traceCategory) : Job(name, traceCategory) { SetState(kWaiting); }

void PeriodicJob::SetPeriod(uint32_t ms) {
  period_ = ms;
  SetDelay(ms);
}

void PeriodicJob::AfterRun() {
  if (period_ > 0) {
    SetDelay(period_);
    SetState(kWaiting);
  } else {
    SetState(kComplete);
  }
}

}  // namespace Kit
