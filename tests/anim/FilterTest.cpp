// Bone transforms, the simple filters and the layer-filter table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/AnimFilter.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/LayerFilterTable.h"
#include "foundation/Alloc.h"

namespace {

using vrk::AnimationInst;
using vrk::AnimFilterBase;
using vrk::AnimLayerPlayer;
using vrk::BoneMask;
using vrk::BoneTransform;
using vrk::LayerFilterTable;
using vrk::Matrix;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Vector3;

// Bones 0 (root at the origin, id 1), 1 at (0, 0, 1) (id 2) and 2 at
// (0, 0, 2) (id 3), a chain.
struct Rig {
  Rig() {
    const SkeletonNode nodes[] = {{Vector3(0, 0, 0), 1, 0, -1}, {Vector3(0, 0, 1), 2, 1, 0}, {Vector3(0, 0, 2), 3, 2, 1}};
    skeleton.reset(Skeleton::Build(nodes, 3));
    inst.reset(AnimationInst::Create(skeleton.get(), nullptr));
    for (int32_t i = 0; i < LayerFilterTable::kLayerCount; ++i) {
      players.push_back(std::make_unique<AnimLayerPlayer>(inst.get(), &Table(), i));
    }
  }
  LayerFilterTable& Table() { return inst->GetFilterTable(); }
  const Skeleton::Bone& Bone(int32_t i) const { return *skeleton->GetBoneAt(i); }
  AnimLayerPlayer* Player(int32_t layer) { return players[layer].get(); }

  std::unique_ptr<Skeleton> skeleton;
  std::unique_ptr<AnimationInst> inst;
  std::vector<std::unique_ptr<AnimLayerPlayer>> players;
};

// A mask owned by its filter: priority for the given node ids, the default
// for the rest.
BoneMask* Mask(int8_t defaultPriority, std::initializer_list<std::pair<uint16_t, int8_t>> bones = {}) {
  auto* mask = new BoneMask(defaultPriority);
  mask->flags = BoneMask::kOwnedByFilter;
  for (const auto& [id, priority] : bones) mask->SetPriority(id, priority);
  return mask;
}

void ExpectMatrixNear(const Matrix& a, const Matrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.m[r][k], b.m[r][k], 1e-5f) << r << "," << k;
  }
}

TEST(BoneTransform, MatricesTurnAndScaleAboutTheBindPosition) {
  Rig rig;
  Matrix m;
  BoneTransform::ToMatrix(rig.Bone(2), m, BoneTransform::Identity(rig.Bone(2)));
  ExpectMatrixNear(m, Matrix::kIdentity);

  const BoneTransform t{Vector3(1, 2, 3), Vector3(0.3f, -0.2f, 1.1f), Vector3(2, 2, 2)};
  BoneTransform::ToMatrix(rig.Bone(2), m, t);
  Vector3 joint;
  Matrix::TransformPoint(joint, m, rig.Bone(2).bindPosition);
  EXPECT_NEAR(joint.x, 1.0f, 1e-5f);
  EXPECT_NEAR(joint.y, 2.0f, 1e-5f);
  EXPECT_NEAR(joint.z, 3.0f, 1e-5f);
  EXPECT_NEAR(std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]), 2.0f, 1e-5f);

  const BoneTransform unscaled{Vector3(1, 2, 3), Vector3(0.3f, -0.2f, 1.1f), Vector3(1, 1, 1)};
  BoneTransform::ToMatrix(rig.Bone(2), m, unscaled);
  BoneTransform back;
  BoneTransform::FromMatrix(back, m, &rig.Bone(2));
  EXPECT_NEAR(back.translation.z, 3.0f, 1e-5f);
  EXPECT_NEAR(back.rotation.x, 0.3f, 1e-5f);
  EXPECT_NEAR(back.rotation.y, -0.2f, 1e-5f);
  EXPECT_NEAR(back.rotation.z, 1.1f, 1e-5f);
}

