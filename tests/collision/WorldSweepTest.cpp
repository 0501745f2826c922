// The world sweeps: static trees and broadphase instances, the nearest and
// any-hit modes, every hit sorted, the candidate rules, the summaries in
// world space and the sweeps against one object or of a model's spheres.
#include "collision/WorldSweep.h"

#include <gtest/gtest.h>

#include <vector>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "collision/ProbeAccelerator.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::At;
using collision_test::Floor;
using vrk::CollisionContact;
using vrk::CollisionInstance;
using vrk::CollisionModel;
using vrk::CollisionSummary;
using vrk::Matrix;
using vrk::Vector3;

constexpr uint32_t kSolid = 2;
constexpr uint32_t kAll = 0xFFFFFFFFu;
CollisionContact Ball(float x, float y, float z, float radius, uint16_t tag = 0) {
  CollisionContact c;
  c.centre = Vector3(x, y, z);
  c.radius = radius;
  c.flags = 1;
  c.tag = tag;
  return c;
}

class WorldSweepTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::InitCollision();
    system_ = vrk::CollisionSystem::Get();
  }
  void TearDown() override {
    if (tree_ != nullptr) system_->RemoveStaticTree(tree_);
    // Each owner takes its listed instances out of the world and deletes them.
    for (vrk::Collideable* o : owners_) vrk::DeleteCollideable(o);
    for (CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    vrk::ShutdownCollision();
  }

  // A new instance of model at matrix, owned by a fresh collideable that
  // lists it: in the broadphase, or in the static tree built by Build.
  CollisionInstance* Add(CollisionModel* model, const Matrix& matrix, bool inTree, uint32_t category = 0x41) {
    models_.push_back(model);
    owners_.push_back(new vrk::Collideable);
    auto* i = new CollisionInstance(owners_.back(), model, matrix, category | (inTree ? 1u : 0u), 0, "part");
    CollisionInstance* list[1] = {i};
    owners_.back()->SetInstances(list, 1);
    if (inTree) {
      batch_.push_back(i);
    } else {
      system_->AddInstance(i);
    }
    instances_.push_back(i);
    return i;
  }
  // The static tree over the instances added for it.
  void Build() {
    system_->BeginStaticBatch();
    for (CollisionInstance* i : batch_) system_->AddInstance(i);
    tree_ = system_->EndStaticBatch();
  }

  vrk::CollisionSystem* system_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  std::vector<CollisionInstance*> batch_;
  std::vector<CollisionInstance*> instances_;
  std::vector<CollisionModel*> models_;
  std::vector<vrk::Collideable*> owners_;
};

