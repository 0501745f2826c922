// The collision system's start and stop, how new instances are placed, its
// static batches and trees, and the probe accelerators in its broadphase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/CollisionSystem.h"
#include "collision/ProbeAccelerator.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::At;
using vrk::AxisBox;
using vrk::BroadphaseEntry;
using vrk::BroadphasePair;
using vrk::CollisionInstance;
using vrk::CollisionSystem;
using vrk::Matrix;
using vrk::MovingCollisionInstance;
using vrk::ProbeAccelerator;
using vrk::Vector3;

constexpr uint32_t kStatic = CollisionInstance::kStatic;
constexpr uint32_t kMoving = CollisionInstance::kMoving;
bool Pairs(const BroadphaseEntry* a, const BroadphaseEntry* b) {
  for (const BroadphasePair* p = a->FirstPair(); p != nullptr; p = p->next.get()) {
    if (p->other.get() == b) return true;
  }
  return false;
}

std::vector<const CollisionInstance*> Partners(const BroadphaseEntry* entry) {
  std::vector<const CollisionInstance*> out;
  for (const BroadphasePair* p = entry->FirstPair(); p != nullptr; p = p->next.get()) {
    out.push_back(static_cast<const CollisionInstance*>(p->other->GetOwner()));
  }
  return out;
}

class CollisionSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::InitCollision();
    system_ = CollisionSystem::Get();
  }
  void TearDown() override {
    for (CollisionInstance* i : instances_) {
      system_->RemoveInstance(i);
      delete i;
    }
    for (vrk::Collideable* o : owners_) vrk::DeleteCollideable(o);
    vrk::ShutdownCollision();
  }

  // A distinct owning object.
  vrk::Collideable* Owner() {
    owners_.push_back(new vrk::Collideable);
    return owners_.back();
  }
  // A new instance of the default model (-1..1) at (x, y, z), placed in the
  // world.
  CollisionInstance* Add(uint32_t category, float x, float y = 0.0f, float z = 0.0f) {
    CollisionInstance* i =
        (category & kMoving) != 0
            ? new MovingCollisionInstance(Owner(), system_->GetDefaultModel(), At(x, y, z), category, ~0u, "part", 7)
            : new CollisionInstance(Owner(), system_->GetDefaultModel(), At(x, y, z), category, 0, "part");
    system_->AddInstance(i);
    instances_.push_back(i);
    return i;
  }
  bool Moving(const CollisionInstance* i) const {
    for (const auto& m : system_->GetMovingInstances()) {
      if (m.get() == i) return true;
    }
    return false;
  }

  CollisionSystem* system_ = nullptr;
  std::vector<CollisionInstance*> instances_;
  std::vector<vrk::Collideable*> owners_;
};

TEST_F(CollisionSystemTest, StartsWithPoolsDefaultModelAndProbeAndStopsClean) {
  ASSERT_NE(system_, nullptr);
  EXPECT_STREQ(vrk::GetBroadphasePairPool()->GetName(), "PairRecords");
  EXPECT_STREQ(vrk::GetBroadphaseEntryPool()->GetName(), "AABBs");
  // The default probe is the broadphase's one entry besides the sentinels.
  EXPECT_EQ(system_->GetBroadphase()->EntryCount(), 3);
  ProbeAccelerator* probe = system_->GetDefaultProbe();
  ASSERT_NE(probe, nullptr);
  EXPECT_STREQ(probe->GetName().GetText(), "dummyProbeAcc");
  const MovingCollisionInstance* instance = probe->GetInstance();
  EXPECT_EQ(instance->GetModelPart(), system_->GetDefaultModel());
  EXPECT_EQ(instance->GetOwner(), nullptr);
  EXPECT_EQ(instance->GetCategory(), 2u);
  EXPECT_EQ(instance->GetMask(), 0xFFFFFFFFu);
  EXPECT_EQ(instance->GetUserWord(), 1u);
  EXPECT_NE(instance->GetFlags() & CollisionInstance::kProbe, 0);
  const AxisBox box = instance->GetBroadphaseEntry()->GetBox();
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.max.z, 1.0f);
  // A second start keeps the first system.
  vrk::InitCollision();
  EXPECT_EQ(CollisionSystem::Get(), system_);

  for (CollisionInstance* i : instances_) delete i;
  instances_.clear();
  vrk::ShutdownCollision();
  EXPECT_EQ(CollisionSystem::Get(), nullptr);
  EXPECT_EQ(vrk::GetBroadphasePairPool(), nullptr);
  EXPECT_EQ(vrk::GetBroadphaseEntryPool(), nullptr);
  vrk::InitCollision();  // for TearDown
  system_ = CollisionSystem::Get();
}

