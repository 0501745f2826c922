#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/HandleData.h"
#include "foundation/RefObject.h"
#include "foundation/WeakRef.h"

namespace {

using vrk::HandleData;
using vrk::RefObject;
using vrk::RefPtr;
using vrk::WeakRef;

struct Probe : RefObject {
  int value = 7;
};

// Not at offset 0 of its class: weak references must hand back the whole
// object, not its RefObject part.
struct Other {
  virtual ~Other() = default;
  int pad[3] = {};
};
struct Mixed : Other, Probe {};

// A class with a handle field of its own, not derived from RefObject.
struct Voice {
  uint32_t id = 0;
  vrk::Handle handle = 0;
  ~Voice() { HandleData::ObjectDied(handle); }

  static Voice* Make(uint32_t id) {
    vrk::Alloc::EnsureInit();
    auto* v = new (vrk::Alloc::s_defAllocator->Alloc(sizeof(Voice), vrk::MemCategory{41})) Voice;
    v->id = id;
    return v;
  }
  static void Destroy(Voice* v) {
    v->~Voice();
    vrk::Alloc::s_defAllocator->Free(v);
  }
};

TEST(HandleDeathTest, FirstHandleOfTheRunIsOneAndTheTableHas5120Entries) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no table yet
  EXPECT_EXIT(
      {
        bool fresh = !HandleData::Exists();
        RefPtr<Probe> p(new Probe);
        WeakRef w(p.Get());
        bool ok = fresh && p->GetHandle() == 1 && HandleData::GetEntryCount() == 5120 &&
                  HandleData::CountFree() == 5118;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Handle, AnObjectWithoutWeakReferencesNeverTouchesTheTable) {
  HandleData::Create(HandleData::kDefaultEntries);
  const uint32_t freeBefore = HandleData::CountFree();
  { RefPtr<Probe> p(new Probe); EXPECT_EQ(p->GetHandle(), 0); }
  EXPECT_EQ(HandleData::CountFree(), freeBefore);
}

TEST(Handle, WeakReferencesReadNullAfterDeathAndTheEntryWaitsForTheLastOne) {
  HandleData::Create(HandleData::kDefaultEntries);
  const uint32_t freeBefore = HandleData::CountFree();
  RefPtr<Probe> p(new Probe);
  WeakRef a(p.Get());
  WeakRef b = a;
  const vrk::Handle h = p->GetHandle();
  ASSERT_NE(h, 0);
  EXPECT_EQ(a.GetHandle(), h);
  EXPECT_EQ(HandleData::GetEntry(h)->count, 3);  // the object's own claim and two references
  EXPECT_EQ(a.Get<Probe>()->value, 7);

  p = nullptr;  // the object dies
  EXPECT_EQ(a.Get<Probe>(), nullptr);
  EXPECT_EQ(b.Get<Probe>(), nullptr);
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(HandleData::CountFree(), freeBefore - 1);

  a.Reset();
  EXPECT_EQ(HandleData::CountFree(), freeBefore - 1);
  b.Reset();
  EXPECT_EQ(HandleData::CountFree(), freeBefore);
}

TEST(Handle, ARecycledEntryServesANewObjectOnlyAfterEveryClaimIsGone) {
  HandleData::Create(HandleData::kDefaultEntries);
  RefPtr<Probe> first(new Probe);
  WeakRef old(first.Get());
  const vrk::Handle h = first->GetHandle();
  first = nullptr;

  // The dead object's entry is still claimed: a new object gets another one.
  RefPtr<Probe> second(new Probe);
  WeakRef fresh(second.Get());
  EXPECT_NE(second->GetHandle(), h);
  EXPECT_EQ(old.Get<Probe>(), nullptr);

  // Once released, the entry is the next one handed out (the free list is
  // last in, first out).
  old.Reset();
  RefPtr<Probe> third(new Probe);
  WeakRef w(third.Get());
  EXPECT_EQ(third->GetHandle(), h);
  EXPECT_EQ(w.Get<Probe>(), third.Get());
}

TEST(Handle, CopiesMovesAndAssignmentsKeepTheCountExact) {
  RefPtr<Probe> p(new Probe);
  WeakRef a(p.Get());
  vrk::HandleEntry* entry = a.GetEntry();
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char* what;
    std::function<void(WeakRef&)> step;
    int count;  // claims on the entry afterwards, the object's own included
  };
  std::vector<WeakRef> held;
  held.reserve(8);
  const Case cases[] = {
      {"copy", [&](WeakRef& w) { held.push_back(w); }, 3},
      {"move", [&](WeakRef&) { held.push_back(std::move(held.back())); }, 3},
      {"self-assign", [&](WeakRef& w) { w = *&w; }, 3},
      {"assign over a copy", [&](WeakRef& w) { held[0] = w; }, 4},
      {"assign null", [&](WeakRef&) { held[0] = WeakRef(); }, 3},
      {"from handle", [&](WeakRef& w) { held.push_back(WeakRef::FromHandle(w.GetHandle())); }, 4},
      {"second weak ref to the object", [&](WeakRef&) { held.push_back(WeakRef(p.Get())); }, 5},
  };
  for (const Case& c : cases) {
    c.step(a);
    EXPECT_EQ(entry->count, c.count) << c.what;
  }
  held.clear();
  EXPECT_EQ(entry->count, 2);
}

TEST(Handle, WeakReferenceToAnObjectWhoseRefObjectPartIsNotFirst) {
  RefPtr<Mixed> m(new Mixed);
  WeakRef w(m.Get());
  EXPECT_EQ(w.Get<Mixed>(), m.Get());
  EXPECT_EQ(w.Get<Probe>(), static_cast<Probe*>(m.Get()));
  EXPECT_EQ(WeakRef(nullptr).Get<Mixed>(), nullptr);
  EXPECT_TRUE(WeakRef(nullptr).IsNull());
}

TEST(Handle, ClassesWithTheirOwnHandleFieldUseTheSameTable) {
  Voice* v = Voice::Make(42);
  WeakRef w = WeakRef::To(v, v->handle);
  ASSERT_NE(v->handle, 0);
  EXPECT_EQ(w.Get<Voice>()->id, 42u);

  // Counted handles: a holder keeps the handle and one claim.
  const vrk::Handle counted = HandleData::Acquire(v, v->handle);
  EXPECT_EQ(counted, v->handle);
  EXPECT_EQ(HandleData::Resolve(counted), v);
  EXPECT_EQ(HandleData::GetEntry(counted)->count, 3);

  const vrk::Handle h = v->handle;
  Voice::Destroy(v);
  EXPECT_EQ(w.Get<Voice>(), nullptr);
  EXPECT_EQ(HandleData::Resolve(counted), nullptr);
  HandleData::Release(counted);
  EXPECT_EQ(HandleData::GetEntry(h)->count, 1);
  w.Reset();
  EXPECT_EQ(HandleData::GetEntry(h)->count, 0);

  vrk::Handle unused = 0;
  EXPECT_EQ(HandleData::Acquire(nullptr, unused), 0);
  EXPECT_EQ(unused, 0);
  HandleData::Release(0);  // ignored
  EXPECT_EQ(HandleData::Resolve(0), nullptr);
  EXPECT_EQ(HandleData::GetEntry(0), nullptr);
  EXPECT_EQ(HandleData::GetEntry(static_cast<vrk::Handle>(HandleData::GetEntryCount())), nullptr);
}

TEST(Handle, AFullTableReportsAndGivesNullReferencesUntilEntriesReturn) {
  HandleData::Create(HandleData::kDefaultEntries);
  const uint32_t available = HandleData::CountFree();
  std::vector<RefPtr<Probe>> objects;
  std::vector<WeakRef> refs;
  objects.reserve(available + 1);
  refs.reserve(available + 1);
  for (uint32_t i = 0; i < available; ++i) {
    objects.emplace_back(new Probe);
    refs.emplace_back(objects.back().Get());
  }
  EXPECT_EQ(HandleData::CountFree(), 0u);

  RefPtr<Probe> extra(new Probe);
  testing::internal::CaptureStderr();
  WeakRef none(extra.Get());
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("HandleData ran out of free Handles"), std::string::npos) << report;
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.Get<Probe>(), nullptr);
  EXPECT_EQ(extra->GetHandle(), 0);

  // One object dies and its reference goes: its entry is free again.
  refs.pop_back();
  objects.pop_back();
  WeakRef later(extra.Get());
  EXPECT_EQ(later.Get<Probe>(), extra.Get());

  refs.clear();
  objects.clear();
  later.Reset();
  extra = nullptr;
  EXPECT_EQ(HandleData::CountFree(), available);
}

}  // namespace
