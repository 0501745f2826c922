// Skeletons from node lists, lazy bone evaluation through the owning
// filter, root changes, invalidation and bone constraints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/Skeleton.h"
#include "support/EeRunner.h"

namespace {

using vrk::AnimationInst;
using vrk::BoneRef;
using vrk::Matrix;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Vector3;

using SkeletonPtr = std::unique_ptr<Skeleton>;
using InstPtr = std::unique_ptr<AnimationInst>;

SkeletonPtr Build(const std::vector<SkeletonNode>& nodes) {
  return SkeletonPtr(Skeleton::Build(nodes.data(), static_cast<int32_t>(nodes.size())));
}

Matrix At(float x, float y, float z) {
  Matrix m;
  Matrix::SetTranslation(m, Vector3(x, y, z));
  return m;
}

// A local-pose filter that claims every bone and records which bones it is
// asked to evaluate.
class Recording : public vrk::LocalFilter {
 public:
  explicit Recording(vrk::AnimLayerPlayer* owner) : LocalFilter(owner, Everything()) {}
  int EvaluateBone(const Skeleton::Bone& bone, Matrix& out, AnimationInst& inst) override {
    asked.push_back(bone.ref.index);
    return LocalFilter::EvaluateBone(bone, out, inst);
  }
  // Bone index turned by angle about z at its joint (bind position b).
  void Turn(int32_t index, const Vector3& b, float angle) {
    LocalPose pose;
    vrk::Quaternion::FromEuler(pose.rotation, Vector3(0, 0, angle));
    pose.translation = b;
    GetPoses()[index] = pose;
  }
  std::vector<int32_t> asked;

 private:
  static vrk::BoneMask* Everything() {
    auto* mask = new vrk::BoneMask(10);
    mask->flags = vrk::BoneMask::kOwnedByFilter;
    return mask;
  }
};

// A chain along x: bone i at (i, 0, 0), node id 10 + i, parent i - 1. Every
// bone stands in its bind pose but bone 1, turned a quarter about z.
struct Chain {
  explicit Chain(int32_t bones = 3) {
    std::vector<SkeletonNode> nodes;
    for (int32_t i = 0; i < bones; ++i) {
      nodes.push_back({Vector3(static_cast<float>(i), 0, 0), static_cast<uint16_t>(10 + i), i, i - 1});
    }
    skeleton = Build(nodes);
    inst.reset(AnimationInst::Create(skeleton.get(), nullptr));
    player = std::make_unique<vrk::AnimLayerPlayer>(inst.get(), &inst->GetFilterTable(), 0);
    filter = new Recording(player.get());
    for (int32_t i = 1; i < bones; ++i) filter->Turn(i, Vector3(static_cast<float>(i), 0, 0), i == 1 ? 1.5707964f : 0.0f);
    inst->GetFilterTable().Install(player.get(), filter);
  }
  BoneRef Ref(int32_t i) const { return skeleton->GetBoneAt(i)->ref; }
  Vector3 Position(int32_t i) {
    Vector3 p;
    inst->GetBonePosition(p, Ref(i));
    return p;
  }

  SkeletonPtr skeleton;
  InstPtr inst;
  std::unique_ptr<vrk::AnimLayerPlayer> player;
  Recording* filter;
};

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(Skeleton, BuildLinksParentsChildrenAndTheNodeTable) {
  // 0 root; 1 and 3 children of 0; 2 child of 1; 4 repeats id 7 of bone 1.
  SkeletonPtr s = Build({{Vector3(0, 0, 1), 0, 0, -1},
                         {Vector3(0, 0, 2), 7, 1, 0},
                         {Vector3(0, 0, 3), 3, 2, 1},
                         {Vector3(0, 0, 4), 0x8005, 3, 0},
                         {Vector3(0, 0, 5), 7, 4, 2}});
  ASSERT_NE(s, nullptr);
  const Skeleton::Bone* b = s->GetBoneAt(0);
  EXPECT_EQ(b[1].parent, &b[0]);
  EXPECT_EQ(b[0].parent, nullptr);
  EXPECT_EQ(b[0].firstChild, &b[3]) << "the last matching node comes first";
  EXPECT_EQ(b[3].nextSibling, &b[1]);
  EXPECT_EQ(b[1].nextSibling, nullptr);
  EXPECT_EQ(b[4].firstChild, nullptr);
  EXPECT_EQ(b[2].ref.index, 2);
  EXPECT_EQ(b[2].bindPosition.z, 3.0f);

  EXPECT_EQ(s->GetTableSize(), 8);
  EXPECT_EQ(s->GetBone(7), &b[4]) << "a later bone with the same id wins";
  EXPECT_EQ(s->GetBone(3), &b[2]);
  EXPECT_EQ(s->GetBone(0x7003), &b[2]) << "kind bits are masked off";
  EXPECT_EQ(s->GetBone(5), nullptr);
  EXPECT_EQ(s->GetBone(0x8005), nullptr) << "bit 15 ids stay out of the table";
  EXPECT_EQ(s->GetBone(8), nullptr);
}

TEST(Skeleton, SmallListsAndTheDefault) {
  EXPECT_EQ(Build({{Vector3(0, 0, 0.00005f), 0, 0, -1}}), nullptr) << "one node at the origin is rigid";

  SkeletonPtr one = Build({{Vector3(0, 0, 1), 0, 0, -1}});
  ASSERT_NE(one, nullptr);
  SkeletonPtr zeros = Build({{Vector3(), 0, 0, -1}, {Vector3(0, 1, 0), 0, 1, 0}});
  ASSERT_NE(zeros, nullptr);
  EXPECT_FALSE(zeros->HasTable()) << "largest id 0";
  EXPECT_EQ(zeros->GetBone(0), zeros->GetBoneAt(0));
  EXPECT_EQ(zeros->GetBone(1), nullptr);

  const Skeleton& d = Skeleton::GetDefault();
  EXPECT_EQ(d.GetBoneCount(), 1);
  EXPECT_EQ(d.GetBoneAt(0)->ref.index, 0);
  EXPECT_TRUE(Vector3::IsZero(d.GetBoneAt(0)->bindPosition));
}

TEST(Skeleton, BadNodeListsAreReportedAndRefused) {
  const std::vector<std::vector<SkeletonNode>> bad = {
      {},
      {{Vector3(), 1, 0, -1}, {Vector3(), 2, 1, 2}},   // parent beyond the list
      {{Vector3(), 1, 0, -1}, {Vector3(), 2, 5, 0}},   // index not its position
      {{Vector3(), 1, 0, 1}, {Vector3(), 2, 1, 0}},    // a loop
  };
  console::test::RunOnEe([&] {
    for (const auto& nodes : bad) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(Build(nodes), nullptr);
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("Skeleton:"), std::string::npos) << report;
    }
  });
}

