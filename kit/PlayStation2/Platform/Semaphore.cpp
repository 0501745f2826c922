#include "kit/Core/Semaphore.h"

#include "console/ee/Kernel.h"

namespace Kit {

Semaphore::Semaphore(int initialCount) {
  SemaParam p{};
  p.maxCount = kMaxCount;
  p.initCount = initialCount < 0 ? 0 : (initialCount > kMaxCount ? kMaxCount : initialCount);
  id_ = CreateSema(&p);
}

Semaphore::~Semaphore() {
  if (id_ >= 0) DeleteSema(id_);
}

bool Semaphore::Wait() {
  WaitSema(id_);
  return true;
}

bool Semaphore::TryWait() { return PollSema(id_) >= 0; }

void Semaphore::Signal() { SignalSema(id_); }

}  // namespace Kit
