// The scheduler's queues on the virtual clock: ready jobs back and front,
// waiting jobs at now plus their delay, suspended jobs and their checks,
// periodic jobs, and jobs queued twice or released while queued.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/Job.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using kittest::NowMs;

namespace {

struct JobRun {
  std::string name;
  int64_t at;  // ms after the case began
  // Compared with an expected run (o): the case's start and a job's queueing
  // may lie on either side of a millisecond's edge, so a run may come up to
  // a millisecond after its expected time, never before.
  bool operator==(const JobRun& o) const { return name == o.name && at >= o.at && at <= o.at + 1; }
};

std::ostream& operator<<(std::ostream& os, const JobRun& r) { return os << r.name << "@" << r.at; }

struct Record {
  int64_t start = 0;
  std::vector<JobRun> runs;
  int created = 0;
  int deleted = 0;
};

class RecordJob : public Kit::Job {
 public:
  RecordJob(const char* name, Record* record) : Job(name), record_(record) { ++record_->created; }
  ~RecordJob() override { ++record_->deleted; }
  void Execute() override { record_->runs.push_back({GetName().CStr(), NowMs() - record_->start}); }

 private:
  Record* record_;
};

// Suspended until its check sees that the job named `after` has run.
class SleeperJob : public RecordJob {
 public:
  SleeperJob(const char* name, Record* record, const char* after)
      : RecordJob(name, record), record_(record), after_(after) {
    SetState(kSuspended);
  }
  void CheckSuspended() override {
    ++checks;
    for (const JobRun& r : record_->runs)
      if (r.name == after_) SetState(kReady);
  }
  int checks = 0;

 private:
  Record* record_;
  std::string after_;
};

class TickJob : public Kit::PeriodicJob {
 public:
  TickJob(const char* name, Record* record, uint32_t period, int runs)
      : PeriodicJob(name), record_(record), left_(runs) {
    ++record_->created;
    SetPeriod(period);
  }
  ~TickJob() override { ++record_->deleted; }
  void Execute() override {
    record_->runs.push_back({GetName().CStr(), NowMs() - record_->start});
    if (--left_ == 0) SetPeriod(0);
  }

 private:
  Record* record_;
  int left_;
};

Kit::Job* Ready(const char* name, Record* r) { return new RecordJob(name, r); }
Kit::Job* Waiting(const char* name, Record* r, uint32_t delay) {
  Kit::Job* j = new RecordJob(name, r);
  j->SetState(Kit::Job::kWaiting);
  j->SetDelay(delay);
  return j;
}

struct Case {
  const char* what;
  // Queues the case's jobs (the scheduler takes its own reference; the case
  // lets go of its one).
  std::function<void(Kit::Scheduler*, Record*)> queue;
  std::vector<JobRun> expect;
};

void QueueAndRelease(Kit::Scheduler* s, Kit::Job* j, bool front = false) {
  EXPECT_TRUE(s->Queue(j, front));
  j->ReleaseRef();
}

TEST(KitScheduler, QueueAndDispatchCases) {
  const Case cases[] = {
      {"ready jobs run in queue order",
       [](Kit::Scheduler* s, Record* r) {
         QueueAndRelease(s, Ready("A", r));
         QueueAndRelease(s, Ready("B", r));
         QueueAndRelease(s, Ready("C", r));
       },
       {{"A", 0}, {"B", 0}, {"C", 0}}},
      {"the front flag puts a job first",
       [](Kit::Scheduler* s, Record* r) {
         QueueAndRelease(s, Ready("A", r));
         QueueAndRelease(s, Ready("B", r));
         QueueAndRelease(s, Ready("C", r), true);
       },
       {{"C", 0}, {"A", 0}, {"B", 0}}},
      {"a waiting job runs at its delay, not before",
       [](Kit::Scheduler* s, Record* r) {
         QueueAndRelease(s, Waiting("W", r, 50));
         QueueAndRelease(s, Ready("A", r));
       },
       {{"A", 0}, {"W", 50}}},
      {"waiting jobs run by due time, equal times in queue order",
       [](Kit::Scheduler* s, Record* r) {
         QueueAndRelease(s, Waiting("late", r, 30));
         QueueAndRelease(s, Waiting("early", r, 10));
         QueueAndRelease(s, Waiting("early2", r, 10));
       },
       {{"early", 10}, {"early2", 10}, {"late", 30}}},
      {"a suspended job runs once a pass's check makes it ready",
       [](Kit::Scheduler* s, Record* r) {
         QueueAndRelease(s, new SleeperJob("S", r, "W"));
         QueueAndRelease(s, Waiting("W", r, 20));
       },
       {{"W", 20}, {"S", 20}}},
      {"a periodic job runs every period and completes at period 0",
       [](Kit::Scheduler* s, Record* r) { QueueAndRelease(s, new TickJob("P", r, 20, 3)); },
       {{"P", 20}, {"P", 40}, {"P", 60}}},
      {"a periodic job with period 0 runs once",
       [](Kit::Scheduler* s, Record* r) { QueueAndRelease(s, new TickJob("Z", r, 0, 1)); },
       {{"Z", 0}}},
  };
  RunOnEe([&] {
    for (const Case& k : cases) {
      kittest::CoreScope scope;
      Kit::Scheduler* s = scope.scheduler();
      Record record;
      record.start = NowMs();
      k.queue(s, &record);
      // Passes every 10 ms at most for 100 ms of console time.
      while (NowMs() - record.start < 100) Kit::Scheduler::Dispatch(s, 10, 0);
      EXPECT_EQ(record.runs, k.expect) << k.what;
      EXPECT_EQ(s->GetQueuedCount(), 0u) << k.what;
      // Completed jobs are let go: none is left alive.
      EXPECT_EQ(record.deleted, record.created) << k.what;
    }
  });
}

TEST(KitScheduler, AJobQueuedTwiceRunsOnceAndMovesByItsState) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    Record record;
    record.start = NowMs();
    Kit::Job* a = Ready("A", &record);
    Kit::Job* b = Ready("B", &record);
    s->Queue(a);
    s->Queue(b);
    EXPECT_TRUE(s->Queue(a, true));  // moves to the front, still once
    EXPECT_EQ(s->GetQueuedCount(), 2u);
    EXPECT_EQ(a->GetRefCount(), 2);  // the caller's and the scheduler's
    // A queued job that becomes Waiting and is queued again moves there.
    b->SetState(Kit::Job::kWaiting);
    b->SetDelay(30);
    s->Queue(b);
    EXPECT_EQ(s->GetQueuedCount(), 2u);
    while (NowMs() - record.start < 50) Kit::Scheduler::Dispatch(s, 10, 0);
    const std::vector<JobRun> expect = {{"A", 0}, {"B", 30}};
    EXPECT_EQ(record.runs, expect);
    // The scheduler let go of both; the test's own references remain.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->GetState(), Kit::Job::kComplete);
    EXPECT_EQ(record.deleted, 0);
    // Complete and Running jobs are refused.
    Kit::SystemError::ClearLastError();
    EXPECT_FALSE(s->Queue(a));
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrInvalidOperation);
    a->ReleaseRef();
    b->ReleaseRef();
    EXPECT_EQ(record.deleted, 2);
  });
}

