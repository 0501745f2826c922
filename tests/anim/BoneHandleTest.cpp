// Bone masks and the bone handles: which bones a handle's layer takes,
// two-bone IK toward targets and onto ground planes, local rotations, fixed
// world matrices and bones turned toward orientations over time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneHandle.h"
#include "anim/BoneMask.h"
#include "anim/Skeleton.h"
#include "foundation/RefObject.h"

namespace {

using vrk::AnimationInst;
using vrk::BoneIKHandle;
using vrk::BoneMask;
using vrk::Matrix;
using vrk::Quaternion;
using vrk::Vector3;

constexpr uint16_t kRoot = 1, kHip = 10, kKnee = 11, kAnkle = 12, kOther = 13;

float Distance(const Vector3& a, const Vector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void ExpectNear(const Vector3& v, const Vector3& w, float tolerance = 1e-3f) {
  EXPECT_NEAR(v.x, w.x, tolerance);
  EXPECT_NEAR(v.y, w.y, tolerance);
  EXPECT_NEAR(v.z, w.z, tolerance);
}

// A leg under a root: hip at z 12, knee (kneeX, 0, 8) 5 below it when the
// leg is straight, ankle on the hip's vertical; and one more bone on the root.
struct Leg {
  explicit Leg(float kneeX = 3.0f) {
    const float kneeZ = kneeX == 0.0f ? 7.0f : 8.0f;
    const float ankleZ = kneeX == 0.0f ? 2.0f : 4.0f;
    const std::vector<vrk::SkeletonNode> nodes = {{Vector3(0, 0, 0), kRoot, 0, -1},
                                                  {Vector3(0, 0, 12), kHip, 1, 0},
                                                  {Vector3(kneeX, 0, kneeZ), kKnee, 2, 1},
                                                  {Vector3(0, 0, ankleZ), kAnkle, 3, 2},
                                                  {Vector3(2, 0, 10), kOther, 4, 0}};
    skeleton.reset(vrk::Skeleton::Build(nodes.data(), static_cast<int32_t>(nodes.size())));
    inst.reset(AnimationInst::Create(skeleton.get(), nullptr));
  }
  Vector3 Joint(uint16_t id) {
    Vector3 p;
    inst->GetBonePosition(p, inst->GetBoneRef(id));
    return p;
  }
  // A new frame: the handles' layers step and the bones go stale.
  void Frame() {
    float time = 1.0f / 60.0f;
    inst->Update(time, nullptr, nullptr);
    inst->InvalidateBones(-1);
  }
  uint8_t Owner(uint16_t id) { return inst->GetFilterTable().GetOwner(inst->GetBoneRef(id).index); }

  std::unique_ptr<vrk::Skeleton> skeleton;
  std::unique_ptr<AnimationInst> inst;
};

TEST(BoneMask, SetBonesGrowsTheTableWithTheDefault) {
  BoneMask mask(-127);
  const uint16_t first[] = {0, 3};
  ASSERT_TRUE(mask.SetBones(5, first, 2));
  EXPECT_EQ(mask.GetTableSize(), 4);
  const uint16_t far[] = {20};
  ASSERT_TRUE(mask.SetBones(10, far, 1));
  EXPECT_EQ(mask.GetTableSize(), 21);
  EXPECT_EQ(mask.GetPriority(3), 5) << "old bytes are kept";
  for (uint16_t id = 4; id < 20; ++id) EXPECT_EQ(mask.GetPriority(id), -127) << id;
  EXPECT_EQ(mask.GetPriority(20), 10);
  EXPECT_EQ(mask.GetPriority(0x7014), 10) << "kind bits are masked off";
  EXPECT_EQ(mask.GetPriority(500), -127) << "beyond the table: the default";
  ASSERT_TRUE(mask.SetBones(1, nullptr, 0));
  EXPECT_EQ(mask.GetTableSize(), 21) << "an empty list changes nothing";
  mask.FreeTable();
  EXPECT_EQ(mask.GetPriority(20), -127);
}

TEST(BoneIKHandle, TheHandlesLayerTakesTheChainBonesOnly) {
  Leg leg;
  {
    BoneIKHandle ik(2, leg.inst.get());
    ASSERT_TRUE(ik.AddChain(0, kHip, kKnee, kAnkle, false));
    EXPECT_EQ(leg.Owner(kHip), 2);
    EXPECT_EQ(leg.Owner(kKnee), 2);
    EXPECT_NE(leg.Owner(kAnkle), 2) << "without the end-plane flag the end bone follows its parent";
    EXPECT_NE(leg.Owner(kOther), 2);
    EXPECT_NE(leg.Owner(kRoot), 2);
    ASSERT_TRUE(ik.AddChain(1, kHip, kKnee, kAnkle, true));
    EXPECT_EQ(leg.Owner(kAnkle), 2);
    EXPECT_FALSE(ik.AddChain(2, kHip, kKnee, 99, false)) << "a bone the skeleton lacks";
    EXPECT_EQ(ik.GetEntry(2)->flags & BoneIKHandle::Entry::kChainValid, 0);
    ik.Focus(1, Vector3(4, 0, 6));  // the chain that holds the bones last
    leg.Frame();
    ASSERT_GT(Distance(leg.Joint(kAnkle), Vector3(0, 0, 4)), 1.0f);
  }
  EXPECT_EQ(leg.inst->GetFilterTable().GetFilter(2), nullptr) << "the handle's filter leaves with it";
  leg.Frame();
  ExpectNear(leg.Joint(kAnkle), Vector3(0, 0, 4));

  // Handles are deleted through their base as well.
  std::unique_ptr<vrk::BoneHandle> held(new BoneIKHandle(3, leg.inst.get()));
  EXPECT_NE(leg.inst->GetFilterTable().GetFilter(3), nullptr);
  held.reset();
  EXPECT_EQ(leg.inst->GetFilterTable().GetFilter(3), nullptr);

  BoneIKHandle none(2, nullptr);
  EXPECT_FALSE(none.AddChain(0, kHip, kKnee, kAnkle, false));
  none.Focus(0, Vector3(1, 2, 3));  // no entry: ignored
  EXPECT_EQ(none.GetEntry(0), nullptr);
}

TEST(BoneIKHandle, TheEndJointReachesTargetsWithinReachAndPointsAtTheRest) {
  struct Case {
    float kneeX;  // 0: the chain starts straight
    Vector3 target;
    bool reachable;
  };
  const Case cases[] = {
      {3.0f, Vector3(4, 0, 6), true},   {3.0f, Vector3(-2, 3, 9), true}, {0.0f, Vector3(4, 0, 6), true},
      {3.0f, Vector3(0, 20, 12), false}, {0.0f, Vector3(0, 0, -30), false},
  };
  for (const Case& c : cases) {
    Leg leg(c.kneeX);
    BoneIKHandle ik(1, leg.inst.get());
    ASSERT_TRUE(ik.AddChain(0, kHip, kKnee, kAnkle, false));
    ik.Focus(0, c.target);
    leg.Frame();
    const Vector3 hip = leg.Joint(kHip);
    const Vector3 knee = leg.Joint(kKnee);
    const Vector3 ankle = leg.Joint(kAnkle);
    ExpectNear(hip, Vector3(0, 0, 12));
    EXPECT_NEAR(Distance(hip, knee), 5.0f, 1e-3f) << "the bones keep their lengths";
    EXPECT_NEAR(Distance(knee, ankle), 5.0f, 1e-3f);
    if (c.reachable) {
      ExpectNear(ankle, c.target);
    } else {
      // Straight, toward the target.
      const float d = Distance(hip, c.target);
      const Vector3 toward((c.target.x - hip.x) / d, (c.target.y - hip.y) / d, (c.target.z - hip.z) / d);
      ExpectNear(ankle, Vector3(hip.x + 10 * toward.x, hip.y + 10 * toward.y, hip.z + 10 * toward.z));
      ExpectNear(knee, Vector3(hip.x + 5 * toward.x, hip.y + 5 * toward.y, hip.z + 5 * toward.z));
    }
    // Unfocused, the chain goes back to the layers underneath.
    ik.Unfocus(0);
    leg.Frame();
    ExpectNear(leg.Joint(kAnkle), c.kneeX == 0.0f ? Vector3(0, 0, 2) : Vector3(0, 0, 4));
  }
}

// Turns the knee of the leg a little on layer 0, under every handle.
class KneeBend : public vrk::LocalFilter {
 public:
  explicit KneeBend(vrk::AnimLayerPlayer* owner) : LocalFilter(owner, Mask()) {
    LocalPose pose;
    Quaternion::FromEuler(pose.rotation, Vector3(0, 0.4f, 0));
    pose.translation = Vector3(3, 0, 8);
    GetPoses()[2] = pose;
  }

 private:
  static BoneMask* Mask() {
    auto* mask = new BoneMask(5);
    mask->flags = BoneMask::kOwnedByFilter;
    return mask;
  }
};

TEST(BoneIKHandle, ChainsStartFromThePoseOfTheLayersUnderneath) {
  Leg leg;
  leg.inst->StartLayerFilter(new KneeBend(leg.inst->GetLayer(0)), nullptr, 0);
  leg.Frame();
  const Vector3 posed = leg.Joint(kAnkle);
  ASSERT_GT(Distance(posed, Vector3(0, 0, 4)), 0.5f) << "the bend moves the ankle";

  BoneIKHandle ik(1, leg.inst.get());
  ASSERT_TRUE(ik.AddChain(0, kHip, kKnee, kAnkle, false));
  leg.Frame();
  SCOPED_TRACE("an inactive chain passes the pose through");
  ExpectNear(leg.Joint(kAnkle), posed);
  ik.Focus(0, Vector3(3, 1, 5));
  leg.Frame();
  ExpectNear(leg.Joint(kAnkle), Vector3(3, 1, 5));
  EXPECT_NEAR(ik.GetEntry(0)->joints[2].x, 3.0f, 1e-3f) << "the solved joints are kept";
  ik.Unfocus(0);
  leg.Frame();
  ExpectNear(leg.Joint(kAnkle), posed);
}

TEST(BoneIKHandle, TheGroundLimitStandsTheSoleOnPlanesAboveIt) {
  struct Case {
    float planeZ;
    bool snap;
    float ankleZ;  // the sole is 1 below the ankle
  };
  const Case cases[] = {
      {6.0f, false, 7.0f},  // 3 above the sole: lifted onto it
      {1.0f, false, 4.0f},  // 2 below the sole: stays
      {1.0f, true, 2.0f},   // unless it always snaps
  };
  for (const Case& c : cases) {
    Leg leg;
    BoneIKHandle ik(1, leg.inst.get());
    ASSERT_TRUE(ik.AddChain(0, kHip, kKnee, kAnkle, true));
    ik.SetFoot2SoleDist(0, 1.0f);
    ik.Focus(0, Vector3(0, 0, 4));
    ik.LimitHeight(0, Vector3(0, 0, 1, -c.planeZ), c.snap);
    leg.Frame();
    ExpectNear(leg.Joint(kAnkle), Vector3(0, 0, c.ankleZ));
    // The end bone stands on the plane: its z axis along the normal.
    const Matrix& end = leg.inst->GetBoneMatrix(leg.inst->GetBoneRef(kAnkle));
    EXPECT_NEAR(end.m[2][2] / std::sqrt(end.m[2][0] * end.m[2][0] + end.m[2][1] * end.m[2][1] + end.m[2][2] * end.m[2][2]),
                1.0f, 1e-3f);
  }
}

TEST(BoneIKHandle, TheEndPlaneConstraintTurnsTheEndBoneAboutItsJoint) {
  Leg leg;
  BoneIKHandle ik(1, leg.inst.get());
  ASSERT_TRUE(ik.AddChain(0, kHip, kKnee, kAnkle, true));
  ik.SetEndBonePlaneConstraint(0, Vector3(1, 0, 0));
  ik.Focus(0, Vector3(4, 0, 6));
  leg.Frame();
  ExpectNear(leg.Joint(kAnkle), Vector3(4, 0, 6));
  const Matrix& end = leg.inst->GetBoneMatrix(leg.inst->GetBoneRef(kAnkle));
  ExpectNear(Vector3(end.m[2][0], end.m[2][1], end.m[2][2]), Vector3(1, 0, 0));

  ik.DisableEndBonePlaneConstraint(0);
  ik.Focus(0, Vector3(-2, 3, 9));
  leg.Frame();
  const Matrix& kept = leg.inst->GetBoneMatrix(leg.inst->GetBoneRef(kAnkle));
  EXPECT_NEAR(kept.m[2][0], 1.0f, 1e-3f) << "the end bone keeps its last matrix";
}

TEST(BoneLocalHandle, BonesTurnAboutTheirJointsUnderTheirParents) {
  Leg leg;
  BoneMask mask(-127);
  mask.SetPriority(kKnee, 10);
  mask.SetPriority(kOther, 0);  // not above 0: no pose of its own
  vrk::BoneLocalHandle local(3, leg.inst.get(), mask);
  EXPECT_EQ(leg.Owner(kKnee), 3);
  leg.Frame();
  ExpectNear(leg.Joint(kAnkle), Vector3(0, 0, 4));  // added bones stand in the bind pose
  EXPECT_EQ(local.SetBoneRotation(kKnee, Vector3(0, 0, 1.5707964f)), 1);
  EXPECT_EQ(local.SetBoneRotation(kOther, Vector3(0, 0, 1)), 0) << "not one of its bones";
  leg.Frame();
  const Vector3 ankle = leg.Joint(kAnkle);
  ExpectNear(leg.Joint(kKnee), Vector3(3, 0, 8));
  EXPECT_NEAR(std::fabs(ankle.y), 3.0f, 1e-3f) << "a quarter turn about z";
  EXPECT_NEAR(ankle.x, 3.0f, 1e-3f);
  EXPECT_NEAR(ankle.z, 4.0f, 1e-3f);
}

TEST(BoneMemoryHandle, CapturedAndSetMatricesHoldTheBones) {
  Leg leg;
  BoneMask mask(-127);
  mask.SetPriority(kKnee, 10);
  vrk::BoneMemoryHandle memory(2, leg.inst.get(), mask, true);
  ASSERT_NE(memory.GetFilter(), nullptr);
  leg.Frame();
  ExpectNear(leg.Joint(kAnkle), Vector3(0, 0, 4));  // captured in the bind pose

  Matrix joint;
  Matrix::FromEuler(joint, Vector3(0.3f, 0, 0));
  joint.m[3][0] = 5.0f;
  joint.m[3][1] = 6.0f;
  joint.m[3][2] = 7.0f;
  EXPECT_EQ(memory.SetBoneJointMatrix(kKnee, joint), 1);
  leg.Frame();
  Matrix frame;
  leg.inst->GetBoneJointMatrix(leg.inst->GetBoneRef(kKnee), frame);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(frame.m[r][col], joint.m[r][col], 1e-4f) << r << col;
  }
  EXPECT_EQ(memory.SetBoneMatrix(77, joint), 1) << "a node the skeleton lacks is ignored";

  BoneMask missing(-127);
  missing.SetPriority(40, 10);
  vrk::BoneMemoryHandle cancelled(2, leg.inst.get(), missing, true);
  EXPECT_EQ(cancelled.GetFilter(), nullptr);
  EXPECT_EQ(cancelled.SetBoneMatrix(kKnee, joint), 0);
}

// A subject for orient handles: the leg's instance, placed at the origin.
class Subject : public vrk::RefObject, public vrk::OrientSubject {
 public:
  explicit Subject(AnimationInst* inst) : inst_(inst) {}
  AnimationInst* GetOrientInstance() override { return inst_; }
  void GetOrientWorldMatrix(Matrix& out) override { out = Matrix::kIdentity; }
  bool GetOrientNodePosition(uint16_t nodeId, Vector3& out) override {
    const vrk::BoneRef ref = inst_->GetBoneRef(nodeId);
    if (ref.index < 0) return false;
    inst_->GetBonePosition(out, ref);
    return true;
  }
  vrk::WeakRef GetOrientRef() override { return vrk::WeakRef(this); }

