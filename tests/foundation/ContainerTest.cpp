#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/Containers.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolManager.h"
#include "RecordingAllocator.h"

namespace {

using testing_support::RecordingAllocator;
using vrk::PtrSList;

// EE addresses to store in pointer lists.
struct Members {
  Members() {
    vrk::Alloc::EnsureInit();
    for (void*& p : items) p = vrk::Alloc::s_defAllocator->Alloc(16, vrk::MemCategory{0});
  }
  ~Members() {
    for (void* p : items) vrk::Alloc::s_defAllocator->Free(p);
  }
  void* items[3];
};

std::vector<void*> Values(const PtrSList& list) {
  std::vector<void*> out;
  for (PtrSList::Node* n = list.Head(); n != nullptr; n = n->next.get()) out.push_back(n->value.get());
  return out;
}

TEST(Container, PointerListPushesInFrontAndRemovesEveryNodeOfAValue) {
  Members m;
  void* a = m.items[0];
  void* b = m.items[1];
  void* c = m.items[2];
  PtrSList list;
  EXPECT_EQ(list.PushFront(a), nullptr);
  PtrSList::Node* first = list.Head();
  EXPECT_EQ(list.PushFront(b), first);
  list.PushFront(a);
  list.PushFront(c);
  EXPECT_EQ(Values(list), (std::vector<void*>{c, a, b, a}));
  EXPECT_TRUE(vrk::Alloc::GetFixed(8)->IsBlock(list.Head()));

  list.Remove(a);
  EXPECT_EQ(Values(list), (std::vector<void*>{c, b}));
  EXPECT_FALSE(list.Contains(a));
  list.Remove(c);
  list.Remove(b);
  EXPECT_TRUE(list.IsEmpty());
  list.Remove(b);  // absent: nothing happens
}

TEST(Container, ListsAndMapsDrawTheirNodesWithTheirCategory) {
  RecordingAllocator pool;
  {
    vrk::Map<int, int> map(vrk::kMapCategory, &pool);
    map[3] = 30;
    map[1] = 10;
    map[2] = 20;
    std::vector<int> keys;
    for (const auto& [k, v] : map) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));

    vrk::List<int> list(vrk::MemCategory{80}, &pool);
    list.push_back(5);
    list.push_back(4);
    list.sort();
    EXPECT_EQ(list.front(), 4);
  }
  ASSERT_EQ(pool.requests.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.requests[i].category, 66u);
  for (int i = 3; i < 5; ++i) EXPECT_EQ(pool.requests[i].category, 80u);
  EXPECT_EQ(pool.frees.size(), 5u);
}

TEST(Container, WithoutAPoolNodesComeFromThePoolOfTheirSize) {
  vrk::List<int> list;
  list.push_back(1);
  const void* node = &*list.begin();
  // The node holds two links before the value; its block is one of the pools.
  bool inPool = false;
  for (uint32_t size = 4; size <= 64; size += 4)
    if (vrk::Alloc::GetFixed(size)->Contains(node)) inPool = true;
  EXPECT_TRUE(inPool);
  EXPECT_EQ(list.get_allocator().GetCategory(), vrk::kListCategory);
  vrk::List<int> copy = list;
  EXPECT_EQ(copy.get_allocator().GetCategory(), vrk::kListCategory);
}

TEST(Container, SymbolArrayHoldsItsCountBeforeTheSymbolsAndReleasesThem) {
  vrk::SymbolArray names;
  EXPECT_EQ(names.GetCount(), 0);
  EXPECT_EQ(names.Data(), nullptr);
  ASSERT_TRUE(names.Allocate(3));
  EXPECT_EQ(names.GetCount(), 3);
  EXPECT_EQ(reinterpret_cast<const int32_t*>(names.Data())[-1], 3);
  names[1] = vrk::Symbol("container-test-only-name");
  const uint16_t index = names[1].GetIndex();
  EXPECT_NE(vrk::SymbolManager::s_instance->GetEntry(index), nullptr);
  names.Free();
  EXPECT_EQ(vrk::SymbolManager::s_instance->GetEntry(index), nullptr);
  EXPECT_EQ(names.GetCount(), 0);
}

TEST(Container, InlineArrayHoldsFourAndRefusesAFifthWithAReport) {
  const vrk::String s("kept");
  {
    vrk::InlineArray<vrk::String> a;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(a.Add(s));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(a.Add(s));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("InlineArray"), std::string::npos) << report;
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(s.RefCount(), 5);
  }
  EXPECT_EQ(s.RefCount(), 1);
}

TEST(Container, SampleStatsTrackCountSumAndUnsignedExtremes) {
  struct Case {
    std::vector<uint32_t> samples;
    uint32_t count, sum, minimum, maximum;
  };
  const Case cases[] = {
      {{}, 0, 0, 0, 0},
      {{7}, 1, 7, 7, 7},
      {{5, 3, 9, 4}, 4, 21, 3, 9},
      {{0x80000000u, 1}, 2, 0x80000001u, 1, 0x80000000u},
      {{0xFFFFFFFFu, 2}, 2, 1, 2, 0xFFFFFFFFu},  // the sum wraps
  };
  vrk::SampleStats stats;
  for (const Case& c : cases) {
    stats.Reset();
    for (uint32_t s : c.samples) stats.Add(s);
    EXPECT_EQ(stats.count, c.count);
    EXPECT_EQ(stats.sum, c.sum);
    EXPECT_EQ(stats.minimum, c.minimum);
    EXPECT_EQ(stats.maximum, c.maximum);
  }
}

}  // namespace
