// Objects' collision: one instance per model part, primary first; moving
// and static words; disabling, enabling, freezing and teleporting; static
// batch members; the category and mask words; replacing the models.
#include "collision/CollisionRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "support/EeRunner.h"
#include "tools/CollisionModelWriter.h"

namespace {

using console::test::RunOnEe;
using vrk::CollisionInstance;
using vrk::CollisionModel;
using vrk::CollisionSystem;
using vrk::Matrix;
using vrk::Vector3;

// An object whose part n stands at its place plus (10 n, 0, 0).
class Crate : public vrk::Collideable {
 public:
  void GetPartMatrix(const int16_t* part, Matrix& out) override {
    Matrix::SetTranslation(out, Vector3(place.x + 10.0f * (part[0] & 0xff), place.y, place.z));
  }
  Vector3 place;
};

struct PartSpec {
  int16_t boneId;
  bool primary;
  uint32_t category = 0x40;
  uint32_t mask = 0x40;
};

// A stored chain of unit boxes, one per spec.
CollisionModel* Chain(const std::vector<PartSpec>& parts) {
  const int16_t lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  std::vector<tools::CollisionModelRecord> records;
  for (const PartSpec& p : parts) {
    tools::CollisionModelRecord r = tools::CollisionModelRecord::Box(lo, hi);
    r.boneId = p.boneId;
    r.primary = p.primary;
    r.category = p.category;
    r.mask = p.mask;
    records.push_back(r);
  }
  tools::ResourceWriter out;
  tools::WriteCollisionModelRecords(out, records);
  vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
  return vrk::ReadCollisionModels(in, nullptr);
}

std::vector<CollisionInstance*> Instances(const vrk::Collideable& object) {
  int32_t count = 0;
  const auto* list = object.GetInstances(count);
  std::vector<CollisionInstance*> out;
  for (int32_t i = 0; i < count; ++i) out.push_back(list[i].get());
  return out;
}

float X(const Matrix& m) { return m.m[3][0]; }

class RegistrationTest : public testing::Test {
 protected:
  // Runs body with a collision system, an empty world's entry count known.
  template <typename Body>
  void Run(Body body) {
    RunOnEe([&] {
      vrk::InitCollision();
      system_ = CollisionSystem::Get();
      empty_ = system_->GetBroadphase()->EntryCount();
      body();
      vrk::ShutdownCollision();
    });
  }
  int32_t Entries() const { return system_->GetBroadphase()->EntryCount() - empty_; }
  bool Moving(const CollisionInstance* i) const {
    for (const auto& m : system_->GetMovingInstances()) {
      if (m.get() == i) return true;
    }
    return false;
  }

  CollisionSystem* system_ = nullptr;
  int32_t empty_ = 0;
};

TEST_F(RegistrationTest, OneInstancePerPartTheLastPrimaryFirstAndOnlyOnce) {
  Run([&] {
    // Parts 1 and 2 are primary: 2 leads, then 0 and 1 in chain order.
    CollisionModel* chain = Chain({{0, false}, {1, true}, {2, true}});
    Crate crate;
    const vrk::String name("crate");
    CollisionInstance* primary = vrk::AddObjectCollision(&crate, chain, true, &name, 77);
    ASSERT_NE(primary, nullptr);
    const std::vector<CollisionInstance*> list = Instances(crate);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], primary);
    const int16_t order[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(list[i]->GetModelPart()->GetBoneId(), order[i]) << i;
      EXPECT_EQ(X(list[i]->GetMatrix()), 10.0f * order[i]) << "placed at its part's matrix";
      EXPECT_TRUE(Moving(list[i])) << i;
      EXPECT_EQ(list[i]->GetUserWord(), 77u);
      EXPECT_EQ(list[i]->GetName(), vrk::Symbol("crate"));
    }
    EXPECT_TRUE(crate.IsRegistered());
    EXPECT_EQ(Entries(), 3);
    EXPECT_EQ(vrk::GetObjectCollisionModel(&crate), primary->GetModelPart());

    // Again: the same primary, nothing new.
    EXPECT_EQ(vrk::AddObjectCollision(&crate, chain, true, nullptr, 0), primary);
    EXPECT_EQ(Entries(), 3);
    EXPECT_EQ(system_->GetMovingInstances().size(), 3u);

    vrk::RemoveObjectCollision(&crate);
    EXPECT_FALSE(crate.IsRegistered());
    EXPECT_TRUE(Instances(crate).empty());
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(system_->GetMovingInstances().empty());
    EXPECT_EQ(vrk::GetObjectCollisionModel(&crate), nullptr);

    // Null objects and chains are ignored.
    EXPECT_EQ(vrk::AddObjectCollision(nullptr, chain, true, nullptr, 0), nullptr);
    EXPECT_EQ(vrk::AddObjectCollision(&crate, nullptr, true, nullptr, 0), nullptr);
    EXPECT_FALSE(crate.IsRegistered());
    vrk::DeleteCollisionModel(chain);
  });
}

