// Message delivery to a creature: who receives a message in each dispatch
// mode and in what order, what stops it, the engine's pre-handling and
// default handling, handlers that change the chain under the walk, and the
// timed tracks that the process message advances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BehaviorRecorder.h"
#include "world/creatures/CreatureDispatch.h"
#include "world/creatures/CreatureMessage.h"

namespace {

using behavior_test::Log;
using behavior_test::MakeRecorder;
using behavior_test::Receivers;
using behavior_test::RecorderParams;
using behavior_test::Spawn;
using vrk::Creature;
using vrk::CreatureMessage;

// A game message (class 7) that nothing in the engine handles.
constexpr uint32_t kGameMessage = 0x70001;

// Main behaviour M with the states behind it, in chain order.
Creature* SpawnChain(const std::vector<RecorderParams>& chain) {
  Creature* creature = Spawn(&chain[0]);
  vrk::Behavior* link = creature->GetMainBehavior();
  for (size_t i = 1; i < chain.size() && link != nullptr; ++i) link = link->SetState(&MakeRecorder, &chain[i]);
  Log().clear();
  return creature;
}

RecorderParams R(char tag, bool answer = false, bool inactive = false) {
  RecorderParams p;
  p.tag = tag;
  p.answer = answer;
  p.inactive = inactive;
  return p;
}

using DispatchTest = behavior_test::CreatureTest;

TEST_F(DispatchTest, EachModeReachesItsReceiversInOrderUntilTheChainStops) {
  struct Case {
    const char* what;
    std::vector<RecorderParams> chain;
    int32_t mode;
    std::string receivers;
    bool handled;
  };
  const std::vector<Case> cases = {
      {"mode 1: every active behaviour, head first", {R('M'), R('A'), R('B')}, 1, "MAB", false},
      {"mode 1: an answer does not stop the others", {R('M', true), R('A'), R('B')}, 1, "MAB", true},
      {"mode 1: the last one's answer counts", {R('M'), R('A'), R('B', true)}, 1, "MAB", true},
      {"mode 1: an inactive state ends the walk", {R('M'), R('A', false, true), R('B')}, 1, "M", false},
      {"mode 1: an inactive head reaches nobody", {R('M', true, true), R('A', true)}, 1, "", false},
      {"mode 0: deepest first, back to the head", {R('M'), R('A'), R('B')}, 0, "BAM", false},
      {"mode 0: the deepest answer stops it", {R('M', true), R('A', true), R('B', true)}, 0, "B", true},
      {"mode 0: a middle answer stops it", {R('M', true), R('A', true), R('B')}, 0, "BA", true},
      {"mode 0: only the head answers", {R('M', true), R('A'), R('B')}, 0, "BAM", true},
      {"mode 0: the active run ends at an inactive state", {R('M'), R('A'), R('B', true, true)}, 0, "AM", false},
      {"mode 0: a lone main behaviour", {R('M', true)}, 0, "M", true},
      {"mode 2 delivers nothing", {R('M', true), R('A', true)}, 2, "", false},
      {"a negative mode delivers nothing", {R('M', true), R('A', true)}, -1, "", false},
  };
  console::test::RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Creature* creature = SpawnChain(c.chain);
      EXPECT_EQ(creature->SendMessage(CreatureMessage(kGameMessage, c.mode)), c.handled);
      EXPECT_EQ(Receivers(), c.receivers);
      delete creature;
      Log().clear();
    }
  });
}

TEST_F(DispatchTest, ATargetedMessageIsOfferedAlongAtMostTwelveBehaviours) {
  console::test::RunOnEe([] {
    std::vector<RecorderParams> chain;
    for (char tag : std::string("abcdefghijklmn")) chain.push_back(R(tag));
    Creature* creature = SpawnChain(chain);
    EXPECT_FALSE(creature->SendMessage(CreatureMessage(kGameMessage, CreatureMessage::kModeTargeted)));
    EXPECT_EQ(Receivers(), "lkjihgfedcba");
    Log().clear();
    // The broadcast mode follows the whole chain.
    creature->SendMessage(CreatureMessage(kGameMessage, CreatureMessage::kModeAll));
    EXPECT_EQ(Receivers(), "abcdefghijklmn");
    delete creature;
  });
}

