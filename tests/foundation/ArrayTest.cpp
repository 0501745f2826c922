#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "RecordingAllocator.h"

namespace {

using testing_support::RecordingAllocator;
using testing_support::ScopedDefaultAllocator;
using vrk::Array;
using vrk::RefPtr;
using vrk::String;

struct Probe : vrk::RefObject {
  explicit Probe(int* deaths) : deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  int* deaths_;
};

struct Pod16 {
  uint32_t w[4];
  bool operator==(const Pod16&) const = default;
};

TEST(Array, IsThreeWordsAndRemembersItsCategoryUntilItHasStorage) {
  static_assert(sizeof(Array<Pod16>) == 12);
  Array<int> byDefault;
  Array<int> named(vrk::MemCategory{12});
  EXPECT_EQ(byDefault.GetDataWord(), 64u);
  EXPECT_EQ(named.GetDataWord(), 12u);
  EXPECT_EQ(named.GetCount(), 0);
  EXPECT_EQ(named.GetCapacity(), 0);
}

TEST(Array, AddDoublesFromOneAndOnlyTheFirstAllocationUsesTheRememberedCategory) {
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  Array<Pod16> a;
  struct Step {
    int capacity;       // after the add
    bool allocates;     // the add needed new storage
  };
  const Step steps[] = {{1, true},  {2, true},  {4, true},  {4, false}, {8, true},
                        {8, false}, {8, false}, {8, false}, {16, true}};
  size_t expectedRequests = 0;
  for (int i = 0; i < 9; ++i) {
    const Pod16 v{{uint32_t(i), 1, 2, 3}};
    EXPECT_EQ(a.Add(v), i + 1);
    EXPECT_EQ(a.GetCapacity(), steps[i].capacity) << "add " << i + 1;
    if (steps[i].allocates) {
      ++expectedRequests;
      ASSERT_EQ(recorder.requests.size(), expectedRequests) << "add " << i + 1;
      EXPECT_EQ(recorder.requests.back().size, steps[i].capacity * sizeof(Pod16));
      EXPECT_EQ(recorder.requests.back().category, i == 0 ? 64u : 0u) << "add " << i + 1;
    }
  }
  EXPECT_EQ(recorder.requests.size(), expectedRequests);
  EXPECT_EQ(recorder.frees.size(), expectedRequests - 1);  // each old storage went back
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i].w[0], uint32_t(i));
}

TEST(Array, ConstructingWithACapacityAllocatesItAtOnce) {
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  Array<int> a(10, vrk::MemCategory{40});
  EXPECT_EQ(a.GetCapacity(), 10);
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].size, 40u);
  EXPECT_EQ(recorder.requests[0].category, 40u);
}

TEST(Array, CopiesOfEmptyArraysKeepTheCategoryOnlyWhileThereIsNoStorage) {
  Array<int> never(vrk::MemCategory{12});
  Array<int> once(vrk::MemCategory{12});
  once.Add(1);
  once.Clear();
  struct Case {
    const char* what;
    const Array<int>& source;
    uint32_t dataWord;
  };
  const Case cases[] = {{"never had storage", never, 12}, {"once had storage", once, 0}};
  for (const Case& c : cases) {
    Array<int> copy(c.source);
    EXPECT_EQ(copy.GetCapacity(), 0) << c.what;
    EXPECT_EQ(copy.GetDataWord(), c.dataWord) << c.what;
    Array<int> assigned;
    assigned.Add(5);
    assigned = c.source;
    EXPECT_EQ(assigned.GetCount(), 0) << c.what;
    EXPECT_EQ(assigned.GetDataWord(), c.dataWord) << c.what;
  }
}

TEST(Array, ACopyHoldsExactlyTheCountWithCategoryZero) {
  Array<int> a;
  for (int i = 0; i < 5; ++i) a.Add(i * 10);
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  Array<int> copy(a);
  EXPECT_EQ(copy.GetCount(), 5);
  EXPECT_EQ(copy.GetCapacity(), 5);
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].size, 5 * sizeof(int));
  EXPECT_EQ(recorder.requests[0].category, 0u);
  EXPECT_TRUE(copy == a);
  copy = copy;  // self-assignment changes nothing
  EXPECT_TRUE(copy == a);
}

TEST(Array, ResizeGrowsToExactlyTheSizeWithTheFillAndShrinksByDestroying) {
  Array<String> a;
  a.Add("x");
  a.Add("y");
  const String fill("fill");
  ASSERT_TRUE(a.Resize(5, fill));
  EXPECT_EQ(a.GetCapacity(), 5);
  EXPECT_EQ(a.GetCount(), 5);
  for (int i = 2; i < 5; ++i) EXPECT_STREQ(a[i].CStr(), "fill");
  EXPECT_EQ(fill.RefCount(), 4);
  ASSERT_TRUE(a.Resize(1));
  EXPECT_EQ(a.GetCount(), 1);
  EXPECT_EQ(a.GetCapacity(), 5);
  EXPECT_EQ(fill.RefCount(), 1);
  // A fill value that is one of the array's own elements survives the move.
  ASSERT_TRUE(a.Resize(9, a[0]));
  EXPECT_STREQ(a[8].CStr(), "x");
}

