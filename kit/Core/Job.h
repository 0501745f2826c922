// Jobs of the kit scheduler. A job is reference counted and named; a new job
// is Ready. The scheduler runs a job by making it Running, calling Execute
// and, when the job is still Running afterwards, its after-run operation
// (default: Complete). A job that ends Waiting, Ready or Suspended goes back
// into the scheduler's queues by its state; a Complete job leaves them.
#pragma once
#include <cstdint>
#include <list>

#include "kit/Core/Callback.h"
#include "kit/Core/RefCountedObject.h"
#include "kit/Core/String.h"
#include "kit/Core/Time.h"

namespace Kit {

class Event;
class Scheduler;

class Job : public RefCountedObject {
 public:
  enum State : int { kWaiting = 0, kSuspended = 1, kReady = 2, kRunning = 3, kComplete = 4 };
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  // "Waiting", "Suspended", "Ready", "Running", "Complete"; "Unknown" else.
  static const char* GetStateName(int state);

  // traceCategory: the trace flags under which the job traces (0: never).
  explicit Job(const char* name, uint32_t traceCategory = 0);
  ~Job() override;

  virtual void Execute() = 0;
  // Run on every scheduler pass while the job is Suspended; a check that makes
  // the job Ready (or Waiting) has it queued again.
  virtual void CheckSuspended() {}
  // One trace line about the job when category is enabled.
  virtual void Trace(uint32_t category);
  // Called when the job is still Running after Execute: Complete.
  virtual void AfterRun() { SetState(kComplete); }
  // Run by a step-sequence job before each step.
  virtual void PreStep() {}

  // Stores the state; entering Complete runs the completion callbacks once,
  // in the order they were added, and wakes every thread waiting for the job.
  void SetState(int state);
  int GetState() const { return state_; }
  // The delay in ms from queueing to running for a job queued Waiting.
  void SetDelay(uint32_t ms) { delay_ = ms; }
  uint32_t GetDelay() const { return delay_; }
  uint32_t GetRunCount() const { return runCount_; }
  Time GetLastRunTime() const { return lastRun_; }
  const String& GetName() const { return name_; }
  uint32_t GetTraceCategory() const { return traceCategory_; }

  // The job owns callback from here on.
  void AddCompletionCallback(CallbackRoot* callback);

  // Waits at most ms (kInfinite: no limit) for the job to be Complete; true
  // when it is. 0 only looks. On a scheduler worker thread the wait is
  // refused (0xE000001A); a wait that times out records 0xE000000C. Without
  // worker threads the caller runs the scheduler while it waits.
  bool Wait(uint32_t ms);

 private:
  friend class Scheduler;
  enum Place : int { kNowhere, kInReady, kInWaiting, kInSuspended, kBeingRun };

  String name_;
  uint32_t traceCategory_;
  int state_ = kReady;
  uint32_t delay_ = 0;
  uint32_t runCount_ = 0;
  Time lastRun_;
  std::list<CallbackRoot*> callbacks_;
  std::list<Event*> waiters_;  // threads blocked in Wait

  // The scheduler's bookkeeping.
  Place place_ = kNowhere;
  Time due_;
  uint64_t order_ = 0;  // queueing order among jobs due at the same time
};

// A job that is Waiting from construction and, after each run, waits its
// period again; with a period of 0 it completes after its run.
class PeriodicJob : public Job {
 public:
  explicit PeriodicJob(const char* name, uint32_t traceCategory = 0);
  // The period, which is also the delay before the first run.
  void SetPeriod(uint32_t ms);
  uint32_t GetPeriod() const { return period_; }
  void AfterRun() override;

 private:
  uint32_t period_ = 0;
};

// A job (or periodic job, Base) that calls object->method(argument) on each
// run.
template <typename T, typename A, typename Base = Job>
class MethodCallJob : public Base {
 public:
  using Method = void (T::*)(A);
  MethodCallJob(const char* name, T* object, Method method, A argument, uint32_t traceCategory = 0)
      : Base(name, traceCategory), object_(object), method_(method), argument_(argument) {}
  void Execute() override { (object_->*method_)(argument_); }

 private:
  T* object_;
  Method method_;
  A argument_;
};

}  // namespace Kit
