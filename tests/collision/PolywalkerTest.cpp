// The polywalker: face geometry (walkable tilt, clamping onto a face,
// sliding to an edge, the slide direction), placing on the ground, walking
// across faces, stepping down and up ledges, stopping at the end of the
// ground, at walls and in corners, and turning along an obstacle.
#include "collision/Polywalker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "collision/ImpactResponse.h"
#include "collision/PresetShapes.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::At;
using vrk::CollisionInstance;
using vrk::CollisionModel;
using vrk::Polywalker;
using vrk::Vector3;
using vrk::Waypoint;
using vrk::WorldFace;

constexpr int32_t kSmallBody = 2;  // a ball of radius 10 whose bottom is 10 above the foot

struct Tri {
  Vector3 a, b, c;
};

// The rectangle p, p + u, p + v, p + u + v as two faces wound about normal.
std::vector<Tri> Rect(const Vector3& p, const Vector3& u, const Vector3& v) {
  const Vector3 pu(p.x + u.x, p.y + u.y, p.z + u.z), pv(p.x + v.x, p.y + v.y, p.z + v.z);
  const Vector3 puv(pu.x + v.x, pu.y + v.y, pu.z + v.z);
  return {{p, pu, pv}, {puv, pv, pu}};
}
// Level ground from (x0, y0) to (x1, y1) at height z, facing up.
std::vector<Tri> Ground(float x0, float y0, float x1, float y1, float z) {
  return Rect(Vector3(x0, y0, z), Vector3(x1 - x0, 0, 0), Vector3(0, y1 - y0, 0));
}
// A wall in the plane x = x facing -x, from y0 to y1 and z0 to z1.
std::vector<Tri> WallFacingMinusX(float x, float y0, float y1, float z0, float z1) {
  return Rect(Vector3(x, y0, z0), Vector3(0, 0, z1 - z0), Vector3(0, y1 - y0, 0));
}
// A wall in the plane y = y facing -y.
std::vector<Tri> WallFacingMinusY(float y, float x0, float x1, float z0, float z1) {
  return Rect(Vector3(x0, y, z0), Vector3(x1 - x0, 0, 0), Vector3(0, 0, z1 - z0));
}

