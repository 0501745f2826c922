// Volume shapes built from volume records: which points each kind holds,
// its placement, its sector and its bounding box.
#include "world/cells/VolumeShape.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "foundation/Math.h"
#include "support/EeRunner.h"

namespace {

using vrk::Vector3;
using vrk::VolumeShape;

struct ShapeDelete {
  void operator()(VolumeShape* s) const { delete s; }
};
using ShapePtr = std::unique_ptr<VolumeShape, ShapeDelete>;

struct Placed {
  Vector3 position;
  Vector3 rotation;
  Vector3 boxMin{1.0f, 1.0f, 1.0f};
  Vector3 boxMax{0.0f, 0.0f, 0.0f};
};

Placed At(const Vector3& position, const Vector3& rotation = Vector3()) {
  Placed at;
  at.position = position;
  at.rotation = rotation;
  return at;
}

Placed Boxed(const Vector3& lo, const Vector3& hi) {
  Placed at;
  at.boxMin = lo;
  at.boxMax = hi;
  return at;
}

ShapePtr Make(int32_t kind, std::initializer_list<float> params, const Placed& at = Placed()) {
  vrk::Volume record;
  record.name = vrk::Symbol("vol");
  record.kind = kind;
  record.position = at.position;
  record.rotation = at.rotation;
  record.boundsMin = at.boxMin;
  record.boundsMax = at.boxMax;
  for (float p : params) record.parameters.Add(p);
  return ShapePtr(vrk::CreateVolumeShape(record));
}

struct Probe {
  Vector3 point;
  bool inside;
};

void ExpectProbes(const VolumeShape& shape, std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes) {
    EXPECT_EQ(shape.Contains(p.point), p.inside)
        << what << " at (" << p.point.x << ", " << p.point.y << ", " << p.point.z << ")";
  }
}

constexpr float kPi = vrk::kPi;

