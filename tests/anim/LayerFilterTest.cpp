// The layer animation filter (sampling a player's reel into the bones,
// cross-fades between clips, target queries) and clip bone noise.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "anim/ClipNoise.h"
#include "anim/LayerAnimFilter.h"

namespace {

using animtest::ConstantValue;
using animtest::MakeReel;
using animtest::ManagerScope;
using tools::AnimReelImage;
using tools::ConstantChannelWord;
using vrk::AnimBlend;
using vrk::AnimClip;
using vrk::AnimLayerPlayer;
using vrk::AnimNoiseRecord;
using vrk::AnimReel;
using vrk::AnimationInst;
using vrk::BoneTransform;
using vrk::RefPtr;
using vrk::ReelFilter;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Vector3;

// A reel channel: constant value, or uncompressed values.
tools::ReelChannelSpec Constant(uint16_t target, uint8_t group, uint8_t axis, float v) {
  return {target, group, axis, ConstantChannelWord(v), {}};
}
tools::ReelChannelSpec Keys(uint16_t target, uint8_t group, uint8_t axis, const std::vector<float>& values) {
  return {target, group, axis, tools::kReelUnc, tools::EncodeUncompressed(values)};
}
AnimReelImage Reel(std::vector<tools::ReelChannelSpec> channels, int32_t frames = 31) {
  AnimReelImage image;
  image.frames = frames;
  image.channels = std::move(channels);
  return image;
}

AnimClip Clip(AnimReel* reel, float in = 0.0f, float out = 1.0f) {
  AnimClip clip;
  clip.in = in;
  clip.out = out;
  clip.reel = reel;
  return clip;
}

// Bones: 0 the root (id 1), 1 at (0, 0, 1) (id 2), 2 at (0, 0, 2) (id 3),
// 3 at (0, 0, 3) with target-kind bits in its id (0x1004).
class LayerFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    const SkeletonNode nodes[] = {{Vector3(0, 0, 0), 1, 0, -1},
                                  {Vector3(0, 0, 1), 2, 1, 0},
                                  {Vector3(0, 0, 2), 3, 2, 1},
                                  {Vector3(0, 0, 3), 0x1004, 3, 2}};
    skeleton_.reset(Skeleton::Build(nodes, 4));
    ASSERT_NE(skeleton_, nullptr);
    inst_.reset(AnimationInst::Create(skeleton_.get(), nullptr));
    ASSERT_NE(inst_, nullptr);
  }
  void TearDown() override { inst_.reset(); }

  AnimLayerPlayer& Player() { return *inst_->GetLayer(0); }
  ReelFilter& Filter() { return *static_cast<ReelFilter*>(inst_->GetFilterTable().GetFilter(0)); }
  BoneTransform Pose(int32_t bone) {
    inst_->PrepareFrame(nullptr);
    BoneTransform t;
    Filter().GetBoneTransform(*skeleton_->GetBoneAt(bone), t, *inst_);
    return t;
  }
  RefPtr<AnimReel> Make(const AnimReelImage& image) {
    RefPtr<AnimReel> reel = MakeReel(image);
    reels_.push_back(reel);
    return reel;
  }

  ManagerScope manager_;
  std::vector<RefPtr<AnimReel>> reels_;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationInst> inst_;
};

