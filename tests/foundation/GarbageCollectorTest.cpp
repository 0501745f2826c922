// The garbage collector: what survives a cycle (roots, what they reach,
// objects born during a cycle), what goes (unreachable objects and cycles,
// OnCollect first), holders and explicit destruction, the write barrier,
// incremental steps bounded by units and by the time budget, a mark-stack
// overflow that still completes the cycle, table growth, and shutdown.
#include "foundation/GarbageCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/Symbol.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using vrk::GarbageCollector;
using vrk::GCObject;

// What happened to the nodes of one test, by id: nodes die during
// collections, so tests look them up by id, never through stale pointers.
struct NodeLog {
  std::set<int> live;
  std::map<int, int> onCollect;  // OnCollect calls per id
  int scans = 0;
  int nameQueries = 0;
};
NodeLog g_log;

// A collected object with outgoing references. Storing a reference goes
// through the write barrier, as every store of a collected reference must.
class Node : public GCObject {
 public:
  using Hook = void (*)(Node* self);

  explicit Node(int id, bool wantsCollect = false) : id_(id) {
    GarbageCollector::SetObjectFlags(this, GarbageCollector::kHasReferences |
                                               (wantsCollect ? GarbageCollector::kWantsCollect : 0u));
    g_log.live.insert(id);
  }
  ~Node() override { g_log.live.erase(id_); }

  void MarkReferences() override {
    ++g_log.scans;
    for (Node* n : refs_) GarbageCollector::Shade(n);
  }
  void OnCollect() override {
    ++g_log.onCollect[id_];
    if (onCollect_ != nullptr) onCollect_(this);
  }
  vrk::Symbol GetClassName() const override {
    ++g_log.nameQueries;
    return vrk::Symbol("Node");
  }

  void Link(Node* n) {
    refs_.push_back(n);
    GarbageCollector::Shade(n);
  }
  void Unlink(Node* n) { refs_.erase(std::remove(refs_.begin(), refs_.end(), n), refs_.end()); }
  const std::vector<Node*>& Refs() const { return refs_; }
  int Id() const { return id_; }
  void SetOnCollect(Hook hook) { onCollect_ = hook; }

 private:
  int id_;
  std::vector<Node*> refs_;
  Hook onCollect_ = nullptr;
};

bool Alive(int id) { return g_log.live.count(id) != 0; }

// Sets "GarbageTime" for the collector created next; puts the option store
// back as it was.
class ScopedGarbageTime {
 public:
  explicit ScopedGarbageTime(int32_t value) {
    created_ = vrk::CommandLine::s_instance == nullptr;
    vrk::CommandLine::Create();
    old_ = vrk::CommandLine::s_instance->GetInt(vrk::Symbol("GarbageTime"), GarbageCollector::kDefaultGarbageTime);
    vrk::CommandLine::s_instance->SetInt(vrk::Symbol("GarbageTime"), value);
  }
  ~ScopedGarbageTime() {
    if (created_) vrk::CommandLine::Destroy();
    else vrk::CommandLine::s_instance->SetInt(vrk::Symbol("GarbageTime"), old_);
  }

 private:
  bool created_ = false;
  int32_t old_ = 0;
};

class GarbageCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GarbageCollector::s_instance, nullptr);
    g_log = NodeLog{};
    gc_ = GarbageCollector::Create();
    ASSERT_NE(gc_, nullptr);
  }
  void TearDown() override {
    for (auto& [id, node] : pinned_) {
      while (Alive(id) && GarbageCollector::GetPinCount(node->GetEntryIndex()) > 0) GarbageCollector::Unpin(node);
    }
    EXPECT_EQ(GarbageCollector::Destroy(), 1) << "every object is collectable at the end";
    EXPECT_EQ(GarbageCollector::s_instance, nullptr);
    EXPECT_TRUE(g_log.live.empty()) << g_log.live.size() << " nodes never deleted";
  }

  // Recreates the collector so that it reads "GarbageTime" = value.
  void Recreate(int32_t value) {
    ASSERT_EQ(GarbageCollector::Destroy(), 1);
    ScopedGarbageTime option(value);
    gc_ = GarbageCollector::Create();
  }

  Node* Make(bool wantsCollect = false) { return new Node(nextId_++, wantsCollect); }
  Node* Root(bool wantsCollect = false) {
    Node* n = Make(wantsCollect);
    GarbageCollector::Pin(n);
    pinned_[n->Id()] = n;
    return n;
  }
  // A chain of count nodes hanging off from, each referencing the next.
  std::vector<int> Chain(Node* from, int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
      Node* n = Make();
      from->Link(n);
      ids.push_back(n->Id());
      from = n;
    }
    return ids;
  }
  // One incremental step. It runs on the EE: its time budget reads the EE's
  // cycle counter.
  int32_t Step(int32_t units) {
    int32_t phase = 0;
    RunOnEe([&] { phase = gc_->Step(units); });
    return phase;
  }
  // Steps (units at a time) until the cycle ends; the number of steps taken,
  // or -1 when it did not end within the limit.
  int StepToIdle(int32_t units, int limit = 100000) {
    int taken = -1;
    RunOnEe([&] {
      for (int steps = 1; steps <= limit && taken < 0; ++steps) {
        if (gc_->Step(units) == GarbageCollector::kPhaseIdle) taken = steps;
      }
    });
    return taken;
  }

  GarbageCollector* gc_ = nullptr;
  int nextId_ = 1;
  std::map<int, Node*> pinned_;
};

using GarbageCollectorDeathTest = GarbageCollectorTest;

TEST_F(GarbageCollectorTest, CreateBuildsTheTableAndReadsTheBudget) {
  EXPECT_EQ(GarbageCollector::Create(), gc_) << "a second Create keeps the instance";
  EXPECT_EQ(gc_->GetTableSize(), 7168u);
  EXPECT_EQ(gc_->GetCount(), 0u);
  EXPECT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseIdle);
  EXPECT_EQ(GarbageCollector::s_markIndex, GarbageCollector::kMarkStackSize) << "the mark stack starts empty";
  EXPECT_TRUE(vrk::Alloc::s_defAllocator->Contains(gc_));

  Node* first = Make();
  EXPECT_EQ(first->GetEntryIndex(), 1u) << "entry 0 is never used";
  EXPECT_EQ(GarbageCollector::ObjectAt(1), first);
  EXPECT_FALSE(first->IsMarked());
  EXPECT_EQ(GarbageCollector::ObjectAt(0), nullptr);

  struct Case {
    int32_t garbageTime;
    uint32_t budget;
  };
  // The option is multiplied by the cycles per microsecond.
  for (const Case& c : {Case{3, 885u}, Case{100, 29500u}, Case{0, 0u}, Case{-1, 0xFFFFFFFFu * 295u}}) {
    gc_->Collect();
    Recreate(c.garbageTime);
    EXPECT_EQ(gc_->GetTimeBudget(), c.budget) << c.garbageTime;
  }
}

TEST_F(GarbageCollectorTest, CollectKeepsWhatRootsReachAndDeletesTheRest) {
  Node* root = Root();
  const std::vector<int> reached = Chain(root, 5);
  // A cycle through the root stays; an unreachable cycle and an unreachable
  // chain go, OnCollect first where it is wanted.
  Node* loop = Make();
  root->Link(loop);
  loop->Link(root);
  Node* a = Make(true);
  Node* b = Make(true);
  a->Link(b);
  b->Link(a);
  Node* lone = Make();
  const std::vector<int> garbageChain = Chain(lone, 3);
  const int aId = a->Id(), bId = b->Id(), loneId = lone->Id();
  const int loopId = loop->Id();
  const uint32_t aIndex = a->GetEntryIndex();

  gc_->Collect();
  EXPECT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseIdle);
  EXPECT_TRUE(Alive(root->Id()));
  EXPECT_TRUE(Alive(loopId));
  for (int id : reached) EXPECT_TRUE(Alive(id)) << id;
  for (int id : garbageChain) EXPECT_FALSE(Alive(id)) << id;
  EXPECT_FALSE(Alive(aId));
  EXPECT_FALSE(Alive(bId));
  EXPECT_FALSE(Alive(loneId));
  EXPECT_EQ(g_log.onCollect[aId], 1);
  EXPECT_EQ(g_log.onCollect[bId], 1);
  EXPECT_EQ(g_log.onCollect.count(loneId), 0u) << "only objects that ask get OnCollect";
  EXPECT_EQ(gc_->GetCount(), 7u);
  EXPECT_EQ(GarbageCollector::EntryAt(aIndex), nullptr) << "a collected entry without holders is free";
  EXPECT_FALSE(root->IsMarked()) << "the sweep clears the marks of survivors";

  const int scans = g_log.scans;
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 7u) << "a second collection keeps the same objects";
  EXPECT_EQ(g_log.scans - scans, 7) << "each survivor is scanned once per cycle";

  for (Node* n : std::vector<Node*>(root->Refs())) root->Unlink(n);
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 1u) << "only the root is left";
  EXPECT_FALSE(Alive(loopId));
}

