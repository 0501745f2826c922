// The kit's memory: every kit allocation goes through the default memory
// manager, which counts blocks under its own lock and takes them from the
// installed hooks (the engine glue's "KitData" heap), or from the engine's
// default allocator in the network category when no hooks are installed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Kit {

// Instruction types: what a block is for (tags only).
enum AllocationType : int {
  kAllocBuffer = 1,
  kAllocObject = 3,
  kAllocContainer = 7,
  kAllocCodecState = 8,
  kAllocArray = 9,
  kAllocArrayLegacy = 10,
};

// The process-wide lock bypass switch: while it is non-zero every kit lock
// is skipped (the non-thread-safe configuration).
extern uint8_t g_lockBypass;

class MemoryManager {
 public:
  using AllocHook = void* (*)(size_t size);
  using FreeHook = void (*)(void* block);

  MemoryManager() = default;
  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;
  virtual ~MemoryManager() = default;
  virtual void EnterLock();
  virtual void LeaveLock();

  static MemoryManager* GetDefaultMemoryManager();
  // A block of size bytes, or null; file and line are tags only.
  static void* Allocate(MemoryManager* manager, size_t size, const char* file, int line, int type);
  // Frees a block; a null block is ignored.
  static void Free(MemoryManager* manager, void* block, int type);

  // Where blocks come from; both null restores the engine allocator.
  static void SetHooks(AllocHook alloc, FreeHook free);

  uint32_t GetBlockCount() const { return blockCount_; }

 private:
  std::mutex lock_;  // serves console threads and host threads alike
  uint32_t blockCount_ = 0;
};

// Base of kit objects: allocated through the default memory manager.
class RootObject {
 public:
  static void* operator new(size_t size);
  static void* operator new(size_t size, const char* file, int line);
  static void operator delete(void* p);
  static void operator delete(void* p, const char* file, int line);
  static void* operator new[](size_t size);
  static void operator delete[](void* p);
};

// The engine allocator's network category, for blocks the hooks do not give.
void* EngineAllocate(size_t size);
void EngineFree(void* block);

}  // namespace Kit