TEST(Filters, BaseAnswersAndMasks) {
  Rig rig;
  auto* world = new vrk::WorldFilter(rig.Player(0), nullptr);
  EXPECT_EQ(world->GetKind(), 4);
  EXPECT_STREQ(world->GetTypeName(), "world");
  EXPECT_EQ(world->GetBoneWeight(rig.Bone(1).ref), -127) << "no mask";
  vrk::TargetValues1 v1;
  EXPECT_FALSE(world->GetTargetValues1(0, v1, *rig.inst));
  EXPECT_EQ(v1.c, 0.7853982f);
  vrk::TargetValues2 v2;
  EXPECT_FALSE(world->GetTargetValues2(0, v2, *rig.inst));
  EXPECT_EQ(v2.c.w, 1.0f);
  float step = 0.5f;
  EXPECT_EQ(world->Update(rig.Player(0), step, nullptr, 0), 0);
  EXPECT_EQ(step, 0.5f);
  delete world;

  vrk::LocalFilter masked(rig.Player(0), Mask(-50, {{2, 10}, {0x7003, 30}}));
  EXPECT_EQ(masked.GetBoneWeight(rig.Bone(1).ref), 10);
  EXPECT_EQ(masked.GetBoneWeight(rig.Bone(2).ref), 30) << "kind bits are masked off";
  EXPECT_EQ(masked.GetBoneWeight(rig.Bone(0).ref), -50) << "beyond the table: the default";

  // The base class reads the clip mask of its owner.
  struct Plain : vrk::AnimFilterBase {
    using AnimFilterBase::AnimFilterBase;
    int GetKind() const override { return 7; }
    int EvaluateBone(const Skeleton::Bone&, Matrix&, AnimationInst&) override { return 1; }
    void GetBoneTransform(const Skeleton::Bone&, BoneTransform&, AnimationInst&) override {}
  } plain(rig.Player(1));
  EXPECT_EQ(plain.GetBoneWeight(rig.Bone(1).ref), 0) << "no clip mask";
  BoneMask clip(5);
  rig.Player(1)->SetClipMask(&clip);
  EXPECT_EQ(plain.GetBoneWeight(rig.Bone(1).ref), 5);
}

TEST(Filters, LocalAndWorldPoses) {
  Rig rig;
  vrk::LocalFilter local(rig.Player(0), nullptr);
  BoneTransform t;
  local.GetBoneTransform(rig.Bone(1), t, *rig.inst);
  EXPECT_TRUE(Vector3::IsZero(t.translation));
  EXPECT_EQ(t.scale.y, 1.0f) << "no pose: neutral";
  vrk::LocalFilter::LocalPose pose;
  vrk::Quaternion::FromEuler(pose.rotation, Vector3(0, 0, 0.5f));
  pose.translation = Vector3(0, 0, 4);
  pose.scale = Vector3(1, 3, 1);
  local.GetPoses()[1] = pose;
  local.GetBoneTransform(rig.Bone(1), t, *rig.inst);
  EXPECT_NEAR(t.rotation.z, 0.5f, 1e-5f);
  EXPECT_EQ(t.translation.z, 4.0f);
  EXPECT_EQ(t.scale.y, 3.0f);
  Matrix m;
  EXPECT_EQ(local.EvaluateBone(rig.Bone(1), m, *rig.inst), 1);

  vrk::WorldFilter world(rig.Player(0), nullptr);
  EXPECT_EQ(world.EvaluateBone(rig.Bone(2), m, *rig.inst), 1);
  ExpectMatrixNear(m, Matrix::kIdentity);
  Matrix placed;
  Matrix::FromEuler(placed, Vector3(0, 0, 0.25f));
  placed.m[3][0] = 3;
  ASSERT_TRUE(world.SetMatrix(2, placed));
  EXPECT_EQ(world.EvaluateBone(rig.Bone(2), m, *rig.inst), 0);
  ExpectMatrixNear(m, placed);

  // Relative to a parent turned by 0.25 about z the bone is straight.
  Matrix parent;
  Matrix::FromEuler(parent, Vector3(0, 0, 0.25f));
  ASSERT_TRUE(world.SetMatrix(1, parent));
  rig.Table().Install(rig.Player(0), new vrk::WorldFilter(rig.Player(0), Mask(10)));
  static_cast<vrk::WorldFilter*>(rig.Table().GetFilter(0))->SetMatrix(1, parent);
  world.GetBoneTransform(rig.Bone(2), t, *rig.inst);
  EXPECT_NEAR(t.rotation.z, 0.0f, 1e-5f);
  // The placement's offset (3, 0, 0) seen from the turned parent.
  EXPECT_NEAR(t.translation.x, 3.0f * std::cos(0.25f), 1e-5f);
  EXPECT_NEAR(t.translation.y, -3.0f * std::sin(0.25f), 1e-5f);
  EXPECT_NEAR(t.translation.z, 2.0f, 1e-5f);
}

