// Camera views aimed by position and angles or by eye, target and up.
#include "render/device/CameraView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vrk::CameraView;
using vrk::Vector3;

constexpr float kNear = 1e-6f;

void ExpectRow(const CameraView& view, int row, float x, float y, float z) {
  SCOPED_TRACE(row);
  EXPECT_NEAR(view.GetFrame().m[row][0], x, kNear);
  EXPECT_NEAR(view.GetFrame().m[row][1], y, kNear);
  EXPECT_NEAR(view.GetFrame().m[row][2], z, kNear);
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(CellCameraTest, LookAtBuildsAnOrthonormalFrameEvenWithUpAlongTheView) {
  CameraView view(1.0f, CameraView::kCellAspect, 1.0f, 100.0f);
  view.SetLookAt(Vector3(0.0f, 0.0f, 10.0f), Vector3(), Vector3(0.0f, 1.0f, 0.0f));
  ExpectRow(view, 0, 1.0f, 0.0f, 0.0f);
  ExpectRow(view, 1, 0.0f, 1.0f, 0.0f);
  ExpectRow(view, 2, 0.0f, 0.0f, 1.0f);
  ExpectRow(view, 3, 0.0f, 0.0f, 10.0f);
  EXPECT_EQ(view.GetFrame().m[3][3], 1.0f);
  EXPECT_EQ(view.GetViewDirection().z, -1.0f);

  // Up along the view line: the replacement up (0, 0, 1) is used.
  view.SetLookAt(Vector3(0.0f, 10.0f, 0.0f), Vector3(), Vector3(0.0f, 1.0f, 0.0f));
  ExpectRow(view, 0, -1.0f, 0.0f, 0.0f);
  ExpectRow(view, 1, 0.0f, 0.0f, 1.0f);
  ExpectRow(view, 2, 0.0f, 1.0f, 0.0f);
  const auto& m = view.GetFrame().m;
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(Dot(m[a], m[a]), 1.0f, kNear) << a;
    EXPECT_NEAR(Dot(m[a], m[(a + 1) % 3]), 0.0f, kNear) << a;
  }
  EXPECT_NEAR(view.GetViewDirection().y, -1.0f, kNear);
}

TEST(CellCameraTest, PositionAndAnglesTurnTheFixedBasis) {
  CameraView view(1.0f, CameraView::kCellAspect, 1.0f, 100.0f);
  view.SetPositionAndAngles(Vector3(1.0f, 2.0f, 3.0f), Vector3());
  // The basis alone: x to the right (-y), y up (z), looking along +x.
  ExpectRow(view, 0, 0.0f, -1.0f, 0.0f);
  ExpectRow(view, 1, 0.0f, 0.0f, 1.0f);
  ExpectRow(view, 2, -1.0f, 0.0f, 0.0f);
  ExpectRow(view, 3, 1.0f, 2.0f, 3.0f);
  EXPECT_NEAR(view.GetViewDirection().x, 1.0f, kNear);

  // A quarter turn about z looks along +y; about y, down.
  view.SetPositionAndAngles(Vector3(), Vector3(0.0f, 0.0f, 1.5707964f));
  EXPECT_NEAR(view.GetViewDirection().y, 1.0f, kNear);
  ExpectRow(view, 1, 0.0f, 0.0f, 1.0f);
  view.SetPositionAndAngles(Vector3(), Vector3(0.0f, 1.5707964f, 0.0f));
  EXPECT_NEAR(view.GetViewDirection().z, -1.0f, kNear);
}

}  // namespace