TEST_F(DispatchTest, DeliveryStagesFollowTheMessageClass) {
  // 0x30012 and 0x70012 share their number: only the engine's class reaches
  // the default handling, which takes the creature out of the world.
  struct Case {
    const char* what;
    uint32_t id;
    bool behaviourAnswers;
    bool handled;
    bool outOfWorld;
  };
  const Case cases[] = {
      {"engine message nobody handles: default handling", vrk::kMsgOutOfWorld, false, true, true},
      {"engine message a behaviour handles: no default", vrk::kMsgOutOfWorld, true, true, false},
      {"game message nobody handles: nothing", 0x70012, false, false, false},
      {"game message a behaviour handles", 0x70012, true, true, false},
      {"plain number nobody handles", 0x00012, false, false, false},
  };
  console::test::RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RecorderParams main = R('M', c.behaviourAnswers);
      Creature* creature = Spawn(&main);
      vrk::OutOfWorldPayload payload{1};
      EXPECT_EQ(creature->SendMessage(CreatureMessage(c.id, CreatureMessage::kModeTargeted, &payload)), c.handled);
      EXPECT_EQ(Receivers(), "M");
      EXPECT_EQ((creature->GetStateWord() & Creature::kOutOfWorld) != 0, c.outOfWorld);
      delete creature;
      Log().clear();
    }
  });
}

TEST_F(DispatchTest, AnUninitialisedCreatureGetsNothing) {
  console::test::RunOnEe([] {
    RecorderParams main = R('M', true);
    Creature* creature = Spawn(&main, /*defer=*/true);
    vrk::OutOfWorldPayload payload{1};
    for (uint32_t id : {kGameMessage, vrk::kMsgOutOfWorld, vrk::kMsgProcess}) {
      EXPECT_FALSE(creature->SendMessage(CreatureMessage(id, CreatureMessage::kModeAll, &payload)));
    }
    EXPECT_EQ(creature->GetStateWord() & Creature::kOutOfWorld, 0u);
    creature->Initialise(vrk::StateReader::Empty());
    Log().clear();
    EXPECT_TRUE(creature->SendMessage(CreatureMessage(kGameMessage, CreatureMessage::kModeAll)));
    EXPECT_EQ(Receivers(), "M");
    delete creature;
  });
}

// A track that counts its updates and finishes after a set number.
class CountingTrack : public vrk::TimedTrack {
 public:
  CountingTrack(int32_t id, int runs, int* deleted, float* total = nullptr)
      : TimedTrack(id), runs_(runs), deleted_(deleted), total_(total) {}
  ~CountingTrack() override { ++*deleted_; }
  void Update(float step) override {
    ++updates;
    if (total_) *total_ += step;
    if (onUpdate) onUpdate();
  }
  bool IsFinished() const override { return updates >= runs_; }
  int updates = 0;
  std::function<void()> onUpdate;

 private:
  int runs_;
  int* deleted_;
  float* total_;
};

TEST_F(DispatchTest, TheProcessMessageRunsOncePerFrame) {
  console::test::RunOnEe([this] {
    RecorderParams main = R('M', true);
    // A behaviour that asks for the process message again from inside it:
    // the creature is stamped before its behaviours run.
    int nested = 0;
    main.onMessage = [&nested](vrk::Behavior& self, const CreatureMessage& m) {
      if (m.GetId() != vrk::kMsgProcess || nested++ > 0) return;
      float step = 0.5f;
      EXPECT_TRUE(self.GetOwner()->SendMessage(CreatureMessage(vrk::kMsgProcess, 1, &step)));
    };
    Creature* creature = Spawn(&main);
    int deleted = 0;
    float total = 0.0f;
    creature->AddTimedTrack(new CountingTrack(1, 100, &deleted, &total), false);
    float step = 0.25f;
    const CreatureMessage process(vrk::kMsgProcess, CreatureMessage::kModeAll, &step);
    EXPECT_TRUE(creature->SendMessage(process));
    EXPECT_TRUE(creature->SendMessage(process));  // same frame: stopped before the behaviours
    EXPECT_EQ(Receivers(), "M");
    EXPECT_EQ(total, 0.25f);
    EXPECT_EQ(creature->GetLastProcessedFrame(), frame_);
    ++frame_;
    EXPECT_TRUE(creature->SendMessage(process));
    EXPECT_EQ(Receivers(), "MM");
    EXPECT_EQ(total, 0.5f);
    EXPECT_EQ(creature->GetLastProcessedFrame(), frame_);
    delete creature;  // its track counts into this frame's variables
    EXPECT_EQ(deleted, 1);
  });
}