TEST_F(GarbageCollectorTest, PinsNestAndKeepObjectsUntilTheLastUnpin) {
  Node* n = Make();
  const int id = n->Id();
  const uint32_t index = n->GetEntryIndex();
  GarbageCollector::Pin(n);
  GarbageCollector::Pin(n);
  EXPECT_EQ(GarbageCollector::GetPinCount(index), 2u);
  EXPECT_EQ(GarbageCollector::s_table[index].flags & GarbageCollector::kPinMask, 2u * 0x80000u);
  gc_->Collect();
  EXPECT_TRUE(Alive(id));
  GarbageCollector::Unpin(n);
  gc_->Collect();
  EXPECT_TRUE(Alive(id)) << "one pin left";
  GarbageCollector::Unpin(n);
  GarbageCollector::Unpin(n);  // an extra unpin stays at 0
  EXPECT_EQ(GarbageCollector::GetPinCount(index), 0u);
  gc_->Collect();
  EXPECT_FALSE(Alive(id));
}

TEST_F(GarbageCollectorTest, HeldEntryOutlivesItsObjectUntilReleased) {
  Node* n = Make(true);
  const int id = n->Id();
  const uint32_t index = n->GetEntryIndex();
  GarbageCollector::AddHolder(index);
  GarbageCollector::AddHolder(index);
  EXPECT_EQ(GarbageCollector::GetHolderCount(index), 2u);

  gc_->Collect();
  EXPECT_FALSE(Alive(id)) << "holders do not keep the object";
  EXPECT_EQ(g_log.onCollect[id], 1);
  ASSERT_NE(GarbageCollector::EntryAt(index), nullptr) << "the entry stays while held";
  EXPECT_EQ(GarbageCollector::ObjectAt(index), nullptr);
  EXPECT_NE(GarbageCollector::EntryAt(index)->flags & GarbageCollector::kCondemned, 0u);
  EXPECT_EQ(gc_->GetCount(), 1u);
  Node* other = Make();
  EXPECT_NE(other->GetEntryIndex(), index) << "a held entry is not handed out again";

  GarbageCollector::ReleaseHolder(index);
  gc_->Collect();
  EXPECT_NE(GarbageCollector::EntryAt(index), nullptr);
  GarbageCollector::ReleaseHolder(index);
  GarbageCollector::ReleaseHolder(index);  // stays at 0
  EXPECT_EQ(GarbageCollector::GetHolderCount(index), 0u);
  gc_->Collect();
  EXPECT_EQ(GarbageCollector::EntryAt(index), nullptr) << "released entries are freed by the next sweep";
  EXPECT_EQ(gc_->GetCount(), 0u);
  EXPECT_EQ(g_log.onCollect[id], 1) << "OnCollect runs once";
}