TEST(Filters, WorldOrientationsBecomeClampedLocalRotations) {
  Rig rig;
  vrk::WorldOrientFilter orient(rig.Player(0), nullptr);
  EXPECT_STREQ(orient.GetTypeName(), "worldorient");
  BoneTransform t;
  orient.GetBoneTransform(rig.Bone(1), t, *rig.inst);
  EXPECT_TRUE(Vector3::IsZero(t.rotation)) << "no record";
  EXPECT_EQ(t.translation.z, 1.0f) << "at the bind position";

  vrk::WorldOrientFilter::Orientation* o = orient.GetOrientation(2);
  ASSERT_NE(o, nullptr);
  vrk::Quaternion::FromEuler(o->orientation, Vector3(1.0f, 0, 0));
  orient.GetBoneTransform(rig.Bone(1), t, *rig.inst);
  EXPECT_NEAR(t.rotation.x, 1.0f, 1e-5f);
  o->clamp = 1;
  o->minimum = Vector3(-0.5f, -0.5f, -0.5f);
  o->maximum = Vector3(0.5f, 0.5f, 0.5f);
  orient.GetBoneTransform(rig.Bone(1), t, *rig.inst);
  EXPECT_NEAR(t.rotation.x, 0.5f, 1e-5f);

  int calls = 0;
  orient.SetHook([](void* count) { return ++*static_cast<int*>(count); }, &calls);
  Matrix m;
  EXPECT_EQ(orient.EvaluateBone(rig.Bone(1), m, *rig.inst), 1);
  EXPECT_EQ(calls, 1);
}

TEST(Filters, AllBoneTransformsComeInBoneOrder) {
  Rig rig;
  vrk::WorldOrientFilter orient(rig.Player(0), nullptr);
  BoneTransform* all = orient.GetAllBoneTransforms(*rig.inst);
  ASSERT_NE(all, nullptr);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(all[i].translation.z, static_cast<float>(i));
  vrk::Alloc::s_defAllocator->Free(all);
}

// Layer 0 poses every bone locally: bone 1 turned 0.3 about z at its joint,
// bone 2 moved, turned 0.2 and scaled 3. Layer 3 holds a blend filter that
// claims bone 2 only.
struct Blended {
  Blended() {
    auto* local = new vrk::LocalFilter(rig.Player(0), Mask(10));
    vrk::LocalFilter::LocalPose turned, moved;
    vrk::Quaternion::FromEuler(turned.rotation, Vector3(0, 0, 0.3f));
    turned.translation = Vector3(0, 0, 1);
    vrk::Quaternion::FromEuler(moved.rotation, Vector3(0, 0, 0.2f));
    moved.translation = Vector3(1, 2, 3);
    moved.scale = Vector3(3, 3, 3);
    local->GetPoses()[1] = turned;
    local->GetPoses()[2] = moved;
    rig.Table().Install(rig.Player(0), local);
    rig.inst->SetRootMatrix(At(5), false);
    before = rig.inst->GetBoneMatrix(rig.Bone(2).ref);
    blend = new vrk::WorldOrientBlendFilter(rig.Player(3), Mask(-127, {{3, 20}}));
    rig.Table().Install(rig.Player(3), blend);
    rig.inst->InvalidateBones(-1);
  }
  static Matrix At(float x) {
    Matrix m;
    Matrix::SetTranslation(m, Vector3(x, 0, 0));
    return m;
  }
  Rig rig;
  Matrix before;
  vrk::WorldOrientBlendFilter* blend;
};

TEST(Filters, BlendedOrientationsSitOnTheFilterUnderneath) {
  Blended b;
  EXPECT_EQ(b.rig.Table().GetOwner(2), 3);
  EXPECT_EQ(b.rig.Table().GetOwner(1), 0);
  const vrk::WorldOrientBlendFilter::Blend* record = b.blend->FindBlend(3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->under, b.rig.Table().GetFilter(0));
  EXPECT_EQ(b.blend->FindBlend(2), nullptr) << "bone 1 is not the blend's";

  b.blend->SetWeight(0.0f);
  ExpectMatrixNear(b.rig.inst->GetBoneMatrix(b.rig.Bone(2).ref), b.before);

  // Full weight: the world orientation, whatever the parent's turn.
  b.blend->SetWeight(1.0f);
  vrk::Quaternion::FromEuler(b.blend->GetOrientation(3)->orientation, Vector3(0, 0, 0.7f));
  b.rig.inst->InvalidateBones(-1);
  Matrix m;
  EXPECT_EQ(b.blend->EvaluateBone(b.rig.Bone(2), m, *b.rig.inst), 0);
  Matrix expected;
  Matrix::FromEuler(expected, Vector3(0, 0, 0.7f));
  expected.m[3][0] = 5;
  ExpectMatrixNear(b.rig.inst->GetBoneMatrix(b.rig.Bone(2).ref), expected);
}