TEST(KitScheduler, AJobReleasedWhileQueuedLivesUntilItLeavesTheQueue) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    Record record;
    record.start = NowMs();
    Kit::Job* j = Waiting("W", &record, 20);
    s->Queue(j);
    j->ReleaseRef();
    EXPECT_EQ(record.deleted, 0);
    while (NowMs() - record.start < 30) Kit::Scheduler::Dispatch(s, 10, 0);
    ASSERT_EQ(record.runs.size(), 1u);
    EXPECT_EQ(record.deleted, 1);
    // Jobs still queued when the scheduler goes are let go with it.
    Kit::Job* left = Waiting("left", &record, 1000);
    s->Queue(left);
    left->ReleaseRef();
  });
  // (the scope's end deleted the scheduler and with it the last job)
}

TEST(KitScheduler, MaxJobsLimitsAPassAndANoTimeoutPassDoesNotWait) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    Record record;
    record.start = NowMs();
    for (const char* n : {"A", "B", "C"}) QueueAndRelease(s, Ready(n, &record));
    QueueAndRelease(s, Waiting("W", &record, 500));
    EXPECT_EQ(Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 2), 2u);
    EXPECT_EQ(Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0), 1u);
    EXPECT_EQ(Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0), 0u);
    EXPECT_LT(NowMs() - record.start, 5);
    // With a time-out the pass waits for it, then finds nothing due yet.
    EXPECT_EQ(Kit::Scheduler::Dispatch(s, 100, 0), 0u);
    EXPECT_GE(NowMs() - record.start, 100);
    EXPECT_LT(NowMs() - record.start, 105);
  });
}

TEST(KitScheduler, EveryPassChecksEachSuspendedJob) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    Record record;
    auto* sleeper = new SleeperJob("S", &record, "never");
    s->Queue(sleeper);
    for (int i = 0; i < 3; ++i) Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    EXPECT_EQ(sleeper->checks, 3);
    EXPECT_EQ(sleeper->GetState(), Kit::Job::kSuspended);
    EXPECT_TRUE(record.runs.empty());
    sleeper->ReleaseRef();
  });
}

TEST(KitScheduler, TheTraceCoversEveryQueuedJob) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    kittest::Captured lines(Kit::TraceLog::GetInstance());
    Record record;
    QueueAndRelease(s, Ready("A", &record));
    QueueAndRelease(s, Waiting("W", &record, 50));
    s->Trace(0x4000);  // flags off: nothing
    EXPECT_TRUE(lines.lines.empty());
    Kit::TraceLog::GetInstance()->SetFlags(0x4000);
    s->Trace(0x4000);
    const std::vector<std::string> expect = {"PID:unknown|CID:unknown|Job/A: Ready, run 0",
                                             "PID:unknown|CID:unknown|Job/W: Waiting, run 0"};
    EXPECT_EQ(lines.lines, expect);
  });
}

}  // namespace