 private:
  AnimationInst* inst_;
};

float QuaternionAngle(const Quaternion& a, const Quaternion& b) {
  return std::acos(std::min(1.0f, std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w)));
}

TEST(BoneOrientHandle, WeightsBlendAndTurnsAreRateLimited) {
  Leg leg;
  Subject subject(leg.inst.get());
  BoneMask mask(-127);
  mask.SetPriority(kKnee, 10);
  vrk::BoneOrientHandle orient(&subject, kKnee, 4, mask);
  ASSERT_NE(orient.GetOrientFilter(), nullptr);
  EXPECT_EQ(leg.Owner(kKnee), 4);

  // Blend time 0: full weight at once, the first orientation taken whole.
  Quaternion quarter;
  Quaternion::FromEuler(quarter, Vector3(0, 0, 1.5707964f));
  orient.SetTargetOrientation(quarter);
  orient.Solve(0.1f);
  EXPECT_EQ(orient.GetWeight(), 1.0f);
  EXPECT_LT(QuaternionAngle(orient.GetOrientation(), quarter), 1e-4f);

  // 2 pi per second turns at most 0.2 pi in 0.1 s.
  Quaternion flipped;
  Quaternion::FromEuler(flipped, Vector3(3.0f, 0, 0));
  const Quaternion before = orient.GetOrientation();
  orient.Solve(0.1f);  // same target: nothing to turn
  EXPECT_LT(QuaternionAngle(orient.GetOrientation(), before), 1e-4f);
  orient.SetTargetOrientation(flipped);
  orient.Solve(0.1f);
  EXPECT_NEAR(QuaternionAngle(orient.GetOrientation(), before), 0.2f * 3.14159265f, 1e-3f);

  orient.Deactivate();
  orient.Solve(0.1f);
  EXPECT_EQ(orient.GetWeight(), 0.0f) << "blend time 0: straight back to 0";

  // With a blend time the weight ramps at 1 / blend time.
  orient.SetBlendTime(0.5f);
  orient.SetTargetPoint(Vector3(10, 0, 8));
  orient.Solve(0.1f);
  EXPECT_NEAR(orient.GetWeight(), 0.2f, 1e-6f);
  orient.Deactivate();
  orient.Solve(0.05f);
  EXPECT_NEAR(orient.GetWeight(), 0.1f, 1e-6f);

  // A target subject that is gone deactivates the handle.
  auto* other = new Subject(leg.inst.get());
  other->AddRef();
  orient.SetTargetNode(other, kHip);
  other->Release();
  orient.Solve(0.1f);
  EXPECT_EQ(orient.GetFlags() & vrk::BoneOrientHandle::kActive, 0);

  vrk::BoneOrientHandle inert(&subject, 99, 4, mask);
  EXPECT_EQ(inert.GetOrientFilter(), nullptr) << "no such bone";
}

