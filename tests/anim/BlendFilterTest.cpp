// The blend filter: weights fading to their targets with the resting ones
// shared out, inputs mixed by weight, sub-layers stepped with their motion
// mixed, inputs played by index and reference, and a sub-state that
// replaces the filter itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimStateMachine.h"
#include "anim/AnimationInst.h"
#include "anim/BlendFilter.h"
#include "anim/BoneMask.h"
#include "tools/AnimClassWriter.h"

namespace {

using animtest::Body;
using animtest::MakeReel;
using animtest::ManagerScope;
using tools::TaggedRef;
using vrk::AnimationInst;
using vrk::AnimLayerPlayer;
using vrk::BlendFilter;
using vrk::BoneTransform;
using vrk::RefPtr;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Symbol;
using vrk::Vector3;

// A sub-layer filter with fixed answers.
class FixedFilter : public vrk::AnimFilter {
 public:
  FixedFilter(AnimLayerPlayer* owner, float value) : AnimFilter(owner, nullptr), value_(value) {}
  int EvaluateBone(const Skeleton::Bone&, vrk::Matrix& out, AnimationInst&) override {
    out = vrk::Matrix::kIdentity;
    return 1;
  }
  void GetBoneTransform(const Skeleton::Bone&, BoneTransform& out, AnimationInst&) override {
    out = {Vector3(value_, 0, 0), Vector3(0, value_, 0), Vector3(1, 1, 1)};
  }
  bool GetTargetValues1(int32_t, vrk::TargetValues1& out, AnimationInst&) override {
    out = {Vector3(value_, 0, 0), Vector3(), 0.25f};
    return true;
  }

 private:
  float value_;
};

// Two bones; reels "fast" (the root moves 0 to 3 along x over a second)
// and "slow" (0 to 1 over half a second); states 0 "fast" and 1 "slow"
// play them, state 2 "takeover" starts state 0 on layer 1 of the instance.
class BlendFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    const SkeletonNode nodes[] = {{Vector3(0, 0, 0), 1, 0, -1}, {Vector3(0, 0, 1), 2, 1, 0}};
    skeleton_.reset(Skeleton::Build(nodes, 2));
    fast_ = MakeReel(Ramp(3.0f), "fast", &*manager_);
    slow_ = MakeReel(Ramp(1.0f), "slow", &*manager_);
    tools::AnimClassImage c;
    auto state = [](const std::string& name, tools::ClassAction action) {
      tools::ClassState s;
      s.name = name;
      s.transitions = {{0, 0, {action}}};
      return s;
    };
    c.states = {state("fast", {1, 0, 0, 0, 0}), state("slow", {1, 1, 0, 0, 0}), state("takeover", {3, 0, 0, 0, 1})};
    c.sequences = {{TaggedRef(0), 0, "fast"}, {TaggedRef(2), 0, "slow"}};
    c.steps = {{0, 0}, {-1, 0}, {1, 0}, {-1, 0}};
    c.clips = {{0.0f, 1.0f, 1.0f, TaggedRef(0), 0, 0, 0, 0, 0, "fast"},
               {0.0f, 0.5f, 1.0f, TaggedRef(1), 0, 0, 0, 0, 0, "slow"}};
    c.reels = {{"fast", ""}, {"slow", ""}};
    c.stateNames = {{"fast", 0}, {"slow", 1}, {"takeover", 2}};
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, c, locals);
    Body body(w.Take(), locals);
    cls_ = static_cast<vrk::AnimClass*>(manager_->GetClassResource()->Read(body.input, Symbol("blender")));
    ASSERT_NE(cls_.Get(), nullptr);
    inst_.reset(AnimationInst::Create(cls_.Get(), skeleton_.get()));
    ASSERT_NE(inst_, nullptr);
  }
  void TearDown() override { inst_.reset(); }

  // The root (target 0) moves along x from 0 to `to` over 31 frames.
  static tools::AnimReelImage Ramp(float to) {
    std::vector<float> values;
    for (int i = 0; i < 31; ++i) values.push_back(to * static_cast<float>(i) / 30.0f);
    tools::AnimReelImage image;
    image.frames = 31;
    image.channels = {{0, 1, 0, tools::kReelUnc, tools::EncodeUncompressed(values)}};
    return image;
  }

  // A blend filter for layer 1, installed there.
  BlendFilter* Install() {
    auto* blend = new BlendFilter(inst_->GetLayer(1), nullptr);
    inst_->StartLayerFilter(blend, nullptr, 1);
    EXPECT_EQ(inst_->GetFilterTable().GetFilter(1), blend);
    return blend;
  }

  ManagerScope manager_;
  std::unique_ptr<Skeleton> skeleton_;
  RefPtr<vrk::AnimReel> fast_, slow_;
  RefPtr<vrk::AnimClass> cls_;
  std::unique_ptr<AnimationInst> inst_;
};