TEST(AnimationInst, BonesAreEvaluatedOnDemandParentFirstAndOnce) {
  Chain c(4);
  c.inst->SetRootMatrix(At(10, 0, 0), false);
  ExpectNear(c.Position(2), 11, 1, 0);  // bone 2's joint swung about bone 1's
  EXPECT_EQ(c.filter->asked, (std::vector<int32_t>{2, 1})) << "the root is never asked";
  ExpectNear(c.Position(1), 11, 0, 0);
  ExpectNear(c.Position(2), 11, 1, 0);
  EXPECT_EQ(c.filter->asked.size(), 2u) << "computed bones are kept";
  EXPECT_EQ(c.inst->GetBoneState(3), AnimationInst::kStale);

  c.inst->InvalidateBones(2);
  ExpectNear(c.Position(3), 11, 2, 0);
  EXPECT_EQ(c.filter->asked, (std::vector<int32_t>{2, 1, 3, 2})) << "the walk stops at computed bone 1";

  c.inst->InvalidateBones(-1);
  EXPECT_EQ(c.inst->GetBoneState(0), AnimationInst::kComputed);
  EXPECT_EQ(c.inst->GetBoneState(1), AnimationInst::kStale);
  c.filter->asked.clear();
  c.inst->EvaluateAllBones();
  EXPECT_EQ(c.filter->asked, (std::vector<int32_t>{1, 2, 3}));

  EXPECT_EQ(c.inst->GetBoneRef(12).index, 2);
  EXPECT_EQ(c.inst->GetBoneRef(40).index, -1);
  EXPECT_EQ(c.inst->GetBoneRef(40).nodeId, 0xFFFF);
  EXPECT_EQ(&c.inst->GetBoneMatrix({0xFFFF, 99}), &c.inst->GetRootMatrix()) << "outside the skeleton: the root";
}

TEST(AnimationInst, FinishedMatricesIgnoreTheParentChain) {
  Chain c(3);
  auto* mask = new vrk::BoneMask(20);
  mask->flags = vrk::BoneMask::kOwnedByFilter;
  auto* world = new vrk::WorldFilter(c.player.get(), mask);
  world->SetMatrix(2, At(0, 0, 7));
  c.inst->GetFilterTable().Install(c.player.get(), world);  // replaces the player's local filter
  c.inst->InvalidateBones(-1);
  ExpectNear(c.Position(2), 2, 0, 7);
  EXPECT_EQ(c.inst->GetBoneState(1), AnimationInst::kStale) << "bone 2 needed no parent";
  ExpectNear(c.Position(1), 1, 0, 0);  // no record: the bone follows its parent
}

