#include "kit/Core/Scheduler.h"

#include <algorithm>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"

namespace Kit {

ScopedSchedulerLock::ScopedSchedulerLock() {
  Scheduler* s = Scheduler::GetInstance();
  lock_ = s ? &s->GetLock() : nullptr;
  if (lock_) lock_->Enter();
}

ScopedSchedulerLock::~ScopedSchedulerLock() {
  if (lock_) lock_->Leave();
}

SchedulerWorkerThread::~SchedulerWorkerThread() { Stop(); }

void SchedulerWorkerThread::WorkStep() { Scheduler::Dispatch(scheduler_, kDispatchMs, 0); }

Scheduler::Scheduler(WorkerThreads* workers) : workers_(workers ? workers : new SchedulerWorkerThread(this)) {}

Scheduler::~Scheduler() {
  delete workers_;
  std::vector<Job*> left;
  {
    ScopedCS hold(lock_);
    for (Job* j : ready_) left.push_back(j);
    for (auto& w : waiting_) left.push_back(w.second);
    for (Job* j : suspended_) left.push_back(j);
    ready_.clear();
    waiting_.clear();
    suspended_.clear();
  }
  for (Job* j : left) {
    j->place_ = Job::kNowhere;
    j->ReleaseRef();
  }
}

Scheduler* Scheduler::GetInstance() {
  Core* core = Core::GetInstance();
  return core ? core->GetScheduler() : nullptr;
}

bool Scheduler::Queue(Job* job, bool atFront) {
  if (!job) return false;
  {
    ScopedCS hold(lock_);
    if (job->place_ == Job::kBeingRun) return true;  // placed by its state when its run ends
    const int state = job->GetState();
    if (state == Job::kRunning || state == Job::kComplete) {
      SystemError::SignalError(kErrInvalidOperation);
      return false;
    }
    if (job->place_ == Job::kNowhere) {
      job->AcquireRef();
    } else {
      Unlink(job);
    }
    Insert(job, atFront);
  }
  wake_.Signal();
  return true;
}

bool Scheduler::RunNow(Job* job) {
  if (!job) return false;
  ScopedCS hold(lock_);
  const int state = job->GetState();
  if (job->place_ == Job::kBeingRun || state == Job::kRunning || state == Job::kComplete) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  if (job->place_ == Job::kNowhere) {
    job->AcquireRef();  // the reference a queued job has, which its run gives back
  } else {
    Unlink(job);
  }
  Run(job);
  return true;
}

void Scheduler::Insert(Job* job, bool atFront) {
  switch (job->GetState()) {
    case Job::kWaiting: {
      job->due_ = Time::GetTime() + job->GetDelay();
      job->order_ = nextOrder_++;
      waiting_.emplace(std::make_pair(job->due_.GetValue(), job->order_), job);
      job->place_ = Job::kInWaiting;
      break;
    }
    case Job::kSuspended:
      suspended_.push_back(job);
      job->place_ = Job::kInSuspended;
      break;
    default:
      if (atFront) {
        ready_.push_front(job);
      } else {
        ready_.push_back(job);
      }
      job->place_ = Job::kInReady;
      break;
  }
}

void Scheduler::Unlink(Job* job) {
  switch (job->place_) {
    case Job::kInReady:
      ready_.remove(job);
      break;
    case Job::kInWaiting:
      waiting_.erase(std::make_pair(job->due_.GetValue(), job->order_));
      break;
    case Job::kInSuspended:
      suspended_.remove(job);
      break;
    default:
      break;
  }
  job->place_ = Job::kNowhere;
}

void Scheduler::CheckSuspendedJobs() {
  // A check may queue other jobs or change this list: walk a copy, and look
  // again whether each job is still here.
  const std::vector<Job*> jobs(suspended_.begin(), suspended_.end());
  for (Job* j : jobs) {
    if (j->place_ != Job::kInSuspended) continue;
    j->CheckSuspended();
    if (j->place_ != Job::kInSuspended || j->GetState() == Job::kSuspended) continue;
    Unlink(j);
    if (j->GetState() == Job::kComplete || j->GetState() == Job::kRunning) {
      Finish(j);
    } else {
      Insert(j, false);
    }
  }
}

void Scheduler::PromoteDueJobs(const Time& now) {
  while (!waiting_.empty()) {
    auto first = waiting_.begin();
    if (first->first.first > now.GetValue()) break;
    Job* j = first->second;
    waiting_.erase(first);
    j->place_ = Job::kInReady;
    ready_.push_back(j);
  }
}

void Scheduler::Finish(Job* job) {
  job->place_ = Job::kNowhere;
  if (job->GetState() != Job::kComplete) job->SetState(Job::kComplete);
  job->ReleaseRef();
}

void Scheduler::Run(Job* job) {
  job->place_ = Job::kBeingRun;
  job->lastRun_ = Time::GetTime();
  job->SetState(Job::kRunning);
  ++job->runCount_;
  job->Execute();
  if (job->GetState() == Job::kRunning) job->AfterRun();
  if (job->GetState() == Job::kComplete || job->GetState() == Job::kRunning) {
    Finish(job);
  } else {
    Insert(job, false);
  }
}

uint32_t Scheduler::RunPass(uint32_t maxJobs) {
  ScopedCS hold(lock_);
  CheckSuspendedJobs();
  PromoteDueJobs(Time::GetTime());
  // Only the jobs ready at the start of the pass: a job that makes itself
  // Ready again runs in the next pass, so a pass always ends.
  size_t count = ready_.size();
  if (maxJobs != 0) count = std::min<size_t>(count, maxJobs);
  uint32_t ran = 0;
  while (ran < count && !ready_.empty()) {
    Job* j = ready_.front();
    ready_.pop_front();
    Run(j);
    ++ran;
  }
  return ran;
}

uint32_t Scheduler::MsUntilNextDue(const Time& now) {
  ScopedCS hold(lock_);
  if (!ready_.empty()) return 0;
  if (waiting_.empty()) return kNoTimeout;
  return Time(waiting_.begin()->first.first).GetRemaining(now);
}

uint32_t Scheduler::Dispatch(Scheduler* scheduler, uint32_t timeoutMs, uint32_t maxJobs) {
  if (!scheduler) scheduler = GetInstance();
  if (!scheduler) return 0;
  // The pass sees every job queued before it: only a job queued after this
  // reset cuts the wait below short.
  scheduler->wake_.Reset();
  uint32_t ran = scheduler->RunPass(maxJobs);
  if (ran > 0 || timeoutMs == kNoTimeout || timeoutMs == 0) return ran;
  // Nothing was due: sleep until the next job is due, one is queued or the
  // time-out ends, whichever comes first.
  const uint32_t untilDue = scheduler->MsUntilNextDue(Time::GetTime());
  const uint32_t wait = std::min(untilDue, timeoutMs);
  if (wait > 0) scheduler->wakeList_.Wait(wait);
  scheduler->wake_.Reset();
  return scheduler->RunPass(maxJobs);
}

void Scheduler::DispatchAll(uint32_t timeoutMs) { Dispatch(GetInstance(), timeoutMs, 0); }

bool Scheduler::IsWorkerThread() const { return workers_->IsCurrentThreadMember(); }

bool Scheduler::CanWaitInCurrentThread() const {
  return workers_->GetState() == WorkerThreads::kRunning && workers_->GetThreadCount() > 0 && !IsWorkerThread();
}

bool Scheduler::RunUntil(const std::function<bool()>& done, uint32_t ms) {
  const Time start = Time::GetTime();
  for (;;) {
    if (done()) return true;
    uint32_t slice = SchedulerWorkerThread::kDispatchMs;
    if (ms != kNoTimeout) {
      const int32_t spent = Time::GetTime().Difference(start);
      if (spent >= 0 && static_cast<uint32_t>(spent) >= ms) return done();
      slice = std::min(slice, ms - static_cast<uint32_t>(spent < 0 ? 0 : spent));
    }
    Dispatch(this, slice, 0);
  }
}

bool Scheduler::WaitUntil(const std::function<bool()>& done, std::list<Event*>& waiters, uint32_t ms) {
  if (IsWorkerThread()) {
    SystemError::SignalError(kErrInvalidWait);
    return false;
  }
  if (done()) return true;
  if (ms == 0) return false;
  bool ok;
  if (CanWaitInCurrentThread()) {
    // The worker threads do the work; this thread sleeps until woken.
    EventHandlerList list;
    Event woken(&list);
    {
      ScopedCS hold(lock_);
      if (!done()) waiters.push_back(&woken);
    }
    const Time start = Time::GetTime();
    for (;;) {
      if (done()) break;
      uint32_t left = kNoTimeout;
      if (ms != kNoTimeout) {
        const int32_t spent = Time::GetTime().Difference(start);
        if (spent >= 0 && static_cast<uint32_t>(spent) >= ms) break;
        left = ms - static_cast<uint32_t>(spent < 0 ? 0 : spent);
      }
      list.Wait(left);
    }
    ScopedCS hold(lock_);
    waiters.remove(&woken);
    ok = done();
  } else {
    ok = RunUntil(done, ms);
  }
  if (!ok) SystemError::SignalError(kErrTimeout);
  return ok;
}

void Scheduler::Trace(uint32_t flags) {
  ScopedCS hold(lock_);
  for (Job* j : ready_) j->Trace(flags);
  for (auto& w : waiting_) w.second->Trace(flags);
  for (Job* j : suspended_) j->Trace(flags);
}

uint32_t Scheduler::GetQueuedCount() {
  ScopedCS hold(lock_);
  return static_cast<uint32_t>(ready_.size() + waiting_.size() + suspended_.size());
}

}  // namespace Kit
