// Singletons: one object in its class's category, made once and deleted
// once; and the category's new and delete for objects made one at a time.
#include <gtest/gtest.h>

#include "foundation/Singleton.h"
#include "RecordingAllocator.h"

namespace {

using testing_support::RecordingAllocator;
using testing_support::ScopedDefaultAllocator;

int g_destroyed = 0;

class Counter : public vrk::Singleton<Counter> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  explicit Counter(int start) : value(start) {}
  ~Counter() {
    ++g_destroyed;
    seenItselfWhileDying = Get() == this;
  }
  int value;
  static inline bool seenItselfWhileDying = false;
};

TEST(Singleton, CreateMakesOneObjectInItsCategoryAndDestroyDeletesItOnce) {
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  g_destroyed = 0;

  EXPECT_EQ(Counter::Get(), nullptr);
  Counter* first = Counter::Create(7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 7);
  EXPECT_EQ(Counter::Create(9), first);  // the first one stays
  EXPECT_EQ(first->value, 7);
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].category, vrk::kMemGame);
  EXPECT_EQ(recorder.requests[0].size, sizeof(Counter));

  Counter::Destroy();
  EXPECT_EQ(Counter::Get(), nullptr);
  EXPECT_FALSE(Counter::seenItselfWhileDying);
  Counter::Destroy();
  EXPECT_EQ(g_destroyed, 1);
  ASSERT_EQ(recorder.frees.size(), 1u);
  EXPECT_EQ(recorder.frees[0], first);
}

TEST(Singleton, ARefusedAllocationLeavesNoObject) {
  RecordingAllocator recorder;
  recorder.refuse = true;
  ScopedDefaultAllocator scope(&recorder);
  EXPECT_EQ(Counter::Create(1), nullptr);
  EXPECT_EQ(Counter::Get(), nullptr);
}

struct Base {
  virtual ~Base() = default;
};

struct Made : Base, vrk::CategoryAllocated<Made> {
  static constexpr vrk::MemCategory kCategory = vrk::kMemCamera;
  int payload[4] = {};
};

TEST(CategoryAllocated, NewTakesTheCategoryAndDeleteThroughTheBaseFreesTheBlock) {
  RecordingAllocator recorder;
  ScopedDefaultAllocator scope(&recorder);
  Made* made = new Made();
  const void* block = made;
  Base* object = made;
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].category, vrk::kMemCamera);
  delete object;
  ASSERT_EQ(recorder.frees.size(), 1u);
  EXPECT_EQ(recorder.frees[0], block);
}

}  // namespace
