// Kit memory: the "KitData" arena, overflow to the engine's allocator in
// the network category, and no arena at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/MemCategory.h"
#include "foundation/RegionHeap.h"
#include "kit/Core/Log.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/NetKitGlue.h"
#include "kit/Core/String.h"
#include "tests/foundation/RecordingAllocator.h"

using testing_support::RecordingAllocator;
using testing_support::ScopedDefaultAllocator;

namespace {

void* KitAlloc(size_t size) {
  return Kit::MemoryManager::Allocate(Kit::MemoryManager::GetDefaultMemoryManager(), size, "test", 1,
                                      Kit::kAllocArray);
}
void KitFree(void* p) { Kit::MemoryManager::Free(Kit::MemoryManager::GetDefaultMemoryManager(), p, Kit::kAllocArray); }

// The kit's logs are made on first use; make them before recording.
void MakeLogs() {
  Kit::EventLog::GetInstance();
  Kit::TraceLog::GetInstance();
}

bool AllNetwork(const RecordingAllocator& r) {
  return std::all_of(r.requests.begin(), r.requests.end(),
                     [](const RecordingAllocator::Request& q) { return q.category == vrk::kMemVrkNet; });
}

TEST(KitMemory, BlocksComeFromTheArenaThenOverflowToCategory16) {
  // On the test's own thread: the recording allocator's lists use the C
  // library there.
  {
    MakeLogs();
    RecordingAllocator recording;
    ScopedDefaultAllocator scope(&recording);
    constexpr uint32_t kArena = 64 * 1024;
    ASSERT_TRUE(NetKitGlue::Init(kArena));
    EXPECT_FALSE(NetKitGlue::Init(kArena));  // once
    vrk::RegionHeap* heap = NetKitGlue::GetHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "KitData");
    ASSERT_EQ(recording.requests.size(), 1u);  // the arena
    EXPECT_EQ(recording.requests[0].size, kArena);
    EXPECT_EQ(recording.requests[0].category, vrk::kMemVrkNet);
    const size_t frees = recording.frees.size();  // the trace log's console device

    void* small = KitAlloc(100);
    EXPECT_TRUE(heap->Contains(small));
    Kit::String text("in the arena");
    EXPECT_TRUE(heap->Contains(text.CStr()));
    EXPECT_EQ(recording.requests.size(), 1u);

    void* big = KitAlloc(kArena * 2);  // more than the heap has
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(heap->Contains(big));
    ASSERT_EQ(recording.requests.size(), 2u);
    EXPECT_EQ(recording.requests[1].size, kArena * 2);
    EXPECT_TRUE(AllNetwork(recording));

    const uint32_t blocks = Kit::MemoryManager::GetDefaultMemoryManager()->GetBlockCount();
    KitFree(nullptr);  // ignored
    EXPECT_EQ(Kit::MemoryManager::GetDefaultMemoryManager()->GetBlockCount(), blocks);
    KitFree(big);
    EXPECT_EQ(recording.frees.back(), big);  // back to the engine's allocator
    KitFree(small);
    EXPECT_EQ(recording.frees.size(), frees + 1);  // the arena block went back to the heap
    text = "";
    text = nullptr;

    NetKitGlue::Shutdown();
    EXPECT_EQ(NetKitGlue::GetHeap(), nullptr);
    ASSERT_EQ(recording.frees.size(), frees + 2);  // the arena itself; the trace device went back to the heap
    // The hooks are gone: blocks come from the engine's allocator again (the
    // trace log's console device was the first).
    ASSERT_EQ(recording.requests.size(), 3u);
    void* after = KitAlloc(32);
    EXPECT_EQ(recording.requests.size(), 4u);
    KitFree(after);
    EXPECT_TRUE(AllNetwork(recording));
  }
}

TEST(KitMemory, WithoutAnArenaEveryBlockGoesToCategory16) {
  // On the test's own thread: the recording allocator's lists use the C
  // library there.
  {
    MakeLogs();
    RecordingAllocator recording;
    ScopedDefaultAllocator scope(&recording);
    ASSERT_TRUE(NetKitGlue::Init(0));
    EXPECT_EQ(NetKitGlue::GetHeap(), nullptr);
    const size_t requests = recording.requests.size();  // the trace log's device
    const size_t frees = recording.frees.size();
    void* a = KitAlloc(16);
    void* b = KitAlloc(4096);
    ASSERT_EQ(recording.requests.size(), requests + 2);
    EXPECT_TRUE(AllNetwork(recording));
    KitFree(a);
    KitFree(b);
    EXPECT_EQ(recording.frees.size(), frees + 2);
    NetKitGlue::Shutdown();
  }
}

}  // namespace