TEST(Filters, HalfWeightBlendsEachComponent) {
  struct Case {
    bool additive;
    float orientation;  // world turn about z of bone 2's record
    Vector3 translation, rotation, scale;
  };
  const Case cases[] = {
      // The target: the bind position, -0.3 under the parent's 0.3, scale 1.
      {false, 0.0f, Vector3(0.5f, 1.0f, 2.5f), Vector3(0, 0, -0.05f), Vector3(2, 2, 2)},
      // Additive: the pose underneath turned half of 0.4 further.
      {true, 0.4f, Vector3(1, 2, 3), Vector3(0, 0, 0.4f), Vector3(3, 3, 3)},
  };
  for (const Case& c : cases) {
    Blended b;
    b.blend->SetWeight(0.5f);
    b.blend->SetAdditive(c.additive);
    vrk::Quaternion::FromEuler(b.blend->GetOrientation(3)->orientation, Vector3(0, 0, c.orientation));
    BoneTransform t;
    b.blend->GetBoneTransform(b.rig.Bone(2), t, *b.rig.inst);
    EXPECT_NEAR(t.translation.x, c.translation.x, 1e-5f);
    EXPECT_NEAR(t.translation.y, c.translation.y, 1e-5f);
    EXPECT_NEAR(t.translation.z, c.translation.z, 1e-5f);
    EXPECT_NEAR(t.rotation.z, c.rotation.z, 1e-5f);
    EXPECT_NEAR(t.scale.x, c.scale.x, 1e-5f);
  }
}

TEST(Filters, ABlendAloneOnItsBonesHasNothingUnderneath) {
  Rig rig;
  auto* blend = new vrk::WorldOrientBlendFilter(rig.Player(0), Mask(20));
  rig.Table().Install(rig.Player(0), blend);
  ASSERT_NE(blend->FindBlend(2), nullptr);
  EXPECT_EQ(blend->FindBlend(2)->under, nullptr);
  Vector3 p;
  rig.inst->GetBonePosition(p, rig.Bone(2).ref);
  EXPECT_EQ(p.z, 2.0f) << "the bind pose";
}

TEST(Filters, AtNoWeightAWorldMatrixUnderneathStaysWorld) {
  Rig rig;
  auto* world = new vrk::WorldFilter(rig.Player(0), Mask(10));
  Matrix placed;
  Matrix::SetTranslation(placed, Vector3(7, 0, 0));
  world->SetMatrix(2, placed);
  rig.Table().Install(rig.Player(0), world);
  auto* blend = new vrk::WorldOrientBlendFilter(rig.Player(3), Mask(-127, {{3, 20}}));
  blend->SetWeight(0.0f);
  rig.Table().Install(rig.Player(3), blend);
  rig.inst->SetRootMatrix(placed, false);
  ExpectMatrixNear(rig.inst->GetBoneMatrix(rig.Bone(2).ref), placed);
}

TEST(LayerFilterTable, EqualPrioritiesGoToTheHigherLayerButBestLayerPrefersTheLower) {
  Rig rig;
  rig.Table().Install(rig.Player(2), new vrk::LocalFilter(rig.Player(2), Mask(10)));
  rig.Table().Install(rig.Player(6), new vrk::LocalFilter(rig.Player(6), Mask(10, {{3, 20}})));
  EXPECT_EQ(rig.Table().GetOwner(1), 6);
  EXPECT_EQ(rig.Table().GetOwner(2), 6);
  EXPECT_EQ(rig.Table().GetBestLayer(rig.Bone(1).ref), 2);
  EXPECT_EQ(rig.Table().GetBestLayer(rig.Bone(2).ref), 6);
  EXPECT_EQ(rig.Table().GetOwnerFilter(rig.Bone(1), true), rig.Table().GetFilter(6));
  EXPECT_EQ(rig.Table().GetOwnerFilter(rig.Bone(1), false), rig.Table().GetFilter(2));
  EXPECT_EQ(rig.Table().GetInstalledCount(), 2);

  // A filter without a mask wins nothing.
  rig.Table().Install(rig.Player(6), new vrk::LocalFilter(rig.Player(6), nullptr));
  EXPECT_EQ(rig.Table().GetOwner(1), 2);
  EXPECT_EQ(rig.Table().GetOwner(2), 2);

  rig.Table().Install(rig.Player(2), nullptr);
  EXPECT_EQ(rig.Table().GetFilter(2), nullptr);
  EXPECT_EQ(rig.Table().GetInstalledCount(), 1);
  rig.Table().Remove(rig.Player(6));
  EXPECT_EQ(rig.Table().GetInstalledCount(), 0);
  EXPECT_EQ(rig.Table().GetBestLayer(rig.Bone(1).ref), LayerFilterTable::kNoLayer);
  EXPECT_EQ(rig.Table().GetOwnerFilter(rig.Bone(1), true), nullptr);
}

