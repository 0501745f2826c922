// The station manager's job slots and the base of its connection jobs: one
// job runs per station, a newer one waits behind it (asking it to end early)
// and replaces any job already waiting, and each job hands its station on
// once, early or when it is destroyed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/Session/JobChangeConnection.h"
#include "kit/Session/StationManager.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Kit::StationManager;

namespace {

// A connection job that, once run, waits until the test lets it finish; it
// may hand its station on as soon as it runs.
class TestJob : public Kit::JobChangeConnection {
 public:
  TestJob(Kit::DOHandle station, std::vector<std::string>* log, const char* tag, bool releaseEarly = false)
      : JobChangeConnection("JobConnectStation", station), log_(log), tag_(tag), releaseEarly_(releaseEarly) {
    SetStep(KIT_STEP(TestJob, Connect));
  }
  ~TestJob() override { log_->push_back(std::string(tag_) + " gone"); }
  int GetTargetConnectionState() const override { return kTargetConnected; }

  void Connect() {
    log_->push_back(std::string(tag_) + " runs");
    if (releaseEarly_) ReleaseFromManager();
    SetStep(KIT_STEP(TestJob, Finish));
    SetState(kSuspended);
  }
  void Finish() { SetState(kComplete); }
  void LetFinish() { Continue(KIT_STEP(TestJob, Finish)); }

 private:
  std::vector<std::string>* log_;
  const char* tag_;
  bool releaseEarly_;
};

// Two scheduler passes: a job queued during the first runs in the second.
void Dispatch() {
  for (int pass = 0; pass < 2; ++pass) {
    Kit::Scheduler::Dispatch(Kit::Scheduler::GetInstance(), Kit::Scheduler::kNoTimeout, 0);
  }
}

struct Lines : Kit::LogDevice {
  explicit Lines(std::vector<std::string>* out) : out(out) {}
  void Output(const Kit::LogEntry& entry) override { out->push_back(entry.GetText()); }
  std::vector<std::string>* out;
};

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(JobChangeConnection, TracesAsAStationJobAndHoldsItsStation) {
  RunOnEe([] {
    Kit::Core::Acquire();
    auto* store = new Kit::DuplicatedObjectStore;
    Kit::_DO_RootDO::RegisterClass(3);  // stands in for the station's class
    Kit::DuplicatedObject* object =
        Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(3, 1), Kit::DOHandle::Make(3, 1), 2);
    ASSERT_TRUE(object->StartAddDuplica(nullptr, 0));
    const Kit::DOHandle station = object->GetHandle();
    std::vector<std::string> log;
    std::vector<std::string> traces;
    Kit::TraceLog::GetInstance()->SetDevice(new Lines(&traces));
    {
      StationManager manager;
      for (uint32_t flags : {0x4000u, 0u}) {
        SCOPED_TRACE(flags);
        traces.clear();
        Kit::TraceLog::GetInstance()->SetFlags(flags);
        auto* job = new TestJob(station, &log, "A");
        EXPECT_EQ(job->GetTraceCategory(), 0x4000u);
        EXPECT_EQ(job->GetStation(), station);
        EXPECT_EQ(job->GetStationRef().GetObject(), object);
        EXPECT_FALSE(job->IsCancellationRequested());
        EXPECT_FALSE(job->IsReleasedFromManager());
        ASSERT_TRUE(manager.SubmitJob(job));
        Dispatch();
        EXPECT_EQ(Has(traces, "TestJob::Connect"), flags != 0) << "steps trace under 0x4000 only";
        job->LetFinish();
        Dispatch();
        EXPECT_EQ(manager.GetSlotCount(), 0u);
      }
    }
    Kit::TraceLog::GetInstance()->SetFlags(0);
    Kit::TraceLog::GetInstance()->SetDevice(new Kit::LogDeviceConsole);
    object->ForceDelete();
    delete store;
    Kit::DOClassesTable::Destroy();
    Kit::MethodIDGenerator::Reset();
    Kit::Core::Release();
  });
}

// Work parked on a station that is still connecting (a received message's
// job, Suspended in the scheduler): when the connection job ends connected,
// each runs at once in the order it came, ahead of work already queued;
// when it fails, each is completed without running.
TEST(JobChangeConnection, ParkedWorkRunsInOrderWhenConnectedAndEndsUnrunOtherwise) {
  struct Work : Kit::Job {
    Work(std::vector<std::string>* log, const char* tag) : Job("Work"), log(log), tag(tag) {}
    void Execute() override { log->push_back(tag); }
    std::vector<std::string>* log;
    const char* tag;
  };
  RunOnEe([] {
    Kit::Core::Acquire();
    Kit::Scheduler* scheduler = Kit::Scheduler::GetInstance();
    std::vector<std::string> log;
    {
      StationManager manager;
      auto* connection = new TestJob(7, &log, "connect");
      ASSERT_TRUE(manager.SubmitJob(connection));
      Dispatch();
      auto park = [&](const char* tag) {
        auto* w = new Work(&log, tag);
        w->SetState(Kit::Job::kSuspended);
        scheduler->Queue(w);
        EXPECT_TRUE(manager.DeferUntilConnected(7, w));
        return w;
      };
      Work* first = park("first");
      Work* second = park("second");
      EXPECT_FALSE(manager.DeferUntilConnected(8, first)) << "no connection job for that station";
      EXPECT_EQ(connection->GetWaitingJobCount(), 2u);
      auto* later = new Work(&log, "later");
      scheduler->Queue(later);
      Dispatch();
      EXPECT_EQ(log, (std::vector<std::string>{"connect runs", "later"})) << "parked work waits";

      log.clear();
      Work* again = new Work(&log, "again");
      scheduler->Queue(again);
      connection->ReleaseWaitingJobs(true);
      EXPECT_EQ(log, (std::vector<std::string>{"first", "second"})) << "at once, in order, before queued work";
      EXPECT_EQ(first->GetState(), Kit::Job::kComplete);
      EXPECT_EQ(connection->GetWaitingJobCount(), 0u);

      log.clear();
      Work* failed = park("failed");
      connection->ReleaseWaitingJobs(false);
      EXPECT_EQ(failed->GetState(), Kit::Job::kComplete);
      Dispatch();
      EXPECT_EQ(log, (std::vector<std::string>{"again"})) << "failed work never runs";
      EXPECT_EQ(scheduler->GetQueuedCount(), 1u) << "only the connection job is left";
      for (Work* w : {first, second, later, again, failed}) w->ReleaseRef();
      connection->LetFinish();
      Dispatch();
    }
    Kit::Core::Release();
  });
}

