// The rules of the reactions to what happens to an AI creature from outside,
// as tables: where a pushed creature steps to, how long a stun lasts, which
// points along a route an ambush may watch, how dropped items are thrown
// and which dropped weapon goes when too many lie about.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../planner/PlanFixtures.h"
#include "game/objects/DamageMessages.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/Ambush.h"
#include "sp/ai/Conversation.h"
#include "sp/ai/ItemDrops.h"
#include "sp/ai/Reactions.h"

namespace {

using vrk::Vector3;

int16_t NodeAt(const PlanNodeDatabase& db, float x, float y) {
  for (int32_t n = 0; n < db.GetNodeCount(); ++n)
    if (db.Node(n).x == static_cast<int16_t>(x) && db.Node(n).y == static_cast<int16_t>(y)) return static_cast<int16_t>(n);
  return -1;
}

TEST(AIOutside, ThePushedCreatureStepsToTheFreeNodeFarthestFromThePusherWithin60Degrees) {
  RunOnEe([] {
    tools::PlanText text;
    std::string why;
    // A 5 x 5 grid 60 apart round the origin (each node linked to its four
    // neighbours), the creature on its middle node.
    ASSERT_TRUE(tools::ParsePlanText("grid 5 5 -120,-120,0 60\n", text, why)) << why;
    PlanRegion* plan = plantest::LoadPlan(text.image);
    ASSERT_NE(plan, nullptr);
    PlanNodeDatabase& db = *plan->GetDatabase();
    const int16_t middle = NodeAt(db, 0, 0);
    ASSERT_GE(middle, 0);
    const Vector3 at(0.0f, 0.0f, 0.0f);
    struct Case {
      const char* what;
      Vector3 pusher;
      float x, y;  // the node expected (-1000: none)
    };
    const Case cases[] = {
        {"pushed from the south: straight north", Vector3(0, -30, 0), 0, 60},
        {"pushed from the east: straight west", Vector3(30, 0, 0), -60, 0},
        {"from west-south-west: east (north is 63 degrees off)", Vector3(-40, -20, 0), 60, 0},
        {"the pusher on the creature: nowhere", Vector3(0, 0, 0), -1000, -1000},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const int16_t node = sp::GetPushed::ChooseNode(db, middle, 0, at, c.pusher);
      EXPECT_EQ(node, c.x < -999.0f ? -1 : NodeAt(db, c.x, c.y));
    }
    // A reserved node is not stepped to; the ones beside it are 90 degrees
    // off: the creature only shrugs.
    const int16_t north = NodeAt(db, 0, 60);
    db.SetFlags(north, static_cast<uint16_t>(db.GetFlags(north) | sp::GetPushed::kReserved));
    EXPECT_EQ(sp::GetPushed::ChooseNode(db, middle, 0, at, Vector3(0, -30, 0)), -1);
    plan->Release();
  });
}

TEST(AIOutside, AStunIsCutToTheLongestStunAndAFurtherOneProlongsItUpToThatOnly) {
  // A 10-second flash with a longest stun of 6 and an extra of 0.5 .. 1.0.
  EXPECT_FLOAT_EQ(sp::Stunned::FirstTime(10.0f, 6.0f, 0.5f, 1.0f, 0.0f), 6.5f);
  EXPECT_FLOAT_EQ(sp::Stunned::FirstTime(10.0f, 6.0f, 0.5f, 1.0f, 0.999f), 6.9995f);
  EXPECT_FLOAT_EQ(sp::Stunned::FirstTime(2.0f, 6.0f, 0.5f, 1.0f, 0.5f), 2.75f) << "a short stun is not cut";
  // 3 more seconds at 5.5 left: 6; 0.2 more at 1: 1.2.
  EXPECT_FLOAT_EQ(sp::Stunned::Prolonged(5.5f, 3.0f, 6.0f), 6.0f);
  EXPECT_FLOAT_EQ(sp::Stunned::Prolonged(1.0f, 0.2f, 6.0f), 1.2f);
}

TEST(AIOutside, AnAmbushWatchesRoutePointsSpacedApartWithinItsReach) {
  const Vector3 eye(0.0f, 0.0f, 0.0f);
  struct Case {
    const char* what;
    std::vector<Vector3> route;
    float spacing, reach;
    std::vector<float> ys;  // the candidates' y, in route order
  };
  const Case cases[] = {
      {"every 60 along a straight route, spaced 100",
       {Vector3(0, 0, 0), Vector3(0, 60, 0), Vector3(0, 120, 0), Vector3(0, 180, 0), Vector3(0, 240, 0)},
       100.0f, 1000.0f, {0.0f, 120.0f, 240.0f}},
      {"all within the spacing of the first: one",
       {Vector3(0, 0, 0), Vector3(0, 20, 0), Vector3(0, 40, 0)}, 60.0f, 1000.0f, {0.0f}},
      {"beyond the reach: left out",
       {Vector3(0, 0, 0), Vector3(0, 100, 0), Vector3(0, 200, 0), Vector3(0, 300, 0)}, 50.0f, 210.0f,
       {0.0f, 100.0f, 200.0f}},
      {"no route points: none", {}, 50.0f, 1000.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vector3> got = sp::Ambush::CollectCandidates(c.route, eye, 60.0f, c.spacing, c.reach);
    ASSERT_EQ(got.size(), c.ys.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i].y, c.ys[i]);
  }
}

TEST(AIOutside, ADroppedItemRisesToItsApexAndLeavesInTheDirectionItsIndexGives) {
  constexpr float kPi = 3.1415927f;
  // The apex: v^2 / 2g above the start.
  for (float apex : {0.0f, 10.0f, 40.0f}) {
    const Vector3 v = sp::DropVelocity(20.0f, apex, 100.0f, 0.0f, true);
    EXPECT_NEAR(v.z * v.z / (2.0f * sp::kDropGravity), apex, 1e-3f);
  }
  // Three items a third of a turn apart; one alone only goes up; a start
  // height of 0 gives no horizontal speed rather than a division by zero.
  const Vector3 first = sp::DropVelocity(20.0f, 10.0f, 100.0f, 0.0f, true);
  const Vector3 second = sp::DropVelocity(20.0f, 10.0f, 100.0f, 2.0f * kPi / 3.0f, true);
  EXPECT_NEAR(std::atan2(second.y, second.x) - std::atan2(first.y, first.x), 2.0f * kPi / 3.0f, 1e-4f);
  EXPECT_GT(first.x, 0.0f);
  const Vector3 up = sp::DropVelocity(20.0f, 10.0f, 100.0f, 1.0f, false);
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, 0.0f);
  const Vector3 flat = sp::DropVelocity(0.0f, 10.0f, 100.0f, 1.0f, true);
  EXPECT_TRUE(std::isfinite(flat.z));
  EXPECT_EQ(flat.x, 0.0f);
}

