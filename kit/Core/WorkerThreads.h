// A group of kit threads that repeat one work step. Each thread runs the
// start hook once, the work step while the group is running, then the end
// hook. States: 0 running, 1 stopping, 2 stopped (after construction).
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/MemoryManager.h"

namespace Kit {

class Thread;

class WorkerThreads : public RootObject {
 public:
  enum State : int { kRunning = 0, kStopping = 1, kStopped = 2 };
  // How often Stop looks whether the threads have ended.
  static constexpr uint32_t kStopCheckMs = 100;

  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  // Derived groups stop their threads in their own destructor, while their
  // work step still exists; this one stops whatever is left.
  virtual ~WorkerThreads();

  virtual void ThreadStart() {}
  virtual void WorkStep() = 0;
  virtual void ThreadEnd() {}

  // Starts n threads named "WorkerThread ID 1" .. n; false unless stopped.
  bool Start(uint32_t n);
  // Lets every thread end its step and waits for all of them; false unless
  // running, and refused (0xE000000E) on one of the group's own threads,
  // which would wait for itself.
  bool Stop();

  int GetState() const { return state_; }
  uint32_t GetThreadCount() const { return static_cast<uint32_t>(threads_.size()); }
  const Thread* GetThread(uint32_t i) const { return i < threads_.size() ? threads_[i] : nullptr; }
  // Whether the calling thread is one of the group's.
  bool IsCurrentThreadMember() const;

 private:
  static void Run(void* self);

  CriticalSection lock_;
  volatile int state_ = kStopped;
  std::vector<Thread*> threads_;
};

}  // namespace Kit
