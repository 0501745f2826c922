// The static overlap tests: spheres against segments, faces, spheres,
// models and instances, models against instances, the world embedding
// queries and the two geometry helpers.
#include "collision/Overlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::At;
using collision_test::Floor;
using vrk::CollisionContact;
using vrk::CollisionInstance;
using vrk::CollisionModel;
using vrk::Matrix;
using vrk::Vector3;

constexpr uint32_t kAll = 0xFFFFFFFFu;

TEST(OverlapTest, SpheresAgainstSegmentsAndFaces) {
  // The triangle (0,0,0) (10,0,0) (0,10,0) facing +z: plane z = 0.
  const Vector3 p0(0, 0, 0), p1(10, 0, 0), p2(0, 10, 0), n(0, 0, 1);
  struct Case {
    const char* what;
    Vector3 c;
    float r;
    bool face;
  } cases[] = {
      {"above the interior, within r", Vector3(2, 2, 0.5f), 1.0f, true},
      {"exactly r above the interior", Vector3(2, 2, 1.0f), 1.0f, true},
      {"just beyond r above", Vector3(2, 2, 1.01f), 1.0f, false},
      {"below the interior", Vector3(2, 2, -0.5f), 1.0f, true},
      {"beside an edge", Vector3(-0.5f, 3, 0), 1.0f, true},
      {"exactly r from a corner, beyond it", Vector3(-1, 0, 0), 1.0f, true},
      {"far beyond a corner", Vector3(-1, -1, 0), 1.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vrk::SphereOverlapsFace(c.c, p0, p1, p2, n, c.r, 0.0f), c.face) << c.what;
  }
  EXPECT_FLOAT_EQ(vrk::PointLineDistance(Vector3(5, 3, 4), Vector3(0, 0, 0), Vector3(1, 0, 0)), 5.0f);
  EXPECT_FLOAT_EQ(vrk::PointLineDistance(Vector3(3, 4, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)), 5.0f)
      << "a segment of no length is its point";
  EXPECT_TRUE(vrk::SphereOverlapsSegment(Vector3(5, 1, 0), Vector3(0, 0, 0), Vector3(10, 0, 0), 1.0f));
  EXPECT_FALSE(vrk::SphereOverlapsSegment(Vector3(12, 0.5f, 0), Vector3(0, 0, 0), Vector3(10, 0, 0), 1.0f))
      << "near the line but past the end";
  CollisionContact ball;
  ball.centre = Vector3(3, 0, 0);
  ball.radius = 1.0f;
  EXPECT_TRUE(vrk::SphereOverlapsSphere(Vector3(0, 0, 0), 2.5f, ball));
  EXPECT_FALSE(vrk::SphereOverlapsSphere(Vector3(0, 0, 0), 2.0f, ball)) << "touching is not overlapping";
}

TEST(OverlapTest, SegmentHelpers) {
  struct Case {
    Vector3 p;
    float x;
  } closest[] = {{Vector3(-3, 2, 0), 0.0f}, {Vector3(4, 2, 0), 4.0f}, {Vector3(13, -2, 0), 10.0f}};
  for (const Case& c : closest) {
    Vector3 out;
    vrk::ClosestPointOnSegment(out, Vector3(0, 0, 0), Vector3(10, 0, 0), c.p);
    EXPECT_FLOAT_EQ(out.x, c.x);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
  }
  Vector3 out;
  ASSERT_TRUE(vrk::SegmentExitFromBox(Vector3(3, 1, 1), Vector3(0, 0, 0), Vector3(-4, -4, -4), Vector3(4, 4, 4), out));
  EXPECT_FLOAT_EQ(out.x, 4.0f) << "the exit lies beyond an end inside the box";
  EXPECT_FLOAT_EQ(out.y, 4.0f / 3.0f);
  ASSERT_TRUE(vrk::SegmentExitFromBox(Vector3(0, -8, 0), Vector3(0, 0, 0), Vector3(-4, -4, -4), Vector3(4, 4, 4), out));
  EXPECT_FLOAT_EQ(out.y, -4.0f);
  // A zero component of the direction limits the step to the end itself.
  ASSERT_TRUE(vrk::SegmentExitFromBox(Vector3(3, 1, 0), Vector3(0, 0, 0), Vector3(-4, -4, -4), Vector3(4, 4, 4), out));
  EXPECT_FLOAT_EQ(out.x, 3.0f);
}

CollisionContact Ball(float x, float y, float z, float radius, uint32_t flags = 1) {
  CollisionContact c;
  c.centre = Vector3(x, y, z);
  c.radius = radius;
  c.flags = flags;
  return c;
}

