// Kit threads: worker thread groups, the scheduler with and without its
// worker thread, waits refused on a worker thread or timing out, and spin
// tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/Event.h"
#include "kit/Core/Job.h"
#include "kit/Core/SpinTest.h"
#include "kit/Core/ThreadVariable.h"
#include "kit/Core/WorkerThreads.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using kittest::NowMs;

namespace {

struct Hooks {
  int starts = 0;
  int steps = 0;
  int ends = 0;
  bool stopFromInside = true;
  uint32_t stopError = 0;
};

class Group : public Kit::WorkerThreads {
 public:
  explicit Group(Hooks* h) : h_(h) {}
  ~Group() override { Stop(); }
  void ThreadStart() override { ++h_->starts; }
  void WorkStep() override {
    if (h_->steps++ == 0) {
      // Stopping from inside would wait for itself.
      h_->stopFromInside = Stop();
      h_->stopError = Kit::SystemError::GetLastError();
    }
    Kit::Thread::Sleep(10);
  }
  void ThreadEnd() override { ++h_->ends; }

 private:
  Hooks* h_;
};

TEST(KitThreads, WorkerThreadsStartStopAndRefuseToStopFromInside) {
  RunOnEe([] {
    Hooks h;
    auto* group = new Group(&h);
    EXPECT_EQ(group->GetState(), Kit::WorkerThreads::kStopped);
    EXPECT_FALSE(group->Stop());
    EXPECT_TRUE(group->Start(2));
    EXPECT_EQ(group->GetState(), Kit::WorkerThreads::kRunning);
    ASSERT_EQ(group->GetThreadCount(), 2u);
    EXPECT_STREQ(group->GetThread(0)->GetName().CStr(), "WorkerThread ID 1");
    EXPECT_STREQ(group->GetThread(1)->GetName().CStr(), "WorkerThread ID 2");
    EXPECT_FALSE(group->Start(1));
    Kit::Thread::Sleep(50);
    EXPECT_EQ(h.starts, 2);
    EXPECT_GE(h.steps, 4);
    EXPECT_FALSE(h.stopFromInside);
    EXPECT_EQ(h.stopError, Kit::kErrInvalidOperation);
    EXPECT_FALSE(group->IsCurrentThreadMember());

    const int64_t before = NowMs();
    EXPECT_TRUE(group->Stop());
    EXPECT_EQ(group->GetState(), Kit::WorkerThreads::kStopped);
    EXPECT_EQ(h.ends, 2);
    // Stop looks every 100 ms.
    EXPECT_GE(NowMs() - before, 100);
    const int steps = h.steps;
    Kit::Thread::Sleep(50);
    EXPECT_EQ(h.steps, steps);

    // Started again, the destructor stops the threads.
    EXPECT_TRUE(group->Start(1));
    Kit::Thread::Sleep(20);
    delete group;
    EXPECT_EQ(h.ends, 3);
  });
}

// Records where it ran, and what a wait on another job answers there.
class ProbeJob : public Kit::Job {
 public:
  ProbeJob(Kit::Job* other) : Job("probe"), other_(other) {}
  void Execute() override {
    Kit::Scheduler* s = Kit::Scheduler::GetInstance();
    ranOn = Kit::GetThreadId();
    onWorker = s->IsWorkerThread();
    canWait = s->CanWaitInCurrentThread();
    Kit::SystemError::ClearLastError();
    if (other_) {
      waitAnswer = other_->Wait(10);
      waitError = Kit::SystemError::GetLastError();
    }
  }
  uint32_t ranOn = 0;
  bool onWorker = false;
  bool canWait = true;
  bool waitAnswer = true;
  uint32_t waitError = 0;

 private:
  Kit::Job* other_;
};

struct Configuration {
  const char* what;
  uint8_t useThreads;
  uint8_t threadSafe;
};

TEST(KitThreads, TheSchedulerInBothConfigurations) {
  const Configuration configurations[] = {{"worker thread, locks taken", 1, 1}, {"caller's thread, locks skipped", 0, 0}};
  RunOnEe([&] {
    for (const Configuration& c : configurations) {
      kittest::CoreScope scope;
      Kit::g_useThreads = c.useThreads;
      Kit::g_threadSafeOperation = c.threadSafe;
      Kit::g_lockBypass = c.threadSafe ? 0 : 1;
      Kit::Scheduler* s = scope.scheduler();
      if (c.useThreads) {
        ASSERT_TRUE(s->GetWorkerThreads()->Start(1)) << c.what;
      }
      EXPECT_EQ(s->CanWaitInCurrentThread(), c.useThreads == 1) << c.what;
      EXPECT_FALSE(s->IsWorkerThread());

      auto* later = new ProbeJob(nullptr);
      later->SetState(Kit::Job::kWaiting);
      later->SetDelay(1000);
      auto* probe = new ProbeJob(later);
      s->Queue(later);
      s->Queue(probe);
      // The waits: the probe runs (on the worker, or here inside the wait).
      EXPECT_TRUE(probe->Wait(500)) << c.what;
      EXPECT_EQ(probe->GetState(), Kit::Job::kComplete);
      EXPECT_EQ(probe->onWorker, c.useThreads == 1) << c.what;
      EXPECT_EQ(probe->ranOn != Kit::GetThreadId(), c.useThreads == 1) << c.what;
      EXPECT_FALSE(probe->canWait) << c.what;
      if (c.useThreads) {
        // Blocking on a worker thread is refused outright.
        EXPECT_FALSE(probe->waitAnswer);
        EXPECT_EQ(probe->waitError, Kit::kErrInvalidWait);
      } else {
        // Without workers, a wait inside a job runs the scheduler and times out.
        EXPECT_FALSE(probe->waitAnswer);
        EXPECT_EQ(probe->waitError, Kit::kErrTimeout);
      }
      // A wait that times out records 0xE000000C after its time, on the
      // virtual clock.
      Kit::SystemError::ClearLastError();
      const int64_t before = NowMs();
      EXPECT_FALSE(later->Wait(50)) << c.what;
      EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrTimeout) << c.what;
      EXPECT_GE(NowMs() - before, 50) << c.what;
      EXPECT_LT(NowMs() - before, 60) << c.what;
      // 0 only looks.
      Kit::SystemError::ClearLastError();
      EXPECT_FALSE(later->Wait(0));
      EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
      EXPECT_TRUE(later->Wait(Kit::Job::kInfinite)) << c.what;
      EXPECT_TRUE(probe->Wait(0));
      probe->ReleaseRef();
      later->ReleaseRef();
    }
  });
}

