// Sound paths: the cost of sound travelling between two points through
// linked sound volumes, the path it takes, and link planes and costs.
#include "world/cells/SoundPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/SimVolume.h"
#include "world/cells/VolumeShape.h"

namespace {

using vrk::CellGroup;
using vrk::RefPtr;
using vrk::SoundVolume;
using vrk::Symbol;
using vrk::Vector3;

constexpr float kFar = 1000.0f;

// A sound box volume from lo to hi listing the named volumes.
void AddBox(CellGroup& group, const char* name, const Vector3& lo, const Vector3& hi,
            const std::vector<const char*>& links) {
  vrk::Volume record;
  record.name = Symbol(name);
  record.kind = vrk::VolumeShape::kBox;
  record.position = Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, lo.z);
  for (float p : {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) record.parameters.Add(p);
  record.usage = vrk::kVolumeUsageSound;
  for (const char* link : links) record.names.Add(Symbol(link));
  ASSERT_TRUE(group.AddVolume(vrk::CreateVolumeShape(record), record.names));
}

// Boxes "v0" .. "v<n-1>" in a row along x, 10 wide, deep and high, each
// linked both ways to its neighbours.
RefPtr<CellGroup> Row(int n) {
  RefPtr<CellGroup> group(new CellGroup(Symbol("row")));
  static const char* const kNames[] = {"v0", "v1", "v2", "v3", "v4", "v5"};
  for (int i = 0; i < n; ++i) {
    std::vector<const char*> links;
    if (i > 0) links.push_back(kNames[i - 1]);
    if (i + 1 < n) links.push_back(kNames[i + 1]);
    AddBox(*group, kNames[i], Vector3(i * 10.0f, 0, 0), Vector3(i * 10.0f + 10, 10, 10), links);
  }
  group->Finish();
  return group;
}

SoundVolume* V(const RefPtr<CellGroup>& group, const char* name) { return group->FindSoundVolume(Symbol(name)); }

float Len(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

void ExpectPoints(const vrk::Array<Vector3>& points, std::initializer_list<Vector3> expected, const char* what) {
  ASSERT_EQ(points.GetCount(), static_cast<int>(expected.size())) << what;
  int i = 0;
  for (const Vector3& e : expected) {
    EXPECT_NEAR(points[i].x, e.x, 1e-4f) << what << " point " << i;
    EXPECT_NEAR(points[i].y, e.y, 1e-4f) << what << " point " << i;
    EXPECT_NEAR(points[i].z, e.z, 1e-4f) << what << " point " << i;
    ++i;
  }
}

class SoundPathTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
    });
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      vrk::CellManager::RemoveAllLoadedCells();
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
    });
  }
};

TEST_F(SoundPathTest, OneVolumeOrNoneWeighsTheStraightDistance) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group = Row(1);
    SoundVolume* v0 = V(group, "v0");
    v0->SetValues(0, 5.0f, 2.0f);
    const Vector3 a(1, 5, 5), b(9, 5, 11);  // 10 apart
    struct Case {
      const char* what;
      SoundVolume* va;
      SoundVolume* vb;
      float maximum;
      float cost;
    };
    const Case cases[] = {
        {"same volume", v0, v0, kFar, 25.0f},
        {"clamped to the maximum", v0, v0, 20.0f, 20.0f},
        {"only a's volume known", v0, nullptr, kFar, 25.0f},
        {"only b's volume known", nullptr, v0, kFar, 25.0f},
        {"no volumes: the plain distance, not clamped", nullptr, nullptr, 3.0f, 10.0f},
    };
    for (const Case& c : cases) {
      Vector3 direction;
      vrk::Array<Vector3> points(vrk::kMemVrkScene);
      EXPECT_FLOAT_EQ(vrk::MeasureSoundPath(a, c.va, b, c.vb, &direction, &points, c.maximum), c.cost) << c.what;
      EXPECT_NEAR(direction.x, -0.8f, 1e-6f) << c.what;
      EXPECT_NEAR(direction.z, -0.6f, 1e-6f) << c.what;
      if (c.va || c.vb) ExpectPoints(points, {b, a}, c.what);
    }
    Vector3 direction;
    EXPECT_EQ(vrk::MeasureSoundPath(a, nullptr, a, nullptr, &direction, nullptr, kFar), 0.0f);
    EXPECT_EQ(direction.z, 1.0f) << "a point to itself points up";
    const Vector3 broken(std::nanf(""), 0, 0);
    EXPECT_EQ(vrk::MeasureSoundPath(broken, v0, b, v0, &direction, nullptr, 20.0f), 20.0f) << "out of reach";
    EXPECT_EQ(direction.z, 1.0f);
  });
}

