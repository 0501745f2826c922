// Line of sight between creatures: sense points in world space, the sight
// test through the collision world, the refresh intervals and the cache
// that keeps answers for their lifetime and forgets unbirthed creatures.
#include "world/creatures/LineOfSight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "collision/Collideable.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "foundation/Symbol.h"
#include "support/EeRunner.h"
#include "CreatureWorld.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using console::test::RunOnEe;
using vrk::Collideable;
using vrk::Creature;
using vrk::Vector3;
using vrk::Vector4;

bool Near(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// Sense points of the test creatures: index i sits i + 1 units above the
// creature, with index 2 one unit forward and index 3 one unit sideways.
const Vector3 kOffsets[4] = {Vector3(0, 0, 1), Vector3(0, 0, 2), Vector3(1, 0, 3), Vector3(0, 1, 4)};

class LineOfSightTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      vrk::InitCollision();
      vrk::InstallLineOfSightClock(&clock_);
      body_ = Ball(3.0f);
      wallModel_ = WallModel(10.0f);
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      worldtest::LeaveCreatureWorld();
      for (Collideable* wall : walls_) vrk::DeleteCollideable(wall);
      vrk::DeleteCollisionModel(body_);
      vrk::DeleteCollisionModel(wallModel_);
      vrk::ShutdownCollision();
      vrk::InstallLineOfSightClock(nullptr);
    });
  }

  // A sphere of radius r round the local origin.
  static vrk::CollisionModel* Ball(float r) {
    vrk::CollisionMeshDesc desc;
    vrk::CollisionContact c;
    c.radius = r;
    c.flags = 1;
    desc.spheres.Add(c);
    return vrk::BuildCollisionModel(desc);
  }
  // The square |y|, |z| <= 20 in the plane x = x0, in world space, facing
  // -x (towards the viewers).
  static vrk::CollisionModel* WallModel(float x0) {
    vrk::CollisionMeshDesc desc;
    const Vector3 tris[2][3] = {{Vector3(x0, -20, -20), Vector3(x0, -20, 20), Vector3(x0, 20, -20)},
                                {Vector3(x0, 20, 20), Vector3(x0, 20, -20), Vector3(x0, -20, 20)}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    return vrk::BuildCollisionModel(desc);
  }
  // The wall at x = 10 as a static world object.
  Collideable* AddWall() {
    auto* wall = new vrk::Collideable;
    walls_.push_back(wall);
    EXPECT_NE(vrk::AddObjectCollision(wall, wallModel_, false, nullptr, 0), nullptr);
    return wall;
  }

  // A creature at (x, y, 0) with the four sense points; solid gives it the
  // body sphere.
  Creature* Spawn(float x, float y, bool solid) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("watcher");
    setup.position = Vector4(x, y, 0, 1);
    if (solid) setup.collisionModel = body_;
    auto* c = new Creature(setup);
    vrk::MotionParams* params = c->GetMotionParams();
    for (const Vector3& offset : kOffsets) params->points.Add({0, offset});
    return c;
  }

  uint32_t frame_ = 20;
  float clock_ = 100.0f;
  vrk::CollisionModel* body_ = nullptr;
  vrk::CollisionModel* wallModel_ = nullptr;
  std::vector<Collideable*> walls_;
};

// Sense points turn with the creature; indices past the record give the
// position, and an unbirthed creature gives zero.
TEST_F(LineOfSightTest, SensePointsInWorldSpace) {
  RunOnEe([this] {
    Creature* c = Spawn(5, 6, false);
    c->SetOrientation(Vector4(0, 0, std::numbers::pi_v<float>, 0));  // half a turn about z
    Creature* bare = Spawn(-3, 0, false);
    bare->GetMotionParams()->points.Clear();
    struct Case {
      Creature* creature;
      int32_t index;
      Vector3 expected;
    } cases[] = {
        {c, 0, Vector3(5, 6, 1)},     {c, 2, Vector3(4, 6, 3)},  // forward turned backward
        {c, 3, Vector3(5, 5, 4)},     {c, 4, Vector3(5, 6, 0)},  {c, -1, Vector3(5, 6, 0)},
        {bare, 0, Vector3(-3, 0, 0)},
    };
    for (const Case& k : cases) {
      Vector3 out;
      vrk::GetMotionVector(out, k.creature, k.index);
      EXPECT_TRUE(Near(out, k.expected)) << "index " << k.index << ": " << out.x << " " << out.y << " " << out.z;
    }
    Vector3 one;
    vrk::GetCreatureMotionVector(one, c);
    EXPECT_TRUE(Near(one, Vector3(5, 6, 2)));
    vrk::UnbirthCreature(c);
    Vector3 gone(9, 9, 9);
    vrk::GetMotionVector(gone, c, 0);
    EXPECT_TRUE(Near(gone, Vector3(0, 0, 0)));
  });
}