struct Signaller {
  Kit::Event* event;
  uint32_t afterMs;
};

TEST(KitThreads, EventsWakeAWaitOnTheirList) {
  RunOnEe([] {
    Kit::EventHandlerList list;
    Kit::Event first(&list);
    Kit::Event second(&list);
    EXPECT_FALSE(first.IsSignalled());
    EXPECT_EQ(list.Wait(0), nullptr);  // polls
    // Nothing signalled: the wait ends at its time-out.
    int64_t before = NowMs();
    EXPECT_EQ(list.Wait(30), nullptr);
    EXPECT_GE(NowMs() - before, 30);
    EXPECT_LT(NowMs() - before, 32);
    // Another thread signals the second event after 20 ms.
    Signaller s{&second, 20};
    before = NowMs();
    {
      kittest::ConsoleThread thread(
          [](void* arg) {
            auto* s = static_cast<Signaller*>(arg);
            Kit::Thread::Sleep(s->afterMs);
            s->event->Signal();
          },
          &s);
      EXPECT_EQ(list.Wait(Kit::EventHandlerList::kInfinite), &second);
      EXPECT_GE(NowMs() - before, 20);
      EXPECT_LT(NowMs() - before, 22);
    }
    // It stays signalled until reset.
    EXPECT_EQ(list.Wait(0), &second);
    second.Reset();
    EXPECT_EQ(list.Wait(0), nullptr);
  });
}

TEST(KitThreads, SpinTestsEndAtTheirTimeOut) {
  RunOnEe([] {
    kittest::Captured lines(Kit::EventLog::GetInstance());
    for (bool signalError : {false, true}) {
      Kit::SystemError::ClearLastError();
      lines.lines.clear();
      const int64_t start = NowMs();
      Kit::SpinTest spin(10, 50);
      if (signalError) spin.SignalErrorOnTimeout();
      EXPECT_EQ(spin.GetRemainingTime(), 50u);
      int trues = 0;
      while (spin.Continue("Net.cpp", 12, "ready")) ++trues;
      EXPECT_EQ(trues, 4);
      EXPECT_GE(NowMs() - start, 50);
      EXPECT_LT(NowMs() - start, 52);
      EXPECT_EQ(spin.GetRemainingTime(), 0u);
      if (signalError) {
        EXPECT_TRUE(lines.lines.empty());
        EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrTimeout);
      } else {
        const std::vector<std::string> expect = {
            "PID:unknown|CID:unknown|Warning|Timeout occured waiting to satisfy ready, at <Net.cpp,12>"};
        EXPECT_EQ(lines.lines, expect);
        EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
      }
    }
    // No time-out: it goes on.
    Kit::SpinTest endless(10, Kit::SpinTest::kNoTimeout);
    EXPECT_EQ(endless.GetRemainingTime(), Kit::SpinTest::kNoTimeout);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(endless.Continue("x", 1, "y"));
  });
}

TEST(KitThreads, ASpinTestRunsDueJobsWithoutWorkerThreads) {
  RunOnEe([] {
    kittest::CoreScope scope;
    bool flag = false;
    struct SetFlag : Kit::Job {
      explicit SetFlag(bool* f) : Job("flag"), f(f) {}
      void Execute() override { *f = true; }
      bool* f;
    };
    auto* j = new SetFlag(&flag);
    j->SetState(Kit::Job::kWaiting);
    j->SetDelay(25);
    scope.scheduler()->Queue(j);
    j->ReleaseRef();
    Kit::SpinTest spin(10, 100);
    EXPECT_TRUE(KIT_SPIN_UNTIL(spin, flag));
    EXPECT_GT(spin.GetRemainingTime(), 50u);
  });
}

}  // namespace
