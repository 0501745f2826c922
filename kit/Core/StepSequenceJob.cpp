#include "kit/Core/StepSequenceJob.h"

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"

namespace Kit {
namespace {

// Continues the job once, when the call first ends; holds a reference to the
// job until then (or until the context drops its callbacks).
class Continuation : public CallbackRoot {
 public:
  Continuation(StepSequenceJob* job, const StepSequenceJob::Step& next) : job_(job), next_(next) { job_->AcquireRef(); }
  ~Continuation() override {
    if (job_) job_->ReleaseRef();
  }
  void Call() override {
    StepSequenceJob* job = job_;
    if (!job) return;
    job_ = nullptr;
    job->Continue(next_);
    job->ReleaseRef();
  }

 private:
  StepSequenceJob* job_;
  StepSequenceJob::Step next_;
};

}  // namespace

StepSequenceJob::StepSequenceJob(const char* name, uint32_t traceCategory) : Job(name, traceCategory) {}

void StepSequenceJob::Execute() {
  const uint32_t category = GetTraceCategory();
  Trace(category);
  while (GetState() == kRunning) {
    PreStep();
    const Step step = step_;
    if (!step.method) {
      SetState(kComplete);
      break;
    }
    (this->*step.method)();
    ++stepCount_;
    if (category != 0) TraceLog::Trace(category, "%s", step.name);
  }
}

void StepSequenceJob::AddCompletionCallback(CallContext* context, const Step& next) {
  if (!context) return;
  ScopedSchedulerLock hold;
  if (CallContext::IsFinal(context->GetState())) {
    // Inside one of its own steps the job simply goes on with next.
    if (GetState() == kRunning) {
      SetStep(next);
    } else {
      Continue(next);
    }
    return;
  }
  SetState(kSuspended);
  context->AddCompletionCallback(new Continuation(this, next));
}

void StepSequenceJob::Continue(const Step& next) {
  SetStep(next);
  SetState(kReady);
  if (Scheduler* scheduler = Scheduler::GetInstance()) scheduler->Queue(this);
}

}  // namespace Kit
