#include "kit/Core/MemoryManager.h"

#include <new>


namespace Kit {

uint8_t g_lockBypass = 0;

namespace {

MemoryManager::AllocHook s_allocHook = nullptr;
MemoryManager::FreeHook s_freeHook = nullptr;

}  // namespace

void MemoryManager::EnterLock() {
  if (!g_lockBypass) lock_.lock();
}

void MemoryManager::LeaveLock() {
  if (!g_lockBypass) lock_.unlock();
}

MemoryManager* MemoryManager::GetDefaultMemoryManager() {
  static MemoryManager* manager = new MemoryManager;  // lives as long as the process
  return manager;
}

void MemoryManager::SetHooks(AllocHook alloc, FreeHook free) {
  s_allocHook = alloc;
  s_freeHook = free;
}

void* MemoryManager::Allocate(MemoryManager* manager, size_t size, const char*, int, int) {
  if (!manager) manager = GetDefaultMemoryManager();
  manager->EnterLock();
  void* block = s_allocHook ? s_allocHook(size) : EngineAllocate(size);
  if (block) ++manager->blockCount_;
  manager->LeaveLock();
  return block;
}

void MemoryManager::Free(MemoryManager* manager, void* block, int) {
  if (!block) return;
  if (!manager) manager = GetDefaultMemoryManager();
  manager->EnterLock();
  if (s_freeHook) {
    s_freeHook(block);
  } else {
    EngineFree(block);
  }
  --manager->blockCount_;
  manager->LeaveLock();
}

void* RootObject::operator new(size_t size) { return operator new(size, "Unknown", 0); }

void* RootObject::operator new(size_t size, const char* file, int line) {
  void* p = MemoryManager::Allocate(MemoryManager::GetDefaultMemoryManager(), size, file, line, kAllocObject);
  if (!p) throw std::bad_alloc();
  return p;
}

void RootObject::operator delete(void* p) {
  MemoryManager::Free(MemoryManager::GetDefaultMemoryManager(), p, kAllocObject);
}

void RootObject::operator delete(void* p, const char*, int) { operator delete(p); }

void* RootObject::operator new[](size_t size) {
  void* p = MemoryManager::Allocate(MemoryManager::GetDefaultMemoryManager(), size, "Unknown", 0, kAllocArray);
  if (!p) throw std::bad_alloc();
  return p;
}

void RootObject::operator delete[](void* p) {
  MemoryManager::Free(MemoryManager::GetDefaultMemoryManager(), p, kAllocArray);
}

}  // namespace Kit