TEST_F(WorldSweepTest, TheNearestHitOverStaticTreesAndTheBroadphase) {
  CollisionInstance* ground = Add(Floor(), At(0, 0, 0), true);
  CollisionInstance* shelf = Add(Floor(), At(0, 0, 5), false);
  Build();
  struct Case {
    const char* what;
    Vector3 from, to;
    float radius;
    CollisionInstance* hit;
    float t;
  } cases[] = {
      {"a point down onto the shelf", Vector3(1, 2, 10), Vector3(1, 2, -10), 0.0f, shelf, 0.25f},
      {"a ball down onto the shelf", Vector3(1, 2, 10), Vector3(1, 2, -10), 1.0f, shelf, 0.2f},
      {"a point between them to the ground", Vector3(1, 2, 4), Vector3(1, 2, -4), 0.0f, ground, 0.5f},
      {"a point beside both", Vector3(30, 2, 10), Vector3(30, 2, -10), 0.0f, nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    Vector3 end = c.to;
    CollisionSummary summary;
    summary.boneId = 77;
    const bool hit = vrk::CollideSphereAndWorld(c.from, end, c.radius, nullptr, nullptr, &summary, kAll, kSolid);
    ASSERT_EQ(hit, c.hit != nullptr) << c.what;
    if (!hit) {
      EXPECT_EQ(summary.owner.get(), nullptr) << c.what;
      EXPECT_EQ(summary.boneId, 77) << "a miss only clears the owner";
      EXPECT_EQ(end.z, c.to.z) << c.what;
      continue;
    }
    EXPECT_NEAR(summary.t, c.t, 1e-5f) << c.what;
    EXPECT_NEAR(end.z, c.from.z + (c.to.z - c.from.z) * c.t, 1e-4f) << c.what;
    EXPECT_EQ(summary.owner.get(), c.hit->GetOwner()) << c.what;
    EXPECT_EQ(summary.matrix.m[3][2], c.hit->GetMatrix().m[3][2]) << c.what;
    EXPECT_EQ(summary.normal.z, 1.0f) << c.what;
    EXPECT_EQ(summary.featureKind, CollisionSummary::kFace) << c.what;
    EXPECT_EQ(summary.face.owner.get(), c.hit->GetOwner()) << c.what;
    EXPECT_EQ(summary.face.normal.z, 1.0f) << c.what;
    EXPECT_EQ(summary.face.corner[0].z, c.hit->GetMatrix().m[3][2]) << "corners in world space";
    EXPECT_EQ(summary.classFlags, 1u) << c.what;
    EXPECT_EQ(summary.material.get(), nullptr) << "the face names no material";
  }
}

TEST_F(WorldSweepTest, AnyHitStopsAtTheFirstStaticTreeHit) {
  Add(Floor(), At(0, 0, 0), true);
  Add(Floor(), At(0, 0, 5), false);
  Build();
  Vector3 end(1, 2, -10);
  ASSERT_TRUE(vrk::IntersectLineSegmentAndWorld(Vector3(1, 2, 10), end, nullptr, kAll, kSolid));
  EXPECT_NEAR(end.z, 0.0f, 1e-4f) << "the static tree is searched first, though the shelf is nearer";
}

TEST_F(WorldSweepTest, CandidateRulesSkipInstances) {
  CollisionInstance* shelf = Add(Floor(), At(0, 0, 5), false, 0x40);
  struct Case {
    const char* what;
    const vrk::Collideable* ignore;
    uint32_t mask;
    uint32_t flags;
    bool hit;
  } cases[] = {
      {"solid query", nullptr, kAll, kSolid, true},
      {"no class flags", nullptr, kAll, 0, false},
      {"only the touch classes", nullptr, kAll, 4 | 8, false},
      {"mask missing the category", nullptr, 0x1, kSolid, false},
      {"its owner ignored", shelf->GetOwner(), kAll, kSolid, false},
  };
  for (const Case& c : cases) {
    Vector3 result;
    EXPECT_EQ(vrk::CollideLineSegmentAndWorld(Vector3(0, 0, 10), Vector3(0, 0, -20), result, c.ignore, nullptr,
                                              nullptr, c.mask, c.flags),
              c.hit)
        << c.what;
  }
}

TEST_F(WorldSweepTest, EveryHitIsAppendedAndTheWholeArraySorted) {
  Add(Floor(), At(0, 0, 0), true);
  Add(Floor(), At(0, 0, 5), false);
  Build();
  vrk::Array<CollisionSummary> results(vrk::kMemCollTemp);
  results.Add(CollisionSummary());
  results[0].t = 0.9f;
  Vector3 end(1, 2, -10);
  ASSERT_TRUE(vrk::CollideSphereAndWorld(Vector3(1, 2, 10), end, 0.0f, nullptr, nullptr, results, kAll, kSolid));
  EXPECT_EQ(end.z, -10.0f) << "t stays 1 when every hit is wanted";
  ASSERT_EQ(results.GetCount(), 3);
  EXPECT_NEAR(results[0].t, 0.25f, 1e-5f);
  EXPECT_NEAR(results[1].t, 0.5f, 1e-5f);
  EXPECT_EQ(results[2].t, 0.9f);
}

// Two floors of the broadphase, added in either order: a segment from start
// to end falling through both stops at the nearer one, whichever the walk
// meets first; ignoring its owner lets the farther one be struck; a segment
// short of both leaves the end and clears the summary's owner.
TEST_F(WorldSweepTest, ASegmentStopsAtTheNearerOfTwoObjects) {
  for (bool shelfFirst : {true, false}) {
    SCOPED_TRACE(shelfFirst);
    CollisionInstance* first = Add(Floor(), At(0, 0, shelfFirst ? 5.0f : 0.0f), false);
    CollisionInstance* second = Add(Floor(), At(0, 0, shelfFirst ? 0.0f : 5.0f), false);
    CollisionInstance* shelf = shelfFirst ? first : second;
    CollisionInstance* ground = shelfFirst ? second : first;
    Vector3 end(1, 2, -10);
    CollisionSummary summary;
    ASSERT_TRUE(vrk::CollideLineSegmentAndWorld(Vector3(1, 2, 10), end, nullptr, nullptr, &summary, kAll, kSolid));
    EXPECT_NEAR(end.z, 5.0f, 1e-4f);
    EXPECT_NEAR(summary.t, 0.25f, 1e-5f);
    EXPECT_EQ(summary.owner.get(), shelf->GetOwner());

    end = Vector3(1, 2, -10);
    ASSERT_TRUE(vrk::CollideLineSegmentAndWorld(Vector3(1, 2, 10), end, shelf->GetOwner(), nullptr, &summary, kAll,
                                                kSolid));
    EXPECT_NEAR(end.z, 0.0f, 1e-4f);
    EXPECT_EQ(summary.owner.get(), ground->GetOwner());

    end = Vector3(1, 2, 6);
    EXPECT_FALSE(vrk::CollideLineSegmentAndWorld(Vector3(1, 2, 10), end, nullptr, nullptr, &summary, kAll, kSolid));
    EXPECT_EQ(end.z, 6.0f);
    EXPECT_EQ(summary.owner.get(), nullptr);
    // Out of the world again before the other order.
    for (int i = 0; i < 2; ++i) {
      vrk::DeleteCollideable(owners_.back());
      owners_.pop_back();
    }
  }
}

TEST_F(WorldSweepTest, TurnedInstancesAndSphereContactsComeBackInWorldSpace) {
  // The floor turned -90 degrees about x faces +y, standing at y = 5.
  CollisionInstance* wall = Add(Floor(), At(0, 5, 0, -1.5707964f), false);
  CollisionInstance* post = Add(Floor({Ball(0, 0, 0, 2, 9)}, false), At(-30, 0, 0), false);
  Vector3 result;
  CollisionSummary summary;
  ASSERT_TRUE(vrk::CollideLineSegmentAndWorld(Vector3(1, 10, 1), Vector3(0, -20, 0), result, nullptr, nullptr,
                                              &summary, kAll, kSolid));
  EXPECT_EQ(summary.owner.get(), wall->GetOwner());
  EXPECT_NEAR(summary.t, 0.25f, 1e-5f);
  EXPECT_NEAR(result.y, 5.0f, 1e-4f);
  EXPECT_NEAR(summary.normal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(summary.normal.z, 0.0f, 1e-5f);
  EXPECT_NEAR(summary.face.normal.y, 1.0f, 1e-5f);

  ASSERT_TRUE(vrk::CollideLineSegmentAndWorld(Vector3(-30, 10, 0), Vector3(0, -20, 0), result, nullptr, nullptr,
                                              &summary, kAll, kSolid));
  EXPECT_EQ(summary.owner.get(), post->GetOwner());
  EXPECT_EQ(summary.featureKind, CollisionSummary::kSphere);
  EXPECT_EQ(summary.contact.centre.x, -30.0f);
  EXPECT_EQ(summary.contact.radius, 2.0f);
  EXPECT_EQ(summary.contact.tag, 9);
  EXPECT_EQ(summary.contact.flags, 0u);
  EXPECT_EQ(summary.classFlags, 1u) << "the sphere's flags";
  EXPECT_NEAR(result.y, 2.0f, 1e-4f);
}

TEST_F(WorldSweepTest, SweepsAgainstOneObjectAndOfAModelsSpheres) {
  CollisionInstance* shelf = Add(Floor(), At(0, 0, 5), false);
  Add(Floor(), At(0, 0, 0), false);

  // One object: only the shelf's instances count.
  Vector3 end(0, 0, -10);
  CollisionSummary summary;
  ASSERT_TRUE(vrk::CollideSphereAndCollideable(Vector3(0, 0, 10), end, 1.0f, shelf->GetOwner(), &summary));
  EXPECT_NEAR(end.z, 6.0f, 1e-4f);
  EXPECT_EQ(summary.owner.get(), shelf->GetOwner());

  // A model of two balls, the lower one 3 below the other: the lower
  // ball moves least and decides.
  CollisionModel* body = Floor({Ball(0, 0, 0, 1), Ball(0, 0, -3, 1)}, false);
  models_.push_back(body);
  Vector3 move;
  ASSERT_TRUE(vrk::CollideModelAndWorld(Vector3(0, 0, 20), Vector3(0, 0, -30), move, Vector3(), body, nullptr,
                                        nullptr, &summary, kAll));
  EXPECT_NEAR(move.z, 6.0f - (-3.0f), 1e-3f) << "the lower ball's stop minus its centre";
  EXPECT_EQ(summary.owner.get(), shelf->GetOwner());

  Vector3 to(0, 0, -20);
  ASSERT_TRUE(vrk::CollideModelAndObject(Vector3(0, 0, 20), to, Matrix::kIdentity, body, shelf->GetOwner(), kAll));
  EXPECT_NEAR(to.z, 9.0f, 1e-3f) << "the lower ball stops on the shelf";
}

// A probe accelerator kept past the end of its collision system is not
// used in the next one: the query there goes through that system's own
// probe and still finds its objects.
TEST(WorldSweepProbeTest, AProbeFromAnEndedSystemIsNotUsed) {
  vrk::InitCollision();
  vrk::ProbeAccelerator* probe = vrk::CreateProbeAccelerator(vrk::Symbol("walker"));
  vrk::ShutdownCollision();
  vrk::InitCollision();
  CollisionModel* floor = Floor();
  auto* owner = new vrk::Collideable;
  auto* instance = new CollisionInstance(owner, floor, At(0, 0, 3), 0x41, 0, "floor");
  CollisionInstance* list[1] = {instance};
  owner->SetInstances(list, 1);
  vrk::CollisionSystem::Get()->AddInstance(instance);
  Vector3 end(1, 2, -10);
  EXPECT_TRUE(vrk::CollideLineSegmentAndWorld(Vector3(1, 2, 10), end, nullptr, probe, nullptr, kAll, kSolid));
  EXPECT_NEAR(end.z, 3.0f, 1e-4f);
  EXPECT_TRUE(vrk::IsSphereEmbeddedInWorld(Vector3(1, 2, 3.5f), 1.0f, nullptr, probe, kAll));
  vrk::DestroyProbeAccelerator(probe);
  vrk::DeleteCollideable(owner);
  vrk::DeleteCollisionModel(floor);
  vrk::ShutdownCollision();
}

}  // namespace