TEST(VolumeShapeTest, EachKindHoldsItsPoints) {
  console::test::RunOnEe([] {
    struct Case {
      const char* what;
      int32_t kind;
      std::initializer_list<float> params;
      Placed at;
      std::initializer_list<Probe> probes;
    };
    const Case cases[] = {
        {"box 4 x 2 x 3",
         VolumeShape::kBox,
         {4.0f, 2.0f, 3.0f},
         {},
         {{{0, 0, 1}, true},
          {{1.9f, 0.9f, 2.9f}, true},
          {{2.1f, 0, 1}, false},
          {{0, 1.1f, 1}, false},
          {{0, 0, -0.1f}, false},
          {{0, 0, 3.1f}, false},
          {{2.0f, 0, 1}, false}}},  // on the box face: outside
        {"box of height -2 moved down",
         VolumeShape::kBox,
         {2.0f, 2.0f, -2.0f},
         At(Vector3(0, 0, 10)),
         {{{0, 0, 9}, true}, {{0, 0, 8.5f}, true}, {{0, 0, 10.5f}, false}, {{0, 0, 7.5f}, false}}},
        {"box turned a quarter about z",
         VolumeShape::kBox,
         {4.0f, 2.0f, 3.0f},
         At(Vector3(10, 0, 0), Vector3(0, 0, kPi / 2)),
         {{{10, 1.5f, 1}, true}, {{11.5f, 0, 1}, false}}},
        {"box without width", VolumeShape::kBox, {0.0f, 2.0f, 3.0f}, {}, {{{0, 0, 1}, false}}},
        {"half sphere (f = 0.5)",
         VolumeShape::kCappedSphere,
         {1.0f, 0.5f},
         {},
         {{{0, 0, 0.5f}, true}, {{0.5f, 0.5f, 0.1f}, true}, {{0, 0, -0.5f}, false}, {{0, 0, 1.1f}, false}}},
        {"whole sphere (f = 0)",
         VolumeShape::kCappedSphere,
         {1.0f, 0.0f},
         {},
         {{{0, 0, -0.5f}, true}, {{0.8f, 0, 0.5f}, true}, {{0.8f, 0, 0.7f}, false}}},
        {"sphere of radius 0", VolumeShape::kCappedSphere, {0.0f, 0.0f}, {}, {{{0, 0, 0}, false}}},
        {"cylinder, no sector",
         VolumeShape::kCylinder,
         {2.0f, 3.0f, 0.0f, 0.0f},
         {},
         {{{1.5f, 0, 1}, true},
          {{0, -1.5f, 2}, true},
          {{-1.4f, -1.4f, 0.5f}, true},
          {{2.1f, 0, 1}, false},
          {{0, 0, 3.5f}, false}}},
        {"cylinder of height -3",
         VolumeShape::kCylinder,
         {2.0f, -3.0f, 0.0f, 0.0f},
         {},
         {{{0, 0, -1}, true}, {{0, 0, 1}, false}}},
        {"cylinder, quarter sector removed",
         VolumeShape::kCylinder,
         {2.0f, 3.0f, 0.0f, kPi / 2},
         {},
         {{{1, 1, 1}, false}, {{-1, 1, 1}, true}, {{1, -1, 1}, true}, {{-1, -1, 1}, true}}},
        {"cone frustum narrowing to a point",
         VolumeShape::kConeFrustum,
         {2.0f, 0.0f, 4.0f, 0.0f, 0.0f},
         {},
         {{{0.9f, 0, 2}, true},
          {{1.1f, 0, 2}, false},
          {{1.9f, 0, 0.1f}, true},
          {{0, 0, 4.5f}, false},
          {{0, 0, -0.5f}, false}}},
        {"cone frustum widening",
         VolumeShape::kConeFrustum,
         {1.0f, 3.0f, 2.0f, 0.0f, 0.0f},
         {},
         {{{2.9f, 0, 1.95f}, true}, {{1.5f, 0, 0.1f}, false}, {{1.9f, 0, 1.0f}, true}}},
        {"cone frustum without radii", VolumeShape::kConeFrustum, {0.0f, 0.0f, 4.0f, 0, 0}, {}, {{{0, 0, 1}, false}}},
        {"cone frustum without height", VolumeShape::kConeFrustum, {1.0f, 1.0f, 0.0f, 0, 0}, {}, {{{0, 0, 0}, false}}},
        // Angles of -pi/2 give the sector edges -y and +y exactly: only the
        // points with y = 0 fail both.
        {"torus with equal angles",
         VolumeShape::kTorus,
         {3.0f, 1.0f, -kPi / 2, -kPi / 2},
         {},
         {{{0, 3, 0}, true},
          {{0, -3, 0.9f}, true},
          {{2.9f, 0.5f, 0}, true},
          {{3, 0, 0}, false},
          {{0, 3, 1.1f}, false},
          {{0, 0, 0}, false},
          {{0, 4.5f, 0}, false}}},
        {"torus without tube", VolumeShape::kTorus, {3.0f, 0.0f, 0, 1}, {}, {{{0, 3, 0}, false}}},
        {"shell (5, 2)",
         VolumeShape::kShell,
         {5.0f, 2.0f, 3.0f, 0.0f, 0.0f},
         {},
         {{{3, 0, 1}, true}, {{0, -4.9f, 2}, true}, {{1, 0, 1}, false}, {{5.5f, 0, 1}, false}, {{3, 0, 3.5f}, false}}},
        {"shell (2, 5)",
         VolumeShape::kShell,
         {2.0f, 5.0f, 3.0f, 0.0f, 0.0f},
         {},
         {{{3, 0, 1}, true}, {{1, 0, 1}, false}, {{5.5f, 0, 1}, false}}},
        {"shell without height", VolumeShape::kShell, {2.0f, 5.0f, 0.0f, 0, 0}, {}, {{{3, 0, 0}, false}}},
        // A sphere's box is its own extent: a point on it is outside.
        {"sphere with a box",
         VolumeShape::kCappedSphere,
         {1.0f, 0.0f},
         Boxed(Vector3(-5, -5, -5), Vector3(5, 5, 5)),
         {{{0.99f, 0, 0}, true}, {{1.0f, 0, 0}, false}}},
        // Other kinds keep the record's box and test strictly inside it.
        {"cylinder cut by its box",
         VolumeShape::kCylinder,
         {2.0f, 3.0f, 0.0f, 0.0f},
         Boxed(Vector3(-1, -1, 0), Vector3(1, 1, 3)),
         {{{0.5f, 0, 1}, true}, {{1.5f, 0, 1}, false}, {{1.0f, 0, 1}, false}}},
    };
    for (const Case& c : cases) {
      ShapePtr shape = Make(c.kind, c.params, c.at);
      ASSERT_NE(shape, nullptr) << c.what;
      EXPECT_EQ(shape->GetKind(), c.kind) << c.what;
      ExpectProbes(*shape, c.probes, c.what);
    }
  });
}