TEST_F(BlendFilterTest, WeightsFadeToTheirTargetsAndRestingOnesShareTheRest) {
  struct Input {
    float weight, target, rate;
  };
  struct Case {
    const char* what;
    std::vector<Input> inputs;
    std::vector<float> weights;
    std::vector<float> rates;
  };
  const Case cases[] = {
      {"one fades in, the resting one gives way", {{0.3f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}}, {0.4f, 0.6f}, {1.0f, 0.0f}},
      {"a weight reaching its target stops on it", {{0.95f, 1.0f, 1.0f}, {0.05f, 0.0f, -1.0f}}, {1.0f, 0.0f}, {0.0f, 0.0f}},
      {"two resting weights share 1", {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, {0.5f, 0.5f}, {0.0f, 0.0f}},
      {"a rate pointing away from the target rests", {{0.5f, 0.2f, 1.0f}, {0.5f, 1.0f, -1.0f}}, {0.5f, 0.5f}, {0.0f, 0.0f}},
      {"moving weights alone are left as they are", {{0.3f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, {0.4f, 0.0f}, {1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    BlendFilter blend(inst_->GetLayer(1), nullptr);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      blend.weight[i] = c.inputs[i].weight;
      blend.target[i] = c.inputs[i].target;
      blend.rate[i] = c.inputs[i].rate;
    }
    float step = 0.1f;
    EXPECT_EQ(blend.Update(inst_->GetLayer(1), step, nullptr, nullptr), 0) << c.what;
    EXPECT_FLOAT_EQ(step, 0.1f) << c.what << ": no input left time unused";
    for (size_t i = 0; i < c.weights.size(); ++i) {
      EXPECT_NEAR(blend.weight[i], c.weights[i], 1e-6f) << c.what << " input " << i;
      EXPECT_EQ(blend.rate[i], c.rates[i]) << c.what << " input " << i;
    }
  }
}

TEST_F(BlendFilterTest, AnswersTheWeightedSumOfItsInputs) {
  BlendFilter* blend = Install();
  for (int32_t i = 0; i < 3; ++i) {
    AnimLayerPlayer* sub = blend->GetSubPlayer(i);
    ASSERT_NE(sub, nullptr);
    blend->GetSubTable().Install(sub, new FixedFilter(sub, 1.0f + 2.0f * static_cast<float>(i)));  // 1, 3, 5
  }
  const Skeleton::Bone& bone = *skeleton_->GetBoneAt(1);
  struct Case {
    float weights[3];
    float mixed;
    float scale;
  };
  const Case cases[] = {
      {{0.25f, 0.75f, 0.0f}, 0.25f + 2.25f, 1.0f},
      {{0.5f, 0.5f, 0.00005f}, 2.0f, 1.0f},              // too light to count
      {{0.5f, 0.5f, 0.0001f}, 2.0f + 0.0005f, 1.0001f},  // just counts
      {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},                  // nothing counts: all zero, scale too
  };
  for (const Case& c : cases) {
    for (int32_t i = 0; i < 3; ++i) blend->weight[i] = c.weights[i];
    BoneTransform t;
    blend->GetBoneTransform(bone, t, *inst_);
    EXPECT_NEAR(t.translation.x, c.mixed, 1e-6f);
    EXPECT_NEAR(t.rotation.y, c.mixed, 1e-6f);
    EXPECT_NEAR(t.scale.z, c.scale, 1e-6f);
  }
  blend->weight[0] = blend->weight[1] = 0.5f;
  blend->weight[2] = 0.0f;
  vrk::TargetValues1 v;
  EXPECT_FALSE(blend->GetTargetValues1(3, v, *inst_));
  EXPECT_FLOAT_EQ(v.c, 0.7853982f + 0.25f);
  EXPECT_FLOAT_EQ(v.a.x, 2.0f);

  // An input without a filter adds nothing.
  blend->GetSubTable().Install(blend->GetSubPlayer(1), nullptr);
  BoneTransform t;
  blend->GetBoneTransform(bone, t, *inst_);
  EXPECT_FLOAT_EQ(t.translation.x, 0.5f);
}

TEST_F(BlendFilterTest, StepsItsInputsAndMixesTheirMotion) {
  BlendFilter* blend = Install();
  EXPECT_EQ(blend->PlayStateIndex(0, 0, nullptr), 1);
  EXPECT_EQ(blend->PlayStateIndex(1, 1, nullptr), 1);
  blend->weight[0] = blend->weight[1] = 0.5f;
  ASSERT_NE(blend->GetSubTable().GetFilter(0), nullptr) << "the input's clip got a reel filter";

  float step = 0.25f;
  BoneTransform motion;
  inst_->SetMotionLayer(1);
  inst_->Update(step, &motion, nullptr);
  // fast moves 0.75, slow 0.25: half of each.
  EXPECT_NEAR(motion.translation.x, 0.5f, 1e-5f);
  EXPECT_EQ(step, 0.0f) << "every layer used the whole step";

  // The slow clip ends 0.25 s into a step of 0.4 s: 0.15 s unused, the
  // least of the inputs' unused times.
  EXPECT_EQ(blend->PlayStateIndex(0, -1, nullptr), 1);
  step = 0.4f;
  EXPECT_EQ(blend->Update(inst_->GetLayer(1), step, &motion, nullptr), 0);
  EXPECT_NEAR(step, 0.15f, 1e-5f);
  EXPECT_NE(blend->GetResult(1), 0) << "the slow input reported its end";
  EXPECT_EQ(blend->GetResult(0), vrk::AnimStateMachine::kStateFinished) << "a stopped input has no state";
  EXPECT_NEAR(motion.translation.x, 0.5f * 0.25f, 1e-5f) << "the stopped input adds no motion";
  EXPECT_NEAR(motion.scale.x, 0.5f, 1e-5f) << "scales are mixed by weight too";

  // Without a motion record the inputs step all the same.
  EXPECT_EQ(blend->PlayStateIndex(0, 0, nullptr), 1);
  step = 0.1f;
  inst_->Update(step, nullptr, nullptr);
  EXPECT_NEAR(blend->GetSubPlayer(0)->GetTime(), 0.1f, 1e-5f);
}

TEST_F(BlendFilterTest, InputsPlayByIndexAndByReference) {
  BlendFilter* blend = Install();
  EXPECT_EQ(blend->PlayStateIndex(4, -1, nullptr), 0);
  EXPECT_EQ(blend->GetSubTable().GetFilter(4), nullptr);
  EXPECT_EQ(blend->PlayStateIndex(10, 0, nullptr), 0) << "there are ten inputs";

  RefPtr<vrk::AnimationRef> ref = inst_->CreateAnimationRef("slow");
  ASSERT_TRUE(ref);
  vrk::AnimationRef* raw = ref.Get();
  EXPECT_EQ(blend->PlayAnimationRef(2, ref, nullptr), 1);
  EXPECT_FALSE(ref) << "the caller's reference is consumed";
  EXPECT_EQ(blend->GetInputRef(2), raw);
  EXPECT_EQ(blend->GetSubPlayer(2)->GetState(), raw->GetState());

  RefPtr<vrk::AnimationRef> none;
  EXPECT_EQ(blend->PlayAnimationRef(2, none, nullptr), 0);
  EXPECT_EQ(blend->GetInputRef(2), raw) << "nothing played, nothing replaced";

  EXPECT_EQ(blend->PlayStateIndex(2, 0, nullptr), 1);
  EXPECT_EQ(blend->GetInputRef(2), nullptr) << "a start by index drops the reference";
  EXPECT_EQ(blend->PlayStateIndex(2, -1, nullptr), 1);
  EXPECT_EQ(blend->GetSubTable().GetFilter(2), nullptr) << "stopped: the input's filter is gone";
  EXPECT_NE(blend->GetSubPlayer(2), nullptr) << "its player stays";
}

TEST_F(BlendFilterTest, ASubStateThatReplacesTheFilterEndsItsRunSafely) {
  BlendFilter* blend = Install();
  // State 2 starts state 0 on layer 1, whose clip takes the layer's filter
  // slot: the blend filter is deleted while its input runs.
  const vrk::Handle handle = blend->GetHandle();
  vrk::HandleData::AddRef(handle);
  blend->PlayStateIndex(0, 2, nullptr);
  EXPECT_EQ(vrk::HandleData::Resolve(handle), nullptr) << "the blend filter was deleted during its own call";
  vrk::HandleData::Release(handle);
  const vrk::AnimFilterBase* now = inst_->GetFilterTable().GetFilter(1);
  ASSERT_NE(now, nullptr);
  EXPECT_STREQ(now->GetTypeName(), "animfilter") << "layer 1 plays its own clip now";
  float step = 0.1f;
  inst_->Update(step, nullptr, nullptr);
  EXPECT_EQ(inst_->GetLayerAnimationName(1), Symbol("fast"));
}

// ---- every input at once ----
TEST_F(BlendFilterTest, TenWeightedInputsBlendIntoOnePose) {
  BlendFilter* blend = Install();
  ASSERT_EQ(BlendFilter::kInputCount, 10);
  float expected = 0.0f;
  for (int32_t i = 0; i < BlendFilter::kInputCount; ++i) {
    AnimLayerPlayer* sub = blend->GetSubPlayer(i);
    ASSERT_NE(sub, nullptr) << i;
    const float value = static_cast<float>(i + 1);
    blend->GetSubTable().Install(sub, new FixedFilter(sub, value));
    blend->weight[i] = 0.1f * static_cast<float>(i % 3);  // 0, 0.1, 0.2, 0, ...
    expected += blend->weight[i] * value;
  }
  BoneTransform t;
  blend->GetBoneTransform(*skeleton_->GetBoneAt(1), t, *inst_);
  EXPECT_NEAR(t.translation.x, expected, 1e-5f);
  EXPECT_NEAR(t.rotation.y, expected, 1e-5f);
}
// ---- end every input at once ----

}  // namespace
