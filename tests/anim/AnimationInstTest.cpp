// The animation instance: a class's states played by name, index or
// reference on ten layers, advanced every frame, with per-layer results,
// the combined channel word and filter-driven layers.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimStateMachine.h"
#include "anim/AnimationInst.h"
#include "tools/AnimClassWriter.h"

namespace {

using animtest::Body;
using animtest::MakeReel;
using animtest::ManagerScope;
using tools::TaggedRef;
using vrk::AnimationInst;
using vrk::AnimLayerPlayer;
using vrk::AnimReel;
using vrk::BoneTransform;
using vrk::RefPtr;
using vrk::Skeleton;
using vrk::SkeletonNode;
using vrk::Symbol;
using vrk::Vector3;

// States: 0 idle and 1 walk play "stroll" (the whole walk reel, one
// second); 2 short plays "brief" (its first half); 3 lead plays stroll and
// starts short on layer 4 and the brief sequence as a clip on layer 5;
// 4 still and 5 slide play reels with constant and moving whole-bone root
// channels. The class starts in walk.
tools::AnimClassImage ClassImage() {
  tools::AnimClassImage c;
  auto play = [](const std::string& name, std::vector<tools::ClassAction> actions) {
    tools::ClassState s;
    s.name = name;
    s.transitions = {{0, 0, std::move(actions)}};
    return s;
  };
  const tools::ClassAction stroll{1, 0, 0, 0, 0};
  c.initialState = 1;
  c.states = {play("idle", {stroll}),
              play("walk", {stroll}),
              play("short", {{1, 1, 0, 0, 0}}),
              play("lead", {stroll, {3, 2, 0, 0, 4}, {4, 1, 0, 0, 5}}),
              play("still", {{1, 2, 0, 0, 0}}),
              play("slide", {{1, 3, 0, 0, 0}})};
  c.sequences = {{TaggedRef(0), 0, "stroll"},
                 {TaggedRef(2), 0, "brief"},
                 {TaggedRef(4), 0, "stand"},
                 {TaggedRef(6), 0, "glide"}};
  c.steps = {{0, 0}, {-1, 0}, {1, 0}, {-1, 0}, {2, 0}, {-1, 0}, {3, 0}, {-1, 0}};
  c.clips = {{0.0f, 1.0f, 1.0f, TaggedRef(0), 0, 0, 0, 0, 0, "full"},
             {0.0f, 0.5f, 1.0f, TaggedRef(0), 0, 0, 0, 0, 0, "half"},
             {0.0f, 1.0f, 1.0f, TaggedRef(1), 0, 0, 0, 0, 0, "stand"},
             {0.0f, 1.0f, 1.0f, TaggedRef(2), 0, 0, 0, 0, 0, "glide"}};
  c.reels = {{"walk", ""}, {"still", ""}, {"slide", ""}};
  for (int32_t i = 0; i < static_cast<int32_t>(c.states.size()); ++i) c.stateNames.push_back({c.states[i].name, i});
  return c;
}

std::vector<float> Ramp(float step) {
  std::vector<float> ramp;
  for (int i = 0; i < 31; ++i) ramp.push_back(step * static_cast<float>(i));
  return ramp;
}

// A filter that takes over a layer: it uses half of each step and answers
// with its result bits.
class HalfStepFilter : public vrk::AnimFilterBase {
 public:
  HalfStepFilter(AnimLayerPlayer* owner, int* steps) : AnimFilterBase(owner), steps_(steps) {}
  int GetKind() const override { return 1; }
  uint8_t Update(AnimLayerPlayer*, float& step, BoneTransform*, void*) override {
    ++*steps_;
    step *= 0.5f;
    return 2;
  }
  int EvaluateBone(const Skeleton::Bone&, vrk::Matrix& out, AnimationInst&) override {
    out = vrk::Matrix::kIdentity;
    return 1;
  }
  void GetBoneTransform(const Skeleton::Bone& bone, BoneTransform& out, AnimationInst&) override {
    out = BoneTransform::Identity(bone);
  }