TEST(VolumeShapeTest, StoredValuesFollowTheParameters) {
  console::test::RunOnEe([] {
    ShapePtr half = Make(VolumeShape::kCappedSphere, {1.0f, 0.5f});
    EXPECT_NEAR(static_cast<vrk::CappedSphereShape&>(*half).GetCutHeight(), 0.0f, 1e-6f);
    ShapePtr shell = Make(VolumeShape::kShell, {5.0f, 2.0f, 3.0f, 0, 0});
    EXPECT_EQ(static_cast<vrk::CylindricalShellShape&>(*shell).GetInnerRadiusSq(), 4.0f);
    EXPECT_EQ(static_cast<vrk::CylindricalShellShape&>(*shell).GetOuterRadiusSq(), 25.0f);
    ShapePtr even = Make(VolumeShape::kCylinder, {1.0f, 1.0f, 0.3f, 0.305f});
    EXPECT_FALSE(static_cast<vrk::CylinderShape&>(*even).GetSector().enabled);
    ShapePtr cut = Make(VolumeShape::kCylinder, {1.0f, 1.0f, 0.3f, 0.32f});
    EXPECT_TRUE(static_cast<vrk::CylinderShape&>(*cut).GetSector().enabled);
  });
}

TEST(VolumeShapeTest, BoxesOfBoxAndConeFollowThePlacement) {
  console::test::RunOnEe([] {
    struct Case {
      const char* what;
      int32_t kind;
      std::initializer_list<float> params;
      Placed at;
      Vector3 min, max;
    };
    const Case cases[] = {
        {"turned box", VolumeShape::kBox, {4, 2, 3}, At(Vector3(10, 0, 0), Vector3(0, 0, kPi / 2)), {9, -2, 0}, {11, 2, 3}},
        {"box moved down", VolumeShape::kBox, {2, 2, -2}, At(Vector3(0, 0, 10)), {-1, -1, 8}, {1, 1, 10}},
        {"cone frustum", VolumeShape::kConeFrustum, {1, 3, 2, 0, 0}, At(Vector3(0, 5, 0)), {-3, 2, 0}, {3, 8, 2}},
    };
    for (const Case& c : cases) {
      ShapePtr shape = Make(c.kind, c.params, c.at);
      ASSERT_NE(shape, nullptr) << c.what;
      EXPECT_TRUE(shape->HasBox()) << c.what;
      const Vector3& lo = shape->GetBoxMin();
      const Vector3& hi = shape->GetBoxMax();
      EXPECT_NEAR(lo.x, c.min.x, 1e-5f) << c.what;
      EXPECT_NEAR(lo.y, c.min.y, 1e-5f) << c.what;
      EXPECT_NEAR(lo.z, c.min.z, 1e-5f) << c.what;
      EXPECT_NEAR(hi.x, c.max.x, 1e-5f) << c.what;
      EXPECT_NEAR(hi.y, c.max.y, 1e-5f) << c.what;
      EXPECT_NEAR(hi.z, c.max.z, 1e-5f) << c.what;
    }
    // Without a box of its own a cylinder has none.
    EXPECT_FALSE(Make(VolumeShape::kCylinder, {1, 1, 0, 0})->HasBox());
  });
}

TEST(VolumeShapeTest, RecordsThatMakeNoShapeOrAnEmptyOne) {
  console::test::RunOnEe([] {
    EXPECT_EQ(Make(6, {1, 1, 1}), nullptr);
    EXPECT_EQ(Make(-1, {1, 1, 1}), nullptr);
    // Missing parameters read as 0: a box without height holds nothing.
    ShapePtr shortBox = Make(VolumeShape::kBox, {1, 1});
    ASSERT_NE(shortBox, nullptr);
    EXPECT_FALSE(shortBox->IsValid());
    EXPECT_FALSE(shortBox->Contains(Vector3(0, 0, 0)));

    vrk::Volume record;
    record.name = vrk::Symbol("flagged");
    record.kind = VolumeShape::kTorus;
    record.usage = vrk::kVolumeUsageSimulation | vrk::kVolumeUsageSound;
    ShapePtr flagged(vrk::CreateVolumeShape(record));
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(flagged->GetFlags(), 3);
    EXPECT_EQ(flagged->GetName(), vrk::Symbol("flagged"));
  });
}

}  // namespace
