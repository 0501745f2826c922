// The kit's recursive lock. The owning thread may enter again; other threads
// block on a kit semaphore made on first contention. While the lock bypass
// switch (g_lockBypass) is set, Enter and Leave do nothing at all: the kit's
// single-threaded configuration.
#pragma once
#include <cstdint>
#include <mutex>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Semaphore;

class CriticalSection : public RootObject {
 public:
  static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  virtual ~CriticalSection();

  void Enter();
  // Releases one level; the owner's last leave frees the lock and wakes one
  // waiter. A leave by a thread that does not own the lock is ignored.
  void Leave();

  // The owner's kit thread ID (kNoOwner when free) and its depth.
  uint32_t GetOwner() const { return owner_; }
  uint32_t GetRecursionCount() const { return recursion_; }
  bool IsOwnedByCurrentThread() const;

 private:
  Semaphore* WaitObject();

  std::mutex state_;  // guards the fields below; never held across a wait
  Semaphore* semaphore_ = nullptr;
  uint32_t waiters_ = 0;
  uint32_t owner_ = kNoOwner;
  uint32_t recursion_ = 0;
};

// Holds a critical section for a scope.
class ScopedCS {
 public:
  explicit ScopedCS(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~ScopedCS() { cs_.Leave(); }
  ScopedCS(const ScopedCS&) = delete;
  ScopedCS& operator=(const ScopedCS&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace Kit
