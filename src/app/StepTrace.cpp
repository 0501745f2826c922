#include "app/StepTrace.h"

namespace app {
namespace {

StepObserver s_observer = nullptr;

}  // namespace

StepObserver SetStepObserver(StepObserver observer) {
  const StepObserver previous = s_observer;
  s_observer = observer;
  return previous;
}

void NoteStep(const char* step) {
  if (s_observer) s_observer(step);
}

}  // namespace app