TEST_F(LayerFilterTest, SamplesTheReelIntoTheBonesWithOrWithoutTheFrameCache) {
  std::vector<float> ramp;
  for (int i = 0; i < 31; ++i) ramp.push_back(0.01f * static_cast<float>(i));
  const AnimReelImage image = Reel({Keys(2, 0, 2, ramp), Constant(2, 1, 0, 5.0f)});
  AnimClip clip;  // the player holds on to its clip
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "frame cache" : "channels");
    RefPtr<AnimReel> reel = Make(image);
    if (!cached) reel->SetNames(vrk::Symbol("reel"), vrk::Symbol("town"));  // cell-group reels keep no cache
    clip = Clip(reel.Get());
    Player().PlayClip(&clip, nullptr, nullptr);
    EXPECT_EQ(reel->GetFrameCache() != nullptr, cached);
    float dt = 0.5f;
    Player().Advance(dt, nullptr, nullptr);

    const BoneTransform driven = Pose(1);
    EXPECT_FLOAT_EQ(driven.rotation.z, ramp[15]);
    EXPECT_EQ(driven.translation.x, ConstantValue(5.0f)) << "the channel replaces its component";
    EXPECT_EQ(driven.translation.z, 1.0f) << "the rest stays at the bind position";
    EXPECT_EQ(driven.scale.y, 1.0f);

    // A bone without channels keeps its bind pose; without a clip mask
    // the filter still drives it.
    const BoneTransform still = Pose(2);
    EXPECT_EQ(still.translation.z, 2.0f);
    EXPECT_EQ(still.rotation.x, 0.0f);
    EXPECT_EQ(Filter().GetBoneWeight(skeleton_->GetBoneAt(2)->ref), 0);

    // Bone matrices come from the same pose.
    vrk::Matrix expected;
    BoneTransform::ToMatrix(*skeleton_->GetBoneAt(1), expected, driven);
    vrk::Matrix got;
    EXPECT_EQ(Filter().EvaluateBone(*skeleton_->GetBoneAt(1), got, *inst_), 1);
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(got.m[r][k], expected.m[r][k]);
    }
    BoneTransform outside;
    vrk::Skeleton::Bone stray = *skeleton_->GetBoneAt(1);
    stray.ref.index = 9;
    outside.translation.x = 7.0f;
    Filter().GetBoneTransform(stray, outside, *inst_);
    EXPECT_EQ(outside.translation.x, 0.0f) << "a bone outside the skeleton is neutral";
    EXPECT_EQ(outside.scale.x, 1.0f);
  }
}

TEST_F(LayerFilterTest, AMaskThatDrivesOnlyChannelsLeavesOtherBonesAtMinus100) {
  RefPtr<AnimReel> reel = Make(Reel({Constant(2, 0, 2, 0.5f)}));
  vrk::BoneMask mask(5);
  mask.flags = 1;
  Player().SetClipMask(&mask);
  const AnimClip clip = Clip(reel.Get());
  Player().PlayClip(&clip, nullptr, nullptr);
  EXPECT_EQ(Filter().GetBoneWeight(skeleton_->GetBoneAt(1)->ref), 5);
  EXPECT_EQ(Filter().GetBoneWeight(skeleton_->GetBoneAt(2)->ref), ReelFilter::kUndrivenWeight);
  EXPECT_EQ(inst_->GetFilterTable().GetOwner(2), 0) << "the only filter still owns the bone";
  uint32_t entry = 0;
  EXPECT_FALSE(ReelFilter::BuildBoneEntry(entry, 3, *reel, &mask, nullptr));
  EXPECT_TRUE(ReelFilter::BuildBoneEntry(entry, 2, *reel, &mask, nullptr));
  EXPECT_EQ(entry, ReelFilter::kDriven | 1u << (16 + 2));
  Player().SetClipMask(nullptr);
}

TEST_F(LayerFilterTest, ACrossFadeRunsThroughTheLeadInAndEndsOnTheNewClip) {
  RefPtr<AnimReel> a = Make(Reel({Constant(1, 1, 0, 0.0f), Constant(2, 0, 2, 0.0f), Constant(3, 0, 0, 0.0f)}));
  RefPtr<AnimReel> b = Make(Reel({Constant(1, 1, 0, 2.0f), Constant(2, 0, 2, 0.1f), Constant(3, 0, 0, 0.05f)}));
  const AnimClip clipA = Clip(a.Get());
  const AnimClip clipB = Clip(b.Get());
  AnimBlend half;
  half.duration = 0.5f;

  Player().PlayClip(&clipA, nullptr, nullptr);
  float dt = 0.1f;
  Player().Advance(dt, nullptr, nullptr);
  Player().PlayClip(&clipB, &half, nullptr);
  EXPECT_EQ(Player().GetTime(), -0.5f) << "the lead-in starts one blend time before in";
  ASSERT_TRUE(Filter().IsFading());

  // 0.1 rad on one axis (d.d = 0.01) slerps; 0.05 rad (0.0025) fades
  // linearly; an unchanged bone holds still. The root never fades.
  ASSERT_NE(Filter().GetCrossFade(1), nullptr);
  EXPECT_EQ(Filter().GetCrossFade(1)->linear, 0);
  EXPECT_EQ(Filter().GetCrossFade(2)->linear, 1);
  EXPECT_EQ(Filter().GetCrossFade(2)->still, 0);
  EXPECT_EQ(Filter().GetCrossFade(3)->still, 1);
  EXPECT_EQ(Filter().GetCrossFade(0), nullptr);
  EXPECT_EQ(Pose(1).rotation.z, 0.0f) << "t = 0 holds the old pose";
  EXPECT_EQ(Pose(0).translation.x, ConstantValue(2.0f));

  dt = 0.25f;
  Player().Advance(dt, nullptr, nullptr);
  EXPECT_NEAR(Pose(1).rotation.z, 0.05f, 1e-6f);
  EXPECT_EQ(Filter().GetFadeParameter(), 0.5f);
  EXPECT_FLOAT_EQ(Pose(2).rotation.x, ConstantValue(0.05f) * 0.5f + ConstantValue(0.0f) * 0.5f);
  // The slerped bone's matrix is the one of its transform.
  vrk::Matrix got, expected;
  Filter().EvaluateBone(*skeleton_->GetBoneAt(1), got, *inst_);
  BoneTransform::ToMatrix(*skeleton_->GetBoneAt(1), expected, Pose(1));
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got.m[r][k], expected.m[r][k], 1e-6f);
  }

  dt = 0.3f;
  Player().Advance(dt, nullptr, nullptr);
  EXPECT_FLOAT_EQ(Player().GetTime(), 0.05f);
  EXPECT_EQ(Pose(1).rotation.z, ConstantValue(0.1f)) << "the fade ends on the new clip exactly";
  EXPECT_FALSE(Filter().IsFading());
  EXPECT_EQ(Pose(2).rotation.x, ConstantValue(0.05f));
}

