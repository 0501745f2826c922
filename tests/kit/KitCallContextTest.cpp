// Call contexts: every state move, Start, Reset, Cancel, the flags, the
// completion callbacks and hooks, Wait in both threading configurations, and
// step-sequence jobs that continue when a call ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/Callback.h"
#include "kit/Core/StepSequenceJob.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Kit::CallContext;
using kittest::NowMs;

namespace {

std::vector<std::string>* g_log = nullptr;

class Probe : public CallContext {
 public:
  explicit Probe(std::vector<std::string>* log) : log_(log) {}
  ~Probe() override { log_->push_back("destroyed"); }
  void Note(const char* what) { log_->push_back(what); }

 protected:
  void OnStateChange(int from, int to) override { log_->push_back("change " + std::to_string(from) + ">" + std::to_string(to)); }
  void OnCompletion() override { log_->push_back("completion hook"); }

 private:
  std::vector<std::string>* log_;
};

// Drives a fresh context to state through legal moves.
void DriveTo(CallContext& c, int state) {
  if (state == CallContext::kAvailable) return;
  ASSERT_TRUE(c.SetState(CallContext::kCallInProgress));
  if (state != CallContext::kCallInProgress) {
    ASSERT_TRUE(c.SetState(state));
  }
}

TEST(KitCallContext, EveryStateMove) {
  // allowed[from][to]
  const bool allowed[5][5] = {
      {false, true, false, false, false},
      {false, false, true, true, true},
      {true, false, false, false, false},
      {true, false, false, false, false},
      {true, false, false, false, false},
  };
  RunOnEe([&] {
    kittest::CoreScope scope;
    for (int from = 0; from < 5; ++from) {
      for (int to = 0; to < 5; ++to) {
        CallContext c;
        DriveTo(c, from);
        const uint32_t outcome = c.GetOutcome().GetCode();
        Kit::SystemError::ClearLastError();
        EXPECT_EQ(c.SetState(to, Kit::Result(0x00010001u)), allowed[from][to]) << from << ">" << to;
        if (allowed[from][to]) {
          EXPECT_EQ(c.GetState(), to);
          // Entering Available resets the outcome.
          EXPECT_EQ(c.GetOutcome().GetCode(), to == 0 ? 0x80010001u : 0x00010001u) << from << ">" << to;
        } else {
          EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrInvalidOperation) << from << ">" << to;
          EXPECT_EQ(c.GetState(), from);
          EXPECT_EQ(c.GetOutcome().GetCode(), outcome);
        }
      }
    }
  });
}

TEST(KitCallContext, StartAndReset) {
  RunOnEe([] {
    kittest::CoreScope scope;
    std::vector<std::string> log;
    auto* c = new Probe(&log);
    EXPECT_EQ(c->GetState(), CallContext::kAvailable);
    EXPECT_EQ(c->GetOutcome().GetCode(), 0x80010001u);
    EXPECT_EQ(c->GetFlags(), 0u);
    EXPECT_TRUE(c->Reset());  // Available stays
    EXPECT_TRUE(c->Start());
    EXPECT_EQ(c->GetState(), CallContext::kCallInProgress);
    EXPECT_FALSE(c->Start());
    Kit::SystemError::ClearLastError();
    EXPECT_FALSE(c->Reset());
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrInvalidOperation);
    c->AddCompletionCallback(new Kit::Callback<Probe, const char*>(c, &Probe::Note, "callback"));
    c->SetState(CallContext::kCallSuccess, Kit::Result(0x00010001u));
    // Start resets a completed context, dropping its callbacks.
    EXPECT_TRUE(c->Start());
    EXPECT_EQ(c->GetOutcome().GetCode(), 0x80010001u);
    log.clear();
    c->SetState(CallContext::kCallFailure, Kit::Result(0x80030001u));
    const std::vector<std::string> noCallback = {"change 1>3", "completion hook"};
    EXPECT_EQ(log, noCallback);
    EXPECT_TRUE(c->Reset());
    EXPECT_EQ(c->GetState(), CallContext::kAvailable);
    EXPECT_EQ(c->GetOutcome().GetCode(), 0x80010001u);
    c->ReleaseRef();
  });
}

TEST(KitCallContext, FinalStatesRunCallbacksThenTheHookThenRelease) {
  RunOnEe([] {
    kittest::CoreScope scope;
    std::vector<std::string> log;
    g_log = &log;
    auto* c = new Probe(&log);
    c->Start();
    c->AddCompletionCallback(new Kit::Callback<Probe, const char*>(c, &Probe::Note, "back 1"));
    c->AddCompletionCallback(new Kit::Callback<Probe, const char*>(c, &Probe::Note, "back 2"));
    c->AddCompletionCallback(new Kit::Callback<Probe, const char*>(c, &Probe::Note, "front"), true);
    c->AddCompletionCallback([](CallContext* ctx) { g_log->push_back("function " + std::to_string(ctx->GetState())); });
    c->SetFlag(CallContext::kReleaseOnCompletion);
    c->AcquireRef();  // the test's; the flag releases the other
    log.clear();
    c->SetState(CallContext::kCallSuccess, Kit::Result(0x00010001u));
    const std::vector<std::string> expect = {"change 1>2", "front", "back 1", "back 2", "function 2", "completion hook"};
    EXPECT_EQ(log, expect);
    EXPECT_EQ(c->GetRefCount(), 1);
    c->ReleaseRef();
    EXPECT_EQ(log.back(), "destroyed");
    g_log = nullptr;
  });
}

