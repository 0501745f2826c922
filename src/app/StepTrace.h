// The start-up, shutdown and per-frame steps as they run: each names itself
// before it runs to an observer, when one is installed (tests record the
// order; nothing is recorded otherwise).
#pragma once

namespace app {

using StepObserver = void (*)(const char* step);

// Installs the observer (null: none); returns the one installed before.
StepObserver SetStepObserver(StepObserver observer);
// Tells the observer, if any, that step is about to run.
void NoteStep(const char* step);

// A named step of a table that the application runs in order.
template <class Fn>
struct Step {
  const char* name;
  Fn run;
};

}  // namespace app