// The model's words without bits 28 to 31; a static object gets the static
// bit and mask 0 whatever the model says, a moving one the moving bit.
TEST_F(RegistrationTest, WordsFromTheFirstModel) {
  struct Case {
    bool moving;
    uint32_t category;
    uint32_t mask;
  };
  const Case cases[] = {
      {true, 0x402, 0x500},
      {false, 0x401, 0},
  };
  Run([&] {
    CollisionModel* chain = Chain({{0, false, 0xF0000400, 0xF0000500}});
    for (const Case& c : cases) {
      Crate crate;
      CollisionInstance* primary = vrk::AddObjectCollision(&crate, chain, c.moving, nullptr, 5);
      ASSERT_NE(primary, nullptr);
      uint32_t category = 0, mask = 0;
      vrk::GetObjectCollisionFlags(&crate, category, mask);
      EXPECT_EQ(category, c.category) << c.moving;
      EXPECT_EQ(mask, c.mask) << c.moving;
      EXPECT_EQ(Moving(primary), c.moving);
      EXPECT_EQ(primary->GetUserWord(), c.moving ? 5u : 0u) << "a static instance keeps no user word";
    }
    // The crates' ends took their instances out of the world.
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(system_->GetMovingInstances().empty());
    vrk::DeleteCollisionModel(chain);
  });
}

// A part of category 0 and mask 0 gets no instance; the object is still
// registered and every operation passes the empty entry over.
TEST_F(RegistrationTest, APartWithoutWordsLeavesAnEmptyEntry) {
  Run([&] {
    CollisionModel* chain = Chain({{0, false}, {1, false}});
    Crate crate;
    EXPECT_EQ(vrk::AddObjectCollisionWithFlags(&crate, chain, 0, 0, nullptr, 0), nullptr);
    EXPECT_TRUE(crate.IsRegistered());
    const std::vector<CollisionInstance*> list = Instances(crate);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1], nullptr);
    vrk::DisableObjectCollision(&crate);
    vrk::EnableObjectCollision(&crate);
    vrk::TeleportObjectCollision(&crate);
    vrk::FreezeObjectCollision(&crate, true);
    vrk::FreezeObjectCollision(&crate, false);
    vrk::SetObjectCollisionFlags(&crate, 0x40, 0x40, -1);
    vrk::AddObjectCollisionFlags(&crate, 0x80, 0);
    vrk::EnableObjectImpactReports(&crate);
    vrk::ReplaceObjectCollisionModels(&crate, chain);
    EXPECT_FALSE(vrk::IsObjectCollisionEnabled(&crate));
    EXPECT_FALSE(vrk::IsObjectCollisionFrozen(&crate));
    uint32_t category = 1, mask = 1;
    vrk::GetObjectCollisionFlags(&crate, category, mask);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(mask, 0u);
    vrk::RemoveObjectCollision(&crate);
    EXPECT_EQ(Entries(), 0);
    vrk::DeleteCollisionModel(chain);
  });
}