class OverlapWorldTest : public testing::Test {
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
  // An instance of model owned by a new collideable that lists it, in the
  // broadphase or (inTree) in a static tree built at once.
  CollisionInstance* Add(CollisionModel* model, const Matrix& matrix, bool inTree = false) {
    models_.push_back(model);
    owners_.push_back(new vrk::Collideable);
    auto* i = new CollisionInstance(owners_.back(), model, matrix, inTree ? 0x41 : 0x40, 0x40, "part");
    CollisionInstance* list[1] = {i};
    owners_.back()->SetInstances(list, 1);
    if (inTree) system_->BeginStaticBatch();
    system_->AddInstance(i);
    if (inTree) tree_ = system_->EndStaticBatch();
    instances_.push_back(i);
    return i;
  }

  vrk::CollisionSystem* system_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  std::vector<CollisionInstance*> instances_;
  std::vector<CollisionModel*> models_;
  std::vector<vrk::Collideable*> owners_;
};

TEST_F(OverlapWorldTest, SpheresEmbeddedInStaticAndBroadphaseInstances) {
  CollisionInstance* ground = Add(Floor({}), At(0, 0, 0), true);
  CollisionInstance* post = Add(Floor({Ball(0, 0, 0, 2)}, false), At(50, 0, 10));
  struct Case {
    const char* what;
    Vector3 c;
    float r;
    const vrk::Collideable* ignore;
    bool embedded;
  } cases[] = {
      {"into the ground", Vector3(1, 1, 0.5f), 1.0f, nullptr, true},
      {"above the ground", Vector3(1, 1, 1.5f), 1.0f, nullptr, false},
      {"into the ground, ignored", Vector3(1, 1, 0.5f), 1.0f, ground->GetOwner(), false},
      {"into the post", Vector3(51, 0, 10), 1.0f, nullptr, true},
      {"beside the post", Vector3(53.5f, 0, 10), 1.0f, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vrk::IsSphereEmbeddedInWorld(c.c, c.r, c.ignore, nullptr, kAll), c.embedded) << c.what;
  }

  // Collecting: the ground's two faces in world space; the post only
  // answers true.
  vrk::Array<vrk::WorldFace> faces(vrk::kMemCollTemp);
  ASSERT_TRUE(vrk::IsSphereEmbeddedInWorldCollect(Vector3(0, 0, 0.5f), faces, nullptr, nullptr, kAll, 1.0f));
  ASSERT_EQ(faces.GetCount(), 2);
  EXPECT_EQ(faces[0].owner.get(), ground->GetOwner());
  EXPECT_EQ(faces[0].normal.z, 1.0f);
  faces.Clear();
  EXPECT_TRUE(vrk::IsSphereEmbeddedInWorldCollect(Vector3(51, 0, 10), faces, nullptr, nullptr, kAll, 1.0f));
  EXPECT_EQ(faces.GetCount(), 0);
  EXPECT_EQ(post->GetModelPart()->GetSphereCount(), 1);
}

TEST_F(OverlapWorldTest, ModelsAgainstTheWorldAndEachOther) {
  Add(Floor({}), At(0, 0, 0), true);
  CollisionInstance* post = Add(Floor({Ball(0, 0, 0, 2)}, false), At(50, 0, 10));
  CollisionInstance* shelf = Add(Floor({}), At(100, 0, 5));

  CollisionModel* body = Floor({Ball(0, 0, 0, 1), Ball(0, 0, 3, 1, 0)}, false);
  models_.push_back(body);
  // Its solid ball at the origin in the ground; its other ball is not solid.
  EXPECT_TRUE(vrk::IsModelEmbeddedInWorld(At(0, 0, 0.5f), body, nullptr, nullptr, kAll));
  EXPECT_FALSE(vrk::IsModelEmbeddedInWorld(At(0, 0, -2.5f), body, nullptr, nullptr, kAll))
      << "only the non-solid ball reaches the ground";

  // The broadphase only: the ground in its static tree is not consulted.
  vrk::Array<console::Ptr32<vrk::Collideable>> owners(vrk::kMemCollTemp);
  EXPECT_FALSE(vrk::QueryObjectAgainstWorld(At(0, 0, 0.5f), body, nullptr, nullptr, kAll, &owners));
  EXPECT_TRUE(vrk::QueryObjectAgainstWorld(At(51, 0, 10), body, nullptr, nullptr, kAll, &owners));
  EXPECT_TRUE(vrk::QueryObjectAgainstWorld(At(51, 0, 10), body, nullptr, nullptr, kAll, &owners));
  ASSERT_EQ(owners.GetCount(), 1) << "an owner is added once";
  EXPECT_EQ(owners[0].get(), post->GetOwner());
  // Against the shelf's faces through the body's ball.
  EXPECT_TRUE(vrk::QueryObjectAgainstWorld(At(100, 0, 5.5f), body, nullptr, nullptr, kAll, nullptr));

  EXPECT_FALSE(vrk::ObjectsOverlap(post->GetOwner(), shelf->GetOwner()));
  shelf->SetMatrix(At(50, 0, 11));
  EXPECT_TRUE(vrk::ObjectsOverlap(post->GetOwner(), shelf->GetOwner())) << "the post's ball reaches the shelf's faces";
}