TEST_F(LayerFilterTest, AClipChangeWithoutBlendTimeEndsAFadeAtOnce) {
  RefPtr<AnimReel> a = Make(Reel({Constant(2, 0, 2, 0.0f)}));
  RefPtr<AnimReel> b = Make(Reel({Constant(2, 0, 2, 0.3f)}));
  const AnimClip clipA = Clip(a.Get());
  const AnimClip clipB = Clip(b.Get());
  AnimBlend half;
  half.duration = 0.5f;
  Player().PlayClip(&clipA, nullptr, nullptr);
  Player().PlayClip(&clipB, &half, nullptr);
  ASSERT_TRUE(Filter().IsFading());
  Player().PlayClip(&clipA, nullptr, nullptr);
  EXPECT_FALSE(Filter().IsFading());
  EXPECT_EQ(Pose(1).rotation.z, ConstantValue(0.0f));
}

TEST_F(LayerFilterTest, ABlendCurveShapesTheFade) {
  RefPtr<AnimReel> a = Make(Reel({Constant(2, 0, 2, 0.0f)}));
  RefPtr<AnimReel> b = Make(Reel({Constant(2, 0, 2, 0.4f)}));
  RefPtr<AnimReel> curve = Make(Reel({Keys(0, 0, 0, {0.0f, 0.25f, 1.0f})}, 3));
  const AnimClip clipA = Clip(a.Get());
  const AnimClip clipB = Clip(b.Get());
  AnimBlend eased;
  eased.duration = 0.5f;
  eased.curve = curve->GetEntry(0).Channel();
  Player().PlayClip(&clipA, nullptr, nullptr);
  Player().PlayClip(&clipB, &eased, nullptr);
  float dt = 0.25f;
  Player().Advance(dt, nullptr, nullptr);
  inst_->PrepareFrame(nullptr);
  EXPECT_EQ(Filter().GetFadeParameter(), 0.25f) << "half way through the lead-in the curve's middle key";
  EXPECT_NEAR(Pose(1).rotation.z, 0.1f, 1e-6f);
}

TEST_F(LayerFilterTest, TargetQueriesReadTheReelsChannels) {
  RefPtr<AnimReel> reel = Make(Reel({Constant(0x1005, 7, 1, 3.0f), Constant(0x2005, 12, 2, 4.0f), Keys(1, 20, 5, {0.0f, 6.0f})}, 2));
  const AnimClip clip = Clip(reel.Get(), 0.0f, 1.0f / 30.0f);
  Player().PlayClip(&clip, nullptr, nullptr);
  float dt = 1.0f;
  Player().Advance(dt, nullptr, nullptr);

  vrk::TargetValues1 one;
  EXPECT_TRUE(Filter().GetTargetValues1(5, one, *inst_));
  EXPECT_EQ(one.a.y, ConstantValue(3.0f));
  EXPECT_EQ(one.b.x, 0.0f);
  EXPECT_EQ(one.c, -1.0f);
  EXPECT_FALSE(Filter().GetTargetValues1(6, one, *inst_));
  EXPECT_EQ(one.a.y, 0.0f);
  EXPECT_EQ(one.c, -1.0f) << "C is -1 whatever the channels";

  vrk::TargetValues2 two;
  EXPECT_TRUE(Filter().GetTargetValues2(5, two, *inst_));
  EXPECT_EQ(two.c.z, ConstantValue(4.0f));
  EXPECT_EQ(two.c.w, 1.0f);
  vrk::TargetValues3 three;
  EXPECT_FALSE(Filter().GetTargetValues3(5, three, *inst_));
  vrk::WholeBoneValues whole;
  EXPECT_TRUE(Filter().GetWholeBoneValues(1, whole, *inst_));
  EXPECT_EQ(whole.b.y, 6.0f) << "axis 5 at the clip's end";
}