TEST_F(SoundPathTest, NeighboursSplitTheSegmentAtTheirSharedFace) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group = Row(2);
    SoundVolume* v0 = V(group, "v0");
    SoundVolume* v1 = V(group, "v1");
    const Vector3 a(4, 5, 5), b(16, 5, 5);
    vrk::Array<Vector3> points(vrk::kMemVrkScene);
    EXPECT_FLOAT_EQ(vrk::MeasureSoundPath(a, v0, b, v1, nullptr, &points, kFar), 12.0f);
    ExpectPoints(points, {b, a}, "a direct link");
    EXPECT_EQ(v1->predecessor, v0->GetLinks()[1]);

    // a's 6 in v0 cost double; v1 adds half its offset of 4.
    v0->SetValues(0, 0.0f, 2.0f);
    v1->SetValues(0, 4.0f, 1.0f);
    EXPECT_FLOAT_EQ(vrk::MeasureSoundPath(a, v0, b, v1, nullptr, nullptr, kFar), 6 * 2 + 6 + 2);
    EXPECT_FLOAT_EQ(vrk::MeasureSoundPath(b, v1, a, v0, nullptr, nullptr, 10.0f), 10.0f) << "clamped";
  });
}

TEST_F(SoundPathTest, SearchesReachThreeLinksAndNoFurther) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group = Row(5);
    const Vector3 a(5, 2, 5);
    struct Case {
      const char* what;
      const char* volumeB;
      Vector3 b;
      float cost;  // without path points: through the centres passed
    };
    const float twoLegs = 2 * Len(10, 3, 0);
    const Case cases[] = {
        {"two links", "v2", {25, 8, 5}, twoLegs},
        {"three links", "v3", {35, 8, 5}, twoLegs + 10},
        {"four links are too many", "v4", {45, 8, 5}, kFar},
    };
    for (const Case& c : cases) {
      Vector3 direction;
      EXPECT_NEAR(vrk::MeasureSoundPath(a, V(group, "v0"), c.b, V(group, c.volumeB), &direction, nullptr, kFar),
                  c.cost, 1e-4f)
          << c.what;
      if (c.cost < kFar) {
        // From b towards the centre of the volume before it.
        EXPECT_NEAR(direction.x, -10 / Len(10, 3, 0), 1e-5f) << c.what;
        EXPECT_NEAR(direction.y, -3 / Len(10, 3, 0), 1e-5f) << c.what;
      }
    }
    vrk::Array<Vector3> points(vrk::kMemVrkScene);
    points.Add(Vector3(1, 2, 3));
    EXPECT_EQ(vrk::MeasureSoundPath(a, V(group, "v0"), Vector3(45, 8, 5), V(group, "v4"), nullptr, &points, kFar),
              kFar);
    EXPECT_EQ(points.GetCount(), 0) << "no path, no points";

    // Volumes that are not linked: no path.
    RefPtr<CellGroup> apart(new CellGroup(Symbol("apart")));
    AddBox(*apart, "x", Vector3(100, 0, 0), Vector3(110, 10, 10), {});
    AddBox(*apart, "y", Vector3(110, 0, 0), Vector3(120, 10, 10), {});
    apart->Finish();
    EXPECT_EQ(vrk::MeasureSoundPath(Vector3(105, 5, 5), V(apart, "x"), Vector3(115, 5, 5), V(apart, "y"), nullptr,
                                    nullptr, 50.0f),
              50.0f);
  });
}