TEST(Array, AddingAnOwnElementWhileGrowingCopiesItFirst) {
  Array<String> a;
  a.Add("first");
  ASSERT_EQ(a.GetCount(), a.GetCapacity());
  a.Add(a[0]);
  EXPECT_STREQ(a[1].CStr(), "first");
  EXPECT_EQ(a[0].RefCount(), 2);
}

TEST(Array, ElementCountsFollowCopiesErasesAndDestruction) {
  const String s("shared");
  const vrk::Symbol sym("array-test-symbol");
  {
    Array<String> strings;
    Array<vrk::Symbol> symbols;
    for (int i = 0; i < 4; ++i) {
      strings.Add(s);
      symbols.Add(sym);
    }
    Array<String> copy(strings);
    EXPECT_EQ(s.RefCount(), 9);
    Array<vrk::Symbol> symbolCopy = symbols;
    EXPECT_EQ(symbolCopy.GetCount(), 4);

    String* at = strings.Erase(strings.begin() + 1, strings.begin() + 3);
    EXPECT_EQ(at, strings.begin() + 1);
    EXPECT_EQ(strings.GetCount(), 2);
    EXPECT_EQ(s.RefCount(), 7);
    strings.PopBack();
    EXPECT_EQ(s.RefCount(), 6);
  }
  EXPECT_EQ(s.RefCount(), 1);
  EXPECT_EQ(vrk::Symbol("array-test-symbol"), sym);
}

TEST(Array, EraseKeepsTheOrderOfTheRest) {
  Array<int> a;
  for (int i = 0; i < 6; ++i) a.Add(i);
  a.Erase(a.begin() + 1, a.begin() + 3);
  const std::vector<int> left(a.begin(), a.end());
  EXPECT_EQ(left, (std::vector<int>{0, 3, 4, 5}));
  a.Erase(a.end() - 1);
  a.Erase(a.begin() + 2, a.begin() + 2);  // empty range
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 3, 4}));
}

TEST(Array, ClearingStrongReferencesDeletesWhatOnlyTheArrayHeld) {
  int deaths = 0;
  RefPtr<Probe> kept(new Probe(&deaths));
  Array<RefPtr<Probe>> a;
  a.Add(RefPtr<Probe>(new Probe(&deaths)));
  a.Add(kept);
  a.Add(RefPtr<Probe>(new Probe(&deaths)));
  a.Clear();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(kept->GetRefCount(), 1);
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 4);  // the storage stays

  // Nested arrays copy and destroy through the inner array.
  Array<Array<RefPtr<Probe>>> nested;
  Array<RefPtr<Probe>> inner;
  inner.Add(kept);
  nested.Add(inner);
  nested.Add(inner);
  EXPECT_EQ(kept->GetRefCount(), 4);
  nested = Array<Array<RefPtr<Probe>>>();
  EXPECT_EQ(kept->GetRefCount(), 2);
}

TEST(Array, OwnedElementsAreDeletedOnceWhateverTheArrayDoes) {
  int deaths = 0;
  {
    Array<vrk::OwnedPtr<Probe>> a;
    for (int i = 0; i < 5; ++i) a.Add(vrk::OwnedPtr<Probe>(new Probe(&deaths)));  // moves on growth
    int borrowedDeaths = 0;
    RefPtr<Probe> borrowed(new Probe(&borrowedDeaths));
    a.Add(vrk::OwnedPtr<Probe>(borrowed.Get(), false));
    EXPECT_EQ(deaths, 0);
    a.PopBack();  // not owned: nothing deleted
    EXPECT_EQ(borrowedDeaths, 0);
    a.PopBack();
    EXPECT_EQ(deaths, 1);
    a.Erase(a.begin(), a.begin() + 1);
    EXPECT_EQ(deaths, 2);
  }
  EXPECT_EQ(deaths, 5);
  Array<vrk::OwnedPtr<Probe>> empty;
  empty.PopBack();  // nothing for an empty array
}

TEST(Array, DestroyingAnArrayWithoutStorageFreesNothing) {
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  { Array<int> a(vrk::MemCategory{30}); }
  { Array<int> b(0, vrk::MemCategory{30}); }
  EXPECT_TRUE(recorder.requests.empty());
  EXPECT_TRUE(recorder.frees.empty());
}

TEST(Array, RefusedStorageLeavesTheArrayAsItWas) {
  Array<String> a;
  a.Add("kept");
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  recorder.refuse = true;
  EXPECT_EQ(a.Add("lost"), 1);
  EXPECT_FALSE(a.Reserve(100));
  EXPECT_FALSE(a.Resize(50, String("z")));
  EXPECT_EQ(a.GetCount(), 1);
  EXPECT_EQ(a.GetCapacity(), 1);
  EXPECT_STREQ(a[0].CStr(), "kept");
  Array<String> copy(a);  // the copy is empty rather than broken
  EXPECT_EQ(copy.GetCount(), 0);
}

TEST(Array, RequestsBeyondThirtyTwoBitStorageAreRefusedWithAReport) {
  Array<Pod16> a;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.Reserve(0x10000000));
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("cannot hold"), std::string::npos) << report;
  EXPECT_EQ(a.GetCapacity(), 0);
}

}  // namespace