TEST_F(RegistrationTest, DisableEnableFreezeAndTeleport) {
  Run([&] {
    CollisionModel* chain = Chain({{0, true}, {1, false}});
    Crate crate;
    vrk::AddObjectCollision(&crate, chain, true, nullptr, 0);
    const std::vector<CollisionInstance*> list = Instances(crate);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(vrk::IsObjectCollisionEnabled(&crate));

    vrk::DisableObjectCollision(&crate);
    EXPECT_FALSE(vrk::IsObjectCollisionEnabled(&crate));
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(system_->GetMovingInstances().empty());
    for (CollisionInstance* i : list) EXPECT_EQ(i->GetState(), CollisionInstance::kDisabled);

    // Enabling places them at the object's part matrices now, at rest.
    crate.place = Vector3(100, 5, 0);
    list[0]->GetLinearVelocity() = Vector3(3, 0, 0);
    list[0]->ClearFlags(CollisionInstance::kAtRest);
    vrk::EnableObjectCollision(&crate);
    EXPECT_TRUE(vrk::IsObjectCollisionEnabled(&crate));
    EXPECT_EQ(Entries(), 2);
    EXPECT_EQ(X(list[0]->GetMatrix()), 100.0f);
    EXPECT_EQ(X(list[1]->GetMatrix()), 110.0f);
    EXPECT_EQ(X(list[1]->GetPreviousMatrix()), 110.0f);
    EXPECT_EQ(list[0]->GetLinearVelocity().x, 0.0f);
    EXPECT_NE(list[0]->GetFlags() & CollisionInstance::kAtRest, 0);
    EXPECT_EQ(list[1]->GetBroadphaseEntry()->GetBox().min.x, 109.0f);
    EXPECT_TRUE(Moving(list[0]) && Moving(list[1]));

    // Frozen: out of the simulation, still in the world.
    list[0]->GetFrameContactWord() = 4;
    vrk::FreezeObjectCollision(&crate, true);
    EXPECT_TRUE(vrk::IsObjectCollisionFrozen(&crate));
    EXPECT_TRUE(system_->GetMovingInstances().empty());
    EXPECT_EQ(list[0]->GetFrameContactWord(), 0u);
    EXPECT_EQ(Entries(), 2);
    // A frozen object enabled again stays out of the simulation.
    vrk::DisableObjectCollision(&crate);
    vrk::EnableObjectCollision(&crate);
    EXPECT_TRUE(system_->GetMovingInstances().empty());
    // Unfreezing a disabled object leaves it out until it is enabled.
    vrk::DisableObjectCollision(&crate);
    vrk::FreezeObjectCollision(&crate, false);
    EXPECT_FALSE(vrk::IsObjectCollisionFrozen(&crate));
    EXPECT_TRUE(system_->GetMovingInstances().empty());
    vrk::EnableObjectCollision(&crate);
    EXPECT_EQ(system_->GetMovingInstances().size(), 2u);

    // A teleport jumps to the new place without sweeping.
    crate.place = Vector3(-50, 0, 0);
    list[1]->GetLinearVelocity() = Vector3(9, 0, 0);
    vrk::TeleportObjectCollision(&crate);
    EXPECT_EQ(X(list[1]->GetMatrix()), -40.0f);
    EXPECT_EQ(X(list[1]->GetPreviousMatrix()), -40.0f);
    EXPECT_EQ(list[1]->GetLinearVelocity().x, 0.0f);
    const vrk::AxisBox box = list[1]->GetBroadphaseEntry()->GetBox();
    EXPECT_EQ(box.min.x, -41.0f);
    EXPECT_EQ(box.max.x, -39.0f);

    vrk::EnableObjectImpactReports(&crate);
    for (CollisionInstance* i : list) EXPECT_NE(i->GetFlags() & CollisionInstance::kReportsImpacts, 0);
    vrk::RemoveObjectCollision(&crate);
    vrk::DeleteCollisionModel(chain);
  });
}