TEST_F(DispatchTest, MessageHooksChooseTheFrameMessagesACreatureGets) {
  struct Case {
    const char* what;
    std::vector<const char*> enable;
    std::vector<const char*> disable;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"the process hook of birth", {}, {}, {"M:msg:3001B"}},
      {"both hooks: process, then end of tick", {"end_of_tick_process_msg"}, {}, {"M:msg:3001B", "M:msg:3000C"}},
      {"end of tick only", {"end_of_tick_process_msg"}, {"process_msg"}, {"M:msg:3000C"}},
      {"no hooks", {}, {"process_msg"}, {}},
      {"a name that is no hook changes nothing", {"jump_msg"}, {"jump_msg"}, {"M:msg:3001B"}},
      {"disabled and enabled again", {"process_msg"}, {"process_msg"}, {"M:msg:3001B"}},
  };
  console::test::RunOnEe([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RecorderParams main = R('M');
      Creature* creature = Spawn(&main);
      for (const char* hook : c.disable) creature->DisableMessageHook(vrk::Symbol(hook));
      for (const char* hook : c.enable) creature->EnableMessageHook(vrk::Symbol(hook));
      Log().clear();
      ++frame_;
      vrk::PrepareCreaturesForTick(1, 1.0f / 60.0f);
      vrk::ProcessCreatures();
      vrk::EndOfTickCreatures();
      EXPECT_EQ(Log(), c.messages);
      delete creature;
      Log().clear();
    }
  });
}

TEST_F(DispatchTest, ResetRebuildsTheBehavioursWithReplacedParameters) {
  console::test::RunOnEe([] {
    RecorderParams first = R('F');
    RecorderParams second = R('S');
    Creature* creature = Spawn(&first);
    creature->GetMainBehavior()->SetState(&MakeRecorder, &second);
    Log().clear();
    // Without a payload the parameters stay.
    EXPECT_TRUE(creature->SendMessage(CreatureMessage(vrk::kMsgReset, CreatureMessage::kModeTargeted)));
    // Deepest state first; the old objects are freed when the delivery
    // returns.
    EXPECT_EQ(Log(), (std::vector<std::string>{"S:msg:30015", "F:msg:30015", "S:shutdown", "F:shutdown", "F:init",
                                               "F:restore", "S:delete", "F:delete"}));
    auto mainTag = [creature] { return static_cast<behavior_test::Recorder*>(creature->GetMainBehavior())->tag_; };
    // With replace, the new main behaviour starts from the new parameters;
    // a payload without replace keeps them.
    vrk::ResetPayload keep{0, &second};
    EXPECT_TRUE(creature->SendMessage(CreatureMessage(vrk::kMsgReset, CreatureMessage::kModeTargeted, &keep)));
    EXPECT_EQ(mainTag(), 'F');
    vrk::ResetPayload replace{1, &second};
    EXPECT_TRUE(creature->SendMessage(CreatureMessage(vrk::kMsgReset, CreatureMessage::kModeTargeted, &replace)));
    EXPECT_EQ(mainTag(), 'S');
    EXPECT_EQ(creature->GetMainBehavior()->GetNext(), nullptr);
    EXPECT_TRUE(creature->IsInitialised());
    delete creature;
  });
}

