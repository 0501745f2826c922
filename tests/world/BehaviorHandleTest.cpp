// The script handle of a behaviour (its task): alive while the behaviour
// runs, empty once the behaviour is gone however it went, and killing it
// destroys the behaviour with its state chain and tells the script object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BehaviorRecorder.h"
#include "world/scripts/ScriptObjects.h"

namespace {

using behavior_test::Log;
using behavior_test::MakeRecorder;
using behavior_test::RecorderParams;
using behavior_test::Spawn;
using vrk::Behavior;

using BehaviorHandleTest = behavior_test::CreatureTest;

RecorderParams Tag(char tag) {
  RecorderParams p;
  p.tag = tag;
  return p;
}

TEST_F(BehaviorHandleTest, KillDestroysTheBehaviourAndItsStatesAndLeavesTheHandleEmpty) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = Spawn(nullptr);
    auto* script = new vrk::CreatureScriptObject(nullptr);
    script->SetOwner(creature);
    RecorderParams top = Tag('T'), state = Tag('U');
    Behavior* started = script->StartBehavior(&MakeRecorder, &top);
    ASSERT_NE(started, nullptr);
    started->SetState(&MakeRecorder, &state);
    vrk::BehaviorTask* handle = vrk::MakeBehaviorTask(started);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->IsRunning());

    Log().clear();
    handle->Kill();
    EXPECT_EQ(Log(), (std::vector<std::string>{"U:shutdown", "U:delete", "T:shutdown", "T:delete"}));
    EXPECT_TRUE(script->GetStartedBehaviors().empty()) << "the script object dropped it";
    EXPECT_EQ(handle->GetBehavior(), nullptr);
    EXPECT_FALSE(handle->IsRunning());
    Log().clear();
    handle->Kill();
    EXPECT_TRUE(Log().empty()) << "an empty handle kills nothing";
    delete handle;
    delete script;
    delete creature;
  });
}

TEST_F(BehaviorHandleTest, AHandleOutlivesABehaviourItsCreatureDestroyed) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = Spawn(nullptr);
    RecorderParams p = Tag('B');
    Behavior* behavior = creature->AddBehavior(&MakeRecorder, &p, nullptr, nullptr, nullptr);
    ASSERT_NE(behavior, nullptr);
    vrk::BehaviorTask* handle = vrk::MakeBehaviorTask(behavior);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(behavior->GetTask(), handle) << "linked both ways";
    Log().clear();
    delete creature;
    EXPECT_EQ(Log(), (std::vector<std::string>{"B:shutdown", "B:delete"}));
    EXPECT_EQ(handle->GetBehavior(), nullptr);
    EXPECT_FALSE(handle->IsRunning());
    handle->Kill();
    delete handle;
  });
}

TEST_F(BehaviorHandleTest, AHandleCollectedFirstLeavesItsBehaviourRunning) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = Spawn(nullptr);
    auto* script = new vrk::CreatureScriptObject(nullptr);
    script->SetOwner(creature);
    RecorderParams p = Tag('K');
    Behavior* started = script->StartBehavior(&MakeRecorder, &p);
    ASSERT_NE(started, nullptr);
    vrk::BehaviorTask* handle = vrk::MakeBehaviorTask(started);
    ASSERT_NE(handle, nullptr);
    Log().clear();
    delete handle;  // as the collector frees a handle nobody keeps
    EXPECT_TRUE(Log().empty()) << "the behaviour was not shut down";
    ASSERT_EQ(script->GetStartedBehaviors().size(), 1u);
    EXPECT_EQ(script->GetStartedBehaviors().front(), started);
    EXPECT_EQ(started->GetTask(), nullptr) << "it no longer points at the freed handle";
    // A new handle can be made for it, and it still stops it.
    vrk::BehaviorTask* again = vrk::MakeBehaviorTask(started);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsRunning());
    again->Kill();
    EXPECT_EQ(Log(), (std::vector<std::string>{"K:shutdown", "K:delete"}));
    EXPECT_FALSE(again->IsRunning());
    delete again;
    delete script;
    delete creature;
  });
}

}  // namespace
