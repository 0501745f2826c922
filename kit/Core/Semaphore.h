// The kit's counting semaphore: a semaphore of the EE kernel with a maximum
// count of 64. Kit semaphores, and everything built on them (critical
// sections under contention, events, threads), are for console threads.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Semaphore : public RootObject {
 public:
  static constexpr int kMaxCount = 64;

  explicit Semaphore(int initialCount = 0);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  // Waits until a count is available and takes it; always true.
  bool Wait();
  // Takes a count when one is available, without waiting.
  bool TryWait();
  // Adds a count (a count already at the maximum stays there).
  void Signal();
  int GetId() const { return id_; }

 private:
  int id_;
};

}  // namespace Kit