TEST_F(GarbageCollectorTest, FreeObjectAndDirectDeleteGiveTheEntryUp) {
  Node* root = Root();
  Node* freed = Make(true);
  Node* held = Make(true);
  Node* deleted = Make();
  const int freedId = freed->Id(), heldId = held->Id(), deletedId = deleted->Id();
  const uint32_t freedIndex = freed->GetEntryIndex(), heldIndex = held->GetEntryIndex();
  const uint32_t deletedIndex = deleted->GetEntryIndex();
  GarbageCollector::AddHolder(heldIndex);

  gc_->FreeObject(freed);
  EXPECT_FALSE(Alive(freedId));
  EXPECT_EQ(g_log.onCollect[freedId], 1);
  EXPECT_EQ(GarbageCollector::EntryAt(freedIndex), nullptr);

  gc_->FreeObject(held);
  EXPECT_FALSE(Alive(heldId));
  ASSERT_NE(GarbageCollector::EntryAt(heldIndex), nullptr);
  EXPECT_EQ(GarbageCollector::ObjectAt(heldIndex), nullptr);

  delete deleted;
  EXPECT_FALSE(Alive(deletedId));
  EXPECT_EQ(GarbageCollector::EntryAt(deletedIndex), nullptr) << "a deleted object leaves the table";
  EXPECT_EQ(gc_->GetCount(), 2u);
  gc_->FreeObject(nullptr);

  gc_->Collect();
  EXPECT_TRUE(Alive(root->Id()));
  EXPECT_EQ(g_log.onCollect[heldId], 1) << "no second OnCollect for a destroyed object";
  GarbageCollector::ReleaseHolder(heldIndex);
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 1u);
}

TEST_F(GarbageCollectorTest, FreeObjectDuringEachPhaseLeavesTheCycleConsistent) {
  Node* root = Root();
  const std::vector<int> kept = Chain(root, 40);
  std::vector<Node*> spare;
  for (int i = 0; i < 40; ++i) spare.push_back(Make(true));

  gc_->StartCycle();
  Step(3);  // marking
  ASSERT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseMark);
  gc_->FreeObject(spare[0]);
  gc_->FreeObject(spare[39]);
  while (GarbageCollector::s_phase == GarbageCollector::kPhaseMark) Step(1);
  Step(5);  // sweeping
  ASSERT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseSweep);
  gc_->FreeObject(spare[38]);
  EXPECT_GT(StepToIdle(1), 0);
  for (int id : kept) EXPECT_TRUE(Alive(id)) << id;
  EXPECT_EQ(gc_->GetCount(), 41u);
  EXPECT_EQ(g_log.onCollect.size(), 40u) << "every spare got OnCollect exactly once";
  for (auto& [id, calls] : g_log.onCollect) EXPECT_EQ(calls, 1) << id;
}

TEST_F(GarbageCollectorTest, StepsAreBoundedByTheirUnitCount) {
  EXPECT_EQ(Step(30), GarbageCollector::kPhaseIdle) << "no cycle, no work";
  Node* root = Root();
  const std::vector<int> kept = Chain(root, 100);
  for (int i = 0; i < 50; ++i) Make();

  gc_->StartCycle();
  gc_->StartCycle();  // a running cycle is not restarted
  int steps = 0;
  int scans = g_log.scans;
  while (GarbageCollector::s_phase == GarbageCollector::kPhaseMark && steps < 1000) {
    Step(3);
    EXPECT_LE(g_log.scans - scans, 3);
    scans = g_log.scans;
    ++steps;
  }
  EXPECT_GE(steps, 101 / 3) << "marking took many small steps";
  EXPECT_EQ(g_log.live.size(), 151u) << "nothing is deleted before the sweep";
  EXPECT_GT(StepToIdle(3), 10) << "the sweep is incremental too";
  EXPECT_EQ(g_log.live.size(), 101u);
  for (int id : kept) EXPECT_TRUE(Alive(id));
}

TEST_F(GarbageCollectorTest, WriteBarrierKeepsAReferenceMovedBehindTheMarker) {
  // Both roots are scanned in table order; x moves from the second root to
  // the first after the first has been scanned.
  Node* first = Root();
  Node* second = Root();
  Node* x = Make();
  second->Link(x);
  const std::vector<int> below = Chain(x, 3);
  const int xId = x->Id();

  gc_->StartCycle();
  Step(1);
  ASSERT_EQ(g_log.scans, 1) << "only the first root is scanned";
  first->Link(x);
  EXPECT_TRUE(x->IsMarked()) << "the store shaded x";
  second->Unlink(x);
  EXPECT_GT(StepToIdle(1), 0);
  EXPECT_TRUE(Alive(xId));
  for (int id : below) EXPECT_TRUE(Alive(id)) << id;
}

