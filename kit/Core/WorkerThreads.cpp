#include "kit/Core/WorkerThreads.h"

#include <cstdio>

#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"
#include "kit/Core/ThreadVariable.h"

namespace Kit {

WorkerThreads::~WorkerThreads() { Stop(); }

bool WorkerThreads::IsCurrentThreadMember() const {
  const uint32_t self = GetThreadId();
  for (const Thread* t : threads_)
    if (t->GetKitThreadId() == self) return true;
  return false;
}

void WorkerThreads::Run(void* self) {
  auto* group = static_cast<WorkerThreads*>(self);
  group->ThreadStart();
  while (group->state_ == kRunning) group->WorkStep();
  group->ThreadEnd();
}

bool WorkerThreads::Start(uint32_t n) {
  ScopedCS hold(lock_);
  if (state_ != kStopped) return false;
  state_ = kRunning;
  for (uint32_t i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "WorkerThread ID %u", i);
    auto* t = new Thread(name);
    threads_.push_back(t);
    t->Launch(&WorkerThreads::Run, this);
  }
  return true;
}

bool WorkerThreads::Stop() {
  if (IsCurrentThreadMember()) {
    SystemError::SignalError(kErrInvalidOperation);
    return false;
  }
  ScopedCS hold(lock_);
  if (state_ != kRunning) return false;
  state_ = kStopping;
  for (Thread* t : threads_) {
    while (!t->HasFinished()) Thread::Sleep(kStopCheckMs);
    delete t;
  }
  threads_.clear();
  state_ = kStopped;
  return true;
}

}  // namespace Kit
