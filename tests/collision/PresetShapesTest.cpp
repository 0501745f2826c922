// Preset shapes: the six chains of spheres, their shrunk radii and the
// sphere each kind reports.
#include "collision/PresetShapes.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

struct Sphere {
  float height;
  float radius;
  bool operator==(const Sphere&) const = default;
};

std::vector<Sphere> SpheresOf(const vrk::CollisionModel* chain) {
  std::vector<Sphere> out;
  for (const vrk::CollisionModel* m = chain; m != nullptr; m = m->GetNext()) {
    for (int32_t i = 0; i < m->GetSphereCount(); ++i) {
      const vrk::CollisionContact& s = m->GetSpheres()[i];
      EXPECT_EQ(s.centre.x, 0.0f);
      EXPECT_EQ(s.flags, 1u) << "solid";
      EXPECT_EQ(s.material, vrk::CollisionContact::kNoMaterial);
      out.push_back({s.centre.z, s.radius});
    }
  }
  return out;
}

TEST(PresetShapesTest, SixChainsOfSpheresAndTheSphereOfEachKind) {
  RunOnEe([] {
    EXPECT_EQ(vrk::GetPresetShape(0), nullptr) << "nothing before creation";
    vrk::CreatePresetShapes();
    struct Case {
      int32_t kind;
      std::vector<Sphere> normal, shrunk;
      Sphere reported;
    };
    const Case cases[] = {
        {0, {{40, 20}}, {{40, 19.9f}}, {40, 20}},
        {1, {{60, 40}, {80, 40}}, {{60, 39.9f}, {80, 39.9f}}, {60, 40}},
        {2, {{20, 10}}, {{20, 9.9f}}, {20, 10}},
        {7, {{40, 20}}, {{40, 19.9f}}, {40, 20}},  // any other kind is kind 0
    };
    for (const Case& c : cases) {
      const vrk::CollisionModel* shape = vrk::GetPresetShape(c.kind);
      ASSERT_NE(shape, nullptr) << c.kind;
      EXPECT_EQ(SpheresOf(shape), c.normal) << c.kind;
      EXPECT_EQ(SpheresOf(vrk::GetPresetShapeShrunk(c.kind)), c.shrunk) << c.kind;
      EXPECT_TRUE(shape->IsPrimary()) << c.kind;
      EXPECT_EQ(shape->GetFlags() & vrk::CollisionModel::kBoundingSphereValid, 0) << "fewer than four spheres";
      vrk::Vector3 centre;
      float radius = -1.0f;
      vrk::GetPresetShapeSphere(centre, radius, c.kind);
      EXPECT_EQ((Sphere{centre.z, radius}), c.reported) << c.kind;
    }
    EXPECT_EQ(vrk::GetPresetShape(7), vrk::GetPresetShape(0));

    vrk::DestroyPresetShapes();
    EXPECT_EQ(vrk::GetPresetShapeShrunk(2), nullptr);
    vrk::Vector3 centre(1, 1, 1);
    float radius = 5.0f;
    vrk::GetPresetShapeSphere(centre, radius, 1);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
  });
}

}  // namespace