// The nearest surface: the floor's closest point and normal, a tilted
// shelf when it is nearer, nothing beyond the radius, and the owner asked
// to be ignored left out.
TEST_F(OverlapWorldTest, NearestSurfaceIsTheClosestFaceWithinTheRadius) {
  CollisionInstance* ground = Add(Floor({}), At(0, 0, 0), true);
  CollisionInstance* shelf = Add(Floor({}), At(0, 0, 10, 0.5f));
  vrk::NearestSurface s;
  ASSERT_TRUE(vrk::FindNearestWorldSurface(Vector3(25, 0, 1), 12.0f, s, nullptr, kAll));
  EXPECT_EQ(s.owner.get(), ground->GetOwner()) << "the tilted shelf is farther";
  EXPECT_NEAR(s.point.x, 20.0f, 1e-4f) << "beyond the floor's edge the closest point is on the edge";
  EXPECT_NEAR(s.point.z, 0.0f, 1e-4f);
  EXPECT_NEAR(s.distance, std::sqrt(26.0f), 1e-4f);
  EXPECT_FLOAT_EQ(s.normal.z, 1.0f);

  // Just under the shelf (turned 0.5 rad about x): its face is the nearer.
  ASSERT_TRUE(vrk::FindNearestWorldSurface(Vector3(0, 0, 9), 12.0f, s, nullptr, kAll));
  EXPECT_EQ(s.owner.get(), shelf->GetOwner());
  EXPECT_NEAR(s.normal.y, -std::sin(0.5f), 1e-4f);
  EXPECT_NEAR(s.normal.z, std::cos(0.5f), 1e-4f);
  EXPECT_NEAR(s.distance, std::cos(0.5f), 1e-4f);

  // Ignoring the shelf gives the floor; nothing lies within 1 of z = 5.
  ASSERT_TRUE(vrk::FindNearestWorldSurface(Vector3(0, 0, 9), 12.0f, s, shelf->GetOwner(), kAll));
  EXPECT_EQ(s.owner.get(), ground->GetOwner());
  EXPECT_NEAR(s.distance, 9.0f, 1e-4f);
  EXPECT_FALSE(vrk::FindNearestWorldSurface(Vector3(0, -15, 5), 1.0f, s, nullptr, kAll));
  EXPECT_FALSE(vrk::FindNearestWorldSurface(Vector3(0, 0, 5), 0.0f, s, nullptr, kAll)) << "radius 0 finds nothing";
}

TEST(OverlapTest, ClosestPointOnTriangleByRegion) {
  const Vector3 a(0, 0, 0), b(10, 0, 0), c(0, 10, 0);
  struct Case {
    const char* what;
    Vector3 p, want;
  } cases[] = {
      {"above the inside", Vector3(2, 3, 5), Vector3(2, 3, 0)},
      {"beyond corner a", Vector3(-2, -3, 1), Vector3(0, 0, 0)},
      {"beyond corner b", Vector3(14, -1, 0), Vector3(10, 0, 0)},
      {"beyond corner c", Vector3(-1, 14, 0), Vector3(0, 10, 0)},
      {"beside edge ab", Vector3(4, -5, 2), Vector3(4, 0, 0)},
      {"beside edge ac", Vector3(-5, 4, 0), Vector3(0, 4, 0)},
      {"beside edge bc", Vector3(8, 8, 0), Vector3(5, 5, 0)},
  };
  for (const Case& k : cases) {
    Vector3 out;
    vrk::ClosestPointOnTriangle(out, a, b, c, k.p);
    EXPECT_NEAR(out.x, k.want.x, 1e-5f) << k.what;
    EXPECT_NEAR(out.y, k.want.y, 1e-5f) << k.what;
    EXPECT_NEAR(out.z, k.want.z, 1e-5f) << k.what;
  }
}

}  // namespace
