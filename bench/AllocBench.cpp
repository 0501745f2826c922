// Speed of the engine's allocators: the system heap, the fixed-block pools,
// the scratch stack and a region heap, with the C library as a yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/core/Memory.h"
#include "foundation/Alloc.h"
#include "foundation/RegionHeap.h"

namespace {

constexpr vrk::MemCategory kCat = 0;

// A repeatable mix of sizes: mostly small, some medium, a few large.
std::vector<uint32_t> MixedSizes(size_t n) {
  std::vector<uint32_t> sizes(n);
  uint32_t x = 12345;
  for (uint32_t& s : sizes) {
    x = x * 1103515245u + 12345u;
    uint32_t r = (x >> 16) % 100;
    s = r < 70 ? 1 + (x >> 8) % 64 : r < 97 ? 65 + (x >> 8) % 1000 : 2048 + (x >> 4) % 30000;
  }
  return sizes;
}

void BM_SystemHeapAllocFree(benchmark::State& state) {
  vrk::Alloc::EnsureInit();
  vrk::Allocator* heap = vrk::Alloc::s_systemHeap;
  const auto size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* p = heap->Alloc(size, kCat);
    benchmark::DoNotOptimize(p);
    heap->Free(p);
  }
}
BENCHMARK(BM_SystemHeapAllocFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

void BM_PoolAllocFree(benchmark::State& state) {
  const auto size = static_cast<uint32_t>(state.range(0));
  vrk::Allocator* pool = vrk::Alloc::GetFixed(size);
  for (auto _ : state) {
    void* p = pool->Alloc(size, kCat);
    benchmark::DoNotOptimize(p);
    pool->Free(p);
  }
}
BENCHMARK(BM_PoolAllocFree)->Arg(8)->Arg(24)->Arg(64);

// Many live blocks at once, freed in allocation order: stresses the bins
// (heaps) and the chunk search on release (pools).
template <class Get>
void MixedWorkload(benchmark::State& state, Get allocatorFor) {
  const std::vector<uint32_t> sizes = MixedSizes(4096);
  std::vector<void*> live(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) live[i] = allocatorFor(sizes[i])->Alloc(sizes[i], kCat);
    for (size_t i = 0; i < sizes.size(); i += 2) allocatorFor(sizes[i])->Free(live[i]);
    for (size_t i = 1; i < sizes.size(); i += 2) allocatorFor(sizes[i])->Free(live[i]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}

void BM_MixedGetFixed(benchmark::State& state) {
  MixedWorkload(state, [](uint32_t size) { return vrk::Alloc::GetFixed(size); });
}
BENCHMARK(BM_MixedGetFixed);

void BM_MixedSystemHeapOnly(benchmark::State& state) {
  vrk::Alloc::EnsureInit();
  MixedWorkload(state, [](uint32_t) -> vrk::Allocator* { return vrk::Alloc::s_systemHeap; });
}
BENCHMARK(BM_MixedSystemHeapOnly);

void BM_MixedRegionHeap(benchmark::State& state) {
  const uint32_t kSize = 32u << 20;
  void* range = console::EeArenaAlloc(kSize, 4096);
  {
    vrk::RegionHeap heap(range, kSize, 16);
    MixedWorkload(state, [&heap](uint32_t) -> vrk::Allocator* { return &heap; });
  }
  console::EeArenaFree(range);
}
BENCHMARK(BM_MixedRegionHeap);

void BM_MixedCLibrary(benchmark::State& state) {
  const std::vector<uint32_t> sizes = MixedSizes(4096);
  std::vector<void*> live(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) live[i] = std::malloc(sizes[i]);
    for (size_t i = 0; i < sizes.size(); i += 2) std::free(live[i]);
    for (size_t i = 1; i < sizes.size(); i += 2) std::free(live[i]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_MixedCLibrary);

void BM_ScratchStackMarked(benchmark::State& state) {
  vrk::Alloc::EnsureInit();
  vrk::Stack* stack = vrk::Alloc::s_scratchStack;
  for (auto _ : state) {
    bool pushed = stack->PushMark();
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(stack->Alloc(256, kCat));
    if (pushed) stack->PopMark();
  }
}
BENCHMARK(BM_ScratchStackMarked);

void BM_HeapRealloc(benchmark::State& state) {
  vrk::Alloc::EnsureInit();
  vrk::SystemHeap* heap = vrk::Alloc::s_systemHeap;
  for (auto _ : state) {
    void* p = heap->Alloc(16, kCat);
    for (uint32_t size = 32; size <= 8192; size *= 2) p = heap->Realloc(p, size);
    heap->Free(p);
  }
}
BENCHMARK(BM_HeapRealloc);

}  // namespace

BENCHMARK_MAIN();