// Members of a static batch live in its tree, not the broadphase. Enabled
// again, one moved by more than 0.001 leaves the tree for the broadphase;
// removal empties its leaf.
TEST_F(RegistrationTest, StaticBatchMembers) {
  struct Case {
    Vector3 moved;
    bool staysInTree;
  };
  // The distance counts every axis.
  const Case cases[] = {{Vector3(0, 0, 0), true},      {Vector3(0.0005f, 0, 0), true},
                        {Vector3(0.002f, 0, 0), false}, {Vector3(0, 0.002f, 0), false},
                        {Vector3(0, 0, 0.002f), false}, {Vector3(0.0005f, 0.0005f, 0.0005f), true}};
  Run([&] {
    CollisionModel* chain = Chain({{0, false}});
    for (const Case& c : cases) {
      Crate crate;
      system_->BeginStaticBatch();
      CollisionInstance* wall = vrk::AddObjectCollision(&crate, chain, false, nullptr, 0);
      ASSERT_NE(wall, nullptr);
      EXPECT_EQ(wall->GetBroadphaseEntry(), nullptr);
      vrk::StaticTreeHandle tree = system_->EndStaticBatch();
      ASSERT_NE(tree, nullptr);
      EXPECT_NE(wall->GetFlags() & CollisionInstance::kInStaticTree, 0);

      vrk::DisableObjectCollision(&crate);
      EXPECT_FALSE(vrk::IsObjectCollisionEnabled(&crate));
      crate.place = c.moved;
      vrk::EnableObjectCollision(&crate);
      SCOPED_TRACE(testing::Message() << c.moved.x << " " << c.moved.y << " " << c.moved.z);
      EXPECT_TRUE(vrk::IsObjectCollisionEnabled(&crate));
      EXPECT_EQ((wall->GetFlags() & CollisionInstance::kInStaticTree) != 0, c.staysInTree);
      EXPECT_EQ(wall->GetBroadphaseEntry() == nullptr, c.staysInTree);
      EXPECT_EQ((*tree)->GetNode(0).item == wall, c.staysInTree);
      EXPECT_EQ(wall->GetMatrix().m[3][2], c.staysInTree ? 0.0f : c.moved.z);
      EXPECT_EQ(X(wall->GetMatrix()), c.staysInTree ? 0.0f : c.moved.x);

      vrk::RemoveObjectCollision(&crate);
      EXPECT_EQ((*tree)->GetNode(0).item, nullptr) << "the leaf stays, holding nothing";
      EXPECT_EQ(Entries(), 0);
      system_->RemoveStaticTree(tree);
    }

    // An object removed while its batch is open is not built into the tree.
    Crate gone;
    system_->BeginStaticBatch();
    vrk::AddObjectCollision(&gone, chain, false, nullptr, 0);
    vrk::RemoveObjectCollision(&gone);
    EXPECT_EQ(system_->EndStaticBatch(), nullptr);
    vrk::DeleteCollisionModel(chain);
  });
}

