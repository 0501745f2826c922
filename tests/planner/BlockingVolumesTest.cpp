// Blocking volumes: the queries against volumes of given kinds, the link
// blocking bits kept up as volumes come and go, and node cover maps.
#include <gtest/gtest.h>

#include "PlanFixtures.h"

namespace {

using plantest::PlannerTest;
using vrk::Vector3;

constexpr uint32_t kAllBodies = tools::kPlanLinkAllBodies | tools::kPlanLinkNoShape;

// Nodes 0 (0, 0) and 1 (200, 0) linked both ways with size class 0;
// nodes 2 (0, 300) and 3 (200, 300) with size class 1; node 4 (0, -300)
// to 5 (200, -300) one way only.
tools::PlanInfoImage Pairs() {
  tools::PlanInfoImage image;
  const int16_t at[6][2] = {{0, 0}, {200, 0}, {0, 300}, {200, 300}, {0, -300}, {200, -300}};
  for (int i = 0; i < 6; ++i) {
    tools::PlanNodeRecord n;
    n.x = at[i][0];
    n.y = at[i][1];
    n.flags = tools::kPlanNodeAllBodies;
    n.next = static_cast<int16_t>(i < 5 ? i + 1 : -1);
    n.extents[0] = n.extents[1] = n.extents[2] = n.extents[3] = 90;
    image.nodes.push_back(n);
  }
  image.usedHead = 0;
  tools::AddPlanLink(image, 0, 1, kAllBodies);
  tools::AddPlanLink(image, 1, 0, kAllBodies);
  tools::AddPlanLink(image, 2, 3, kAllBodies | (1u << 4));
  tools::AddPlanLink(image, 3, 2, kAllBodies | (1u << 4));
  tools::AddPlanLink(image, 4, 5, kAllBodies);
  tools::RebuildPlanBlocks(image);
  return image;
}

uint32_t Bits(const PlanNodeDatabase& db, int a, int b) { return db.Link(db.FindLink(a, b)).word & 0xFE00u; }

TEST_F(PlannerTest, BlockingVolumesMarkTheLinksTheyLieAcross) {
  struct Case {
    uint32_t kinds;
    uint32_t bits;
  } cases[] = {{0x01, 1u << 9}, {0x10, (1u << 14) | (1u << 13)}, {0x08, 1u << 12}, {0x02, (1u << 15) | (1u << 10)}};
  for (const Case& c : cases) {
    RunOnEe([&] {
      PlanNodeDatabase* db = Plan(Pairs())->GetDatabase();
      // A wall across x = 100 reaching every pair of nodes.
      CreatureBlockingVolume* v = Volume(db, Vector3(90, -400, -10), Vector3(110, 400, 150), c.kinds);
      EXPECT_EQ(Bits(*db, 0, 1), c.bits) << c.kinds;
      EXPECT_EQ(Bits(*db, 1, 0), c.bits) << "and its reverse, kinds " << c.kinds;
      EXPECT_EQ(Bits(*db, 2, 3), 0u) << "size class 1 is never marked";
      EXPECT_EQ(Bits(*db, 4, 5), c.bits) << "a link without a reverse on its own";
      v->Remove();
      EXPECT_EQ(Bits(*db, 0, 1), 0u) << "removing the volume clears its marks";
      EXPECT_EQ(Bits(*db, 1, 0), 0u);
      v->Insert();
      EXPECT_EQ(Bits(*db, 0, 1), c.bits) << "and inserting it again sets them";
    });
  }
}

TEST_F(PlannerTest, BlockingVolumesAwayFromALinkLeaveItAlone) {
  RunOnEe([this] {
    PlanNodeDatabase* db = Plan(Pairs())->GetDatabase();
    Volume(db, Vector3(90, 100, -10), Vector3(110, 200, 150), 0x1F);
    EXPECT_EQ(Bits(*db, 0, 1), 0u);
  });
}

TEST_F(PlannerTest, BlockingVolumesAnswerOnlyForTheKindsAsked) {
  RunOnEe([this] {
    Volume(nullptr, Vector3(-10, -10, 0), Vector3(10, 10, 20), 0x02);
    Volume(nullptr, Vector3(100, -10, 0), Vector3(120, 10, 20), 0x01);
    Volume(nullptr, Vector3(200, -10, 0), Vector3(220, 10, 20), 0x04);
    EXPECT_EQ(manager_->CountEntries(), 4) << "three volumes and the probe";
    // Spheres are tested against the volume's faces.
    EXPECT_TRUE(manager_->IsSphereBlocked(Vector3(0, 0, 10), 0x02, 12));
    EXPECT_FALSE(manager_->IsSphereBlocked(Vector3(0, 0, 10), 0x04, 12)) << "kind 0x02 is not asked for";
    EXPECT_FALSE(manager_->IsSphereBlocked(Vector3(0, 0, 40), 0x1F, 12)) << "above the volume";
    const Vector3 from(-50, 0, 10), to(300, 0, 10);
    EXPECT_EQ(manager_->SweepSphere(from, to, 0x1F, 0, 2), 0x07u) << "the union of every volume hit";
    EXPECT_EQ(manager_->SweepSphere(from, to, 0x05, 0, 2), 0x05u);
    EXPECT_EQ(manager_->SweepSphere(Vector3(-50, 50, 10), Vector3(300, 50, 10), 0x1F, 0, 2), 0u);
    // Body kind 2's sphere (radius 10 at 20) along the floor.
    EXPECT_EQ(manager_->SweepShape(Vector3(-50, 0, 0), Vector3(150, 0, 0), 0x1F, 2), 0x03u);
    EXPECT_TRUE(manager_->IsShapeBlocked(Vector3(0, 0, 0), 2, 0x02)) << "the body's sphere crosses the top";
  });
}

// A body wholly inside a large volume meets none of its faces, yet stands
// in it; just outside, or beside it, it is free.
TEST_F(PlannerTest, BlockingVolumesHoldWhatLiesWhollyInside) {
  RunOnEe([this] {
    Volume(nullptr, Vector3(-200, -200, 0), Vector3(200, 200, 300), 0x02);
    struct Case {
      Vector3 at;
      bool blocked;
    } cases[] = {{Vector3(0, 0, 150), true},      {Vector3(150, -120, 20), true}, {Vector3(0, 0, 320), false},
                 {Vector3(230, 0, 150), false},   {Vector3(0, -230, 150), false}, {Vector3(-199, 199, 1), true}};
    for (const Case& c : cases) {
      EXPECT_EQ(manager_->IsSphereBlocked(c.at, 0x02, 12), c.blocked) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
  });
}

TEST_F(PlannerTest, BlockingVolumesNeverPairWithEachOther) {
  RunOnEe([this] {
    CreatureBlockingVolume* a = Volume(nullptr, Vector3(0, 0, 0), Vector3(10, 10, 10), 0x01);
    CreatureBlockingVolume* b = Volume(nullptr, Vector3(5, 5, 5), Vector3(15, 15, 15), 0x01);
    EXPECT_FALSE(a->ShouldPair(a, b));
    BlockingVolume probe(manager_, BlockingVolume::kProbeVolume, nullptr);
    EXPECT_TRUE(a->ShouldPair(a, &probe));
    EXPECT_TRUE(a->ShouldPair(&probe, b));
    EXPECT_FALSE(a->ShouldPair(a, a));
  });
}

TEST_F(PlannerTest, BlockingVolumesWithoutAModelAreNeverEntered) {
  RunOnEe([this] {
    CreatureBlockingVolume v(manager_, nullptr, vrk::Matrix::kIdentity, 0x01, nullptr, false);
    EXPECT_FALSE(v.IsInserted());
    EXPECT_EQ(manager_->CountEntries(), 1);
  });
}

TEST_F(PlannerTest, BlockingVolumesGiveCoverByTheHeightOfTheWall) {
  struct Case {
    float height;
    uint32_t value;
  } cases[] = {{35, 1}, {50, 2}, {80, 3}};
  for (const Case& c : cases) {
    RunOnEe([&] {
      tools::PlanInfoImage image = tools::BuildPlanGrid({1, 1, 0, 0, 0, 200});
      PlanNodeDatabase* db = Plan(image)->GetDatabase();
      // A wall of kind 0x02 100 away along +x.
      CreatureBlockingVolume* v = Volume(db, Vector3(100, -100, 0), Vector3(110, 100, c.height), 0x02, true);
      EXPECT_EQ(db->GetCover(0) & 3, c.value) << c.height;
      EXPECT_EQ((db->GetCover(0) >> 16) & 3, 0u) << "nothing towards -x";
      v->Remove();
      EXPECT_EQ(db->GetCover(0), 0u);
    });
  }
}

uint32_t s_drawnColour = 0;
uint32_t s_drawnLines = 0;

TEST_F(PlannerTest, BlockingVolumesDrawTheirModelInYellow) {
  RunOnEe([this] {
    CreatureBlockingVolume* v = Volume(nullptr, Vector3(0, 0, 0), Vector3(10, 10, 10), 0x01);
    s_drawnLines = 0;
    vrk::SetCollisionLineDrawer([](const vrk::CollisionLineVertex* vertices, uint32_t lines, uint32_t) {
      s_drawnLines += lines;
      s_drawnColour = vertices[0].colour;
    });
    v->DebugDraw();
    vrk::SetCollisionLineDrawer(nullptr);
    EXPECT_EQ(s_drawnLines, 36u) << "three lines for each of the box's twelve faces";
    EXPECT_EQ(s_drawnColour & 0xFFFFFFu, 0xFFFF00u);
    BlockingVolume probe(manager_, BlockingVolume::kProbeVolume, nullptr);
    EXPECT_EQ(probe.GetDebugColour().x, 0.0f);
  });
}

}  // namespace
