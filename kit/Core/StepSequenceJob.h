// A job that runs as a sequence of named steps. While the job is Running,
// Execute calls its current step again and again; a step chooses the next
// step, makes the job Waiting (with a delay) or Suspended to pause it, or
// Complete when it is done. Each step is traced as "Class::Step" under the
// job's trace category.
#pragma once
#include <cstdint>

#include "kit/Core/Job.h"

namespace Kit {

class CallContext;

class StepSequenceJob : public Job {
 public:
  using StepMethod = void (StepSequenceJob::*)();
  struct Step {
    StepMethod method = nullptr;
    const char* name = "";
  };

  StepSequenceJob(const char* name, uint32_t traceCategory = 0);

  // Traces the job once, then runs steps while the job stays Running. A job
  // without a step completes.
  void Execute() override;

  // Waits on a call: suspends the job until context ends, then continues at
  // next, made Ready and queued again. A call that has already ended
  // continues the job at once. The job stays alive while it waits.
  void AddCompletionCallback(CallContext* context, const Step& next);
  using Job::AddCompletionCallback;
  // Continues at next: Ready and queued.
  void Continue(const Step& next);

  void SetStep(const Step& step) { step_ = step; }
  const Step& GetStep() const { return step_; }
  uint32_t GetStepCount() const { return stepCount_; }

 private:
  Step step_;
  uint32_t stepCount_ = 0;
};

}  // namespace Kit

// The step Method of step-sequence job class Class, named "Class::Method".
#define KIT_STEP(Class, Method) \
  ::Kit::StepSequenceJob::Step { static_cast<::Kit::StepSequenceJob::StepMethod>(&Class::Method), #Class "::" #Method }
