// The layer driver (a few bones turned toward a target within limits,
// fading in at its rate) and the node controller (nodes of a model pushed
// by group and from a point, swinging back on their spring).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AnimTestSupport.h"
#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/NodeAnimController.h"

namespace {

using animtest::ManagerScope;
using vrk::AnimationInst;
using vrk::AnimLayerDriver;
using vrk::BoneTransform;
using vrk::NodeAnimController;
using vrk::Quaternion;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Vector3;

constexpr float kLimit = 2.0944f;

// A chain of four bones (node ids 1 to 4) one unit apart along x, and a
// side bone (id 5) on bone 1.
class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    const SkeletonNode nodes[] = {{Vector3(0, 0, 0), 1, 0, -1},
                                  {Vector3(1, 0, 0), 2, 1, 0},
                                  {Vector3(2, 0, 0), 3, 2, 1},
                                  {Vector3(3, 0, 0), 4, 3, 2},
                                  {Vector3(1, 1, 0), 5, 4, 1}};
    skeleton_.reset(Skeleton::Build(nodes, 5));
    ASSERT_NE(skeleton_, nullptr);
    inst_.reset(AnimationInst::Create(skeleton_.get(), nullptr));
    ASSERT_NE(inst_, nullptr);
  }
  void TearDown() override { inst_.reset(); }

  // Node 2 under a driver on layer 4 turning it by -90 degrees about z.
  AnimLayerDriver* MakeDriver(float rate) {
    const uint16_t bone = 2;
    AnimLayerDriver* driver = AnimLayerDriver::Create(*inst_, 4, 4, 1, &bone, 1);
    if (driver == nullptr) return nullptr;
    driver->SetBoneLimits(2, 1.0f, Vector3(-kLimit, -kLimit, -kLimit), Vector3(kLimit, kLimit, kLimit));
    Quaternion q;
    Quaternion::FromEuler(q, Vector3(0, 0, -1.5707964f));
    driver->SetTarget(q);
    driver->SetBlendRate(rate);
    return driver;
  }
  float TurnOf(uint16_t node) {
    BoneTransform t;
    inst_->GetBoneTransform(inst_->GetBoneRef(node), t);
    return t.rotation.z;
  }

  ManagerScope manager_;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationInst> inst_;
};

TEST_F(DriverTest, TheDriverClaimsOnlyItsMaskedBoneAndOwnsTheMask) {
  AnimLayerDriver* driver = MakeDriver(0.1f);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(inst_->GetFilterTable().GetFilter(4), driver);
  EXPECT_EQ(driver->GetKind(), 1);
  EXPECT_EQ(driver->GetMask()->flags & AnimLayerDriver::kMaskFlags, AnimLayerDriver::kMaskFlags);
  EXPECT_EQ(inst_->GetFilterTable().GetOwner(1), 4) << "node 2 (bone 1) belongs to the driver's layer";
  EXPECT_NE(inst_->GetFilterTable().GetOwner(2), 4);
  EXPECT_EQ(AnimLayerDriver::Create(*inst_, 10, 4, 1, nullptr, 0), nullptr) << "no layer 10";
}

TEST_F(DriverTest, TheBlendFollowsTheRateAndTakesTheWholeStep) {
  AnimLayerDriver* driver = MakeDriver(0.1f);
  ASSERT_NE(driver, nullptr);
  EXPECT_FLOAT_EQ(TurnOf(2), 0.0f) << "nothing blended yet";
  float time = 5.0f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_EQ(time, 0.0f);
  EXPECT_FLOAT_EQ(driver->GetBlend(), 0.5f);
  EXPECT_NEAR(TurnOf(2), -0.7853982f, 1e-4f) << "half way by slerp";
  time = 20.0f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_FLOAT_EQ(driver->GetBlend(), 1.0f) << "the blend stops at the target";
  EXPECT_NEAR(TurnOf(2), -1.5707964f, 1e-4f);
  driver->ClearDirection();
  time = 4.0f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_FLOAT_EQ(driver->GetBlend(), 0.6f) << "and fades out without a direction";
}