TEST_F(GarbageCollectorTest, PinningDuringMarkingKeepsAnObjectTheRootScanPassed) {
  Node* x = Make();  // entry 1: not a root when the scan passes it
  Node* first = Root();
  Node* second = Root();
  second->Link(x);
  const int xId = x->Id();

  gc_->StartCycle();
  Step(1);
  ASSERT_EQ(g_log.scans, 1) << "the first root is scanned, the second not yet";
  GarbageCollector::Pin(x);
  pinned_[xId] = x;
  second->Unlink(x);
  EXPECT_GT(StepToIdle(1), 0);
  EXPECT_TRUE(Alive(xId)) << "a pinned object is never collected";
  EXPECT_TRUE(Alive(first->Id()));
}

TEST_F(GarbageCollectorTest, ObjectsBornDuringACycleSurviveIt) {
  // Roots at entries 1-5, garbage at 6-25.
  for (int i = 0; i < 5; ++i) Root();
  for (int i = 0; i < 20; ++i) Make();

  gc_->StartCycle();
  Step(1);
  Node* duringMark = Make();
  const int markId = duringMark->Id();
  EXPECT_TRUE(duringMark->IsMarked()) << "born marked in the mark phase";
  while (GarbageCollector::s_phase == GarbageCollector::kPhaseMark) Step(1);
  Step(2);  // the sweep is among the roots
  ASSERT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseSweep);

  Node* ahead = Make();
  const int aheadId = ahead->Id();
  ASSERT_GT(ahead->GetEntryIndex(), 5u);
  EXPECT_TRUE(ahead->IsMarked()) << "born marked where the sweep has yet to come";
  Step(10);  // past the roots and into the garbage, freeing entries
  Node* behind = Make();
  const int behindId = behind->Id();
  ASSERT_GE(behind->GetEntryIndex(), 6u);
  ASSERT_LT(behind->GetEntryIndex(), 26u) << "a garbage entry the sweep has just freed";
  EXPECT_FALSE(behind->IsMarked()) << "the sweep will not visit it again";

  EXPECT_GT(StepToIdle(1), 0);
  EXPECT_TRUE(Alive(markId));
  EXPECT_TRUE(Alive(aheadId));
  EXPECT_TRUE(Alive(behindId));
  EXPECT_FALSE(ahead->IsMarked()) << "the sweep cleared its mark";

  gc_->Collect();
  EXPECT_FALSE(Alive(markId)) << "unreferenced, they go in the next cycle";
  EXPECT_FALSE(Alive(aheadId));
  EXPECT_FALSE(Alive(behindId));
  EXPECT_EQ(gc_->GetCount(), 5u);
}

TEST_F(GarbageCollectorTest, CollectFinishesARunningCycleAndThenAFreshOne) {
  Node* root = Root();
  Node* child = Make();
  root->Link(child);
  const int childId = child->Id();
  gc_->StartCycle();
  while (GarbageCollector::s_phase == GarbageCollector::kPhaseMark) Step(1);
  root->Unlink(child);  // unreachable only after marking

  gc_->Collect();
  EXPECT_EQ(GarbageCollector::s_phase, GarbageCollector::kPhaseIdle);
  EXPECT_FALSE(Alive(childId)) << "the cycle that was running could not see it; a second one did";
}