// Three jobs in a row for one station: the first runs, the second waits and
// asks the first to end early, the third replaces the second, which goes
// without running. Another station's job runs beside them.
TEST(StationManager, OneJobRunsPerStationAndTheNewestWaits) {
  RunOnEe([] {
    Kit::Core::Acquire();
    std::vector<std::string> log;
    {
      StationManager manager;
      EXPECT_EQ(StationManager::GetInstance(), &manager);
      EXPECT_TRUE(manager.IsAKindOf("StationManager"));
      EXPECT_TRUE(manager.IsAKindOf("SystemComponent"));
      auto* a = new TestJob(7, &log, "A");
      auto* b = new TestJob(7, &log, "B");
      auto* c = new TestJob(7, &log, "C");
      auto* other = new TestJob(9, &log, "X");
      ASSERT_TRUE(manager.SubmitJob(a));
      ASSERT_TRUE(manager.SubmitJob(b));
      EXPECT_TRUE(a->IsCancellationRequested());
      EXPECT_EQ(manager.FindJob(7), b);
      ASSERT_TRUE(manager.SubmitJob(c));
      EXPECT_EQ(manager.FindJob(7), c);
      ASSERT_TRUE(manager.SubmitJob(other));
      Dispatch();
      EXPECT_EQ(log, (std::vector<std::string>{"B gone", "A runs", "X runs"}));
      EXPECT_EQ(manager.GetSlotCount(), 2u);

      log.clear();
      a->LetFinish();
      Dispatch();
      EXPECT_EQ(log, (std::vector<std::string>{"A gone", "C runs"})) << "the waiting job runs once A is gone";
      EXPECT_EQ(manager.FindJob(7), c);
      EXPECT_FALSE(c->IsCancellationRequested());
      c->LetFinish();
      other->LetFinish();
      Dispatch();
      EXPECT_EQ(manager.GetSlotCount(), 0u);
      EXPECT_EQ(manager.FindJob(7), nullptr);
    }
    EXPECT_EQ(StationManager::GetInstance(), nullptr);
    Kit::Core::Release();
  });
}

// Released early, a job hands its station on at once and neither a second
// release nor its end later changes anything; otherwise its destruction
// hands the station on.
TEST(StationManager, EachJobHandsItsStationOnOnce) {
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "released early" : "released when destroyed");
    RunOnEe([&] {
      Kit::Core::Acquire();
      std::vector<std::string> log;
      {
        StationManager manager;
        auto* a = new TestJob(7, &log, "A", early);
        auto* b = new TestJob(7, &log, "B");
        ASSERT_TRUE(manager.SubmitJob(a));
        ASSERT_TRUE(manager.SubmitJob(b));
        Dispatch();
        EXPECT_EQ(a->IsReleasedFromManager(), early);
        EXPECT_EQ(manager.FindJob(7), b);
        if (early) {
          EXPECT_EQ(log, (std::vector<std::string>{"A runs", "B runs"})) << "B runs while A still waits";
          auto* c = new TestJob(7, &log, "C");
          ASSERT_TRUE(manager.SubmitJob(c));
          a->ReleaseFromManager();
          a->LetFinish();
          Dispatch();
          EXPECT_EQ(log.back(), "A gone");
          EXPECT_EQ(manager.FindJob(7), c) << "C still waits behind B";
          EXPECT_TRUE(b->IsCancellationRequested());
          b->LetFinish();
          Dispatch();
          EXPECT_EQ(log.back(), "C runs");
          c->LetFinish();
        } else {
          EXPECT_EQ(log, (std::vector<std::string>{"A runs"}));
          a->LetFinish();
          Dispatch();
          EXPECT_EQ(log, (std::vector<std::string>{"A runs", "A gone", "B runs"}));
          b->LetFinish();
        }
        Dispatch();
        EXPECT_EQ(manager.GetSlotCount(), 0u);
      }
      Kit::Core::Release();
    });
  }
}

// A manager that goes first lets its waiting jobs go; running jobs that end
// later report to nobody.
TEST(StationManager, JobsOutliveTheirManagerSafely) {
  RunOnEe([] {
    Kit::Core::Acquire();
    std::vector<std::string> log;
    auto* manager = new StationManager;
    auto* a = new TestJob(7, &log, "A");
    ASSERT_TRUE(manager->SubmitJob(a));
    ASSERT_TRUE(manager->SubmitJob(new TestJob(7, &log, "B")));
    Dispatch();
    manager->ReleaseRef();
    EXPECT_EQ(log.back(), "B gone");
    EXPECT_EQ(StationManager::GetInstance(), nullptr);
    a->LetFinish();
    Dispatch();
    EXPECT_EQ(log.back(), "A gone");
    Kit::Core::Release();
  });
}

}  // namespace