TEST(LayerFilterTable, InstallingKeepsHandlesAndDeletesThePlayersOldFilter) {
  Rig rig;
  auto* first = new vrk::LocalFilter(rig.Player(3), Mask(10));
  rig.Table().Install(rig.Player(3), first);
  const vrk::Handle handle = first->GetHandle();
  ASSERT_NE(handle, 0);
  vrk::HandleData::AddRef(handle);  // somebody else keeps the handle
  rig.Table().Install(rig.Player(3), first);
  EXPECT_EQ(rig.Table().GetInstalledCount(), 1) << "the same filter twice";
  EXPECT_EQ(vrk::HandleData::Resolve(handle), first);

  rig.Table().Install(rig.Player(3), new vrk::LocalFilter(rig.Player(3), Mask(10)));
  EXPECT_EQ(vrk::HandleData::Resolve(handle), nullptr) << "the player's old filter was deleted";
  vrk::HandleData::Release(handle);

  // A filter of another player on the layer is let go, not deleted.
  vrk::LocalFilter* foreign = new vrk::LocalFilter(rig.Player(4), Mask(10));
  AnimLayerPlayer floating(rig.inst.get(), &rig.Table(), -1);
  rig.Table().Install(rig.Player(3), nullptr);
  rig.Table().Install(rig.Player(3), foreign);
  rig.Table().Install(rig.Player(3), new vrk::LocalFilter(rig.Player(3), Mask(10)));
  EXPECT_EQ(vrk::HandleData::Resolve(foreign->GetHandle()), foreign);
  delete foreign;

  // A player without a layer takes the last empty one, then keeps it.
  auto* loose = new vrk::LocalFilter(&floating, Mask(10));
  rig.Table().Install(&floating, loose);
  EXPECT_EQ(rig.Table().GetFilter(9), loose);
  rig.Table().Install(&floating, new vrk::LocalFilter(&floating, Mask(10)));
  EXPECT_NE(rig.Table().GetFilter(9), nullptr);
  EXPECT_EQ(rig.Table().GetInstalledCount(), 2);
  rig.Table().Remove(&floating);
  EXPECT_EQ(rig.Table().GetFilter(9), nullptr);
}

TEST(LayerFilterTable, SnapshotsTakeEachBoneFromItsOwner) {
  Rig rig;
  rig.Table().SnapshotPose(rig.Player(0));
  ASSERT_NE(rig.Table().GetSnapshot(), nullptr);
  EXPECT_TRUE(Vector3::IsZero(rig.Table().GetSnapshot()[2].translation)) << "no filter: neutral";
  EXPECT_EQ(rig.Table().GetSnapshot()[2].scale.x, 1.0f);

  rig.Table().Install(rig.Player(1), new vrk::WorldOrientFilter(rig.Player(1), Mask(10)));
  rig.Table().SnapshotPose(rig.Player(0));
  const BoneTransform* snapshot = rig.Table().GetSnapshot();
  EXPECT_EQ(snapshot[2].translation.z, 2.0f) << "the owner's transform: the bind position";

  rig.Table().SetSnapshotMode(LayerFilterTable::kNoSnapshots);
  rig.Table().SnapshotPose(rig.Player(0));
  EXPECT_EQ(rig.Table().GetSnapshot(), snapshot) << "mode 2 keeps the old snapshot";
  rig.Table().SetSnapshotMode(0);
  EXPECT_EQ(rig.Table().GetSnapshot(), nullptr);
}

}  // namespace
