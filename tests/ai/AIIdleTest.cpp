// "defaultidle" started by its type name on a creature whose idle route (the
// point line named after it with "_patrol") is one point where it stands: it
// has nowhere to walk and stands idle there for good ("idle"); without a
// route it guards its post.
#include <gtest/gtest.h>

#include "game/planner/PlanHelpers.h"
#include "sp/ai/AIBehavior.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIMessages.h"
#include "sp/ai/GuardHide.h"
#include "sp/ai/QuietStates.h"
#include "tests/game/GameFixture.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

using AIIdle = gametest::GameTest;

vrk::Behavior* HelperLine(vrk::Creature*) { return new PlanHelperLine(); }

// What the default idle runs after each of ten steps of 0.1 s.
std::vector<vrk::BehaviorFactory> DefaultIdleSteps(bool withRoute) {
  std::vector<vrk::BehaviorFactory> seen;
  console::test::RunOnEe([&] {
    vrk::Creature* route = nullptr;
    if (withRoute) {
      // A line of no points beyond its own place: one waypoint.
      vrk::CreatureSetup line;
      line.name = vrk::Symbol("walker_patrol");
      line.position = vrk::Vector4(2, 0, 0, 1);
      line.mainBehavior = &HelperLine;
      route = new vrk::Creature(line);
    }
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("walker");
    setup.position = vrk::Vector4(0, 0, 0, 1);
    setup.mainBehavior = sp::FindAIBehavior("idle");
    vrk::Creature* walker = new vrk::Creature(setup);
    sp::AICore core;
    core.owner = walker;
    sp::AIParams params;
    params.core = &core;
    const vrk::BehaviorFactory factory = sp::FindAIBehavior("defaultidle");
    ASSERT_EQ(factory, &sp::DefaultIdleFactory);
    vrk::Behavior* idle = walker->GetMainBehavior()->SetState(factory, &params);
    ASSERT_NE(idle, nullptr);
    float step = 0.1f;
    for (int tick = 0; tick < 10; ++tick) {
      EXPECT_TRUE(idle->HandleMessage(vrk::CreatureMessage(sp::aimsg::kProcess, vrk::CreatureMessage::kModeTargeted, &step)));
      vrk::Behavior* child = idle->GetNext();
      if (child != nullptr && !child->IsInactive()) child->HandleMessage(
          vrk::CreatureMessage(sp::aimsg::kProcess, vrk::CreatureMessage::kModeTargeted, &step));
      seen.push_back(child != nullptr && !child->IsInactive() ? sp::AIClassOf(child) : nullptr);
      EXPECT_FALSE(idle->IsInactive());
    }
    delete walker;
    delete route;
  });
  return seen;
}

TEST_F(AIIdle, ACreatureWhoseRouteIsOneWaypointWhereItStandsStandsIdleThereAndOneWithoutGuards) {
  const std::vector<vrk::BehaviorFactory> one = DefaultIdleSteps(true);
  ASSERT_EQ(one.size(), 10u);
  for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i], &sp::IdleFactory) << "step " << i;
  const std::vector<vrk::BehaviorFactory> none = DefaultIdleSteps(false);
  ASSERT_EQ(none.size(), 10u);
  for (size_t i = 0; i < none.size(); ++i) EXPECT_EQ(none[i], &sp::GuardFactory) << "step " << i;
}

}  // namespace
