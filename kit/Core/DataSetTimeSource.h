// The time that stamps datasets: a process-wide function that the session
// clock installs once a session has a clock. Until then (and after it is
// removed) datasets are stamped with time 0.
#pragma once
#include "kit/Core/Time.h"

namespace Kit {

class DataSetTimeSource {
 public:
  using Function = Time (*)();
  // Installs source (null removes it).
  static void Install(Function source);
  static Function Get();
  // The installed source's time, or time 0.
  static Time GetTime();
};

}  // namespace Kit
