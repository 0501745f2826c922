// The decision rules of the AI's smaller behaviours, as tables: how a
// conversation turns and steps through its talking sequence, when a stalk
// re-plans, what a watch fidgets with, where a follow goes after a child,
// when a service target still has room, and how close a shot passed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Symbol.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/Conversation.h"
#include "sp/ai/Follow.h"
#include "sp/ai/HuntStates.h"
#include "sp/ai/NearMiss.h"
#include "sp/ai/Panic.h"
#include "sp/ai/Service.h"
#include "sp/ai/Watch.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

TEST(AIRules, AConversationTurnsFastOverAQuarterTurnAndSlowlyBelowIt) {
  struct Case {
    float current, wanted, dt, expected;
  };
  constexpr float kPi = 3.1415927f;
  const Case cases[] = {
      {0.0f, 1.0f, 0.1f, kPi * 0.1f},               // 1 rad off: pi rad/s
      {0.0f, 0.5f, 0.1f, 0.031415927f},             // 0.5 rad off: 0.314 rad/s
      {0.0f, -1.0f, 0.1f, -kPi * 0.1f},             // the other way
      {0.0f, 0.01f, 0.1f, 0.01f},                   // within a step: there
      {3.0f, -3.0f, 1.0f, -2.0f * kPi + 3.0f + 0.28318548f},  // across pi the short way (slowly)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.wanted));
    EXPECT_NEAR(std::remainder(sp::Conversation::TurnHeading(c.current, c.wanted, c.dt) - c.expected, 2.0f * kPi),
                0.0f, 1e-4f);
  }
}

TEST(AIRules, ATalkingSequenceSkipsEntriesWithoutANameOrPasses) {
  RunOnEe([] {
  sp::TalkEntry entries[5];
  entries[0].name = vrk::Symbol("talk_normal");
  entries[0].repeats = 2;
  entries[1].name = vrk::Symbol("talk_negative");
  entries[1].repeats = 0;  // no passes: skipped
  entries[2].repeats = 3;  // no name: skipped
  entries[3].name = vrk::Symbol("talk_confident");
  entries[3].repeats = 1;
  const sp::TalkSequence sequence{4, entries};
  uint8_t next = 99;
  ASSERT_TRUE(sp::Conversation::NextEntry(sequence, true, 0, next));
  EXPECT_EQ(next, 0);
  ASSERT_TRUE(sp::Conversation::NextEntry(sequence, false, 0, next));
  EXPECT_EQ(next, 3);
  EXPECT_FALSE(sp::Conversation::NextEntry(sequence, false, 3, next));
  EXPECT_FALSE(sp::Conversation::NextEntry(sp::TalkSequence{}, true, 0, next));
  sp::TalkEntry empty[1];
  EXPECT_FALSE(sp::Conversation::NextEntry(sp::TalkSequence{1, empty}, true, 0, next));
  });
}

TEST(AIRules, AStalkReplansAfterHalfASecondOfMovementOrEveryThreeSeconds) {
  struct Case {
    float timer, moved;
    bool replans;
  };
  for (const Case c : {Case{0.4f, 100.0f, false}, Case{0.6f, 40.0f, true}, Case{0.6f, 30.0f, false},
                       Case{2.9f, 35.9f, false}, Case{3.1f, 0.0f, true}}) {
    SCOPED_TRACE(std::to_string(c.timer) + " s, moved " + std::to_string(c.moved));
    EXPECT_EQ(sp::Stalk::ShouldReplan(c.timer, c.moved * c.moved), c.replans);
  }
  EXPECT_EQ(sp::Stalk::ResultOf(nullptr), sp::Stalk::kNotStalk);
}

TEST(AIRules, AWatchFidgetsOnlyForSideTwo) {
  const char* idle[] = {"action_point", "action_point", "idle_fingers", "idle", "idle"};
  for (uint32_t r = 0; r < 10; ++r) {
    EXPECT_STREQ(sp::Watch::IdleFor(2, r), idle[r % 5]) << r;
    EXPECT_STREQ(sp::Watch::IdleFor(3, r), "idle") << r;
  }
  const char* variety[] = {"idle_fingers", "idle_hips", "idle_look", "talk_normal", "talk_confident", "talk_negative"};
  for (uint32_t r = 0; r < 36; ++r) {
    EXPECT_STREQ(sp::Watch::IdleVarietyFor(2, r), r % 18 < 6 ? variety[r % 18] : "idle") << r;
    EXPECT_STREQ(sp::Watch::IdleVarietyFor(5, r), "idle") << r;
  }
}