WorldFace FaceOf(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  WorldFace f;
  f.corner[0] = p0;
  f.corner[1] = p1;
  f.corner[2] = p2;
  const float ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
  const float vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
  Vector3 n(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  f.normal = Vector3(n.x / len, n.y / len, n.z / len);
  return f;
}

class PolywalkerTest : public testing::Test {
 protected:
  void SetUp() override {
    vrk::InitCollision();
    vrk::CreatePresetShapes();
    system_ = vrk::CollisionSystem::Get();
  }
  void TearDown() override {
    ClearWorld();
    vrk::DestroyPresetShapes();
    vrk::ShutdownCollision();
  }
  void ClearWorld() {
    if (tree_ != nullptr) system_->RemoveStaticTree(tree_);
    tree_ = nullptr;
    for (vrk::Collideable* o : owners_) vrk::DeleteCollideable(o);
    for (CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    owners_.clear();
    models_.clear();
  }

  // One static solid piece of the world per list, all in one static tree.
  void World(const std::vector<std::vector<Tri>>& pieces) {
    system_->BeginStaticBatch();
    for (const std::vector<Tri>& piece : pieces) {
      vrk::CollisionMeshDesc desc;
      for (const Tri& t : piece) {
        vrk::CollisionTriangle tri;
        tri.corner[0] = t.a;
        tri.corner[1] = t.b;
        tri.corner[2] = t.c;
        desc.triangles.Add(tri);
      }
      models_.push_back(vrk::BuildCollisionModel(desc));
      owners_.push_back(new vrk::Collideable);
      system_->AddObject(owners_.back(), models_.back(), CollisionInstance::kStatic | 0x40, 0, nullptr, 0);
    }
    tree_ = system_->EndStaticBatch();
  }
  bool PlaceAt(Polywalker& w, const Vector3& p) {
    vrk::PolywalkerParams params;
    params.mask = 0xFFFFFFFFu;
    params.shapeKind = kSmallBody;
    return w.Place(params, p) == Polywalker::kOnGround;
  }
  static std::vector<Waypoint> Walk(Polywalker& w, const Vector3& d, float distance, bool stop = false) {
    vrk::WalkPathList path(vrk::kMemStlList);
    Vector3 out;
    w.WalkPath(out, d, path, distance, stop);
    EXPECT_EQ(out.x, w.GetPosition().x);
    return std::vector<Waypoint>(path.begin(), path.end());
  }

  vrk::CollisionSystem* system_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
  std::vector<vrk::Collideable*> owners_;
  std::vector<CollisionModel*> models_;
};

TEST(PolywalkerGeometryTest, WalkableFacesTiltLessThan35Degrees) {
  struct Case {
    float nz;
    bool walkable;
  } cases[] = {{1.0f, true}, {0.82f, true}, {0.81f, false}, {0.0f, false}, {-1.0f, false}};
  for (const Case& c : cases) {
    WorldFace f;
    f.normal = Vector3(std::sqrt(1.0f - c.nz * c.nz), 0, c.nz);
    EXPECT_EQ(vrk::IsWalkable(f), c.walkable) << c.nz;
  }
}

TEST(PolywalkerGeometryTest, PointsAreClampedOntoTheFace) {
  // The right triangle (0,0) (10,0) (0,10) at z = 2, facing up: edge 0 on
  // y = 0, edge 1 the hypotenuse, edge 2 on x = 0.
  const WorldFace f = FaceOf(Vector3(0, 0, 2), Vector3(10, 0, 2), Vector3(0, 10, 2));
  struct Case {
    const char* what;
    Vector3 in;
    uint32_t bits;
    Vector3 out;
  } cases[] = {
      {"inside, lifted onto the plane", Vector3(2, 3, 7), 0, Vector3(2, 3, 2)},
      {"beyond edge 0", Vector3(4, -5, 2), 1, Vector3(4, 0, 2)},
      {"beyond edge 2, past its end", Vector3(-3, 12, 2), 4, Vector3(0, 10, 2)},
      {"beyond the hypotenuse", Vector3(6, 6, 2), 2, Vector3(5, 5, 2)},
      {"beyond corner p1", Vector3(14, -1, 2), 1 | 2, Vector3(10, 0, 2)},
      {"beyond corner p0", Vector3(-1, -1, 2), 1 | 4, Vector3(0, 0, 2)},
  };
  for (const Case& c : cases) {
    Vector3 p = c.in;
    EXPECT_EQ(vrk::ClampPointToFace(p, f), c.bits) << c.what;
    EXPECT_NEAR(p.x, c.out.x, 1e-5f) << c.what;
    EXPECT_NEAR(p.y, c.out.y, 1e-5f) << c.what;
    EXPECT_NEAR(p.z, c.out.z, 1e-5f) << c.what;
  }
}

TEST(PolywalkerGeometryTest, SlidesStopAtTheFirstEdgeReached) {
  const WorldFace f = FaceOf(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0));
  struct Case {
    const char* what;
    Vector3 start, d;
    float distance;
    Vector3 end;
    uint32_t edges;
  } cases[] = {
      {"inside all the way", Vector3(1, 1, 0), Vector3(1, 0, 0), 3, Vector3(4, 1, 0), 0},
      {"to the hypotenuse", Vector3(1, 1, 0), Vector3(1, 0, 0), 20, Vector3(9, 1, 0), 2},
      {"to edge 0", Vector3(2, 5, 0), Vector3(0, -1, 0), 20, Vector3(2, 0, 0), 1},
      {"on edge 0, pushing out through it", Vector3(2, 0, 0), Vector3(0, -1, 0), 5, Vector3(2, 0, 0), 1},
      {"on edge 0, along it", Vector3(2, 0, 0), Vector3(1, 0, 0), 3, Vector3(5, 0, 0), 0},
  };
  for (const Case& c : cases) {
    uint32_t edges = 99;
    const Vector3 end = vrk::SlideOnFace(c.start, c.d, f, c.distance, edges);
    EXPECT_EQ(edges, c.edges) << c.what;
    EXPECT_NEAR(end.x, c.end.x, 1e-4f) << c.what;
    EXPECT_NEAR(end.y, c.end.y, 1e-4f) << c.what;
  }
  Vector3 d;
  EXPECT_FALSE(vrk::SlideDirection(Vector3(), Vector3(0, 0, 1), d)) << "no direction";
  EXPECT_FALSE(vrk::SlideDirection(Vector3(0.1f, 0, -1), Vector3(0, 0, 1), d)) << "into the face";
  ASSERT_TRUE(vrk::SlideDirection(Vector3(3, 0, -1), Vector3(0, 0, 1), d));
  EXPECT_FLOAT_EQ(d.x, 1.0f);
  EXPECT_FLOAT_EQ(d.z, 0.0f);
}

TEST_F(PolywalkerTest, PlacingNeedsWalkableGroundWithinReachAndRoomForTheBody) {
  World({Ground(-40, -40, 40, 40, 0),
         // A low ceiling over one corner: the body does not fit under it.
         Rect(Vector3(20, 20, 15), Vector3(0, 20, 0), Vector3(20, 0, 0)),
         // A steep slope (normal z about 0.5) beside the ground.
         Rect(Vector3(60, -10, 0), Vector3(10, 0, 17.3f), Vector3(0, 20, 0))});
  struct Case {
    const char* what;
    Vector3 at;
    bool placed;
    float z;
  } cases[] = {
      {"on the ground", Vector3(0, 0, 0), true, 0},
      {"11 above it", Vector3(5, 5, 11), true, 0},
      {"13 above it", Vector3(5, 5, 13), false, 0},
      {"under the low ceiling", Vector3(30, 30, 1), false, 0},
      {"on the steep slope", Vector3(65, 0, 8.65f), false, 0},
      {"over nothing", Vector3(200, 0, 0), false, 0},
  };
  for (const Case& c : cases) {
    Polywalker w;
    EXPECT_EQ(PlaceAt(w, c.at), c.placed) << c.what;
    if (c.placed) {
      EXPECT_FLOAT_EQ(w.GetPosition().z, c.z) << c.what;
      Vector3 n;
      w.GetGroundNormal(n);
      EXPECT_FLOAT_EQ(n.z, 1.0f) << c.what;
    }
  }
}

TEST_F(PolywalkerTest, DegenerateWalksRecordOnlyTheStart) {
  World({Ground(-40, -40, 40, 40, 0)});
  Polywalker w;
  ASSERT_TRUE(PlaceAt(w, Vector3(1, 2, 0)));
  std::vector<Waypoint> path = Walk(w, Vector3(1, 0, 0), 0.0f);
  ASSERT_EQ(path.size(), 1u) << "distance 0";
  EXPECT_EQ(path[0].kind, Waypoint::kFinal);
  path = Walk(w, Vector3(0.05f, 0, -1), 10.0f);
  ASSERT_EQ(path.size(), 2u) << "a direction into the ground";
  EXPECT_EQ(path[0].kind, Waypoint::kOrdinary);
  EXPECT_EQ(path[1].kind, Waypoint::kFinal);
  EXPECT_EQ(path[1].position.x, 1.0f);

  Polywalker unplaced;
  Vector3 out(9, 9, 9);
  EXPECT_EQ(unplaced.Walk(out, Vector3(1, 0, 0), 5.0f).x, 0.0f) << "a walker not on ground stays";
}

TEST_F(PolywalkerTest, WalksAcrossTheFacesOfTheGround) {
  // Two faces meeting along a diagonal, and a second piece of ground beside
  // them.
  World({Ground(-40, -40, 40, 40, 0), Ground(40, -40, 80, 40, 0)});
  Polywalker w;
  ASSERT_TRUE(PlaceAt(w, Vector3(-30, -20, 0)));
  Vector3 out;
  EXPECT_EQ(w.Walk(out, Vector3(1, 0.5f, 0), 50.0f).x, out.x);
  const float step = 50.0f / std::sqrt(1.25f);
  EXPECT_NEAR(out.x, -30.0f + step, 1e-3f) << "across the diagonal without a stop";
  EXPECT_NEAR(out.y, -20.0f + 0.5f * step, 1e-3f);
  EXPECT_FLOAT_EQ(out.z, 0.0f);
  // Walks go on from where the last one ended, onto the other piece.
  const Vector3 from = out;
  w.Walk(out, Vector3(1, 0, 0), 60.0f);
  EXPECT_NEAR(out.x, from.x + 60.0f, 1e-3f);
  EXPECT_NEAR(out.y, from.y, 1e-4f);
  EXPECT_FLOAT_EQ(out.z, 0.0f);
  EXPECT_NE(w.GetFace().owner.get(), owners_[0]);
}

TEST_F(PolywalkerTest, TheEndOfTheGroundStopsTheWalkOrTurnsItAlongTheEdge) {
  World({Ground(-40, -40, 20, 40, 0)});
  Polywalker w;
  ASSERT_TRUE(PlaceAt(w, Vector3(0, 0, 0)));
  std::vector<Waypoint> path = Walk(w, Vector3(1, 0, 0), 50.0f, true);
  EXPECT_NEAR(w.GetPosition().x, 20.0f, 1e-4f) << "never off the face into nothing";
  EXPECT_EQ(path.back().kind, Waypoint::kFinal);
  EXPECT_EQ(path.back().position.x, w.GetPosition().x);

  // Slanting at the edge, the walk follows it.
  ASSERT_TRUE(PlaceAt(w, Vector3(10, 0, 0)));
  Vector3 out;
  w.Walk(out, Vector3(1, 1, 0), 30.0f);
  EXPECT_LE(out.x, 20.0f);
  EXPECT_GT(out.x, 19.0f);
  EXPECT_GT(out.y, 14.0f);
  EXPECT_FLOAT_EQ(out.z, 0.0f);
}

TEST_F(PolywalkerTest, LedgesAreSteppedDownAndUp) {
  struct Case {
    const char* what;
    std::vector<std::vector<Tri>> world;
    float endZ;
    bool stepped;  // a waypoint marks a step to another face
  } cases[] = {
      {"a small drop found beyond the edge", {Ground(-40, -20, 0, 20, 0), Ground(0, -20, 40, 20, -1)}, -1, false},
      {"a drop of 5", {Ground(-40, -20, 0, 20, 0), Ground(0, -20, 40, 20, -5)}, -5, true},
      {"a ledge of 5 up", {Ground(-40, -20, 0, 20, 0), WallFacingMinusX(0, -20, 20, 0, 5), Ground(0, -20, 40, 20, 5)},
       5, true},
  };
  for (const Case& c : cases) {
    World(c.world);
    Polywalker w;
    ASSERT_TRUE(PlaceAt(w, Vector3(-10, 0, 0))) << c.what;
    const std::vector<Waypoint> path = Walk(w, Vector3(1, 0, 0), 20.0f);
    EXPECT_FLOAT_EQ(w.GetPosition().z, c.endZ) << c.what;
    EXPECT_GT(w.GetPosition().x, 5.0f) << c.what;
    bool stepped = false;
    for (const Waypoint& p : path) stepped = stepped || p.kind == Waypoint::kStep;
    EXPECT_EQ(stepped, c.stepped) << c.what;
    ClearWorld();
  }
}

TEST_F(PolywalkerTest, WallsStopTheBodyAndCornersEndTheWalk) {
  World({Ground(-60, -60, 40, 40, 0), WallFacingMinusX(0, -60, 40, 0, 60), WallFacingMinusY(0, -60, 40, 0, 60)});
  Polywalker w;
  // Straight at the wall with the stop flag: the body (radius 10) stops
  // short of it.
  ASSERT_TRUE(PlaceAt(w, Vector3(-30, -30, 0)));
  std::vector<Waypoint> path = Walk(w, Vector3(1, 0, 0), 50.0f, true);
  EXPECT_NEAR(w.GetPosition().x, -10.0f, 1e-2f);
  EXPECT_EQ(path.back().kind, Waypoint::kFinal);

  // Slanting at the wall, the walk turns along it.
  ASSERT_TRUE(PlaceAt(w, Vector3(-30, -50, 0)));
  Vector3 out;
  w.Walk(out, Vector3(1, 0.5f, 0), 40.0f);
  EXPECT_LE(out.x, -10.0f + 1e-2f);
  EXPECT_GT(out.y, -39.0f) << "it went on along the wall";

  // Into the corner the walls make: the walk ends there.
  ASSERT_TRUE(PlaceAt(w, Vector3(-30, -30, 0)));
  w.Walk(out, Vector3(1, 1, 0), 100.0f);
  EXPECT_LE(out.x, -10.0f + 1e-2f);
  EXPECT_LE(out.y, -10.0f + 1e-2f);
  EXPECT_GT(out.x, -12.0f);
}

TEST_F(PolywalkerTest, AdjacentFacesAreFoundWithinTheOwnersModel) {
  World({Ground(-10, -10, 10, 10, 3)});
  Polywalker w;
  ASSERT_TRUE(PlaceAt(w, Vector3(5, -5, 3)));
  const WorldFace& face = w.GetFace();
  WorldFace next;
  int32_t edge = 7;
  int found = 0;
  for (int k = 0; k < 3; ++k) {
    if (!vrk::FindAdjacentFace(face, k, next, edge)) {
      EXPECT_EQ(edge, -1);
      continue;
    }
    ++found;
    EXPECT_NE(next.face.get(), face.face.get());
    EXPECT_EQ(next.owner.get(), face.owner.get());
    EXPECT_FLOAT_EQ(next.corner[0].z, 3.0f) << "placed in the world";
    // The shared edge joins the same two corners, the other way round.
    const Vector3 a = next.corner[edge], b = next.corner[(edge + 1) % 3];
    const Vector3 p = face.corner[k], q = face.corner[(k + 1) % 3];
    EXPECT_TRUE(a.x == q.x && a.y == q.y && b.x == p.x && b.y == p.y) << "edge " << k;
  }
  EXPECT_EQ(found, 1) << "one diagonal neighbour";
  WorldFace stray = face;
  stray.owner = nullptr;
  EXPECT_FALSE(vrk::FindAdjacentFace(stray, 0, next, edge));
}

}  // namespace