 private:
  int* steps_;
};

// Two bones: the root (id 0) and bone id 2 an inch above it. The walk reel
// moves the root along x by 3 and turns bone 2 about z by 3 over a second.
class AnimationInstTest : public testing::Test {
 protected:
  void SetUp() override {
    tools::AnimReelImage walk;
    walk.frames = 31;
    walk.channels = {{0, 1, 0, tools::kReelUnc, tools::EncodeUncompressed(Ramp(0.1f))},
                     {2, 0, 2, tools::kReelUnc, tools::EncodeUncompressed(Ramp(0.1f))}};
    reels_.push_back(MakeReel(walk, "walk", &*manager_));
    tools::AnimReelImage still = walk;
    still.channels.push_back({0, AnimationInst::kWholeBoneGroup, 0, tools::ConstantChannelWord(1.0f), {}});
    reels_.push_back(MakeReel(still, "still", &*manager_));
    tools::AnimReelImage slide = walk;
    slide.channels.push_back(
        {0, AnimationInst::kWholeBoneGroup, 0, tools::kReelUnc, tools::EncodeUncompressed(Ramp(0.2f))});
    reels_.push_back(MakeReel(slide, "slide", &*manager_));

    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, ClassImage(), locals);
    Body body(w.Take(), locals);
    cls_ = static_cast<vrk::AnimClass*>(manager_->GetClassResource()->Read(body.input, Symbol("soldier")));
    ASSERT_NE(cls_.Get(), nullptr);
    const SkeletonNode nodes[] = {{Vector3(0, 0, 0), 0, 0, -1}, {Vector3(0, 0, 1), 2, 1, 0}};
    skeleton_.reset(Skeleton::Build(nodes, 2));
    ASSERT_NE(skeleton_, nullptr);
    inst_.reset(AnimationInst::Create(cls_.Get(), skeleton_.get()));
    ASSERT_NE(inst_, nullptr);
  }
  void TearDown() override {
    inst_.reset();
    vrk::SetLayerZeroGuard(1);
  }

  const vrk::AnimState* State(int32_t index) const { return &cls_->GetData().states[index]; }
  Symbol LayerName(int32_t layer) const { return inst_->GetLayerAnimationName(layer); }
  std::vector<uint8_t> Results() const {
    std::vector<uint8_t> out;
    for (int32_t layer = 0; layer < AnimationInst::kLayerCount; ++layer) out.push_back(inst_->GetLayerResult(layer));
    return out;
  }
  int32_t Play(const char* name, int32_t layer) { return inst_->PlayAnimation(Symbol(name), nullptr, layer); }

  ManagerScope manager_;
  std::vector<RefPtr<AnimReel>> reels_;
  RefPtr<vrk::AnimClass> cls_;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationInst> inst_;
};

TEST_F(AnimationInstTest, CreationPlaysTheInitialStateAndRegistersWithTheManager) {
  EXPECT_EQ(LayerName(0), Symbol("walk"));
  EXPECT_EQ(inst_->GetLayerSequenceName(0), Symbol("stroll"));
  EXPECT_EQ(inst_->GetClass(), cls_.Get());
  EXPECT_EQ(inst_->GetFilterTable().GetClass(), cls_.Get());
  const int32_t slot = inst_->GetRegistration();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(manager_->GetInstanceSlot(slot), inst_.get());
  inst_.reset();
  EXPECT_EQ(manager_->GetInstanceSlot(slot), nullptr);

  // Without a skeleton the instance takes the default one.
  inst_.reset(AnimationInst::Create(cls_.Get(), nullptr));
  ASSERT_NE(inst_, nullptr);
  EXPECT_EQ(&inst_->GetSkeleton(), &Skeleton::GetDefault());
  EXPECT_EQ(LayerName(0), Symbol("walk"));
}

TEST_F(AnimationInstTest, AnimationsPlayByNameOnEachOfTenLayers) {
  for (int32_t layer = 0; layer < AnimationInst::kLayerCount; ++layer) {
    EXPECT_EQ(Play(layer % 2 == 0 ? "idle" : "short", layer), 1) << layer;
  }
  for (int32_t layer = 0; layer < AnimationInst::kLayerCount; ++layer) {
    EXPECT_EQ(LayerName(layer), Symbol(layer % 2 == 0 ? "idle" : "short")) << layer;
  }
  // Layers outside 0 to 9 have nothing to play on.
  EXPECT_EQ(Play("idle", AnimationInst::kLayerCount), 0);
  EXPECT_EQ(Play("idle", -1), 0);
  EXPECT_EQ(inst_->GetLayerPlayer(AnimationInst::kLayerCount), nullptr);
}

