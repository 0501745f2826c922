// The rope's chain: sub-steps per frame, jumps of an end, sagging under
// gravity, and its definitions read back from the writer; the rope handle
// on a skeleton: bone matrices that put each pivot on its point.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GameFixture.h"
#include "anim/AnimationInst.h"
#include "anim/Skeleton.h"
#include "game/core/RopeChain.h"
#include "game/core/RopeHandle.h"
#include "support/EeRunner.h"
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

// ---------------------------------------------------------------------------
// The rope handle

// w x m for a row vector w (the 3x3 part).
Vector3 Turn(const Vector3& w, const vrk::Matrix& m) {
  return Vector3(w.x * m.m[0][0] + w.y * m.m[1][0] + w.z * m.m[2][0], w.x * m.m[0][1] + w.y * m.m[1][1] + w.z * m.m[2][1],
                 w.x * m.m[0][2] + w.y * m.m[1][2] + w.z * m.m[2][2]);
}

TEST(RopeHandle, TheRotationTurnsTheSecondDirectionIntoTheFirst) {
  const struct {
    const char* what;
    Vector3 u, w;
  } cases[] = {
      {"right angle", Vector3(0, 0, 2), Vector3(3, 0, 0)},
      {"oblique", Vector3(1, 2, -1), Vector3(-2, 0.5f, 1)},
      {"same", Vector3(0, 1, 0), Vector3(0, 5, 0)},
      {"opposite (reflected)", Vector3(1, 0, 0), Vector3(-1, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Vector3 turned = Turn(c.w, game::RopeHandle::Rotation(c.u, c.w));
    const float lu = std::sqrt(c.u.x * c.u.x + c.u.y * c.u.y + c.u.z * c.u.z);
    const float lw = std::sqrt(c.w.x * c.w.x + c.w.y * c.w.y + c.w.z * c.w.z);
    EXPECT_NEAR(turned.x, c.u.x / lu * lw, 1e-4f);
    EXPECT_NEAR(turned.y, c.u.y / lu * lw, 1e-4f);
    EXPECT_NEAR(turned.z, c.u.z / lu * lw, 1e-4f);
  }
}

class RopeHandleTest : public testing::Test {
 protected:
  // Six bones in a line along x, 10 apart, each the child of the one before.
  static std::unique_ptr<vrk::Skeleton> Line() {
    vrk::SkeletonNode nodes[6];
    for (int i = 0; i < 6; ++i) nodes[i] = {Vector3(10.0f * static_cast<float>(i), 0, 0), static_cast<uint16_t>(i), i, i - 1};
    return std::unique_ptr<vrk::Skeleton>(vrk::Skeleton::Build(nodes, 6));
  }
  // Bones 2 to 4 hang between bone 1 (carrying bone 2's pivot) and bone 5
  // (carrying bone 4's).
  static game::RopeDefinition Rope() {
    game::RopeDefinition d;
    d.firstBone = 2;
    d.lastBone = 4;
    d.anchorBones[0] = 1;
    d.anchorBones[1] = 5;
    d.anchorOffsetBones[0] = 2;
    d.anchorOffsetBones[1] = 4;
    d.params = {1.0f, 0.5f, 0.0f, 0.1f};
    return d;
  }
};

TEST_F(RopeHandleTest, AfterEveryFrameEachChainBonesPivotLiesOnItsPoint) {
  console::test::RunOnEe([] {
    std::unique_ptr<vrk::Skeleton> skeleton = Line();
    ASSERT_NE(skeleton, nullptr);
    std::unique_ptr<vrk::AnimationInst> instance(vrk::AnimationInst::Create(skeleton.get(), skeleton.get()));
    ASSERT_NE(instance, nullptr);
    auto handle = std::make_unique<game::RopeHandle>(2, instance.get());
    ASSERT_NE(handle->GetFilter(), nullptr);
    EXPECT_EQ(instance->GetFilterTable().GetFilter(2), handle->GetFilter());
    ASSERT_TRUE(handle->Add(Rope()));
    ASSERT_EQ(handle->GetRopeCount(), 1);
    const game::RopeChain* chain = handle->GetChain(0);
    ASSERT_EQ(chain->GetPointCount(), 3);
    for (uint16_t id : {2, 3, 4}) EXPECT_EQ(handle->GetMask().GetPriority(id), game::RopeHandle::kChainPriority);
    EXPECT_EQ(handle->GetMask().GetPriority(1), -127);
    for (int frame = 0; frame < 30; ++frame) {
      handle->Apply(1.0f / 60.0f);
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(frame * 10 + i);
        const vrk::Matrix* m = handle->GetOverride(2 + i);
        ASSERT_NE(m, nullptr);
        Vector3 pivot;
        vrk::Matrix::TransformPoint(pivot, *m, Vector3(10.0f * static_cast<float>(2 + i), 0, 0));
        const Vector3 p = chain->GetPoint(i).position;
        EXPECT_NEAR(pivot.x, p.x, 1e-3f);
        EXPECT_NEAR(pivot.y, p.y, 1e-3f);
        EXPECT_NEAR(pivot.z, p.z, 1e-3f);
      }
    }
    EXPECT_LT(chain->GetPoint(1).position.z, 0.0f) << "the middle sags";
    // The handle takes its filter off the layer when it goes.
    handle.reset();
    EXPECT_EQ(instance->GetFilterTable().GetFilter(2), nullptr);
  });
}

TEST_F(RopeHandleTest, MissingBonesAndEndsWithoutACarrierAreRefusedAndNoInstanceOnlyMarks) {
  console::test::RunOnEe([] {
    std::unique_ptr<vrk::Skeleton> skeleton = Line();
    std::unique_ptr<vrk::AnimationInst> instance(vrk::AnimationInst::Create(skeleton.get(), skeleton.get()));
    game::RopeHandle handle(1, instance.get());
    game::RopeDefinition past = Rope();
    past.lastBone = 7;
    EXPECT_FALSE(handle.Add(past));
    game::RopeDefinition loose = Rope();
    loose.anchorBones[1] = -1;
    EXPECT_FALSE(handle.Add(loose));
    EXPECT_EQ(handle.GetRopeCount(), 0);
    EXPECT_EQ(handle.GetMask().GetPriority(3), -127) << "a refused rope marks nothing";

    game::RopeHandle bare(0, nullptr);
    EXPECT_EQ(bare.GetFilter(), nullptr);
    EXPECT_TRUE(bare.Add(Rope()));
    EXPECT_EQ(bare.GetRopeCount(), 0) << "no chain is simulated";
    EXPECT_EQ(bare.GetMask().GetPriority(3), game::RopeHandle::kChainPriority);
    bare.Apply(1.0f / 60.0f);
  });
}

}  // namespace
