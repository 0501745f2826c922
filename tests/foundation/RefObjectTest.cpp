#include <gtest/gtest.h>

#include <utility>

#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "RecordingAllocator.h"

namespace {

using vrk::RefObject;
using vrk::RefPtr;

// Counts the deaths of its instances.
struct Probe : RefObject {
  explicit Probe(int* deaths) : deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  int* deaths_;
};

TEST(RefObject, StrongReferencesDeleteTheObjectWithTheLastOne) {
  int deaths = 0;
  Probe* p = new Probe(&deaths);
  EXPECT_EQ(p->GetRefCount(), 0);
  {
    RefPtr<Probe> a(p);
    RefPtr<Probe> b = a;              // copy: one more
    RefPtr<Probe> c = std::move(b);   // move: no change
    EXPECT_EQ(p->GetRefCount(), 2);
    EXPECT_FALSE(b);
    a.Reset(p);                       // re-holding the same object keeps it alive
    EXPECT_EQ(p->GetRefCount(), 2);
    a = nullptr;
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(RefObject, ReleaseByHandDeletesOnlyWhenTheCountWasOne) {
  int deaths = 0;
  Probe* p = new Probe(&deaths);
  p->AddRef();
  p->AddRef();
  p->Release();
  EXPECT_EQ(deaths, 0);
  p->Release();
  EXPECT_EQ(deaths, 1);
}

TEST(RefObject, DeleteIgnoresNullAndRunsTheDeletingDestructor) {
  RefObject::Delete(nullptr);
  int deaths = 0;
  RefObject::Delete(new Probe(&deaths));
  EXPECT_EQ(deaths, 1);
}

TEST(RefObject, ObjectsComeFromTheDefaultAllocatorWithTheirCategory) {
  testing_support::RecordingAllocator recorder;
  int deaths = 0;
  Probe* p;
  {
    testing_support::ScopedDefaultAllocator scope(&recorder);
    p = new (vrk::MemCategory{73}) Probe(&deaths);
    RefPtr<Probe> hold(p);
  }
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].size, sizeof(Probe));
  EXPECT_EQ(recorder.requests[0].category, 73u);
  ASSERT_EQ(recorder.frees.size(), 1u);
  EXPECT_EQ(recorder.frees[0], static_cast<void*>(p));
  EXPECT_TRUE(console::IsEeAddress(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))));
  EXPECT_EQ(deaths, 1);
}

TEST(RefObject, RefusedMemoryConstructsNothing) {
  testing_support::RecordingAllocator recorder;
  recorder.refuse = true;
  testing_support::ScopedDefaultAllocator scope(&recorder);
  int deaths = 0;
  Probe* p = new Probe(&deaths);
  EXPECT_EQ(p, nullptr);
}

TEST(RefObject, ACopyIsANewObjectWithoutReferences) {
  int deaths = 0;
  RefPtr<Probe> a(new Probe(&deaths));
  RefPtr<Probe> b(new Probe(*a));
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(b->GetHandle(), 0);
}

TEST(RefObject, AStrongReferenceIsOneSlot) {
  static_assert(sizeof(RefPtr<Probe>) == 4);
  int deaths = 0;
  struct Holder {
    RefPtr<Probe> first, second;
  } h{new Probe(&deaths), nullptr};
  h.second = h.first;
  EXPECT_EQ(h.first->GetRefCount(), 2);
  h.first = h.second;  // same object: unchanged
  EXPECT_EQ(h.first->GetRefCount(), 2);
}

}  // namespace