TEST_F(CollisionSystemTest, AStaticBatchBecomesOneTreeOutsideTheBroadphase) {
  system_->BeginStaticBatch();
  CollisionInstance* walls[3] = {Add(kStatic, 0), Add(kStatic, 10), Add(kStatic, 0, 0, 40)};
  // A moving instance made meanwhile still goes into the broadphase and the
  // moving list.
  CollisionInstance* mover = Add(kMoving, 100);
  EXPECT_NE(mover->GetBroadphaseEntry(), nullptr);
  EXPECT_TRUE(Moving(mover));

  vrk::StaticTreeHandle handle = system_->EndStaticBatch();
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(system_->IsStaticBatchOpen());
  const vrk::BoxTree* tree = handle->get();
  std::vector<const void*> leaves;
  for (const vrk::BoxTreeNode& node : tree->GetNodes()) {
    if (node.item != nullptr) leaves.push_back(node.item);
  }
  EXPECT_EQ(leaves.size(), 3u);
  for (CollisionInstance* wall : walls) {
    EXPECT_NE(wall->GetFlags() & CollisionInstance::kInStaticTree, 0);
    EXPECT_EQ(wall->GetBroadphaseEntry(), nullptr);
    EXPECT_FALSE(Moving(wall));
    EXPECT_NE(std::find(leaves.begin(), leaves.end(), wall), leaves.end());
  }
  // The root's box holds the members' world boxes.
  EXPECT_EQ(tree->GetNode(0).min.x, -1.0f);
  EXPECT_EQ(tree->GetNode(0).max.x, 11.0f);
  EXPECT_EQ(tree->GetNode(0).max.z, 41.0f);
  EXPECT_EQ(system_->GetBroadphase()->EntryCount(), 4);  // sentinels, default probe, mover

  // A tree member stays until its tree goes.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(system_->RemoveInstance(walls[0]));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("static tree"), std::string::npos);
  int bogus = 0;
  system_->RemoveStaticTree(reinterpret_cast<vrk::StaticTreeHandle>(&bogus));
  EXPECT_EQ(system_->GetStaticTrees().size(), 1u);
  system_->RemoveStaticTree(handle);
  EXPECT_TRUE(system_->GetStaticTrees().empty());
  EXPECT_TRUE(system_->RemoveInstance(walls[0]));
}

TEST_F(CollisionSystemTest, AnInstanceWhoseBoxIsNotANumberStaysOutOfTheTree) {
  system_->BeginStaticBatch();
  CollisionInstance* good = Add(kStatic, 0);
  CollisionInstance* lost = Add(kStatic, std::nanf(""));
  testing::internal::CaptureStderr();
  vrk::StaticTreeHandle handle = system_->EndStaticBatch();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("left out"), std::string::npos);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(good->GetFlags() & CollisionInstance::kInStaticTree, 0);
  EXPECT_EQ(lost->GetFlags() & CollisionInstance::kInStaticTree, 0);
  EXPECT_TRUE(system_->RemoveInstance(lost));
  system_->RemoveStaticTree(handle);
}

TEST_F(CollisionSystemTest, WithoutABatchStaticInstancesEnterTheBroadphase) {
  CollisionInstance* wall = Add(kStatic, 0);
  EXPECT_NE(wall->GetBroadphaseEntry(), nullptr);
  EXPECT_EQ(wall->GetFlags() & CollisionInstance::kInStaticTree, 0);
  EXPECT_FALSE(Moving(wall));
  // Closing no batch, or an empty one, builds nothing.
  EXPECT_EQ(system_->EndStaticBatch(), nullptr);
  system_->BeginStaticBatch();
  EXPECT_EQ(system_->EndStaticBatch(), nullptr);
  EXPECT_TRUE(system_->GetStaticTrees().empty());
}

TEST_F(CollisionSystemTest, ASecondBatchOpenedKeepsCollectingIntoTheFirst) {
  system_->BeginStaticBatch();
  Add(kStatic, 0);
  testing::internal::CaptureStderr();
  system_->BeginStaticBatch();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("already open"), std::string::npos);
  Add(kStatic, 5);
  vrk::StaticTreeHandle handle = system_->EndStaticBatch();
  ASSERT_NE(handle, nullptr);
  int leaves = 0;
  for (const vrk::BoxTreeNode& node : handle->get()->GetNodes()) leaves += node.item != nullptr;
  EXPECT_EQ(leaves, 2);
}