TEST_F(LineOfSightTest, SightMaskFromRequestFlags) {
  const uint32_t expected[8] = {0, 0x20, 0x10, 0x30, 0x40, 0x60, 0x50, 0x70};
  for (uint32_t flags = 0; flags < 8; ++flags) EXPECT_EQ(vrk::SightMaskFromFlags(flags), expected[flags]) << flags;
  EXPECT_EQ(vrk::SightMaskFromFlags(8), 0u) << "only three request bits";
}

// The interval grows with distance up to the far factor at 1500 units; the
// player and flagged targets are re-tested every 0.1 s, gone ones every 3 s.
TEST_F(LineOfSightTest, RefreshIntervals) {
  RunOnEe([this] {
    Creature* viewer = Spawn(0, 0, false);
    struct Case {
      float distance;
      float interval;
    } cases[] = {{0, 0.5f}, {750, 1.25f}, {1500, 2.0f}, {3000, 2.0f}};
    for (const Case& k : cases) {
      Creature* target = Spawn(0, k.distance, false);
      EXPECT_NEAR(vrk::LineOfSightRefreshInterval(viewer, target, 0.5f, 4.0f), k.interval, 1e-5f) << k.distance;
    }
    Creature* flagged = Spawn(3000, 0, false);
    flagged->SetSecondFlagBits(vrk::kSecondFlagFrequentSight);
    EXPECT_FLOAT_EQ(vrk::LineOfSightRefreshInterval(viewer, flagged, 0.5f, 4.0f), 0.1f);
    Creature* player = Spawn(3000, 0, false);
    vrk::AddPlayerCreature(player);
    EXPECT_FLOAT_EQ(vrk::LineOfSightRefreshInterval(viewer, player, 0.5f, 4.0f), 0.1f);
    vrk::UnbirthCreature(player);
    EXPECT_FLOAT_EQ(vrk::LineOfSightRefreshInterval(viewer, player, 0.5f, 4.0f), 3.0f);
    EXPECT_FLOAT_EQ(vrk::LineOfSightRefreshInterval(viewer, nullptr, 0.5f, 4.0f), 3.0f);
  });
}