// New words keep each instance's bits 0 and 1; a part id matches with bits
// 12 to 14 ignored.
TEST_F(RegistrationTest, CategoryAndMaskWords) {
  Run([&] {
    CollisionModel* chain = Chain({{0x1003, true}, {0x0004, false}, {static_cast<int16_t>(0x8003), false}});
    Crate crate;
    vrk::AddObjectCollisionWithFlags(&crate, chain, 0x2, 0x3, nullptr, 0);
    const std::vector<CollisionInstance*> list = Instances(crate);
    ASSERT_EQ(list.size(), 3u);

    vrk::SetObjectCollisionFlags(&crate, 0x501, 0x601, 3);
    EXPECT_EQ(list[0]->GetCategory(), 0x502u);
    EXPECT_EQ(list[0]->GetMask(), 0x603u);
    EXPECT_EQ(list[1]->GetCategory(), 0x2u) << "part 4";
    EXPECT_EQ(list[2]->GetCategory(), 0x2u) << "bit 15 of the id counts";

    vrk::SetObjectCollisionFlags(&crate, 0x100, 0x100, -1);
    for (CollisionInstance* i : list) {
      EXPECT_EQ(i->GetCategory(), 0x102u);
      EXPECT_EQ(i->GetMask(), 0x103u);
    }
    vrk::AddObjectCollisionFlags(&crate, 0x40, 0x80);
    uint32_t category = 0, mask = 0;
    vrk::GetObjectCollisionFlags(&crate, category, mask);
    EXPECT_EQ(category, 0x142u);
    EXPECT_EQ(mask, 0x183u);
    EXPECT_EQ(list[2]->GetMask(), 0x183u);

    Crate none;
    category = mask = 7;
    vrk::GetObjectCollisionFlags(&none, category, mask);
    EXPECT_EQ(category + mask, 0u);
    vrk::DeleteCollisionModel(chain);
  });
}

TEST_F(RegistrationTest, ReplacingTheModelsByPartId) {
  Run([&] {
    CollisionModel* chain = Chain({{0, true}, {1, false}});
    Crate crate;
    vrk::AddObjectCollision(&crate, chain, true, nullptr, 0);
    const std::vector<CollisionInstance*> list = Instances(crate);

    // The new chain holds the parts the other way round, part 1 larger.
    const int16_t lo[3] = {-3, -3, -3}, hi[3] = {3, 3, 3};
    tools::CollisionModelRecord big = tools::CollisionModelRecord::Box(lo, hi);
    big.boneId = 1;
    const int16_t ulo[3] = {-1, -1, -1}, uhi[3] = {1, 1, 1};
    tools::CollisionModelRecord unit = tools::CollisionModelRecord::Box(ulo, uhi);
    tools::ResourceWriter out;
    tools::WriteCollisionModelRecords(out, {big, unit});
    vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
    CollisionModel* replacement = vrk::ReadCollisionModels(in, nullptr);
    ASSERT_NE(replacement, nullptr);

    vrk::ReplaceObjectCollisionModels(&crate, replacement);
    EXPECT_EQ(list[0]->GetModelPart(), replacement->GetNext());
    EXPECT_EQ(list[1]->GetModelPart(), replacement);
    EXPECT_EQ(list[1]->GetBroadphaseEntry()->GetBox().min.x, 7.0f);

    // A chain without an instance's part id leaves its part alone.
    CollisionModel* partial = Chain({{0, false}});
    testing::internal::CaptureStderr();
    vrk::ReplaceObjectCollisionModels(&crate, partial);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lack part 1"), std::string::npos);
    EXPECT_EQ(list[0]->GetModelPart(), partial);
    EXPECT_EQ(list[1]->GetModelPart(), replacement);

    vrk::RemoveObjectCollision(&crate);
    vrk::DeleteCollisionModel(partial);
    vrk::DeleteCollisionModel(replacement);
    vrk::DeleteCollisionModel(chain);
  });
}

// An object that ends first takes its instances with it; without a system
// they are only deleted.
TEST_F(RegistrationTest, AnObjectsEndRemovesItsCollision) {
  Run([&] {
    CollisionModel* chain = Chain({{0, false}, {1, false}});
    auto* crate = new Crate;
    vrk::AddObjectCollision(crate, chain, true, nullptr, 0);
    EXPECT_EQ(Entries(), 2);
    vrk::DeleteCollideable(crate);
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(system_->GetMovingInstances().empty());

    crate = new Crate;
    vrk::AddObjectCollision(crate, chain, true, nullptr, 0);
    vrk::ShutdownCollision();
    vrk::DeleteCollideable(crate);
    vrk::InitCollision();
    system_ = CollisionSystem::Get();
    vrk::DeleteCollisionModel(chain);
  });
}

}  // namespace