TEST(AIRules, AFollowMovesOnWhenItsChildEnds) {
  using F = sp::Follow;
  struct Case {
    int32_t state;
    bool failed;
    int32_t next;
  };
  for (const Case c : {Case{F::kBirth, false, F::kChase}, Case{F::kChase, false, F::kIdle},
                       Case{F::kChase, true, F::kIdleError}, Case{F::kIdleTurn, false, F::kIdle},
                       Case{F::kIdleError, false, F::kIdle}, Case{F::kIdle, false, F::kIdle}}) {
    SCOPED_TRACE(F::StateName(c.state));
    EXPECT_EQ(F::AfterChild(c.state, c.failed), c.next);
  }
  EXPECT_STREQ(F::StateName(7), "ERROR");
  EXPECT_STREQ(F::StateName(-1), "ERROR");
  EXPECT_STREQ(sp::Service::StateName(4), "FINISH");
  EXPECT_STREQ(sp::Service::StateName(5), "ERROR");
}

TEST(AIRules, AServiceTargetNeedsMoreThanAThousandthOfRoom) {
  struct Case {
    float maximum, current;
    bool room;
  };
  for (const Case c : {Case{100.0f, 99.9995f, false}, Case{100.0f, 99.99f, true}, Case{100.0f, 100.0f, false},
                       Case{50.0f, 20.0f, true}, Case{0.0f, 0.0f, false}}) {
    EXPECT_EQ(sp::Service::HasRoom(c.maximum, c.current), c.room) << c.maximum << " " << c.current;
  }
  // A target is never served for a server that is not an AI.
  EXPECT_FALSE(sp::NeedsService(nullptr, nullptr));
}

TEST(AIRules, AShotPassesAtItsNearestPointToTheBody) {
  struct Case {
    vrk::Vector3 point, a, b;
    float distance;
  };
  const Case cases[] = {
      {{30, 0, 0}, {0, -200, 0}, {0, 1000, 0}, 30.0f},   // beside the line
      {{0, -300, 0}, {0, -200, 0}, {0, 1000, 0}, 100.0f},  // behind the shooter
      {{0, 1100, 40}, {0, -200, 0}, {0, 1000, 0}, std::sqrt(100.0f * 100.0f + 40.0f * 40.0f)},  // past the end
      {{3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5.0f},  // a shot of no length
  };
  for (const Case& c : cases) EXPECT_NEAR(sp::DistanceToSegment(c.point, c.a, c.b), c.distance, 1e-3f);
}

TEST(AIRules, TheNewBehavioursAreFoundByTypeName) {
  RunOnEe([] {
  for (const char* name : {"ReactToNearMiss", "stalk", "watch", "conversation", "follow", "service", "chase", "hunt",
                           "investigatepos_toplevel", "civilian_panic", "panic"}) {
    SCOPED_TRACE(name);
    const vrk::BehaviorFactory factory = sp::FindAIBehavior(name);
    ASSERT_NE(factory, nullptr);
    vrk::Behavior* made = factory(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeName().Compare(name), 0);
    EXPECT_EQ(sp::AIClassOf(made), factory);
    delete made;
  }
  });
}

TEST(AIChase, TheDrawIsCutShortOnlyForANearFastTargetOrASkippedStep) {
  struct Case {
    const char* what;
    bool skipped;
    float distance, moved, lastStep;
    bool replan;
  };
  const Case cases[] = {
      {"a target that teleports near", false, 50.0f, 400.0f, 0.1f, true},
      {"near but slow", false, 50.0f, 10.0f, 0.1f, false},
      {"exactly 180 away never starts early", false, 180.0f, 400.0f, 0.1f, false},
      {"far and fast", false, 500.0f, 400.0f, 0.1f, false},
      {"exactly 150 per second is not faster", false, 50.0f, 15.0f, 0.1f, false},
      {"no last step to measure by", false, 50.0f, 400.0f, 0.0f, false},
      {"a skipped step re-plans whatever the target does", true, 500.0f, 0.0f, 0.1f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sp::Chase::ReplanNeeded(c.skipped, c.distance, c.moved, c.lastStep), c.replan);
  }
}

TEST(AIPanic, OnlyTheAlarmingKindsWithinTheirLoudnessRadiusRestartTheCalmTime) {
  // The body section's hearing radii: loudest class (0) 10, class 1 20,
  // class 2 30.
  uint8_t body[0x74] = {};
  const float radii[3] = {30.0f, 20.0f, 10.0f};  // at 0x68, 0x6C, 0x70
  std::memcpy(body + 0x68, radii, sizeof radii);
  struct Case {
    int32_t kind;
    float distance;
    bool alarming;
  };
  const Case cases[] = {
      {7, 9.0f, true},    {7, 10.0f, false},  // a shot: class 0
      {15, 29.0f, true},  {15, 31.0f, false},  // an impact: class 2
      {1, 19.0f, true},   {26, 21.0f, false},  // class 1
      {8, 1.0f, false},                        // a loud shot is not in the list
      {17, 1.0f, false},                       // nor a footstep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.distance));
    EXPECT_EQ(sp::CivilianPanic::Alarming(c.kind, c.distance, body), c.alarming);
  }
}

}  // namespace
