// The rope's chain: sub-steps per frame, jumps of an end, sagging under
// gravity, and its definitions read back from the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "game/support/RopeChain.h"
#include "tools/RopeDefinitionWriter.h"

namespace {

using game::RopeChain;
using vrk::Vector3;

RopeChain Line(int count, const game::RopeParameters& params) {
  std::vector<Vector3> points;
  for (int i = 0; i < count; ++i) points.emplace_back(static_cast<float>(i) * 10.0f, 0.0f, 0.0f);
  RopeChain chain;
  chain.Init(points.data(), count, params);
  return chain;
}

TEST(RopeChain, AFrameRunsStepsOfAtMostTheTwoHundredthOfASecond) {
  const RopeChain base = Line(4, {1.0f, 0.1f, 0.0f, 0.0f});
  struct Case {
    float dt;
    int steps;
  };
  for (const Case& c : {Case{1.0f / 60.0f, 4}, Case{0.012f, 3}, Case{0.004f, 1}, Case{0.0f, 1}}) {
    SCOPED_TRACE(c.dt);
    RopeChain chain = Line(4, {1.0f, 0.1f, 0.0f, 0.0f});
    EXPECT_EQ(chain.Update(Vector3(0, 0, 1), Vector3(30, 0, 1), c.dt), c.steps);
    for (int i = 0; i < chain.GetPointCount(); ++i) {
      EXPECT_TRUE(std::isfinite(chain.GetPoint(i).position.z) && std::isfinite(chain.GetPoint(i).velocity.z))
          << "point " << i;
    }
    EXPECT_EQ(chain.GetPoint(0).position.z, 1.0f) << "the ends land on their anchors";
  }
  EXPECT_EQ(base.GetMaxJump(), 10.0f);
}

TEST(RopeChain, ATwoPointRopeOnlyFollowsItsEnds) {
  RopeChain chain = Line(2, {1.0f, 0.0f, 0.0f, 0.0f});
  chain.Update(Vector3(1, 2, 3), Vector3(11, 2, 3), 1.0f / 60.0f);
  EXPECT_EQ(chain.GetPoint(0).position.x, 1.0f);
  EXPECT_EQ(chain.GetPoint(1).position.x, 11.0f);
  EXPECT_EQ(chain.GetPoint(1).position.z, 3.0f);
}

TEST(RopeChain, AJumpPastTheLimitMovesTheWholeRopeFirst) {
  RopeChain chain = Line(3, {0.0f, 0.0f, 0.0f, 0.0f});  // no springs: the middle keeps its shift
  // Both ends jump 100 along y; the limit is 10, so 90 moves every point.
  chain.Update(Vector3(0, 100, 0), Vector3(20, 100, 0), 0.004f);
  EXPECT_NEAR(chain.GetPoint(1).position.y, 90.0f, 1e-3f);
  EXPECT_NEAR(chain.GetPoint(1).position.x, 10.0f, 1e-4f);
}

TEST(RopeChain, HangingBetweenFixedEndsTheMiddleSagsUntilTheSpringsHoldIt) {
  RopeChain chain = Line(3, {1.0f, 0.5f, 0.0f, 2.0f});
  float lowest = 0.0f;
  for (int frame = 0; frame < 600; ++frame) {
    chain.Update(Vector3(0, 0, 0), Vector3(20, 0, 0), 1.0f / 60.0f);
    lowest = std::fmin(lowest, chain.GetPoint(1).position.z);
  }
  const float z = chain.GetPoint(1).position.z;
  EXPECT_LT(z, -1.0f);
  EXPECT_GT(z, lowest - 1e-3f);
  EXPECT_NEAR(chain.GetPoint(1).velocity.z, 0.0f, 0.05f) << "come to rest";
  // At rest the two springs' vertical pull balances gravity.
  const float length = std::sqrt(100.0f + z * z);
  EXPECT_NEAR(2.0f * (length - 10.0f) * 1000.0f * (-z / length), RopeChain::kGravity, 1.0f);
}

TEST(RopeChain, CoincidingPointsPullNowhere) {
  std::vector<Vector3> points(3, Vector3(5, 5, 5));
  RopeChain chain;
  chain.Init(points.data(), 3, {1.0f, 1.0f, 1.0f, 1.0f});
  chain.Update(Vector3(5, 5, 5), Vector3(5, 5, 5), 1.0f / 60.0f);
  EXPECT_TRUE(std::isfinite(chain.GetPoint(1).position.x));
  EXPECT_LT(chain.GetPoint(1).position.z, 5.0f) << "only gravity moved it";
}

TEST(RopeChain, DefinitionsReadBackAndRopesWithoutACarryingBoneAreRefused) {
  tools::RopeDefinitionDesc desc;
  desc.firstBone = 3;
  desc.lastBone = 7;
  desc.anchorBones[0] = 2;
  desc.anchorBones[1] = 8;
  desc.anchorOffsetBones[0] = 3;
  desc.anchorOffsetBones[1] = 7;
  desc.stiffness = 2.5f;
  desc.springDamping = 0.25f;
  desc.anchorDrag = 0.75f;
  desc.drag = 0.125f;
  std::vector<uint8_t> bytes = tools::RopeDefinitionBytes({desc});
  ASSERT_EQ(bytes.size(), game::RopeDefinition::kSize);
  game::RopeDefinition got;
  ASSERT_TRUE(game::ReadRopeDefinition(bytes.data(), static_cast<uint32_t>(bytes.size()), got));
  EXPECT_EQ(got.lastBone, 7);
  EXPECT_EQ(got.anchorBones[1], 8);
  EXPECT_EQ(got.params.stiffness, 2.5f);
  EXPECT_EQ(got.params.drag, 0.125f);
  const uint32_t reports = vrk::ErrorReportCount();
  EXPECT_FALSE(game::ReadRopeDefinition(bytes.data(), 43, got)) << "cut short";
  tools::RopeDefinitionDesc loose = desc;
  loose.anchorBones[1] = -1;
  bytes = tools::RopeDefinitionBytes({loose});
  EXPECT_FALSE(game::ReadRopeDefinition(bytes.data(), static_cast<uint32_t>(bytes.size()), got));
  tools::RopeDefinitionDesc backwards = desc;
  backwards.lastBone = 1;
  bytes = tools::RopeDefinitionBytes({backwards});
  EXPECT_FALSE(game::ReadRopeDefinition(bytes.data(), static_cast<uint32_t>(bytes.size()), got));
  EXPECT_EQ(vrk::ErrorReportCount(), reports + 3);
  EXPECT_EQ(got.lastBone, 7) << "a refused definition leaves the output alone";
}

}  // namespace