// A callback that resets its context clears the callbacks after it: they
// are not run, and none is freed while the run still walks them.
TEST(KitCallContext, ACallbackThatResetsTheContextEndsTheRun) {
  RunOnEe([] {
    kittest::CoreScope scope;
    std::vector<std::string> log;
    g_log = &log;
    Probe c(&log);
    c.Start();
    c.AddCompletionCallback(new Kit::Callback<Probe, const char*>(&c, &Probe::Note, "first"));
    c.AddCompletionCallback([](CallContext* ctx) {
      g_log->push_back("resetting");
      EXPECT_TRUE(ctx->Reset());
    });
    c.AddCompletionCallback(new Kit::Callback<Probe, const char*>(&c, &Probe::Note, "after the reset"));
    log.clear();
    c.SetState(CallContext::kCallSuccess, Kit::Result(0x00010001u));
    const std::vector<std::string> expect = {"change 1>2", "first", "resetting", "change 2>0", "completion hook"};
    EXPECT_EQ(log, expect);
    EXPECT_EQ(c.GetState(), CallContext::kAvailable);
    g_log = nullptr;
  });
}

TEST(KitCallContext, FlagsAndTheirCheck) {
  struct Case {
    uint32_t flags;
    bool check;
  };
  const Case cases[] = {{0, true}, {0x8, false}, {0x4, true}, {0xC, true}, {0x2 | 0x8, false}};
  for (const Case& k : cases) {
    CallContext c;
    c.SetFlag(k.flags);
    EXPECT_EQ(c.CheckFlags(), k.check) << k.flags;
  }
  CallContext c;
  c.SetFlag(0x6);
  EXPECT_TRUE(c.IsFlagSet(0x2));
  EXPECT_TRUE(c.IsFlagSet(0x6));
  EXPECT_FALSE(c.IsFlagSet(0x3));  // every bit of the mask
  c.ClearFlag(0x4);
  EXPECT_EQ(c.GetFlags(), 0x2u);
}

TEST(KitCallContext, Cancel) {
  RunOnEe([] {
    kittest::CoreScope scope;
    std::vector<std::string> log;
    // Completed: true at once, nothing changes.
    auto* done = new Probe(&log);
    DriveTo(*done, CallContext::kCallFailure);
    EXPECT_TRUE(done->Cancel(CallContext::kCallCancelled));
    EXPECT_EQ(done->GetState(), CallContext::kCallFailure);
    // In progress without a hook: false, unchanged.
    auto* bare = new Probe(&log);
    bare->Start();
    EXPECT_FALSE(bare->Cancel(CallContext::kCallCancelled));
    EXPECT_EQ(bare->GetState(), CallContext::kCallInProgress);
    // With a hook: the final state, 0x80010001, then the hook; also when the
    // move releases the context (flag 0x2).
    auto* hooked = new Probe(&log);
    hooked->Start();
    hooked->SetState(CallContext::kCallInProgress);  // refused, stays in progress
    hooked->SetCancellationCallback(new Kit::Callback<Probe, const char*>(hooked, &Probe::Note, "cancel hook"));
    hooked->SetFlag(CallContext::kReleaseOnCompletion);
    log.clear();
    EXPECT_TRUE(hooked->Cancel(CallContext::kCallCancelled));
    const std::vector<std::string> expect = {"change 1>4", "completion hook", "cancel hook", "destroyed"};
    EXPECT_EQ(log, expect);
    // Destroying a context in progress cancels it.
    log.clear();
    bare->AddCompletionCallback([](CallContext* ctx) { g_log->push_back("ended " + std::to_string(ctx->GetState())); });
    g_log = &log;
    bare->ReleaseRef();
    g_log = nullptr;
    // (the derived part goes first; the kit's part then ends the call)
    const std::vector<std::string> ended = {"destroyed", "ended 4"};
    EXPECT_EQ(log, ended);
    done->ReleaseRef();
  });
}

// Ends a call when it runs.
class Finisher : public Kit::Job {
 public:
  Finisher(CallContext* c, uint32_t delay) : Job("finisher"), c_(c) {
    SetState(kWaiting);
    SetDelay(delay);
  }
  void Execute() override {
    c_->SetState(CallContext::kCallSuccess, Kit::Result(0x00010001u));
    ranOnWorker = Kit::Scheduler::GetInstance()->IsWorkerThread();
  }
  bool ranOnWorker = false;

 private:
  CallContext* c_;
};

