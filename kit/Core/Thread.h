// Kit threads: console threads of the EE with a 16 KB stack at base priority
// 10, each with a name, and the process-wide threading settings that decide
// whether the kit runs threads at all.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"
#include "kit/Core/String.h"

namespace Kit {

class Semaphore;

// The kit threading settings, 1 unless changed: whether the kit runs its own
// threads (scheduler worker, transport), and whether it runs thread-safe
// (locks taken). A program that keeps everything on one thread sets both to 0
// before it starts the kit.
extern uint8_t g_useThreads;
extern uint8_t g_threadSafeOperation;

class Thread : public RootObject {
 public:
  static constexpr uint32_t kStackSize = 16 * 1024;
  static constexpr int kBasePriority = 10;
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
  using Entry = void (*)(void* arg);

  explicit Thread(const char* name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread must have finished (or never started) before it is deleted.
  ~Thread();

  // Creates and starts the console thread running entry(arg); false when the
  // kernel refuses.
  bool Launch(Entry entry, void* arg);
  // True once the thread's entry has returned.
  bool HasFinished() const;
  // Moves a launched thread from the base priority; false when it is not
  // running or the kernel refuses. The current priority, or -1.
  bool SetPriority(int priority);
  int GetPriority() const;
  // Whether the caller is this thread (by its console thread).
  bool IsCurrent() const;
  // The thread's kit thread ID, 0 until it has begun to run.
  uint32_t GetKitThreadId() const { return kitThreadId_; }
  const String& GetName() const { return name_; }

  // Sleeps the calling console thread for ms milliseconds of console time (0
  // yields to threads of the same priority).
  static void Sleep(uint32_t ms);
  // Waits at most ms milliseconds (kInfinite: without limit) for a count of
  // semaphore; true when one was taken.
  static bool WaitFor(Semaphore& semaphore, uint32_t ms);

 private:
  static void Body(void* self);

  String name_;
  void* stack_ = nullptr;
  int id_ = -1;
  Entry entry_ = nullptr;
  void* arg_ = nullptr;
  volatile uint32_t kitThreadId_ = 0;
};

}  // namespace Kit