TEST(AnimationInst, RootChangesConvertComputedBonesFromTheOldestRoot) {
  Chain c(3);
  c.inst->SetRootMatrix(At(10, 0, 0), false);
  c.Position(2);
  c.inst->SetRootMatrix(At(20, 0, 0), false);
  EXPECT_EQ(c.inst->GetBoneState(2), AnimationInst::kOldRoot);
  EXPECT_TRUE(c.inst->HasPreviousRoot());
  Matrix turned;
  Matrix::FromEuler(turned, Vector3(0, 0, 1.5707964f));
  turned.m[3][0] = 30;
  c.inst->SetRootMatrix(turned, false);
  EXPECT_EQ(c.inst->GetPreviousRootMatrix().m[3][0], 10.0f) << "the oldest root is kept";
  ExpectNear(c.Position(2), 29, 1, 0);  // (1, 1) turned a quarter, then moved to x = 30
  EXPECT_FALSE(c.inst->HasPreviousRoot());
  EXPECT_EQ(c.filter->asked.size(), 2u) << "converted, not evaluated again";

  SkeletonPtr one = Build({{Vector3(0, 0, 1), 0, 0, -1}});
  InstPtr single(AnimationInst::Create(one.get(), nullptr));
  single->SetRootMatrix(At(1, 0, 0), false);
  single->SetRootMatrix(At(2, 0, 0), false);
  EXPECT_FALSE(single->HasPreviousRoot()) << "one bone and no constraint: nothing to convert";
}

TEST(AnimationInst, ASkeletonChangeKeepsTheRoot) {
  Chain c(3);
  c.inst->SetRootMatrix(At(5, 0, 0), false);
  c.Position(2);
  ASSERT_TRUE(c.inst->SetSkeleton(nullptr));
  EXPECT_EQ(&c.inst->GetSkeleton(), &Skeleton::GetDefault());
  EXPECT_EQ(c.inst->GetRootMatrix().m[3][0], 5.0f);
  SkeletonPtr bigger = Build({{Vector3(), 1, 0, -1}, {Vector3(1, 0, 0), 2, 1, 0}, {Vector3(2, 0, 0), 3, 2, 1},
                              {Vector3(3, 0, 0), 4, 3, 2}, {Vector3(4, 0, 0), 5, 4, 3}});
  ASSERT_TRUE(c.inst->SetSkeleton(bigger.get()));
  EXPECT_EQ(c.inst->GetBoneState(4), AnimationInst::kStale);
  c.filter->Turn(3, Vector3(3, 0, 0), 0.0f);
  c.filter->Turn(4, Vector3(4, 0, 0), 0.0f);
  c.filter->asked.clear();
  Vector3 p;
  c.inst->GetBonePosition(p, bigger->GetBoneAt(4)->ref);
  ExpectNear(p, 6, 3, 0);  // bone 1 turned, the others straight
  EXPECT_EQ(c.filter->asked, (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST(AnimationInst, ARootConstraintPlacesTheInstanceAtTheTargetJoint) {
  Chain target(3);
  target.inst->SetRootMatrix(At(10, 0, 0), false);
  Chain own(3);
  const Vector3 offset(0, 0, 5);
  own.inst->SetBoneConstraint(target.inst.get(), 12, 10, &offset, nullptr);
  ASSERT_TRUE(own.inst->HasBoneConstraint());
  const Matrix& root = own.inst->GetBoneMatrix(own.Ref(0));
  EXPECT_NEAR(root.m[3][0], 11.0f, 1e-5f);
  EXPECT_NEAR(root.m[3][1], 1.0f, 1e-5f);
  EXPECT_NEAR(root.m[3][2], 5.0f, 1e-5f);
  EXPECT_NEAR(root.m[0][1], 1.0f, 1e-5f) << "turned with the target bone";
  EXPECT_TRUE(own.filter->asked.empty()) << "no other bone was evaluated";

  target.inst->SetRootMatrix(At(20, 0, 0), false);
  own.inst->InvalidateBones(-1);
  EXPECT_NEAR(own.inst->GetBoneMatrix(own.Ref(0)).m[3][0], 21.0f, 1e-5f) << "applied again after invalidation";

  own.inst->SetBoneConstraint(target.inst.get(), 99, 10, nullptr, nullptr);
  EXPECT_FALSE(own.inst->HasBoneConstraint()) << "a missing target bone sets nothing";
}

TEST(AnimationInst, ABoneConstraintMakesTheJointsCoincide) {
  Chain target(3);
  target.inst->SetRootMatrix(At(10, 0, 0), false);
  Chain own(3);
  own.inst->SetBoneConstraint(target.inst.get(), 12, 11, nullptr, nullptr);
  Matrix a, b;
  own.inst->GetBoneJointMatrix(own.Ref(1), a);
  target.inst->GetBoneJointMatrix(target.Ref(2), b);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.m[r][k], b.m[r][k], 1e-5f) << r << "," << k;
  }
  own.inst->SetBoneConstraint(target.inst.get(), 12, 77, nullptr, nullptr);
  EXPECT_NEAR(own.inst->GetRootMatrix().m[3][0], 11.0f, 1e-5f) << "a missing own bone pins the root";
}

TEST(AnimationInst, MotionDeltasTurnWithTheAngles) {
  vrk::BoneTransform delta{Vector3(1, 0, 0), Vector3(0, 0, 0.25f), Vector3(2, 2, 2)};
  Vector3 angles(0, 0, 1.5707964f), position(5, 5, 0), scale;
  vrk::ApplyBoneTransformDelta(delta, angles, position, &scale);
  ExpectNear(position, 5, 6, 0);
  EXPECT_NEAR(angles.z, 1.5707964f + 0.25f, 1e-6f);
  EXPECT_EQ(scale.x, 2.0f);
}

}  // namespace