TEST(BoneOrientHandle, ConfigurationsGiveBonesTheirWeightsAndTheTurnItsOffset) {
  Leg leg;
  Subject subject(leg.inst.get());
  const uint16_t bones[] = {kKnee, kAnkle};
  const float weights[] = {0.5f, 0.25f};
  vrk::BoneOrientConfig config;
  config.node = kKnee;
  config.layer = 5;
  config.bones = bones;
  config.weights = weights;
  config.boneCount = 2;
  config.hasOffset = true;
  config.offsetAngles = Vector3(0, 0, 0.5f);
  config.blendTime = 0.25f;
  std::unique_ptr<vrk::BoneOrientHandle> orient(vrk::BoneOrientHandle::Create(&subject, config));
  ASSERT_NE(orient, nullptr);
  vrk::WorldOrientBlendFilter* filter = orient->GetOrientFilter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(vrk::HandleData::Resolve(orient->GetFilterHandle()), filter);
  EXPECT_EQ(leg.Owner(kKnee), 5);
  EXPECT_EQ(leg.Owner(kAnkle), 5);
  ASSERT_NE(filter->FindBlend(kKnee), nullptr);
  EXPECT_EQ(filter->FindBlend(kKnee)->weight, 0.5f);
  EXPECT_EQ(filter->FindBlend(kAnkle)->weight, 0.25f);
  EXPECT_NE(orient->GetFlags() & vrk::BoneOrientHandle::kHasOffset, 0);

  // The offset turns the target: an identity target comes out as the offset.
  orient->SetTargetOrientation(Quaternion());
  orient->Solve(0.1f);
  EXPECT_NEAR(orient->GetWeight(), 0.4f, 1e-6f) << "0.1 s of a 0.25 s blend";
  Quaternion offset;
  Quaternion::FromEuler(offset, Vector3(0, 0, 0.5f));
  EXPECT_LT(QuaternionAngle(orient->GetOrientation(), offset), 1e-4f);
  orient.reset();
  EXPECT_EQ(leg.inst->GetFilterTable().GetFilter(5), nullptr);
}

}  // namespace
