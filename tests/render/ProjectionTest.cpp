// Projectors: where the texture and clip matrices take the window and the
// volume's corners, the volume tests for spheres and boxes, and the record
// stack in the scratchpad (nesting, and refusal when no record fits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Scratchpad.h"
#include "render/decals/Projector.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using vrk::Matrix;
using vrk::ProjectorRecord;
using vrk::Vector3;
using vrk::Vector4;

// Eye at the origin, window at z = 1 from (-1, -1) to (1, 1), far 10.
const Vector4 kEye(0, 0, 0, 1);
const Vector4 kWindow[4] = {{-1, -1, 1, 1}, {-1, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 1, 1}};
constexpr float kNear = 1.0f, kFar = 10.0f;

ProjectorRecord Built() {
  ProjectorRecord r{};
  vrk::BuildProjector(r, kEye, kWindow, kNear, kFar);
  return r;
}

Vector4 Apply(const Matrix& m, const Vector4& p) {
  Vector4 out;
  Matrix::TransformVector4(out, m, p);
  return out;
}

TEST(Projection, TextureMatrixSpansTheWindowAndClipMatrixTheVolume) {
  const ProjectorRecord r = Built();
  const float expectST[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    const Vector4 t = Apply(r.textureMatrix, kWindow[i]);
    EXPECT_FLOAT_EQ(t.x / t.z, expectST[i][0]) << i;
    EXPECT_FLOAT_EQ(t.y / t.z, expectST[i][1]) << i;
    EXPECT_FLOAT_EQ(t.z, kNear) << i;
    EXPECT_FLOAT_EQ(t.w, 129.0f - 128.0f * kNear / kFar) << i;

    const Vector4 c = Apply(r.clipMatrix, kWindow[i]);
    EXPECT_FLOAT_EQ(c.x / c.w, 2 * expectST[i][0] - 1) << i;
    EXPECT_FLOAT_EQ(c.y / c.w, 2 * expectST[i][1] - 1) << i;
    EXPECT_FLOAT_EQ(c.z / c.w, -1.0f) << i;  // near
    const Vector4 f = Apply(r.clipMatrix, r.farCorners[i]);
    EXPECT_NEAR(f.z / f.w, 1.0f, 1e-5f) << i;  // far
    EXPECT_FLOAT_EQ(r.farCorners[i].z, kFar) << i;
  }
  EXPECT_FLOAT_EQ(Apply(r.textureMatrix, r.farCorners[3]).w, 1.0f);
  EXPECT_EQ(r.nearDistance, kNear);
}

TEST(Projection, SpheresAgainstTheVolume) {
  const ProjectorRecord r = Built();
  struct Case {
    Vector3 centre;
    float radius;
    int outside;
  };
  const Case cases[] = {
      {{0, 0, 5}, 0, 0},     {{0, 0, 0.5f}, 0, 1},  // between the eye and the window
      {{0, 0, 0.5f}, 1, 0},  {{0, 0, 11}, 0, 1},     // beyond far
      {{0, 0, 10.5f}, 1, 0}, {{20, 0, 5}, 0, 1},     // beside the volume
      {{0, -20, 5}, 0, 1},   {{5.5f, 0, 5}, 1, 0},   // touching a side
  };
  for (const Case& c : cases)
    EXPECT_EQ(vrk::SphereOutsideProjection(r, true, Matrix::kIdentity, c.centre, c.radius), c.outside)
        << c.centre.x << "," << c.centre.y << "," << c.centre.z;
  // Placed by the matrix; never outside in an orthographic pass.
  Matrix moved;
  Matrix::SetTranslation(moved, Vector3(0, 0, 30));
  EXPECT_EQ(vrk::SphereOutsideProjection(r, true, moved, Vector3(0, 0, 0), 1), 1);
  EXPECT_EQ(vrk::SphereOutsideProjection(r, false, moved, Vector3(0, 0, 0), 1), 0);
}

TEST(Projection, BoxesAgainstTheVolume) {
  const ProjectorRecord r = Built();
  struct Case {
    Vector3 at;
    int outside;
  };
  const Case cases[] = {{{0, 0, 5}, 0}, {{100, 0, 5}, 1}, {{0, 0, 50}, 1}, {{0, 0, -20}, 1}, {{0, 3.2f, 5}, 0}};
  for (const Case& c : cases) {
    Matrix m;
    Matrix::SetTranslation(m, c.at);
    EXPECT_EQ(vrk::BoxOutsideProjection(r, m, Vector3(-1, -1, -1), Vector3(1, 1, 1)), c.outside)
        << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  // A long thin box far to the side but reaching into the volume is inside.
  Matrix m;
  Matrix::SetTranslation(m, Vector3(30, 0, 5));
  EXPECT_EQ(vrk::BoxOutsideProjection(r, m, Vector3(-40, -1, -1), Vector3(1, 1, 1)), 0);
}

TEST(Projection, RecordsNestInTheScratchpadAndTheFortyFirstIsRefused) {
  RunOnEe([] {
    const uint32_t top = vrk::ScratchpadTop;
    ProjectorRecord* outer = vrk::PushProjector(kEye, kWindow, kNear, kFar);
    ASSERT_NE(outer, nullptr);
    const uint32_t afterOuter = vrk::ScratchpadTop;
    EXPECT_EQ(afterOuter, top + sizeof(ProjectorRecord));
    ProjectorRecord* inner = vrk::PushProjector(kEye, kWindow, 2.0f, kFar);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->nearDistance, 2.0f);
    EXPECT_EQ(outer->nearDistance, kNear);  // untouched by the inner one
    vrk::PopProjector(*inner);
    EXPECT_EQ(vrk::ScratchpadTop, afterOuter);
    vrk::PopProjector(*outer);
    EXPECT_EQ(vrk::ScratchpadTop, top);

    ASSERT_EQ(top, 0u);  // the work area otherwise empty: forty fit
    std::vector<ProjectorRecord*> open;
    for (int i = 0; i < 40; ++i) {
      open.push_back(vrk::PushProjector(kEye, kWindow, kNear, kFar));
      ASSERT_NE(open.back(), nullptr) << i;
    }
    const uint32_t full = vrk::ScratchpadTop;
    testing::internal::CaptureStderr();
    EXPECT_EQ(vrk::PushProjector(kEye, kWindow, kNear, kFar), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("projection refused"), std::string::npos) << err;
    EXPECT_EQ(vrk::ScratchpadTop, full);
    for (auto it = open.rbegin(); it != open.rend(); ++it) vrk::PopProjector(**it);
    EXPECT_EQ(vrk::ScratchpadTop, top);
  });
}

}  // namespace