TEST_F(LayerFilterTest, NoiseRecordsDisturbTheBonesTheyName) {
  RefPtr<AnimReel> reel = Make(Reel({Constant(2, 0, 2, 0.0f)}));
  AnimClip clip = Clip(reel.Get());
  AnimNoiseRecord sway;  // bone 1: rotation x += 0.2 sin(t), at most 0.1
  sway.node = 2;
  sway.component = 0x0001;
  sway.amplitude = Vector3(0.2f, 0, 0);
  sway.minimum = Vector3(-10, 0, 0);
  sway.maximum = Vector3(0.1f, 0, 0);
  sway.frequency = Vector3(1, 0, 0);
  AnimNoiseRecord grow;  // bone 3 (id 0x1004) matches target 4: scale x = 1.5
  grow.node = 4;
  grow.component = 0x0003;
  grow.amplitude = Vector3(1.5f, 2.5f, 0);
  AnimNoiseRecord shadowed = grow;  // same target, later: never applied
  shadowed.component = 0x0030;
  vrk::AnimNoiseSet noise(vrk::kMemAnimation);
  noise.Add(sway);
  noise.Add(grow);
  noise.Add(shadowed);
  clip.noise = &noise;
  Player().PlayClip(&clip, nullptr, nullptr);

  EXPECT_NE(Filter().GetBoneEntry(1) & ReelFilter::kNoise, 0u);
  EXPECT_NE(Filter().GetBoneEntry(3) & ReelFilter::kNoise, 0u);
  EXPECT_EQ(Filter().GetBoneEntry(2) & ReelFilter::kNoise, 0u);
  const float clock = Player().GetNoiseClock();
  EXPECT_GE(clock, 0.0f);
  EXPECT_LT(clock, 10.0f);
  float expected = 0.2f * std::sin(clock * 1.0f);
  if (0.1f < expected) expected = 0.1f;
  EXPECT_EQ(Pose(1).rotation.x, expected);
  EXPECT_EQ(Pose(3).scale.x, 1.5f);
  EXPECT_EQ(Pose(3).scale.y, 1.0f) << "only the first record of a target applies";

  float dt = 0.5f;
  Player().Advance(dt, nullptr, nullptr);
  EXPECT_EQ(Player().GetNoiseClock(), clock + 0.5f) << "the clock runs with the time step";
}

// ---- ApplyBoneNoise ----

AnimNoiseRecord Record(uint16_t component, Vector3 a, Vector3 b, Vector3 lo, Vector3 hi, Vector3 f) {
  AnimNoiseRecord r;
  r.component = component;
  r.amplitude = a;
  r.offset = b;
  r.minimum = lo;
  r.maximum = hi;
  r.frequency = f;
  return r;
}

