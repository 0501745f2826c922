// Splines read from cell groups: their Bezier segments, the polyline they
// are sampled into, and the world's spline list that keeps them.
#include "world/cells/CellSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/CellGroupWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupBuild.h"
#include "world/cells/CellGroupFile.h"
#include "world/cells/CellGroupManager.h"

#include "CellGroupStream.h"

namespace {

using console::test::RunOnEe;
using tools::CellGroupBody;
using tools::CellGroupSpline;
using tools::Float3;
using vrk::Spline;
using vrk::SplineList;

// A spline through the points with handles a third of the way to the
// neighbouring points (so each segment is the straight line between them).
CellGroupSpline Through(const std::string& name, const std::vector<Float3>& points) {
  CellGroupSpline s;
  s.name = name;
  s.points = points;
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    s.ids.push_back(static_cast<uint32_t>(10 + i));
    const Float3& p = points[i];
    const Float3& prev = points[i == 0 ? 0 : i - 1];
    const Float3& next = points[i + 1 < n ? i + 1 : i];
    Float3 in{}, out{};
    for (int a = 0; a < 3; ++a) {
      in[a] = p[a] + (prev[a] - p[a]) / 3.0f;
      out[a] = p[a] + (next[a] - p[a]) / 3.0f;
    }
    s.inHandles.push_back(in);
    s.outHandles.push_back(out);
  }
  return s;
}

class CellSplineTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
      SplineList::Create();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      SplineList::Destroy();
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
      vrk::CellManager::RemoveAllLoadedCells();
    });
  }
};

TEST_F(CellSplineTest, GroupsCopyTheirSplinesIntoTheWorldsList) {
  RunOnEe([] {
    CellGroupBody body;
    CellGroupSpline odd = Through("odd", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    odd.version = 3;
    body.splines = {Through("path", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 12}}), Through("dot", {{5, 5, 5}}),
                    Through("none", {}), odd, Through("after", {{0, 0, 0}, {1, 0, 0}})};
    vrk::RefPtr<vrk::CellGroup> group = worldtest::Build(body);
    ASSERT_TRUE(group);
    ASSERT_EQ(SplineList::Get()->GetCount(), 2)
        << "a spline without points is not built; one of another version ends the list";

    const Spline& path = SplineList::Get()->At(0);
    EXPECT_STREQ(path.GetName().GetText(), "path");
    ASSERT_EQ(path.GetSegmentCount(), 3);
    const vrk::Vector3 start = path.Evaluate(1, 0.0f);
    EXPECT_EQ(start.x, 3.0f);
    EXPECT_EQ(start.y, 0.0f);
    const vrk::Vector3 end = path.Evaluate(1, 1.0f);
    EXPECT_FLOAT_EQ(end.x, 3.0f);
    EXPECT_FLOAT_EQ(end.y, 4.0f);
    const vrk::Vector3 middle = path.Evaluate(2, 0.5f);
    EXPECT_FLOAT_EQ(middle.z, 6.0f);
    EXPECT_EQ(path.Evaluate(3, 0.0f).x, 0.0f) << "no fourth segment";

    // Sampled once per segment: the control points, with distances 3, 4
    // and 12 of 19.
    ASSERT_EQ(path.GetSamples().GetCount(), 4);
    ASSERT_EQ(path.GetSpans().GetCount(), 3);
    EXPECT_EQ(path.GetSpans()[1].squaredLength, 16.0f);
    EXPECT_EQ(path.GetTotalLength(), 19.0f);
    const vrk::Array<float>& d = path.GetDistances();
    ASSERT_EQ(d.GetCount(), 4);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 3.0f / 19.0f);
    EXPECT_EQ(d[2], 7.0f / 19.0f);
    EXPECT_EQ(d[3], 1.0f);

    const Spline& dot = SplineList::Get()->At(1);
    EXPECT_EQ(dot.GetSegmentCount(), 0);
    ASSERT_EQ(dot.GetSamples().GetCount(), 1);
    EXPECT_EQ(dot.GetSamples()[0].y, 5.0f);
    EXPECT_EQ(dot.GetDistances()[0], 0.0f);

    SplineList::Get()->Clear();
    EXPECT_EQ(SplineList::Get()->GetCount(), 0);
    group = nullptr;

    // Without a list the group is built and keeps nothing.
    SplineList::Destroy();
    EXPECT_TRUE(worldtest::Build(body));
    SplineList::Create();
  });
}

TEST_F(CellSplineTest, ResamplingSplitsEachSegment) {
  RunOnEe([] {
    vrk::SplineRecord record;
    record.version = 2;
    const CellGroupSpline s = Through("line", {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}});
    for (size_t i = 0; i < s.points.size(); ++i) {
      record.points.Add(vrk::Vector3(s.points[i][0], s.points[i][1], s.points[i][2]));
      record.inHandles.Add(vrk::Vector3(s.inHandles[i][0], s.inHandles[i][1], s.inHandles[i][2]));
      record.outHandles.Add(vrk::Vector3(s.outHandles[i][0], s.outHandles[i][1], s.outHandles[i][2]));
    }
    Spline spline(record);
    spline.Resample(4);
    EXPECT_EQ(spline.GetSamplesPerSegment(), 4);
    ASSERT_EQ(spline.GetSamples().GetCount(), 9);
    EXPECT_FLOAT_EQ(spline.GetSamples()[2].x, 4.0f);
    EXPECT_EQ(spline.GetSamples()[4].x, 8.0f) << "each segment starts at its control point";
    EXPECT_FLOAT_EQ(spline.GetSamples()[6].y, 4.0f);
    EXPECT_FLOAT_EQ(spline.GetTotalLength(), 16.0f);
    EXPECT_FLOAT_EQ(spline.GetDistances()[4], 0.5f);
    EXPECT_EQ(spline.GetDistances()[8], 1.0f);

    // Every point the same: no length, every distance 0.
    for (vrk::Array<vrk::Vector3>* list : {&record.points, &record.inHandles, &record.outHandles})
      for (vrk::Vector3& p : *list) p = vrk::Vector3(1.0f, 1.0f, 1.0f);
    Spline still(record);
    still.Resample(3);
    EXPECT_EQ(still.GetTotalLength(), 0.0f);
    for (float d : still.GetDistances()) EXPECT_EQ(d, 0.0f);
    still.Resample(0);
    EXPECT_EQ(still.GetSamplesPerSegment(), 1) << "at least one sample per segment";
  });
}

}  // namespace
