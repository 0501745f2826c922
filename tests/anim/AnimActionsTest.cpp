// The engine's default actions, found by their numbers: keeping the clip
// time for the next clip (with offsets), the layer table's snapshot mode
// and the motion layer, with arguments read only inside the class.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "anim/AnimActions.h"
#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "tools/AnimClassWriter.h"

namespace {

using animtest::Body;
using animtest::ManagerScope;
using vrk::AnimLayerPlayer;
using vrk::AnimTypedValue;

class AnimActionsTest : public testing::Test {
 protected:
  void SetUp() override {
    tools::AnimClassImage c;
    tools::ClassState idle;
    idle.name = "idle";
    c.states = {idle};
    tools::ClassValue in(1, 0), out(1, 0);
    in.f = 0.25f;
    out.f = 0.5f;
    c.values = {in, out, {2, 3}, {2, 0}};
    std::vector<std::string> locals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, c, locals);
    Body body(w.Take(), locals);
    cls_ = static_cast<vrk::AnimClass*>(manager_->GetClassResource()->Read(body.input, vrk::Symbol("acts")));
    ASSERT_TRUE(cls_);
    inst_.reset(vrk::AnimationInst::Create(cls_.Get(), nullptr));
    player_ = inst_->GetLayer(2);
    ASSERT_NE(player_, nullptr);
  }
  void TearDown() override { inst_.reset(); }

  const AnimTypedValue* Value(int32_t i) const { return &cls_->GetData().values[i]; }
  void Run(int32_t number, const AnimTypedValue* argument) {
    vrk::AnimActionFunction f = manager_->GetActionFunction(number);
    ASSERT_NE(f, nullptr) << number;
    f(argument, player_, nullptr);
  }

  ManagerScope manager_;
  vrk::RefPtr<vrk::AnimClass> cls_;
  std::unique_ptr<vrk::AnimationInst> inst_;
  AnimLayerPlayer* player_ = nullptr;
};

TEST_F(AnimActionsTest, KeepClipTimeMakesTheNextClipStartWhereThisOneStands) {
  using Override = AnimLayerPlayer::Override;
  player_->SetTime(0.4f);
  Run(1, Value(0));
  const Override* o = player_->GetOverride();
  EXPECT_EQ(o->flags, Override::kPending | Override::kInOffset | Override::kOutOffset);
  EXPECT_EQ(o->start, 0.4f);
  EXPECT_EQ(o->inOffset, 0.25f);
  EXPECT_EQ(o->outOffset, 0.5f);

  Run(0, nullptr);
  EXPECT_EQ(o->flags, Override::kPending) << "without offsets";
  EXPECT_EQ(o->inOffset, 0.0f);

  // The last value of the class has no second one after it: nothing changes.
  player_->SetTime(0.9f);
  Run(1, Value(3));
  EXPECT_EQ(o->start, 0.4f);
}

TEST_F(AnimActionsTest, SetTheSnapshotModeAndTheMotionLayer) {
  Run(3, Value(2));
  EXPECT_EQ(inst_->GetMotionLayer(), 3);
  Run(2, Value(2));
  EXPECT_EQ(inst_->GetFilterTable().GetSnapshotMode(), 3);
  Run(2, Value(3));
  EXPECT_EQ(inst_->GetFilterTable().GetSnapshotMode(), 0);

  // An argument outside the class's values is not read.
  const AnimTypedValue stray{};
  Run(3, &stray);
  EXPECT_EQ(inst_->GetMotionLayer(), 3);
  EXPECT_EQ(vrk::GetActionValue(Value(0), player_, 4), nullptr);
  EXPECT_EQ(vrk::GetActionValue(Value(0), player_, 3), Value(3));
}

}  // namespace
