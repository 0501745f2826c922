// The states scripts push on a creature: waiting, playing an animation
// (finished at once when nothing can play, and measuring how the creature
// moves for the motion query) and riding on another creature's node.
#include <gtest/gtest.h>

#include <cmath>

#include "CreatureWorld.h"
#include "support/EeRunner.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/ScriptBehaviors.h"

namespace {

using console::test::RunOnEe;
using vrk::Behavior;
using vrk::Creature;
using vrk::CreatureMessage;
using vrk::Symbol;
using vrk::Vector4;

class ScriptStateBehaviorTest : public ::testing::Test {
 protected:
  void SetUp() override { RunOnEe([this] { worldtest::EnterCreatureWorld(&frame_); }); }
  void TearDown() override { RunOnEe([] { worldtest::LeaveCreatureWorld(); }); }

  static Creature* Spawn(const char* name, const Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = Symbol(name);
    setup.position = at;
    return new Creature(setup);
  }
  static bool Send(Behavior* b, uint32_t id, float dt) {
    return b->HandleMessage(CreatureMessage(id, CreatureMessage::kModeTargeted, &dt));
  }

  uint32_t frame_ = 1;
};

TEST_F(ScriptStateBehaviorTest, TypeNames) {
  RunOnEe([] {
    const struct {
      vrk::BehaviorFactory factory;
      const char* name;
    } kCases[] = {{&vrk::WaitBehaviorFactory, "wait"},
                  {&vrk::PlayAnimationBehaviorFactory, "playanimation"},
                  {&vrk::FollowCreatureBehaviorFactory, "NO NAME"}};
    for (const auto& k : kCases) {
      Behavior* b = k.factory(nullptr);
      EXPECT_STREQ(b->GetTypeName().CStr(), k.name);
      delete b;
    }
  });
}

TEST_F(ScriptStateBehaviorTest, WaitIsDoneOnceItsTimeHasPassed) {
  RunOnEe([] {
    const struct {
      float seconds;
      int stepsToDone;  // of 0.5 s
    } kCases[] = {{0.0f, 1}, {1.0f, 2}, {1.2f, 3}};
    for (const auto& k : kCases) {
      Creature* c = Spawn("sleeper", Vector4(0, 0, 0, 1));
      Behavior* b = c->AddBehavior(&vrk::WaitBehaviorFactory, &k.seconds, nullptr, nullptr, nullptr);
      for (int i = 1; i <= k.stepsToDone; ++i) {
        EXPECT_FALSE(b->IsInactive()) << k.seconds << " before step " << i;
        EXPECT_TRUE(Send(b, vrk::kMsgProcess, 0.5f));
      }
      EXPECT_TRUE(b->IsInactive()) << k.seconds;
    }
  });
}

// A creature without an animation instance plays nothing: the state is done
// at its first step. Each step still measures how the creature moved, which
// the motion query reports with its place.
TEST_F(ScriptStateBehaviorTest, PlayAnimationWithoutAnimationIsDoneAndReportsMotion) {
  RunOnEe([] {
    Creature* c = Spawn("dancer", Vector4(1, 2, 3, 1));
    vrk::PlayAnimationParams params;
    params.name = vrk::String("dance");
    params.loops = -3;
    auto* b = static_cast<vrk::PlayAnimationBehavior*>(
        c->AddBehavior(&vrk::PlayAnimationBehaviorFactory, &params, nullptr, nullptr, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetLoopsLeft(), 0) << "a negative count plays until stopped";
    EXPECT_FALSE(b->IsAnimationRunning());
    EXPECT_TRUE(Send(b, vrk::kMsgProcess, 0.5f));
    EXPECT_TRUE(b->IsInactive());

    c->SetPosition(Vector4(3, 2, 3, 1));
    EXPECT_TRUE(Send(b, vrk::kMsgProcess, 0.5f));
    vrk::MotionQueryPayload motion;
    EXPECT_TRUE(b->HandleMessage(CreatureMessage(vrk::kMsgMotionQuery, CreatureMessage::kModeTargeted, &motion)));
    EXPECT_FLOAT_EQ(motion.position.x, 3.0f);
    EXPECT_FLOAT_EQ(motion.linearVelocity.x, 4.0f);
    EXPECT_FLOAT_EQ(motion.linearVelocity.y, 0.0f);
    // Standing still since: no velocity at the next step.
    EXPECT_TRUE(Send(b, vrk::kMsgProcess, 0.5f));
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 0.0f);
  });
}

// The rider sits at the mount's node moved by the offset in the node's
// frame and turned by the rotation; once the mount is gone it stays put.
TEST_F(ScriptStateBehaviorTest, TrackedCreatureCarriesTheRiderUntilItIsGone) {
  RunOnEe([] {
    Creature* mount = Spawn("mount", Vector4(10, 0, 0, 1));
    mount->SetOrientation(Vector4(0, 0, 1.5707964f, 0));  // facing +y
    Creature* rider = Spawn("rider", Vector4(0, 0, 0, 1));
    vrk::FollowCreatureParams params;
    params.creature = mount;
    params.offset = Vector4(2, 0, 1, 0);
    params.rotation = Vector4(0, 0, 1.5707964f, 0);
    Behavior* b = rider->AddBehavior(&vrk::FollowCreatureBehaviorFactory, &params, nullptr, nullptr, nullptr);
    EXPECT_NE(rider->GetStateWord() & Creature::kEndOfTickHook, 0u);
    EXPECT_TRUE(Send(b, vrk::kMsgEndOfTick, 0.1f));
    EXPECT_NEAR(rider->GetPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(rider->GetPosition().y, 2.0f, 1e-4f);
    EXPECT_NEAR(rider->GetPosition().z, 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(rider->GetOrientation().z), 3.1415927f, 2e-4f) << "a half turn: the mount's and its own";

    delete mount;
    EXPECT_TRUE(Send(b, vrk::kMsgEndOfTick, 0.1f));
    EXPECT_NEAR(rider->GetPosition().y, 2.0f, 1e-4f);

    Behavior* bare = Spawn("walker", Vector4(0, 0, 0, 1))->AddBehavior(&vrk::FollowCreatureBehaviorFactory, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(bare->IsInactive()) << "without parameters it is done at once";
  });
}

}  // namespace