TEST_F(GarbageCollectorTest, CycleAgainStartsTheNextCycleAtOnce) {
  Root();
  gc_->StartCycle();
  GarbageCollector::s_cycleAgain = 1;
  EXPECT_GT(StepToIdle(1, 200), 0) << "the first cycle ends...";
  EXPECT_EQ(GarbageCollector::s_cycleAgain, 0);
  gc_->StartCycle();
  int phaseAfterSweep = -1;
  GarbageCollector::s_cycleAgain = 1;
  for (int i = 0; i < 200 && phaseAfterSweep < 0; ++i) {
    const bool sweeping = GarbageCollector::s_phase == GarbageCollector::kPhaseSweep;
    const int32_t phase = Step(1);
    if (sweeping && phase != GarbageCollector::kPhaseSweep) phaseAfterSweep = phase;
  }
  EXPECT_EQ(phaseAfterSweep, GarbageCollector::kPhaseMark) << "...and the sweep went straight into marking";
  gc_->Collect();
}

TEST_F(GarbageCollectorTest, MarkStackOverflowRescansAndCompletesTheCycle) {
  // A root with more children than the mark stack holds; every child has a
  // grandchild that only a scan of the child can find.
  constexpr int kFanOut = 1500;
  Node* root = Root();
  std::vector<int> grandchildren;
  for (int i = 0; i < kFanOut; ++i) {
    Node* child = Make();
    root->Link(child);
    Node* grandchild = Make();
    child->Link(grandchild);
    grandchildren.push_back(grandchild->Id());
  }
  for (int i = 0; i < 700; ++i) Make()->Link(Make());  // garbage pairs

  // Incrementally: the first scan overflows the stack.
  gc_->StartCycle();
  Step(1);
  EXPECT_EQ(GarbageCollector::s_overflow, 1);
  EXPECT_EQ(GarbageCollector::s_markIndex, 0u) << "the stack is full";
  EXPECT_GT(StepToIdle(30), 0);
  EXPECT_EQ(GarbageCollector::s_overflow, 0);
  EXPECT_EQ(gc_->GetCount(), static_cast<uint32_t>(1 + 2 * kFanOut));
  for (int id : grandchildren) ASSERT_TRUE(Alive(id)) << id;

  // And in a full collection.
  for (int i = 0; i < 700; ++i) Make()->Link(Make());
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), static_cast<uint32_t>(1 + 2 * kFanOut));
  for (int id : grandchildren) ASSERT_TRUE(Alive(id)) << id;
  for (Node* n : std::vector<Node*>(root->Refs())) root->Unlink(n);
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 1u);
}

// The root that an OnCollect hook resurrects into, and the object it brings
// back.
Node* g_keeper = nullptr;
Node* g_revived = nullptr;

TEST_F(GarbageCollectorTest, OverflowAfterMarkingStillScansEverythingShaded) {
  // OnCollect of a dying object shades a big unreachable tree, overflowing
  // the mark stack after marking has finished: the cycle must go back to
  // marking rather than sweep objects that the tree reaches.
  g_keeper = Root();
  Node* dying = Make(true);
  g_revived = Make();
  std::vector<int> leaves;
  for (int i = 0; i < 800; ++i) {
    Node* mid = Make();
    g_revived->Link(mid);
    Node* leaf = Make();
    mid->Link(leaf);
    leaves.push_back(leaf->Id());
  }
  const int dyingId = dying->Id();
  dying->SetOnCollect([](Node*) { g_keeper->Link(g_revived); });

  gc_->Collect();
  EXPECT_FALSE(Alive(dyingId));
  EXPECT_EQ(g_log.onCollect[dyingId], 1) << "OnCollect runs once although marking restarted";
  for (int id : leaves) ASSERT_TRUE(Alive(id)) << id;
  EXPECT_EQ(gc_->GetCount(), 2u + 2 * 800);

  for (Node* n : std::vector<Node*>(g_keeper->Refs())) g_keeper->Unlink(n);
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 1u);
  g_keeper = g_revived = nullptr;
}