TEST_F(DriverTest, LimitsWeightsAndTransitionTimes) {
  AnimLayerDriver* driver = MakeDriver(1.0f);
  ASSERT_NE(driver, nullptr);
  // Limits given the wrong way round still bound the turn.
  ASSERT_TRUE(driver->SetBoneLimits(2, 1.0f, Vector3(0, 0, 0), Vector3(-0.5f, -0.5f, -0.5f)));
  float time = 1.0f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_NEAR(TurnOf(2), -0.5f, 1e-5f);
  // A weight above 1 counts as 1; a negative one as 0.
  driver->SetBoneLimits(2, -3.0f, Vector3(-kLimit, -kLimit, -kLimit), Vector3(kLimit, kLimit, kLimit));
  EXPECT_FLOAT_EQ(driver->FindBone(2)->weight, 0.0f);
  EXPECT_FLOAT_EQ(TurnOf(2), 0.0f);
  driver->SetTransitionTime(0.25f);
  EXPECT_FLOAT_EQ(driver->GetBlendRate(), 4.0f);
  driver->SetTransitionTime(0.0f);
  EXPECT_FLOAT_EQ(driver->GetBlendRate(), 4.0f) << "a time of 0 leaves the rate";
  driver->SetDirection(Vector3(0, 0, 0));
  EXPECT_TRUE(driver->IsActive());
  driver->SetDirection(Vector3(0, 2, 0));
  Vector3 angles;
  Quaternion::GetEulerAngles(angles, driver->GetTarget());
  EXPECT_NEAR(angles.z, 1.5707964f, 1e-5f) << "looking along y is a quarter turn about z";
}