TEST_F(SoundPathTest, PathPointsAreStraightenedWhenTheLineStaysInside) {
  console::test::RunOnEe([] {
    // A row: the straight line from b to a runs through every volume passed.
    RefPtr<CellGroup> row = Row(4);
    const Vector3 a(5, 2, 5), b(35, 8, 5);
    Vector3 direction;
    vrk::Array<Vector3> points(vrk::kMemVrkScene);
    EXPECT_NEAR(vrk::MeasureSoundPath(a, V(row, "v0"), b, V(row, "v3"), &direction, &points, kFar), Len(30, 6, 0),
                1e-4f);
    ExpectPoints(points, {b, a}, "straight");
    EXPECT_NEAR(direction.x, -30 / Len(30, 6, 0), 1e-5f);
    // The straight line's parts are weighed by the volumes they lie in:
    // v1's 10 of the 30 along x count three times.
    V(row, "v1")->SetValues(0, 0.0f, 3.0f);
    vrk::RecomputeSoundLinks(V(row, "v1"));
    EXPECT_NEAR(vrk::MeasureSoundPath(a, V(row, "v0"), b, V(row, "v3"), nullptr, &points, kFar),
                Len(30, 6, 0) * (5 + 30 + 10 + 5) / 30, 1e-3f);

    // A corner: the line from b leaves v2 where v1 is not, so the path
    // keeps v1's centre.
    RefPtr<CellGroup> bend(new CellGroup(Symbol("bend")));
    AddBox(*bend, "w0", Vector3(0, 0, 0), Vector3(10, 10, 10), {"w1"});
    AddBox(*bend, "w1", Vector3(10, 0, 0), Vector3(20, 10, 10), {"w0", "w2"});
    AddBox(*bend, "w2", Vector3(10, 10, 0), Vector3(20, 20, 10), {"w1"});
    bend->Finish();
    const Vector3 c(2, 8, 5), d(18, 18, 5);
    EXPECT_NEAR(vrk::MeasureSoundPath(c, V(bend, "w0"), d, V(bend, "w2"), &direction, &points, kFar),
                2 * Len(3, 13, 0), 1e-4f);
    ExpectPoints(points, {d, Vector3(15, 5, 5), c}, "around the corner");
    EXPECT_NEAR(direction.x, -3 / Len(3, 13, 0), 1e-5f);
    EXPECT_NEAR(direction.y, -13 / Len(3, 13, 0), 1e-5f);
  });
}

TEST_F(SoundPathTest, ChangedVolumeValuesReachTheLinksBothWays) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group = Row(3);
    SoundVolume* v0 = V(group, "v0");
    SoundVolume* v1 = V(group, "v1");
    SoundVolume* v2 = V(group, "v2");
    v1->SetValues(0, 4.0f, 3.0f);
    EXPECT_FLOAT_EQ(v0->GetLinks()[1]->cost, 10.0f) << "costs wait for the recomputation";
    vrk::RecomputeSoundLinks(v1);
    // Half of each link lies in v1, which also adds half its offset.
    const float viaV1 = 5 * 3 + 2 + 5;
    EXPECT_FLOAT_EQ(v0->GetLinks()[1]->cost, viaV1);
    EXPECT_FLOAT_EQ(v1->GetLinks()[1]->cost, viaV1);
    EXPECT_FLOAT_EQ(v1->GetLinks()[2]->cost, viaV1);
    EXPECT_FLOAT_EQ(v2->GetLinks()[1]->cost, viaV1);
    vrk::RecomputeSoundLinks(nullptr);
  });
}

TEST_F(SoundPathTest, ConstructedPlanesSeparateBoxesThatShareNoFace) {
  console::test::RunOnEe([] {
    struct Case {
      const char* what;
      Vector3 lo, hi;  // the far box; the near one is (0, 0, 0) - (10, 10, 10)
    };
    const Case cases[] = {
        {"diagonal, off centre", {14, 20, 0}, {24, 26, 10}},
        {"diagonal and above", {15, 12, 14}, {25, 22, 20}},
        {"long and narrow beside", {12, -30, 12}, {14, 40, 14}},
    };
    for (const Case& c : cases) {
      RefPtr<CellGroup> group(new CellGroup(Symbol("pair")));
      AddBox(*group, "near", Vector3(0, 0, 0), Vector3(10, 10, 10), {"far"});
      AddBox(*group, "far", c.lo, c.hi, {});
      group->Finish();
      const vrk::SoundLink& link = *V(group, "near")->GetLinks()[1];
      EXPECT_EQ(link.planeKind, vrk::SoundLink::kConstructed) << c.what;
      const vrk::SoundLinkPlane& p = *link.plane;
      EXPECT_NEAR(Len(p.normal.x, p.normal.y, p.normal.z), 1.0f, 1e-5f) << c.what;
      // Every corner of the near box lies on the negative side, every
      // corner of the far box on the positive side.
      for (int mask = 0; mask < 8; ++mask) {
        const Vector3 n((mask & 1) ? 10.0f : 0.0f, (mask & 2) ? 10.0f : 0.0f, (mask & 4) ? 10.0f : 0.0f);
        const Vector3 f((mask & 1) ? c.hi.x : c.lo.x, (mask & 2) ? c.hi.y : c.lo.y, (mask & 4) ? c.hi.z : c.lo.z);
        const auto side = [&](const Vector3& q) {
          return p.normal.x * q.x + p.normal.y * q.y + p.normal.z * q.z + p.distance;
        };
        EXPECT_LE(side(n), 1e-4f) << c.what << " near corner " << mask;
        EXPECT_GE(side(f), -1e-4f) << c.what << " far corner " << mask;
      }
    }
  });
}

}  // namespace