TEST_F(GarbageCollectorTest, TimeBudgetEndsStepsEarlyOnTheConsoleClock) {
  // A budget of 0 ends a pass once a whole microsecond has gone by on the
  // virtual clock: a handful of units, whatever count the step allows.
  Recreate(0);
  RunOnEe([&] {
    Node* root = Root();
    const std::vector<int> kept = Chain(root, 300);
    for (int i = 0; i < 300; ++i) Make();

    gc_->StartCycle();
    EXPECT_EQ(Step(INT32_MAX), GarbageCollector::kPhaseMark) << "the clock, not the count, ended it";
    EXPECT_GT(g_log.scans, 0) << "a step always makes progress";
    EXPECT_LT(g_log.scans, 301);
    const int steps = StepToIdle(INT32_MAX);
    EXPECT_GT(steps, 10);
    EXPECT_EQ(g_log.live.size(), 301u);
    for (int id : kept) EXPECT_TRUE(Alive(id)) << id;
    root->Unlink(root->Refs().front());  // the fixture collects the rest
  });
}

TEST_F(GarbageCollectorTest, TableGrowsBy1024AndKeepsIndices) {
  std::vector<Node*> nodes;
  Node* root = Root();
  for (uint32_t i = 0; i < 7166; ++i) {
    nodes.push_back(Make());
    root->Link(nodes.back());
  }
  EXPECT_EQ(gc_->GetTableSize(), 7168u) << "full: entries 1..7167";
  Node* next = Make();
  const int nextId = next->Id();
  EXPECT_EQ(gc_->GetTableSize(), 8192u);
  EXPECT_EQ(next->GetEntryIndex(), 7168u);
  EXPECT_EQ(GarbageCollector::ObjectAt(nodes[100]->GetEntryIndex()), nodes[100]) << "indices survive growth";
  EXPECT_EQ(GarbageCollector::s_table[7168].object.get(), next) << "the static follows the new table";

  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 7167u);
  EXPECT_FALSE(Alive(nextId)) << "the unreferenced newcomer went";
  for (Node* n : nodes) root->Unlink(n);
  gc_->Collect();
  EXPECT_EQ(gc_->GetCount(), 1u);
  EXPECT_EQ(gc_->GetTableSize(), 8192u) << "the table does not shrink";
}

TEST_F(GarbageCollectorDeathTest, TableGrowthWithoutMemoryEndsTheProgramWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (uint32_t i = 1; i < GarbageCollector::kInitialEntries; ++i) GarbageCollector::Pin(Make());
        void* spare = GCObject::operator new(sizeof(Node));
        vrk::Alloc::s_reportOutOfMemory = false;
        for (uint32_t size = 64u << 20; size >= 1024; size /= 2) {
          while (vrk::Alloc::s_defAllocator->Alloc(size, 0) != nullptr) {
          }
        }
        new (spare) Node(0);  // needs a larger table
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(GarbageCollectorTest, CloseKeepsEverythingWhileObjectsAreReachable) {
  Node* root = Root();
  Node* child = Make();
  root->Link(child);
  Make();  // garbage

  EXPECT_EQ(GarbageCollector::Destroy(), 0) << "the root is still pinned";
  EXPECT_EQ(GarbageCollector::s_instance, gc_);
  EXPECT_EQ(g_log.nameQueries, 2) << "the leftovers were listed";
  EXPECT_EQ(gc_->GetCount(), 2u) << "the garbage was collected first";
  EXPECT_TRUE(Alive(child->Id()));
  EXPECT_NE(GarbageCollector::s_table, nullptr);
  // The fixture unpins the root and destroys the collector.
}

TEST(GarbageCollectorLifetime, ObjectsWithoutACollectorAreNotRegistered) {
  ASSERT_EQ(GarbageCollector::s_instance, nullptr);
  g_log = NodeLog{};
  Node* n = new Node(1);
  EXPECT_EQ(n->GetEntryIndex(), 0u);
  GarbageCollector* gc = GarbageCollector::Create();
  gc->FreeObject(n);  // deleted at once, nothing to give up
  EXPECT_FALSE(Alive(1));
  Node* m = new Node(2);
  EXPECT_EQ(m->GetEntryIndex(), 1u);
  EXPECT_EQ(GarbageCollector::Destroy(), 1) << "closing collects the unreferenced object";
  EXPECT_FALSE(Alive(2));
  EXPECT_EQ(GarbageCollector::s_table, nullptr);
  EXPECT_EQ(GarbageCollector::Destroy(), 1) << "nothing to destroy";
}

}  // namespace