TEST_F(DriverTest, NodesArePushedByGroupAndFromAPointAndSwingBack) {
  NodeAnimController controller(inst_.get(), vrk::Symbol("nosuchclass"), 1);
  EXPECT_EQ(controller.GetClass(), nullptr);
  EXPECT_FALSE(controller.PushNodes(0, Vector3(1, 0, 0))) << "no nodes before the sync";
  controller.SyncNodes();
  ASSERT_EQ(controller.GetNodeCount(), 5);
  EXPECT_FLOAT_EQ(controller.GetNodePosition(3).x, 3.0f);

  // Group 2 is bone 2 (node 3) and bone 3 below it.
  ASSERT_TRUE(controller.PushNodes(2, Vector3(0, 0, 0.5f)));
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(controller.GetNode(i)->offset.z, i == 2 || i == 3 ? 0.5f : 0.0f) << i;
  EXPECT_FALSE(controller.PushNodes(5, Vector3(1, 0, 0)));
  EXPECT_FALSE(controller.PushNodes(-1, Vector3(1, 0, 0)));

  // From a point: the far node moves strength along the unit direction,
  // a node nearer than 1 by strength times its distance.
  NodeAnimController fresh(inst_.get(), vrk::Symbol(), 1);
  fresh.SyncNodes();
  fresh.PushFromPoint(Vector3(0, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(fresh.GetNode(3)->offset.x, 0.5f);
  EXPECT_FLOAT_EQ(fresh.GetNode(0)->offset.x, 0.0f) << "a node at the point stays";
  fresh.PushFromPoint(Vector3(0.5f, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(fresh.GetNode(0)->offset.x, -0.5f);

  // The pushed nodes swing back: the displacement shrinks over time and a
  // resync keeps the pushes.
  float peak = 0.5f;
  for (int frame = 0; frame < 120; ++frame) {
    float dt = 1.0f / 60.0f;
    controller.Update(&dt);
    EXPECT_EQ(dt, 0.0f);
  }
  peak = std::fabs(controller.GetNode(2)->offset.z);
  EXPECT_LT(peak, 0.1f);
  controller.SyncNodes();
  EXPECT_FLOAT_EQ(controller.GetNode(2)->offset.z, peak);
  NodeAnimController none(nullptr, vrk::Symbol(), 1);
  none.SyncNodes();
  none.PushFromPoint(Vector3(), 1.0f);
  EXPECT_EQ(none.GetNodeCount(), 0);
}

// The pose filter brings the pushes to the drawn bones: a pushed group's
// joints move by the push (children of a moved bone by their own), the
// rest stay, the lower layers' turns are kept, and the pushes' swing back
// reaches the pose. Without the filter the pose never moves.
TEST_F(DriverTest, PushedNodesMoveTheDrawnPoseThroughThePoseFilter) {
  AnimLayerDriver* driver = MakeDriver(1.0f);
  ASSERT_NE(driver, nullptr);
  float time = 1.0f;
  inst_->Update(time, nullptr, nullptr);
  const auto joint = [&](uint16_t node) {
    Vector3 p;
    inst_->GetBonePosition(p, inst_->GetBoneRef(node));
    return p;
  };
  const Vector3 before3 = joint(3), before4 = joint(4), before2 = joint(2);

  NodeAnimController unshown(inst_.get(), vrk::Symbol(), 1);
  unshown.SyncNodes();
  ASSERT_TRUE(unshown.PushNodes(2, Vector3(0, 0, 0.5f)));
  EXPECT_FLOAT_EQ(joint(3).z, before3.z) << "no filter: the pose stays";

  NodeAnimController controller(inst_.get(), vrk::Symbol(), 1);
  ASSERT_TRUE(controller.ShowOnModel(9, 100));
  EXPECT_FALSE(controller.ShowOnModel(12, 100)) << "no layer 12";
  controller.SyncNodes();
  ASSERT_TRUE(controller.PushNodes(2, Vector3(0, 0, 0.5f)));
  EXPECT_NEAR(joint(3).z, before3.z + 0.5f, 1e-5f);
  EXPECT_NEAR(joint(4).z, before4.z + 0.5f, 1e-5f) << "the child moves with its pushed parent";
  EXPECT_NEAR(joint(4).x, before4.x, 1e-5f);
  EXPECT_NEAR(joint(2).z, before2.z, 1e-5f) << "a bone outside the group stays";
  EXPECT_NEAR(TurnOf(2), -1.5707964f, 1e-4f) << "the driver's turn of node 2 is kept";
  EXPECT_NEAR(controller.GetNode(2)->rest.z, before3.z, 1e-5f);
  controller.SyncNodes();
  EXPECT_NEAR(controller.GetNode(2)->rest.z, before3.z, 1e-5f) << "a resync does not take the push as rest";

  for (int frame = 0; frame < 120; ++frame) {
    float dt = 1.0f / 60.0f;
    controller.Update(&dt);
  }
  EXPECT_NEAR(joint(3).z - before3.z, controller.GetNode(2)->offset.z, 1e-5f) << "the swing reaches the pose";
  EXPECT_LT(std::fabs(joint(3).z - before3.z), 0.1f);
}

TEST_F(DriverTest, TheControllerTakesItsPoseFilterAwayWithIt) {
  {
    NodeAnimController controller(inst_.get(), vrk::Symbol(), 1);
    ASSERT_TRUE(controller.ShowOnModel(9, 100));
    controller.SyncNodes();
    controller.PushNodes(1, Vector3(0, 0, 1.0f));
    ASSERT_NE(inst_->GetFilterTable().GetFilter(9), nullptr);
  }
  EXPECT_EQ(inst_->GetFilterTable().GetFilter(9), nullptr);
  Vector3 p;
  inst_->GetBonePosition(p, inst_->GetBoneRef(2));
  EXPECT_FLOAT_EQ(p.z, 0.0f) << "the pushed bone is back in its pose";
  // A filter the model's table dropped first is not touched again.
  NodeAnimController controller(inst_.get(), vrk::Symbol(), 1);
  ASSERT_TRUE(controller.ShowOnModel(9, 100));
  inst_->GetFilterTable().Remove(inst_->GetLayer(9));
  controller.SyncNodes();
  controller.PushNodes(1, Vector3(0, 0, 1.0f));
  EXPECT_EQ(inst_->GetFilterTable().GetFilter(9), nullptr);
}

}  // namespace
