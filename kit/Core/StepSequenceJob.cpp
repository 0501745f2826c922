#include "kit/Core/StepSequenceJob.h"

#include "kit/Core/Log.h"

namespace Kit {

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

}  // namespace Kit
