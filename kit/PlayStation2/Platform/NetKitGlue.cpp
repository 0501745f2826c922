#include "kit/Core/NetKitGlue.h"

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/RegionHeap.h"
#include "kit/Core/MemoryManager.h"

namespace NetKitGlue {
namespace {

bool s_initialized = false;
void* s_arena = nullptr;
vrk::RegionHeap* s_heap = nullptr;

void* KitAlloc(size_t size) {
  if (s_heap && size <= UINT32_MAX) {
    if (void* p = s_heap->Alloc(static_cast<uint32_t>(size), vrk::kMemVrkNet)) return p;
  }
  return Kit::EngineAllocate(size);
}

void KitFree(void* block) {
  if (s_heap && s_heap->Contains(block)) {
    s_heap->Free(block);
  } else {
    Kit::EngineFree(block);
  }
}

}  // namespace

bool Init(uint32_t arenaSize) {
  if (s_initialized) return false;
  s_initialized = true;
  // The logs live as long as the process: make them before the hooks, so
  // they never sit in the arena that Shutdown takes away.
  Kit::EventLog::GetInstance();
  Kit::TraceLog::GetInstance();
  if (arenaSize > 0) {
    vrk::Alloc::EnsureInit();
    s_arena = vrk::Alloc::s_defAllocator->Alloc(arenaSize, vrk::kMemVrkNet);
    if (s_arena) {
      s_heap = new vrk::RegionHeap(s_arena, arenaSize, 16);
      s_heap->SetName("KitData");
    } else {
      vrk::GetDebugOutput()->Printf("VRKNET: no %u-byte arena for the kit; using the default allocator\n",
                                    arenaSize);
    }
  }
  Kit::MemoryManager::SetHooks(&KitAlloc, &KitFree);
  Kit::TraceLog::GetInstance()->SetDevice(new LogDeviceEngine);
  return true;
}

void Shutdown() {
  if (!s_initialized) return;
  // The engine device lives in the heap: free it while the hooks still
  // route there, and make the console device from the engine's memory.
  Kit::TraceLog::GetInstance()->SetDevice(nullptr);
  Kit::MemoryManager::SetHooks(nullptr, nullptr);
  Kit::TraceLog::GetInstance()->SetDevice(new Kit::LogDeviceConsole);
  delete s_heap;
  s_heap = nullptr;
  if (s_arena) vrk::Alloc::s_defAllocator->Free(s_arena);
  s_arena = nullptr;
  s_initialized = false;
}

vrk::RegionHeap* GetHeap() { return s_heap; }

void LogDeviceEngine::Output(const Kit::LogEntry& entry) {
  vrk::GetDebugOutput()->Printf("VRKNET: %s\n", entry.GetText());
}

}  // namespace NetKitGlue