// Waits on a call from inside a job.
class Waiter : public Kit::Job {
 public:
  explicit Waiter(CallContext* c) : Job("waiter"), c_(c) {}
  void Execute() override {
    Kit::SystemError::ClearLastError();
    answer = c_->Wait(10);
    error = Kit::SystemError::GetLastError();
  }
  bool answer = true;
  uint32_t error = 0;

 private:
  CallContext* c_;
};

TEST(KitCallContext, WaitInBothConfigurations) {
  RunOnEe([] {
    for (bool threads : {false, true}) {
      kittest::CoreScope scope;
      Kit::Scheduler* s = scope.scheduler();
      Kit::g_lockBypass = threads ? 0 : 1;
      if (threads) {
        ASSERT_TRUE(s->GetWorkerThreads()->Start(1));
      }
      CallContext c;
      c.Start();
      // 0 only looks.
      Kit::SystemError::ClearLastError();
      int64_t before = NowMs();
      EXPECT_FALSE(c.Wait(0));
      EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
      // A time-out records 0xE000000C.
      EXPECT_FALSE(c.Wait(50));
      EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::kErrTimeout);
      EXPECT_GE(NowMs() - before, 50);
      // The call ends at 30 ms: on the worker, or inside this wait.
      auto* finisher = new Finisher(&c, 30);
      auto* waiter = new Waiter(&c);
      s->Queue(waiter);
      s->Queue(finisher);
      before = NowMs();
      EXPECT_TRUE(c.Wait(1000)) << threads;
      EXPECT_GE(NowMs() - before, 30);
      EXPECT_LT(NowMs() - before, 40);
      EXPECT_EQ(c.GetState(), CallContext::kCallSuccess);
      EXPECT_EQ(finisher->ranOnWorker, threads);
      EXPECT_TRUE(waiter->Wait(100));
      EXPECT_FALSE(waiter->answer);
      // On a worker thread the wait is refused; without workers the job's
      // wait ran the scheduler and timed out before the finisher was due.
      EXPECT_EQ(waiter->error, threads ? Kit::kErrInvalidWait : Kit::kErrTimeout);
      finisher->ReleaseRef();
      waiter->ReleaseRef();
    }
  });
}

class CallerJob : public Kit::StepSequenceJob {
 public:
  explicit CallerJob(CallContext* c) : StepSequenceJob("CallerJob", 0x4000), c_(c) { SetStep(KIT_STEP(CallerJob, Call)); }
  void Call() {
    c_->Start();
    AddCompletionCallback(c_, KIT_STEP(CallerJob, Done));
  }
  void Done() {
    seen = c_->GetState();
    SetState(kComplete);
  }
  int seen = -1;

 private:
  CallContext* c_;
};

TEST(KitCallContext, StepSequenceJobsContinueWhenTheirCallEnds) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    kittest::Captured lines(Kit::TraceLog::GetInstance());
    Kit::TraceLog::GetInstance()->SetFlags(0x4000);
    CallContext c;
    auto* job = new CallerJob(&c);
    s->Queue(job);
    Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    EXPECT_EQ(job->GetState(), Kit::Job::kSuspended);
    EXPECT_EQ(job->GetRefCount(), 3);  // test, scheduler, continuation
    Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    EXPECT_EQ(job->GetState(), Kit::Job::kSuspended);
    c.SetState(CallContext::kCallFailure, Kit::Result(0x80010004u));
    EXPECT_EQ(job->GetState(), Kit::Job::kReady);
    Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    EXPECT_EQ(job->GetState(), Kit::Job::kComplete);
    EXPECT_EQ(job->seen, CallContext::kCallFailure);
    EXPECT_EQ(job->GetRefCount(), 1);
    const std::string p = "PID:unknown|CID:unknown|";
    const std::vector<std::string> expect = {p + "Job/CallerJob: Running, run 1", p + "CallerJob::Call",
                                             p + "Job/CallerJob: Running, run 2", p + "CallerJob::Done"};
    EXPECT_EQ(lines.lines, expect);
    // The continuation ran once: the call's next end does not wake the job.
    c.Reset();
    c.Start();
    c.SetState(CallContext::kCallSuccess);
    EXPECT_EQ(job->GetState(), Kit::Job::kComplete);
    job->ReleaseRef();

    // A call that has already ended continues the job at once.
    CallContext ended;
    ended.Start();
    ended.SetState(CallContext::kCallSuccess);
    struct Late : Kit::StepSequenceJob {
      explicit Late(CallContext* c) : StepSequenceJob("Late"), c(c) { SetStep(KIT_STEP(Late, Wait)); }
      void Wait() { AddCompletionCallback(c, KIT_STEP(Late, Done)); }
      void Done() { SetState(kComplete); }
      CallContext* c;
    };
    auto* late = new Late(&ended);
    s->Queue(late);
    Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    EXPECT_EQ(late->GetState(), Kit::Job::kComplete);
    EXPECT_EQ(late->GetStepCount(), 2u);
    late->ReleaseRef();
  });
}

}  // namespace
