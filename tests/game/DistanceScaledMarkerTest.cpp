// The distance-scaled marker: its own size up to the reference distance,
// proportionally larger beyond it, and nothing while disabled.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/Matrix.h"
#include "game/objects/DistanceScaledMarker.h"
#include "support/EeRunner.h"
#include "world/models/ModelSetInst.h"

namespace {

vrk::Matrix At(float x, float y, float z) {
  vrk::Matrix m;
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

TEST(DistanceScaledMarker, KeepsItsSizeUpToTheReferenceDistanceThenGrowsInProportion) {
  console::test::RunOnEe([] {
    const vrk::Matrix transform = At(10.0f, 0.0f, 5.0f);
    struct Case {
      float reference, distance, scale;
    };
    for (const Case& c : {Case{100, 50, 1}, Case{100, 100, 1}, Case{100, 300, 3}, Case{50, 125, 2.5f},
                          Case{0, 300, 1}, Case{-10, 300, 1}}) {
      SCOPED_TRACE(c.distance);
      vrk::ModelSetInst model;
      game::DistanceScaledMarker marker(nullptr, &model, c.reference, &transform);
      marker.UpdateScale(vrk::Vector3(10.0f, c.distance, 5.0f));
      ASSERT_NE(model.GetTransform(), nullptr);
      const vrk::Matrix& m = *model.GetTransform();
      for (int row = 0; row < 3; ++row) EXPECT_FLOAT_EQ(m.m[row][row], c.scale) << row;
      EXPECT_EQ(m.m[0][1], 0.0f);
      EXPECT_EQ(m.m[3][0], 10.0f) << "the position stays";
      EXPECT_EQ(m.m[3][2], 5.0f);
      EXPECT_EQ(m.m[3][3], 1.0f);
    }
  });
}

TEST(DistanceScaledMarker, ADisabledMarkerIsNeitherScaledNorPlacedAndShowsWhatItsRecordSays) {
  console::test::RunOnEe([] {
    const vrk::Matrix transform = At(0.0f, 0.0f, 0.0f);
    int32_t record[6] = {};
    vrk::ModelSetInst model;
    game::DistanceScaledMarker marker(record, &model, 100.0f, &transform);
    EXPECT_FALSE(marker.IsShown());
    record[5] = 1;
    EXPECT_TRUE(marker.IsShown());
    marker.SetEnabled(false);
    marker.UpdateScale(vrk::Vector3(300.0f, 0.0f, 0.0f));
    EXPECT_EQ(model.GetTransform(), nullptr);
    EXPECT_FALSE(game::DistanceScaledMarker(nullptr, &model, 100.0f, &transform).IsShown()) << "no record";
    game::DistanceScaledMarker(record, nullptr, 100.0f, &transform).UpdateScale(vrk::Vector3(300.0f, 0.0f, 0.0f));
  });
}

}  // namespace
