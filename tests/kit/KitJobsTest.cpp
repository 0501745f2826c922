// Jobs: state flow and names, run counts, after-run operations, completion
// callbacks, method-call jobs and the step traces of step-sequence jobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Core/Callback.h"
#include "kit/Core/Job.h"
#include "kit/Core/StepSequenceJob.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;

namespace {

// Runs `again` times Ready, then stays Running (the after-run completes it).
class CountingJob : public Kit::Job {
 public:
  CountingJob(int again, std::vector<int>* statesSeen) : Job("counting"), again_(again), seen_(statesSeen) {}
  void Execute() override {
    seen_->push_back(GetState());
    if (again_-- > 0) SetState(kReady);
  }

 private:
  int again_;
  std::vector<int>* seen_;
};

struct Listener {
  std::vector<std::string> calls;
  void Done(const char* tag) { calls.push_back(tag); }
};

TEST(KitJobs, StateNamesAndANewJobIsReady) {
  const char* names[] = {"Waiting", "Suspended", "Ready", "Running", "Complete", "Unknown"};
  for (int s = 0; s <= 5; ++s) EXPECT_STREQ(Kit::Job::GetStateName(s), names[s]);
  std::vector<int> seen;
  auto* j = new CountingJob(0, &seen);
  EXPECT_EQ(j->GetState(), Kit::Job::kReady);
  EXPECT_EQ(j->GetRunCount(), 0u);
  j->ReleaseRef();
}

TEST(KitJobs, RunsCountAndTheAfterRunCompletesAJobStillRunning) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    std::vector<int> seen;
    auto* j = new CountingJob(2, &seen);
    Listener listener;
    j->AddCompletionCallback(new Kit::Callback<Listener, const char*>(&listener, &Listener::Done, "first"));
    j->AddCompletionCallback(new Kit::Callback2<Listener, const char*>(&listener, &Listener::Done, "second"));
    s->Queue(j);
    for (int i = 0; i < 3; ++i) Kit::Scheduler::Dispatch(s, Kit::Scheduler::kNoTimeout, 0);
    const std::vector<int> running = {Kit::Job::kRunning, Kit::Job::kRunning, Kit::Job::kRunning};
    EXPECT_EQ(seen, running);
    EXPECT_EQ(j->GetRunCount(), 3u);
    EXPECT_EQ(j->GetState(), Kit::Job::kComplete);
    const std::vector<std::string> once = {"first", "second"};
    EXPECT_EQ(listener.calls, once);
    // Complete again: the callbacks do not run twice.
    j->SetState(Kit::Job::kComplete);
    EXPECT_EQ(listener.calls, once);
    j->ReleaseRef();
  });
}

TEST(KitJobs, MethodCallJobsCallTheirMethodOnEveryRun) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    Listener listener;
    auto* once = new Kit::MethodCallJob<Listener, const char*>("once", &listener, &Listener::Done, "once");
    auto* tick = new Kit::MethodCallJob<Listener, const char*, Kit::PeriodicJob>("tick", &listener, &Listener::Done, "tick");
    tick->SetPeriod(10);
    s->Queue(once);
    s->Queue(tick);
    while (tick->GetRunCount() < 3) Kit::Scheduler::Dispatch(s, 10, 0);
    const std::vector<std::string> expect = {"once", "tick", "tick", "tick"};
    EXPECT_EQ(listener.calls, expect);
    EXPECT_EQ(once->GetState(), Kit::Job::kComplete);
    EXPECT_EQ(tick->GetState(), Kit::Job::kWaiting);
    tick->SetPeriod(0);  // its next run is its last
    while (tick->GetState() != Kit::Job::kComplete) Kit::Scheduler::Dispatch(s, 10, 0);
    EXPECT_EQ(tick->GetRunCount(), 4u);
    once->ReleaseRef();
    tick->ReleaseRef();
  });
}

class JobX : public Kit::StepSequenceJob {
 public:
  JobX() : StepSequenceJob("JobX", 0x4000) { SetStep(KIT_STEP(JobX, StepA)); }
  void PreStep() override { ++preSteps; }
  void StepA() { SetStep(KIT_STEP(JobX, StepB)); }
  void StepB() {
    // Pauses: the job waits 10 ms and continues at StepC.
    SetStep(KIT_STEP(JobX, StepC));
    SetDelay(10);
    SetState(kWaiting);
  }
  void StepC() { SetState(kComplete); }
  int preSteps = 0;
};

TEST(KitJobs, StepSequenceJobsTraceOnceThenEachStep) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::Scheduler* s = scope.scheduler();
    kittest::Captured lines(Kit::TraceLog::GetInstance());
    Kit::TraceLog::GetInstance()->SetFlags(0x4000);
    auto* job = new JobX;
    s->Queue(job);
    while (job->GetState() != Kit::Job::kComplete) Kit::Scheduler::Dispatch(s, 10, 0);
    const std::string p = "PID:unknown|CID:unknown|";
    const std::vector<std::string> expect = {p + "Job/JobX: Running, run 1", p + "JobX::StepA", p + "JobX::StepB",
                                             p + "Job/JobX: Running, run 2", p + "JobX::StepC"};
    EXPECT_EQ(lines.lines, expect);
    EXPECT_EQ(job->GetStepCount(), 3u);
    EXPECT_EQ(job->preSteps, 3);
    job->ReleaseRef();

    // Without the flags nothing is traced; a job without a step completes.
    Kit::TraceLog::GetInstance()->SetFlags(0);
    lines.lines.clear();
    auto* again = new JobX;
    auto* empty = new Kit::StepSequenceJob("empty", 0x4000);
    s->Queue(again);
    s->Queue(empty);
    while (again->GetState() != Kit::Job::kComplete) Kit::Scheduler::Dispatch(s, 10, 0);
    EXPECT_TRUE(lines.lines.empty());
    EXPECT_EQ(empty->GetState(), Kit::Job::kComplete);
    EXPECT_EQ(empty->GetStepCount(), 0u);
    again->ReleaseRef();
    empty->ReleaseRef();
  });
}

}  // namespace