TEST(AIOutside, TheTwentiethDroppedWeaponRemovesOneOfTheMostCommonClassPreferablyUnseen) {
  using sp::DroppedWeapon;
  auto list = [](int guns, int rifles, bool gunsSeen) {
    std::vector<DroppedWeapon> v;
    for (int i = 0; i < rifles; ++i) v.push_back(DroppedWeapon{"rifle", false});
    for (int i = 0; i < guns; ++i) v.push_back(DroppedWeapon{"gun", gunsSeen && i < guns - 1});
    return v;
  };
  struct Case {
    const char* what;
    std::vector<DroppedWeapon> entries;
    int32_t expected;
  };
  std::vector<DroppedWeapon> tie = list(10, 10, false);
  std::vector<DroppedWeapon> unnamed = list(12, 8, false);
  unnamed[9].className = nullptr;  // the count stops there: rifles lead 8 to 1
  const Case cases[] = {
      {"19 lie about: none goes", list(12, 7, false), -1},
      {"the guns lead: the first gun", list(12, 8, false), 8},
      {"the guns lead, all but the last seen: the last", list(12, 8, true), 19},
      {"a tie: the first class", tie, 0},
      {"an entry without a class ends the count", unnamed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sp::ChooseDroppedWeaponToRemove(c.entries), c.expected);
  }
}

// A bump is the game's push, one id: a creature in a conversation leaves it
// to its script (which has it step aside) instead of taking it as a
// message of the conversation.
TEST(AIOutside, AConversationLeavesABumpToTheCreaturesScript) {
  RunOnEe([] {
    static_assert(sp::aimsg::kBump == game::PushMessage::kId);
    sp::AICore core;
    vrk::Behavior* talk = sp::ConversationFactory(nullptr);
    ASSERT_NE(talk, nullptr);
    sp::AICore::AttachBehaviour(static_cast<sp::AIBehavior*>(talk), &core);
    game::PushMessage push;
    EXPECT_FALSE(talk->HandleMessage(vrk::CreatureMessage(game::PushMessage::kId, game::PushMessage::kMode, &push)));
    delete talk;
  });
}

TEST(AIOutside, TheNewBehavioursAreFoundByTypeName) {
  RunOnEe([] {
    for (const char* name :
         {"ambush", "ambush_failsafe", "getpushed", "ReactToDeadBody", "stunned", "disabled"}) {
      SCOPED_TRACE(name);
      const vrk::BehaviorFactory factory = sp::FindAIBehavior(name);
      ASSERT_NE(factory, nullptr);
      vrk::Behavior* b = factory(nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetTypeName().Compare(name), 0);
      EXPECT_EQ(sp::AIClassOf(b), factory);
      delete b;
    }
  });
}

}  // namespace