TEST(ClipNoise, AxisModesDisturbRotationOrSetScale) {
  const Vector3 wide(-9, -9, -9), high(9, 9, 9), one(1, 1, 1);
  const float t = 1.5707964f;  // pi / 2
  struct Case {
    const char* what;
    AnimNoiseRecord record;
    Vector3 rotation, scale;
  };
  const Case cases[] = {
      {"x sine, y cosine, z (mode 0) without amplitude untouched", Record(0x0021, Vector3(0.2f, 0.3f, 0.0f), Vector3(0.01f, 0.02f, 0), wide, high, Vector3(1, 2, 1)),
       Vector3(0.2f * std::sin(t * 1.0f) + 0.01f, 0.3f * std::cos(t * 2.0f) + 0.02f, 0.0f), one},
      {"mode 3 sets scale z", Record(0x0300, Vector3(0, 0, 1.5f), Vector3(), wide, high, one), Vector3(), Vector3(1, 1, 1.5f)},
      {"no amplitude, no change", Record(0x0300, Vector3(), Vector3(), wide, high, one), Vector3(), one},
      {"the maximum bounds the angle", Record(0x0001, Vector3(0.2f, 0, 0), Vector3(), wide, Vector3(0.1f, 9, 9), one),
       Vector3(0.1f, 0, 0), one},
      {"the minimum wins over the maximum", Record(0x0221, Vector3(0.2f, 0.2f, 0.2f), Vector3(), Vector3(0.5f, 0.5f, 0.5f),
                                                   Vector3(0.2f, 0.2f, 0.2f), one),
       Vector3(0.5f, 0.5f, 0.5f), one},
      {"modes above 3 do nothing", Record(0x0F54, Vector3(1, 1, 1), Vector3(1, 1, 1), wide, high, one), Vector3(), one},
      {"whole vector of zero amplitude", Record(0, Vector3(), Vector3(3, 3, 3), wide, high, one), Vector3(), one},
  };
  for (const Case& c : cases) {
    BoneTransform pose;
    vrk::ApplyBoneNoise(c.record, pose, t);
    EXPECT_FLOAT_EQ(pose.rotation.x, c.rotation.x) << c.what;
    EXPECT_FLOAT_EQ(pose.rotation.y, c.rotation.y) << c.what;
    EXPECT_FLOAT_EQ(pose.rotation.z, c.rotation.z) << c.what;
    EXPECT_EQ(pose.scale.x, c.scale.x) << c.what;
    EXPECT_EQ(pose.scale.z, c.scale.z) << c.what;
  }
}

TEST(ClipNoise, NoiseValuesFollowTheGradientTable) {
  const float* g = vrk::NoiseGenerator::GetGradients();
  for (int i = 0; i < vrk::NoiseGenerator::kGradientCount; ++i) {
    ASSERT_GE(g[i], -1.0f);
    ASSERT_LT(g[i], 1.0f);
  }
  // n(2.25): l = f g[2], n = l + f^2 (3 - 2f) ((f - 1) g[3] - l).
  const float f = 0.25f;
  const float l = f * g[2];
  const float n = l + f * f * (3.0f - 2.0f * f) * ((f - 1.0f) * g[3] - l);
  EXPECT_EQ(vrk::NoiseGenerator::Noise(2.25f), n);
  EXPECT_EQ(vrk::NoiseGenerator::Noise(3.0f), 0.0f) << "the noise is 0 at whole numbers";
  EXPECT_EQ(vrk::NoiseGenerator::Noise(2.25f - 512.0f), n) << "the table repeats every 256";
  EXPECT_EQ(vrk::NoiseGenerator::Noise(INFINITY), 0.0f);
  EXPECT_EQ(vrk::NoiseGenerator::Noise(3e30f), 0.0f) << "far positions fall on whole numbers";
  EXPECT_EQ(vrk::NoiseGenerator::ComponentValue(0.5f, 0.1f, -1, 1, 0.5f, 4.5f), n * 0.5f + 0.1f);
  EXPECT_EQ(vrk::NoiseGenerator::ComponentValue(0.0f, 0.7f, -1, 1, 0.5f, 4.5f), 0.0f);

  // Mode 0 adds the clamped noise value and clamps the sum again.
  const AnimNoiseRecord r = Record(0x0000 | 0x0000, Vector3(0.5f, 0, 0), Vector3(0.1f, 0, 0), Vector3(-1, 0, 0),
                                   Vector3(1, 0, 0), Vector3(0.5f, 0, 0));
  BoneTransform pose;
  pose.rotation.x = 0.95f;
  vrk::ApplyBoneNoise(r, pose, 4.5f);  // component word 0: the whole vector, no second clamp
  EXPECT_EQ(pose.rotation.x, 0.95f + (n * 0.5f + 0.1f));
  AnimNoiseRecord axis = r;
  axis.component = 0x0000 + 0x0440;  // x mode 0, y and z nothing
  BoneTransform clamped;
  clamped.rotation.x = 0.95f;
  vrk::ApplyBoneNoise(axis, clamped, 4.5f);
  float sum = 0.95f + (n * 0.5f + 0.1f);
  if (1.0f < sum) sum = 1.0f;
  EXPECT_EQ(clamped.rotation.x, sum);
}

}  // namespace
