// The kit scheduler: Ready jobs in a list taken from the front, Waiting jobs
// in a queue ordered by due time (now plus the job's delay when queued), and
// Suspended jobs in a list whose checks run on every pass. Its critical
// section is the kit instance's scheduler lock: the scheduler holds it while
// it runs each job.
//
// Jobs run on whichever thread calls Dispatch: the scheduler's worker threads
// when they are started, or the caller itself (the kit's per-frame service,
// and waits that run the scheduler when there is no worker thread).
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Event.h"
#include "kit/Core/Job.h"
#include "kit/Core/WorkerThreads.h"

namespace Kit {

class Scheduler;

// The scheduler's worker threads: each work step is one Dispatch(scheduler,
// 100, 0).
class SchedulerWorkerThread : public WorkerThreads {
 public:
  static constexpr uint32_t kDispatchMs = 100;
  explicit SchedulerWorkerThread(Scheduler* scheduler) : scheduler_(scheduler) {}
  ~SchedulerWorkerThread() override;
  void WorkStep() override;

 private:
  Scheduler* scheduler_;
};

class Scheduler : public RootObject {
 public:
  using SchedulerWorkerThread = Kit::SchedulerWorkerThread;
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

  // Takes workers (owned); makes a SchedulerWorkerThread when given none. The
  // workers are not started.
  explicit Scheduler(WorkerThreads* workers = nullptr);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  // Stops the workers and lets go of every queued job.
  ~Scheduler();

  // The scheduler of the current kit instance (the kit core's, instance slot
  // 4), or null.
  static Scheduler* GetInstance();

  // The scheduler lock.
  CriticalSection& GetLock() { return lock_; }
  WorkerThreads* GetWorkerThreads() { return workers_; }

  // Queues job by its state: Waiting at now + its delay, Suspended into the
  // suspended list, Ready at the back (the front with atFront); then wakes
  // the workers. While queued the scheduler holds a reference of its own,
  // which it drops when the job completes. A job already queued moves to the
  // place its state gives; a job being run is placed by its state when its
  // run ends. Running and Complete jobs are refused (0xE000000E).
  bool Queue(Job* job, bool atFront = false);
  // Runs job once at once on the calling thread, taking it out of any
  // queue first; afterwards it is placed by its state as after any run.
  // Running and Complete jobs are refused (0xE000000E).
  bool RunNow(Job* job);

  // Runs the jobs that are due: the suspended checks, then every Ready job
  // (at most maxJobs, 0 for no limit), each Waiting job whose time has come
  // among them. With a time-out, when nothing was due, first waits at most
  // that long for a job to come due or be queued, then runs what is due;
  // kNoTimeout is one pass without waiting. Answers the number of jobs run.
  static uint32_t Dispatch(Scheduler* scheduler, uint32_t timeoutMs, uint32_t maxJobs);
  // Dispatch on the scheduler of every kit instance (this system has one).
  static void DispatchAll(uint32_t timeoutMs);

  // Whether the scheduler has running worker threads and the caller is not
  // one of them: only then may the caller block while others run the jobs.
  bool CanWaitInCurrentThread() const;
  bool IsWorkerThread() const;

  // Runs the scheduler on the calling thread until done() holds or ms pass
  // (kNoTimeout: no limit); answers done().
  bool RunUntil(const std::function<bool()>& done, uint32_t ms);

  // The waits on jobs and calls: true once done() holds. 0 only looks. On a
  // worker thread the wait is refused (0xE000001A); with running worker
  // threads the caller sleeps until an event it puts on waiters (under the
  // scheduler lock) is signalled, otherwise it runs the scheduler itself; a
  // wait that times out records 0xE000000C.
  bool WaitUntil(const std::function<bool()>& done, std::list<Event*>& waiters, uint32_t ms);

  // Traces every queued job under flags.
  void Trace(uint32_t flags);

  uint32_t GetQueuedCount();

 private:
  void Insert(Job* job, bool atFront);
  void Unlink(Job* job);
  void CheckSuspendedJobs();
  void PromoteDueJobs(const Time& now);
  void Run(Job* job);
  void Finish(Job* job);
  uint32_t RunPass(uint32_t maxJobs);
  uint32_t MsUntilNextDue(const Time& now);

  CriticalSection lock_;
  WorkerThreads* workers_;
  std::list<Job*> ready_;
  std::multimap<std::pair<int64_t, uint64_t>, Job*> waiting_;
  std::list<Job*> suspended_;
  uint64_t nextOrder_ = 0;
  EventHandlerList wakeList_;
  Event wake_{&wakeList_};
};

// Holds the current kit instance's scheduler lock for a scope (nothing when
// there is no kit core).
class ScopedSchedulerLock {
 public:
  ScopedSchedulerLock();
  ~ScopedSchedulerLock();
  ScopedSchedulerLock(const ScopedSchedulerLock&) = delete;
  ScopedSchedulerLock& operator=(const ScopedSchedulerLock&) = delete;

 private:
  CriticalSection* lock_;
};

}  // namespace Kit