// The sight test: what blocks, what counts as seeing the target, and the
// states that rule a test out.
TEST_F(LineOfSightTest, SightThroughTheWorld) {
  RunOnEe([this] {
    Creature* viewer = Spawn(0, 0, true);  // its own body is ignored
    Creature* solidTarget = Spawn(20, 0, true);
    Creature* bareTarget = Spawn(20, -8, false);
    Creature* beside = Spawn(20, 100, true);

    // Open lines: the target's own body first, or nothing at all.
    vrk::WeakRef hit;
    Vector3 eye, aim, end;
    EXPECT_TRUE(vrk::CheckLineOfSight(viewer, solidTarget, &hit, &eye, &aim, &end, nullptr, 2, 0, vrk::kSightMask,
                                      vrk::kSightQueryFlags, false, nullptr, nullptr));
    EXPECT_EQ(hit.Get<Collideable>(), static_cast<Collideable*>(solidTarget));
    EXPECT_TRUE(Near(eye, Vector3(1, 0, 3)));
    EXPECT_TRUE(Near(aim, Vector3(20, 0, 1)));
    EXPECT_LT(end.x, 19.0f) << "stopped at the target's body";
    EXPECT_TRUE(vrk::CheckLineOfSight(viewer, bareTarget, &hit, nullptr, nullptr, &end, nullptr, 2, 0,
                                      vrk::kSightMask, vrk::kSightQueryFlags, false, nullptr, nullptr));
    EXPECT_TRUE(hit.IsNull());
    EXPECT_TRUE(Near(end, Vector3(20, -8, 1)));

    // Another creature in the way hides the target behind it.
    Creature* between = Spawn(10, -4, true);
    EXPECT_FALSE(vrk::CheckLineOfSightNow(viewer, bareTarget, nullptr, false));
    vrk::UnbirthCreature(between);
    EXPECT_TRUE(vrk::CheckLineOfSightNow(viewer, bareTarget, nullptr, false));

    // A wall hides both; the reference names the wall.
    Collideable* wall = AddWall();
    for (Creature* target : {solidTarget, bareTarget}) {
      EXPECT_FALSE(vrk::CheckLineOfSight(viewer, target, &hit, nullptr, nullptr, &end, nullptr, 2, 0,
                                         vrk::kSightMask, vrk::kSightQueryFlags, false, nullptr, nullptr));
      EXPECT_EQ(hit.Get<Collideable>(), wall);
      EXPECT_NEAR(end.x, 10.0f, 1e-3f);
    }
    // Offsets move the points: raised above the wall the line is open.
    const Vector3 up(0, 0, 30);
    EXPECT_TRUE(vrk::CheckLineOfSight(viewer, bareTarget, &hit, nullptr, nullptr, nullptr, nullptr, 2, 0,
                                      vrk::kSightMask, vrk::kSightQueryFlags, false, &up, &up));
    EXPECT_TRUE(hit.IsNull());
    // A mask the wall's category lacks lets the line through.
    EXPECT_TRUE(vrk::CheckLineOfSight(viewer, bareTarget, nullptr, nullptr, nullptr, nullptr, nullptr, 2, 0, 0x10,
                                      vrk::kSightQueryFlags, false, nullptr, nullptr));
    vrk::DisableObjectCollision(wall);

    // States that rule the test out; lenient tests suspended and culled
    // creatures all the same.
    EXPECT_TRUE(vrk::CheckLineOfSightNow(viewer, beside, nullptr, false));
    beside->Suspend();
    EXPECT_FALSE(vrk::CheckLineOfSightNow(viewer, beside, nullptr, false));
    EXPECT_FALSE(vrk::CheckLineOfSightNow(beside, viewer, nullptr, false));
    beside->Resume();
    beside->SetSimulationCulled(0);
    EXPECT_FALSE(vrk::CheckLineOfSightNow(viewer, beside, nullptr, false));
    EXPECT_TRUE(vrk::CheckLineOfSightNow(viewer, beside, nullptr, true));
    beside->ClearSimulationCulled(0);
    EXPECT_FALSE(vrk::CheckLineOfSightNow(viewer, nullptr, nullptr, true));
    EXPECT_FALSE(vrk::CheckLineOfSightNow(nullptr, beside, nullptr, true));
    vrk::UnbirthCreature(beside);
    EXPECT_FALSE(vrk::CheckLineOfSightNow(viewer, beside, nullptr, true));

    // Points beyond 10000 units of the origin are never tested.
    // The aim (20, -8, 1) plus the offset lies at about 9982 and 10002.
    const Vector3 near(0, 9990, 0), far(0, 10010, 0);
    EXPECT_TRUE(vrk::CheckLineOfSight(viewer, bareTarget, nullptr, nullptr, nullptr, nullptr, nullptr, 2, 0,
                                      vrk::kSightMask, vrk::kSightQueryFlags, false, nullptr, &near));
    EXPECT_FALSE(vrk::CheckLineOfSight(viewer, bareTarget, &hit, nullptr, nullptr, nullptr, nullptr, 2, 0,
                                       vrk::kSightMask, vrk::kSightQueryFlags, false, nullptr, &far));
    EXPECT_FALSE(vrk::CheckLineOfSight(viewer, bareTarget, &hit, nullptr, nullptr, nullptr, nullptr, 2, 0,
                                       vrk::kSightMask, vrk::kSightQueryFlags, false, &far, nullptr));
    EXPECT_TRUE(hit.IsNull());
  });
}