TEST_F(DispatchTest, HandlersMayDestroyBehavioursTheWalkStillHolds) {
  console::test::RunOnEe([] {
    // Mode 0: the deepest state replaces the main behaviour's states
    // (itself among them); the destroyed middle state is skipped.
    {
      RecorderParams fresh = R('C');
      std::vector<RecorderParams> chain = {R('M'), R('A'), R('B')};
      chain[2].onMessage = [&fresh](vrk::Behavior& self, const CreatureMessage&) {
        self.GetOwner()->GetMainBehavior()->SetState(&MakeRecorder, &fresh);
      };
      Creature* creature = SpawnChain(chain);
      EXPECT_FALSE(creature->SendMessage(CreatureMessage(kGameMessage, CreatureMessage::kModeTargeted)));
      EXPECT_EQ(Receivers(), "BM");
      // Freed only once the delivery returned.
      EXPECT_EQ(Log(), (std::vector<std::string>{"B:msg:70001", "B:shutdown", "A:shutdown", "C:init", "C:restore",
                                                 "M:msg:70001", "B:delete", "A:delete"}));
      EXPECT_EQ(creature->GetMainBehavior()->GetNext()->GetNext(), nullptr);
      delete creature;
      Log().clear();
    }
    // Mode 1: the head resets its own creature; the walk ends there and the
    // rebuilt chain is not walked by this delivery.
    {
      std::vector<RecorderParams> chain = {R('M'), R('A')};
      chain[0].onMessage = [](vrk::Behavior& self, const CreatureMessage& m) {
        if (m.GetId() == kGameMessage) self.GetOwner()->SendMessage(CreatureMessage(vrk::kMsgReset, 0));
      };
      Creature* creature = SpawnChain(chain);
      EXPECT_FALSE(creature->SendMessage(CreatureMessage(kGameMessage, CreatureMessage::kModeAll)));
      // The game message, then the reset (deepest first); the old head is
      // dying when its handler returns, so A never gets the game message.
      EXPECT_EQ(Receivers(), "MAM");
      ASSERT_NE(creature->GetMainBehavior(), nullptr);
      EXPECT_EQ(creature->GetMainBehavior()->GetNext(), nullptr);
      EXPECT_EQ(Log().back(), "M:delete");
      delete creature;
    }
  });
}

TEST_F(DispatchTest, TimedTracksReplaceByIdAndLeaveWhenFinished) {
  console::test::RunOnEe([] {
    Creature* creature = Spawn(nullptr);
    int deleted = 0;
    auto* a = new CountingTrack(0, 1, &deleted);
    auto* b = new CountingTrack(3, 3, &deleted);
    auto* c = new CountingTrack(0, 5, &deleted);
    auto* d = new CountingTrack(3, 2, &deleted);
    creature->AddTimedTrack(a, false);
    creature->AddTimedTrack(b, false);
    creature->AddTimedTrack(c, false);  // replaces a in its place
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(creature->GetTimedTrackCount(), 2);
    EXPECT_EQ(creature->FindTimedTrack(0), c);
    creature->AddTimedTrack(c, false);  // already there: nothing
    creature->AddTimedTrack(d, true);   // a duplicate goes to the front
    EXPECT_EQ(creature->GetTimedTrackCount(), 3);
    EXPECT_EQ(creature->FindTimedTrack(3), d);
    creature->AddTimedTrack(nullptr, false);
    EXPECT_EQ(creature->GetTimedTrackCount(), 3);

    // Finished tracks go after the walk that finished them.
    const int expectedCount[] = {3, 2, 1, 1, 0};
    for (int tick = 0; tick < 5; ++tick) {
      creature->TickTimedTracks(0.1f);
      EXPECT_EQ(creature->GetTimedTrackCount(), expectedCount[tick]) << "tick " << tick;
    }
    EXPECT_EQ(deleted, 4);
    // Tracks still held go with the creature.
    creature->AddTimedTrack(new CountingTrack(1, 9, &deleted), false);
    delete creature;
    EXPECT_EQ(deleted, 5);
  });
}

TEST_F(DispatchTest, ATrackMayReplaceOrDropTracksWhileTheyAreTicked) {
  console::test::RunOnEe([] {
    Creature* creature = Spawn(nullptr);
    int deleted = 0;
    auto* first = new CountingTrack(7, 100, &deleted);
    auto* second = new CountingTrack(8, 100, &deleted);
    creature->AddTimedTrack(second, false);
    creature->AddTimedTrack(first, false);  // list: first, second
    auto* replacement = new CountingTrack(8, 100, &deleted);
    first->onUpdate = [&] { creature->AddTimedTrack(replacement, false); };
    creature->TickTimedTracks(0.1f);
    // second left the list before the walk reached it and was freed after.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(creature->FindTimedTrack(8), replacement);
    EXPECT_EQ(replacement->updates, 1);
    first->onUpdate = [&] { creature->DeleteTimedTracks(); };
    creature->TickTimedTracks(0.1f);
    EXPECT_EQ(creature->GetTimedTrackCount(), 0);
    EXPECT_EQ(deleted, 3);
    delete creature;
  });
}

}  // namespace
