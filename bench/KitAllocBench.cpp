// Speed of kit allocation (the default memory manager over the "KitData"
// heap, and without an arena) against the engine's default allocator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/MemCategory.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/NetKitGlue.h"

namespace {

constexpr size_t kLive = 256;

// A repeatable mix of kit-sized blocks (nodes, texts, buffers).
std::vector<uint32_t> Sizes() {
  std::vector<uint32_t> sizes(kLive);
  uint32_t x = 777;
  for (uint32_t& s : sizes) {
    x = x * 1103515245u + 12345u;
    s = 8 + (x >> 16) % 1024;
  }
  return sizes;
}

void RunKit(benchmark::State& state) {
  const std::vector<uint32_t> sizes = Sizes();
  std::vector<void*> blocks(kLive);
  Kit::MemoryManager* manager = Kit::MemoryManager::GetDefaultMemoryManager();
  for (auto _ : state) {
    for (size_t i = 0; i < kLive; ++i) blocks[i] = Kit::MemoryManager::Allocate(manager, sizes[i], "bench", 0, 7);
    for (void* p : blocks) Kit::MemoryManager::Free(manager, p, 7);
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}

void BM_KitArena(benchmark::State& state) {
  NetKitGlue::Init(1331200);
  RunKit(state);
  NetKitGlue::Shutdown();
}
BENCHMARK(BM_KitArena);

void BM_KitWithoutArena(benchmark::State& state) {
  NetKitGlue::Init(0);
  RunKit(state);
  NetKitGlue::Shutdown();
}
BENCHMARK(BM_KitWithoutArena);

void BM_EngineDefaultAllocator(benchmark::State& state) {
  vrk::Alloc::EnsureInit();
  vrk::Allocator* heap = vrk::Alloc::s_defAllocator;
  const std::vector<uint32_t> sizes = Sizes();
  std::vector<void*> blocks(kLive);
  for (auto _ : state) {
    for (size_t i = 0; i < kLive; ++i) blocks[i] = heap->Alloc(sizes[i], vrk::kMemVrkNet);
    for (void* p : blocks) heap->Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_EngineDefaultAllocator);

}  // namespace

BENCHMARK_MAIN();