TEST_F(AnimationInstTest, UnknownNamesAndIndexesChangeNothingButTheResultByte) {
  inst_->SetLayerResult(5, 0);
  inst_->SetLayerResult(5, 3);
  struct Case {
    const char* what;
    int32_t layer;
    int32_t index;  // -99: play "fly" by name
  };
  const Case cases[] = {{"unknown name, playing layer", 0, -99},
                        {"unknown name, idle layer", 3, -99},
                        {"index past the states", 0, 6},
                        {"index past the states, idle layer", 3, 6},
                        {"index below -1", 0, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t result =
        c.index == -99 ? Play("fly", c.layer) : inst_->PlayAnimationIndex(c.index, nullptr, c.layer);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(inst_->GetLayerResult(c.layer), 0);
    EXPECT_EQ(LayerName(0), Symbol("walk"));
    EXPECT_EQ(inst_->GetLayerPlayer(3), nullptr) << "an idle layer stays idle";
  }
}

TEST_F(AnimationInstTest, UpdateAdvancesTheLayersAndTheBonesFollow) {
  const vrk::BoneRef bone = inst_->GetBoneRef(2);
  const vrk::Matrix before = inst_->GetBoneMatrix(bone);
  float time = 0.5f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_EQ(time, 0.0f) << "the walk used all of it";
  EXPECT_EQ(inst_->GetBoneState(bone.index), AnimationInst::kStale) << "bones wait for the next request";
  BoneTransform pose;
  inst_->GetBoneTransform(bone, pose);
  EXPECT_FLOAT_EQ(pose.rotation.z, 1.5f);
  const vrk::Matrix& after = inst_->GetBoneMatrix(bone);
  EXPECT_NE(after.m[0][0], before.m[0][0]) << "the bone turned";
  EXPECT_FLOAT_EQ(inst_->GetLayerPlayer(0)->GetTime(), 0.5f);
}

TEST_F(AnimationInstTest, UpdateHandsBackTheSmallestUnusedTime) {
  struct Case {
    const char* what;
    const char* layer0;  // null: layer 0 stopped
    float rate1;
    float step;
    float left;
    uint8_t result1;
  };
  const uint8_t ended = AnimLayerPlayer::kSequenceEnded | vrk::AnimStateMachine::kStateFinished;
  const Case cases[] = {
      {"the short layer ends halfway", nullptr, 1.0f, 1.0f, 0.5f, ended},
      {"another layer used it all", "walk", 1.0f, 0.75f, 0.0f, ended},
      {"twice as fast, scaled back", nullptr, 2.0f, 0.5f, 0.25f, ended},
      {"running on", nullptr, 1.0f, 0.25f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst_->PlayAnimationIndexUnguarded(c.layer0 == nullptr ? -1 : 1, nullptr, 0);
    Play("short", 1);
    inst_->SetLayerRate(1, c.rate1);
    float time = c.step;
    inst_->Update(time, nullptr, nullptr);
    EXPECT_FLOAT_EQ(time, c.left);
    EXPECT_EQ(inst_->GetLayerResult(1), c.result1);
    EXPECT_EQ(inst_->GetLayerResult(0), 0) << "an idle or running layer 0 reports nothing";
  }
  // Rates that would run time backwards or poison it are refused.
  inst_->SetLayerRate(1, -1.0f);
  inst_->SetLayerRate(1, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(inst_->GetLayerRate(1), 1.0f);
  // A paused layer keeps its time and hands back none.
  inst_->SetLayerRate(1, 0.0f);
  Play("short", 1);
  float time = 0.3f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_EQ(time, 0.0f);
  EXPECT_EQ(inst_->GetLayerPlayer(1)->GetTime(), 0.0f);
}

TEST_F(AnimationInstTest, AnInstanceWithoutPlayersKeepsItsTimeAndInvalidatesBones) {
  inst_.reset(AnimationInst::Create(skeleton_.get(), nullptr));
  inst_->EvaluateAllBones();
  float time = 0.4f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_EQ(time, 0.4f);
  EXPECT_EQ(Results(), std::vector<uint8_t>(AnimationInst::kLayerCount, 0));
  EXPECT_EQ(inst_->GetBoneState(1), AnimationInst::kStale);
}

TEST_F(AnimationInstTest, LayerZeroIsGuardedAgainstStops) {
  EXPECT_EQ(inst_->PlayAnimationIndex(-1, nullptr, 0), 0);
  EXPECT_EQ(inst_->PlayAnimationRecord(nullptr, nullptr, 0), 0);
  EXPECT_EQ(LayerName(0), Symbol("walk"));

  inst_->PlayAnimationIndexUnguarded(-1, nullptr, 0);
  EXPECT_EQ(inst_->GetLayerPlayer(0), nullptr);
  EXPECT_EQ(inst_->GetLayerResult(0), AnimationInst::kStoppedResult);
  EXPECT_EQ(vrk::GetLayerZeroGuard(), 1) << "the guard is back";

  // Other layers stop by index or by a null record.
  Play("idle", 2);
  inst_->PlayAnimationIndex(-1, nullptr, 2);
  EXPECT_EQ(inst_->GetLayerPlayer(2), nullptr);
  EXPECT_EQ(inst_->GetLayerResult(2), AnimationInst::kStoppedResult);
  Play("idle", 3);
  inst_->PlayAnimationRecord(nullptr, nullptr, 3);
  EXPECT_EQ(inst_->GetLayerPlayer(3), nullptr);
  EXPECT_EQ(inst_->GetFilterTable().GetFilter(3), nullptr);
}

TEST_F(AnimationInstTest, TheClassStateMachineDrivesOtherLayers) {
  Play("lead", 0);
  EXPECT_EQ(LayerName(0), Symbol("lead"));
  EXPECT_EQ(LayerName(4), Symbol("short"));
  ASSERT_NE(inst_->GetLayerPlayer(5), nullptr);
  EXPECT_EQ(inst_->GetLayerPlayer(5)->GetState(), nullptr);
  EXPECT_EQ(inst_->GetLayerSequenceName(5), Symbol("brief"));

  // The short layer ends in the step, starts its state over on the next and
  // runs on; the clip layer has no state and has finished.
  float time = 0.5f;
  inst_->Update(time, nullptr, nullptr);
  const uint8_t ended = AnimLayerPlayer::kSequenceEnded | vrk::AnimStateMachine::kStateFinished;
  EXPECT_EQ(inst_->GetLayerResult(4), ended);
  EXPECT_EQ(inst_->GetLayerResult(5), vrk::AnimStateMachine::kStateFinished);
  time = 0.25f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_EQ(inst_->GetLayerResult(4), 0);
  EXPECT_FLOAT_EQ(inst_->GetLayerPlayer(4)->GetTime(), 0.25f);

  uint8_t merged[AnimationInst::kLayerCount] = {};
  merged[4] = 8;
  inst_->MergeLayerResults(merged);
  EXPECT_EQ(merged[4], 8);
  EXPECT_EQ(merged[5], vrk::AnimStateMachine::kStateFinished);
  inst_->SetLayerResults(merged);
  EXPECT_EQ(inst_->GetLayerResult(4), 8);
}

TEST_F(AnimationInstTest, TheMotionLayerHandsOutItsRootMotion) {
  Play("short", 1);
  inst_->SetLayerRate(1, 2.0f);
  inst_->SetMotionLayer(1);
  BoneTransform motion;
  float time = 0.1f;
  inst_->Update(time, &motion, nullptr);
  EXPECT_FLOAT_EQ(motion.translation.x, 0.6f) << "layer 1 moved twice as far as layer 0";
  EXPECT_EQ(inst_->GetMotionRecord(1), nullptr) << "records live only during the update";

  inst_->PlayAnimationIndex(-1, nullptr, 1);
  time = 0.1f;
  inst_->Update(time, &motion, nullptr);
  EXPECT_EQ(inst_->GetMotionLayer(), 0) << "a stopped motion layer falls back to layer 0";
  EXPECT_FLOAT_EQ(motion.translation.x, 0.3f);
}

TEST_F(AnimationInstTest, TheRootMotionOfTheMotionLayerIsTheWholeTravelOfWhatItPlays) {
  BoneTransform motion;
  inst_->GetRootMotion(motion);
  EXPECT_FLOAT_EQ(motion.translation.x, 3.0f) << "walk: its whole clip";
  Play("short", 1);
  inst_->SetMotionLayer(1);
  float time = 0.2f;
  inst_->Update(time, nullptr, nullptr);
  inst_->GetRootMotion(motion);
  EXPECT_FLOAT_EQ(motion.translation.x, 1.5f) << "half the clip, from its start however far it has played";
  inst_->SetMotionLayer(7);
  inst_->GetRootMotion(motion);
  EXPECT_EQ(motion.translation.x, 0.0f) << "a layer that plays nothing does not move";
  EXPECT_EQ(motion.scale.x, 1.0f);
}

TEST_F(AnimationInstTest, TheCombinedStateTellsWhetherTheRootMoves) {
  const uint32_t root = AnimationInst::kRootChannelsBit;
  const uint32_t constant = 1u << 30;
  struct Case {
    const char* state;
    uint32_t bits;
    bool staticRoot;
  };
  const Case cases[] = {{"walk", 0, false}, {"still", root | constant, true}, {"slide", root, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Play(c.state, 0);
    EXPECT_EQ(inst_->GetCombinedState() & (root | constant), c.bits);
    EXPECT_EQ(inst_->IsRootStatic(), c.staticRoot);
  }
  vrk::WholeBoneValues record;
  Play("still", 0);
  EXPECT_EQ(inst_->GetRootRecord(0, record), 1);
  EXPECT_FLOAT_EQ(record.a.x, 1.0f);

  // Bone channels count only on the motion layer.
  Play("walk", 0);
  Play("still", 2);
  EXPECT_EQ(inst_->GetCombinedState() & root, 0u);
  inst_->SetMotionLayer(2);
  inst_->RefreshCombinedState();
  EXPECT_NE(inst_->GetCombinedState() & root, 0u);

  inst_->SetMotionLayer(0);
  inst_->SetRootRecordForced(true);
  inst_->RefreshCombinedState();
  EXPECT_NE(inst_->GetCombinedState() & root, 0u);
  EXPECT_FALSE(inst_->IsRootStatic());
}

TEST_F(AnimationInstTest, AFilterTakesOverALayerAndItsReelIsLetGo) {
  // Layer 1's animation has just ended when the filter takes over.
  Play("short", 1);
  float time = 0.5f;
  inst_->Update(time, nullptr, nullptr);
  AnimReel& walk = *reels_[0];
  EXPECT_EQ(walk.GetUsage() & AnimReel::kUsersMask, 2) << "layers 0 and 1 use the walk's frame cache";

  int steps = 0;
  EXPECT_EQ(inst_->StartLayerFilter(new HalfStepFilter(inst_->GetLayerPlayer(1), &steps), nullptr, 1), 0);
  AnimLayerPlayer* player = inst_->GetLayerPlayer(1);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->IsFilterDriven());
  EXPECT_EQ(LayerName(1), Symbol());
  EXPECT_EQ(walk.GetUsage() & AnimReel::kUsersMask, 1);

  time = 0.25f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(inst_->GetLayerPlayer(1), player) << "the ended animation is not entered again";
  EXPECT_NE(inst_->GetFilterTable().GetFilter(1), nullptr);
  EXPECT_EQ(inst_->GetLayerResult(1), 2) << "the filter's answer; the state machine does not step the layer";
  EXPECT_FLOAT_EQ(time, 0.0f) << "layer 0 used all of it";

  // Stopping the layer must not take layer 0's use of the cache.
  inst_->PlayAnimationIndex(-1, nullptr, 1);
  EXPECT_EQ(inst_->GetLayerPlayer(1), nullptr);
  EXPECT_EQ(walk.GetUsage() & AnimReel::kUsersMask, 1);
  EXPECT_NE(walk.GetFrameCache(), nullptr);

  // A filter for a layer outside the instance is not kept (nor leaked).
  EXPECT_EQ(inst_->StartLayerFilter(new HalfStepFilter(nullptr, &steps), nullptr, AnimationInst::kLayerCount), 0);
}

// A filter that counts the instance's notifications.
class NotifiedFilter : public HalfStepFilter {
 public:
  NotifiedFilter(AnimLayerPlayer* owner, int* steps, int* notified) : HalfStepFilter(owner, steps), notified_(notified) {}
  void Notify(AnimLayerPlayer*) override { ++*notified_; }

 private:
  int* notified_;
};

// Moves the attach frame 5 along x.
class ShiftModifier : public vrk::BoneConstraintModifier {
 public:
  void ModifyAttach(vrk::Matrix& attach) override { attach.m[3][0] += 5.0f; }
};

// A constraint's modifier alters the frame the root is pinned to, from the
// next time the constraint applies; giving one notifies the filter of every
// layer that has a player.
TEST_F(AnimationInstTest, AConstraintModifierShiftsThePinnedRootAndNotifiesTheFilters) {
  Play("walk", 1);
  int steps = 0, notified = 0;
  ASSERT_EQ(inst_->StartLayerFilter(new NotifiedFilter(inst_->GetLayerPlayer(1), &steps, &notified), nullptr, 1), 0);
  std::unique_ptr<AnimationInst> target(AnimationInst::Create(cls_.Get(), skeleton_.get()));
  ASSERT_NE(target, nullptr);
  vrk::Matrix at = vrk::Matrix::kIdentity;
  at.m[3][0] = 10.0f;
  target->SetRootMatrix(at, false);
  inst_->SetBoneConstraint(target.get(), 0, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(inst_->GetRootMatrix().m[3][0], 10.0f);

  ShiftModifier shift;
  inst_->SetConstraintModifier(&shift);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(inst_->GetConstraintModifier(), &shift);
  inst_->InvalidateBones(-1);
  inst_->GetBoneMatrix(inst_->GetBoneRef(2));
  EXPECT_FLOAT_EQ(inst_->GetRootMatrix().m[3][0], 15.0f);

  inst_->SetConstraintModifier(nullptr);  // keeps the stored one
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(inst_->GetConstraintModifier(), &shift);
  inst_->ClearBoneConstraint();
  EXPECT_EQ(inst_->GetConstraintModifier(), nullptr) << "the modifier goes with the constraint";
}

TEST_F(AnimationInstTest, ReferencesStayWithTheirLayerUntilItIsRestarted) {
  RefPtr<vrk::AnimationRef> ref = inst_->CreateAnimationRef("short");
  ASSERT_NE(ref.Get(), nullptr);
  vrk::AnimationRef* raw = ref.Get();
  EXPECT_EQ(inst_->PlayAnimationRef(std::move(ref), nullptr, 2), 1);
  EXPECT_EQ(inst_->GetLayerAnimationRef(2), raw);
  EXPECT_EQ(LayerName(2), Symbol("short"));
  inst_->PlayAnimationIndex(0, nullptr, 2);
  EXPECT_EQ(inst_->GetLayerAnimationRef(2), nullptr);

  EXPECT_EQ(inst_->CreateAnimationRef("fly").Get(), nullptr);
  EXPECT_EQ(inst_->PlayAnimationRef(nullptr, nullptr, 2), 0);
  // A reference to a state the class lacks plays nothing and stops nothing.
  EXPECT_EQ(inst_->PlayAnimationRef(new vrk::AnimationRef(cls_.Get(), 40), nullptr, 2), 0);
  EXPECT_EQ(LayerName(2), Symbol("idle"));

  RefPtr<vrk::AnimationRef> whole = inst_->CreateAnimationRefFromReel(reels_[1].Get(), 0.0f);
  ASSERT_NE(whole.Get(), nullptr);
  EXPECT_EQ(inst_->PlayAnimationRef(whole, nullptr, 3), 1);
  EXPECT_EQ(inst_->GetLayerPlayer(3)->GetReel(), reels_[1].Get());
}

TEST_F(AnimationInstTest, TheCurrentClipTakesATimeAndASpeedOfItsOwn) {
  Play("short", 1);
  const vrk::AnimClip* classClip = inst_->GetLayerPlayer(1)->GetClassClip();
  EXPECT_FLOAT_EQ(inst_->GetLayerClipLength(1), 0.5f);
  inst_->SetLayerTime(1, 0.25f);
  EXPECT_FLOAT_EQ(inst_->GetLayerPlayer(1)->GetTime(), 0.25f);
  inst_->SetLayerClipSpeed(1, 2.0f);
  EXPECT_EQ(inst_->GetLayerPlayer(1)->GetClip()->speed, 2.0f);
  EXPECT_EQ(classClip->speed, 1.0f) << "the class's clip is left alone";
  float time = 0.1f;
  inst_->Update(time, nullptr, nullptr);
  EXPECT_FLOAT_EQ(inst_->GetLayerPlayer(1)->GetTime(), 0.45f);
}

}  // namespace