TEST_F(CollisionSystemTest, RemovedInstancesLeaveTheBroadphaseAndTheMovingList) {
  // Away from the default probe at the origin.
  CollisionInstance* mover = Add(kMoving, 20);
  CollisionInstance* wall = Add(kStatic, 20.5f);
  ASSERT_TRUE(Pairs(mover->GetBroadphaseEntry(), wall->GetBroadphaseEntry()));
  const BroadphaseEntry* wallEntry = wall->GetBroadphaseEntry();
  EXPECT_TRUE(system_->RemoveInstance(mover));
  EXPECT_EQ(mover->GetBroadphaseEntry(), nullptr);
  EXPECT_FALSE(Moving(mover));
  EXPECT_EQ(wallEntry->FirstPair(), nullptr);
}

TEST_F(CollisionSystemTest, InstanceEntriesFollowTheirMotionAndMatrix) {
  auto* mover = static_cast<MovingCollisionInstance*>(Add(kMoving, 20));
  mover->SetVelocities(Vector3(-4, 0, 6), Vector3::kZero);
  vrk::Broadphase* broadphase = system_->GetBroadphase();
  broadphase->UpdateMovingInstance(mover, 0.5f);
  AxisBox box = mover->GetBroadphaseEntry()->GetBox();
  EXPECT_EQ(box.min.x, 17.0f);
  EXPECT_EQ(box.max.x, 21.0f);
  EXPECT_EQ(box.min.z, -1.0f);
  EXPECT_EQ(box.max.z, 4.0f);
  CollisionInstance* wall = Add(kStatic, 30);
  wall->SetMatrix(At(18, 0, 0));
  broadphase->UpdateInstance(wall);
  box = wall->GetBroadphaseEntry()->GetBox();
  EXPECT_EQ(box.min.x, 17.0f);
  EXPECT_EQ(box.max.x, 19.0f);
  EXPECT_TRUE(Pairs(mover->GetBroadphaseEntry(), wall->GetBroadphaseEntry()));
}

TEST_F(CollisionSystemTest, ProbesSeeExactlyTheOwnedInstancesUnderTheirBox) {
  // Two static neighbours never pair with each other; the moving one pairs
  // with both.
  CollisionInstance* a = Add(kStatic, 0);
  CollisionInstance* b = Add(kStatic, 1.5f);
  CollisionInstance* c = Add(kMoving, 3.0f, 0, 500);  // far off in z only
  CollisionInstance* far = Add(kStatic, 50);
  EXPECT_FALSE(Pairs(a->GetBroadphaseEntry(), b->GetBroadphaseEntry()));
  EXPECT_TRUE(Pairs(b->GetBroadphaseEntry(), c->GetBroadphaseEntry()));

  ProbeAccelerator* p1 = vrk::CreateProbeAccelerator("p1");
  ProbeAccelerator* p2 = vrk::CreateProbeAccelerator("p2");
  BroadphaseEntry* e1 = p1->GetInstance()->GetBroadphaseEntry();
  BroadphaseEntry* e2 = p2->GetInstance()->GetBroadphaseEntry();
  vrk::Broadphase* broadphase = system_->GetBroadphase();
  // The probes' box, 0.5 to 2.5 on x, meets a, b and c on x and y.
  broadphase->UpdateBox(e1, {Vector3(0.5f, -1, -1), Vector3(2.5f, 1, 1)});
  broadphase->UpdateBox(e2, {Vector3(0.5f, -1, -1), Vector3(2.5f, 1, 1)});
  std::vector<const CollisionInstance*> seen = Partners(e1);
  std::sort(seen.begin(), seen.end());
  std::vector<const CollisionInstance*> expected = {a, b, c};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(Pairs(e1, e2));
  EXPECT_FALSE(Pairs(e1, system_->GetDefaultProbe()->GetInstance()->GetBroadphaseEntry()));
  EXPECT_FALSE(Pairs(e1, far->GetBroadphaseEntry()));

  // Destroying a probe takes its pairs out of its partners' lists.
  vrk::DestroyProbeAccelerator(p1);
  for (CollisionInstance* i : {a, b, c}) EXPECT_FALSE(Pairs(i->GetBroadphaseEntry(), e1));
  EXPECT_TRUE(Pairs(a->GetBroadphaseEntry(), e2));
  vrk::DestroyProbeAccelerator(p2);
  vrk::DestroyProbeAccelerator(nullptr);
  EXPECT_EQ(broadphase->EntryCount(), 7);
}

TEST_F(CollisionSystemTest, AProbeOutlivingItsSystemIsStillDestroyedSafely) {
  ProbeAccelerator* probe = vrk::CreateProbeAccelerator("late");
  vrk::ShutdownCollision();
  vrk::InitCollision();  // a new system, perhaps at the same address
  system_ = CollisionSystem::Get();
  vrk::DestroyProbeAccelerator(probe);
  EXPECT_EQ(system_->GetBroadphase()->EntryCount(), 3);
}

}  // namespace
