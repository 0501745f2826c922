// Named point lists made from packed positions, a point's reset, and timed
// ramps in each of their four modes.
#include <gtest/gtest.h>

#include "support/EeRunner.h"
#include "world/regions/NamedPoint.h"
#include "world/creatures/TimedRamp.h"

namespace {

using vrk::Vector3;
using vrk::Vector4;

TEST(NamedPointList, PackedPositionsBecomeDefaultPointsInOrder) {
  console::test::RunOnEe([] {
    const Vector3 positions[3] = {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)};
    struct Case {
      const char* what;
      int32_t count;
      const Vector3* positions;
      bool packed;
      int expected;
    };
    const Case cases[] = {
        {"three positions", 3, positions, true, 3},
        {"no block", 3, positions, false, 0},
        {"a count of 0", 0, positions, true, 0},
        {"a negative count", -2, positions, true, 0},
        {"no positions", 2, nullptr, true, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      vrk::PackedPositions packed;
      packed.count = c.count;
      packed.positions = c.positions;
      vrk::NamedPointList list(c.packed ? &packed : nullptr);
      ASSERT_EQ(list.points.GetCount(), c.expected);
      EXPECT_EQ(list.count, c.expected);
      for (int i = 0; i < c.expected; ++i) {
        const vrk::NamedPoint& p = list.points[i];
        EXPECT_EQ(p.position.y, positions[i].y);
        EXPECT_EQ(p.valueE, 100.0f);
        EXPECT_EQ(p.sound.Get(), nullptr);
        EXPECT_TRUE(p.nameA.IsEmpty());
      }
    }
  });
}

TEST(NamedPoint, ResetClearsTheValuesAndKeepsTheNames) {
  console::test::RunOnEe([] {
    vrk::NamedPoint p(Vector3(1, 1, 1), vrk::Symbol("gate"), vrk::Symbol("north"), 7, 1.5f, 2.5f, vrk::Symbol(),
                      vrk::Symbol("d"), 9, vrk::String(), 30.0f, true);
    p.Reset();
    EXPECT_EQ(p.valueA, 0);
    EXPECT_EQ(p.valueC, 0.0f);
    EXPECT_EQ(p.valueD, 0);
    EXPECT_EQ(p.valueE, 100.0f);
    EXPECT_EQ(p.flag, 0);
    EXPECT_STREQ(p.nameA.GetText(), "gate");
    EXPECT_STREQ(p.nameD.GetText(), "d");
  });
}

TEST(TimedRamp, EachModeEndsItsCycleAsItSays) {
  struct Case {
    int32_t mode;
    float rise, fall;
    float run;             // seconds, in steps of 0.5
    float red;             // value afterwards (from 0, to 1)
    float riseAfter, fallAfter, elapsedAfter;
  };
  const Case cases[] = {
      {vrk::TimedRamp::kOnceAndBack, 1, 1, 2, 0, 1, 1, 2},
      {vrk::TimedRamp::kOnceAndHold, 1, 1, 2, 1, 1, 1, 2},
      {vrk::TimedRamp::kOnceAndHold, 1, 1, 1.5f, 0.5f, 1, 1, 1.5f},
      {vrk::TimedRamp::kLoop, 1, 1, 2.5f, 0.5f, 1, 1, 0.5f},
      {vrk::TimedRamp::kPingPong, 1, 3, 4.5f, 0.5f / 3.0f, 3, 1, 0.5f},
      {vrk::TimedRamp::kOnceAndBack, 0, 0, 1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " after " << c.run << " s");
    vrk::TimedRamp ramp;
    ramp.mode = c.mode;
    ramp.from = Vector4(0, 10, 0, 1);
    ramp.to = Vector4(1, 20, 0, 1);
    ramp.rise = c.rise;
    ramp.fall = c.fall;
    ramp.active = 1;
    for (float t = 0; t < c.run; t += 0.5f) ASSERT_TRUE(ramp.Update(nullptr, 0.5f));
    EXPECT_FLOAT_EQ(ramp.value.x, c.red);
    EXPECT_FLOAT_EQ(ramp.value.y, 10.0f + 10.0f * c.red);
    EXPECT_EQ(ramp.rise, c.riseAfter);
    EXPECT_EQ(ramp.fall, c.fallAfter);
    EXPECT_EQ(ramp.elapsed, c.elapsedAfter);
  }
  vrk::TimedRamp idle;
  idle.value = Vector4(3, 3, 3, 3);
  EXPECT_FALSE(idle.Update(nullptr, 1.0f));
  EXPECT_EQ(idle.elapsed, 0.0f);
  EXPECT_EQ(idle.value.x, 3.0f);
}

}  // namespace