// A cached answer holds for its interval even when the world changes, then
// is tested again; the two kinds of answer age independently.
TEST_F(LineOfSightTest, CachedAnswersLiveForTheirInterval) {
  RunOnEe([this] {
    struct Case {
      float distance;  // along x, behind the wall at x = 10
      float interval;
    } cases[] = {{20, 0.5f}, {750, 1.25f}, {3000, 2.0f}};
    for (const Case& k : cases) {
      clock_ = 100.0f;
      Creature* viewer = Spawn(0, 0, false);
      Creature* target = Spawn(k.distance, 0, false);
      Collideable* hitOut = reinterpret_cast<Collideable*>(1);
      Vector3 end;
      EXPECT_TRUE(vrk::CanSeeCreature(viewer, target, &hitOut, nullptr, &end)) << "the first query always tests";
      EXPECT_EQ(hitOut, nullptr);
      EXPECT_TRUE(Near(end, Vector3(k.distance, 0, 1)));

      Collideable* wall = AddWall();
      clock_ += k.interval - 0.05f;
      EXPECT_TRUE(vrk::CanSeeCreature(viewer, target, &hitOut, nullptr, nullptr)) << "stored answer at " << k.distance;
      EXPECT_FALSE(vrk::CanSeeCreatureFiltered(viewer, target, &hitOut, nullptr, 4))
          << "the filtered answer is its own and tests now";
      EXPECT_EQ(hitOut, wall);
      clock_ += 0.1f;
      EXPECT_FALSE(vrk::CanSeeCreature(viewer, target, &hitOut, nullptr, &end)) << "refreshed at " << k.distance;
      EXPECT_EQ(hitOut, wall);
      EXPECT_NEAR(end.x, 10.0f, 1e-3f);

      vrk::DisableObjectCollision(wall);
      EXPECT_FALSE(vrk::CanSeeCreatureFiltered(viewer, target, &hitOut, nullptr, 4)) << "still within its interval";
      EXPECT_EQ(hitOut, wall);
      vrk::UnbirthCreature(viewer);
      vrk::UnbirthCreature(target);
    }
  });
}

// The player is re-tested every 0.1 s however far away.
TEST_F(LineOfSightTest, ThePlayerIsRetestedOften) {
  RunOnEe([this] {
    Creature* viewer = Spawn(0, 0, false);
    Creature* player = Spawn(3000, 0, false);
    vrk::AddPlayerCreature(player);
    EXPECT_TRUE(vrk::CanSeeCreature(viewer, player, nullptr, nullptr, nullptr));
    AddWall();
    clock_ += 0.15f;
    EXPECT_FALSE(vrk::CanSeeCreature(viewer, player, nullptr, nullptr, nullptr));
  });
}

// Without the game clock nothing is kept: every query tests the line.
TEST_F(LineOfSightTest, WithoutAClockEveryQueryTests) {
  RunOnEe([this] {
    vrk::InstallLineOfSightClock(nullptr);
    Creature* viewer = Spawn(0, 0, false);
    Creature* target = Spawn(20, 0, false);
    EXPECT_TRUE(vrk::CanSeeCreature(viewer, target, nullptr, nullptr, nullptr));
    AddWall();
    EXPECT_FALSE(vrk::CanSeeCreature(viewer, target, nullptr, nullptr, nullptr));
  });
}

// Unbirth (and so destruction) takes a creature out of the cache as viewer
// and as target; a query naming an unbirthed creature answers false and
// leaves nothing behind.
TEST_F(LineOfSightTest, UnbirthForgetsTheCreature) {
  RunOnEe([this] {
    vrk::LineOfSightCache& cache = vrk::GetLineOfSightCache();
    Creature* a = Spawn(0, 0, false);
    Creature* b = Spawn(20, 0, false);
    Creature* c = Spawn(0, 20, false);
    EXPECT_TRUE(vrk::CanSeeCreature(a, b, nullptr, nullptr, nullptr));
    EXPECT_TRUE(vrk::CanSeeCreatureFiltered(b, a, nullptr, nullptr, 1));
    EXPECT_TRUE(vrk::CanSeeCreature(c, a, nullptr, nullptr, nullptr));
    EXPECT_TRUE(vrk::CanSeeCreature(c, b, nullptr, nullptr, nullptr));
    ASSERT_TRUE(cache.Mentions(a));

    vrk::UnbirthCreature(a);
    EXPECT_FALSE(cache.Mentions(a));
    EXPECT_TRUE(cache.Mentions(b));
    Collideable* hitOut = reinterpret_cast<Collideable*>(1);
    EXPECT_FALSE(vrk::CanSeeCreature(c, a, &hitOut, nullptr, nullptr));
    EXPECT_EQ(hitOut, nullptr);
    EXPECT_FALSE(vrk::CanSeeCreatureFiltered(a, c, nullptr, nullptr, 1));
    EXPECT_FALSE(cache.Mentions(a)) << "no entry for an unbirthed creature";

    delete b;  // destruction unbirths
    EXPECT_FALSE(cache.Mentions(b));
    EXPECT_TRUE(cache.Mentions(c)) << "c asked about b: its own map stays";
    delete c;
    EXPECT_FALSE(cache.Mentions(c));
  });
}

}  // namespace
