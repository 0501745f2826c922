// The planner's helper behaviours: the helper line's points after the
// creature's place and its two queries, and the helper box's sizes.
#include <gtest/gtest.h>

#include "foundation/Alloc.h"
#include "game/planner/PlanHelpers.h"
#include "support/EeRunner.h"
#include "tests/world/CreatureWorld.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"

using console::test::RunOnEe;

namespace {

class PlanHelpersTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      vrk::BehaviorRegistry::Create();
      RegisterPlanHelpers();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      worldtest::LeaveCreatureWorld();
      vrk::BehaviorRegistry::Destroy();
    });
  }
  static vrk::Creature* Spawn() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("helper");
    setup.position = vrk::Vector4(5, 6, 7, 1);
    return new vrk::Creature(setup);
  }
  uint32_t frame_ = 0;
};

TEST_F(PlanHelpersTest, HelperLineStartsAtTheCreatureAndAnswersItsQueries) {
  RunOnEe([] {
    vrk::Creature* c = Spawn();
    // The parameter record and its points in EE memory, as level data has them.
    auto* points = static_cast<PlanPoint*>(vrk::Alloc::s_defAllocator->Alloc(2 * sizeof(PlanPoint), vrk::kMemGame));
    points[0] = PlanPoint{10, 0, 0};
    points[1] = PlanPoint{20, 30, 0};
    auto* list = static_cast<PlanPointList*>(vrk::Alloc::s_defAllocator->Alloc(sizeof(PlanPointList), vrk::kMemGame));
    list->count = 2;
    list->points = points;
    vrk::Behavior* b = vrk::CreateBehaviorByName(c, vrk::Symbol("planhelperline"), list, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    const auto& line = static_cast<PlanHelperLine*>(b)->GetLine();
    ASSERT_EQ(line.GetCount(), 3);
    EXPECT_EQ(line[0].x, 5.0f) << "the creature's place first";
    EXPECT_EQ(line[2].y, 30.0f);
    EXPECT_NE(c->GetStateWord() & (1u << 17), 0u);
    int32_t value = -1;
    EXPECT_TRUE(b->HandleMessage(vrk::CreatureMessage(kMsgPlanHelperValue, 0, &value)));
    EXPECT_EQ(value, 2) << "the record's first word";
    PlanPointListReply reply;
    EXPECT_TRUE(b->HandleMessage(vrk::CreatureMessage(kMsgPlanHelperPoints, 0, &reply)));
    EXPECT_EQ(reply.points.GetCount(), 2);
    EXPECT_TRUE(b->HandleMessage(vrk::CreatureMessage(2, 0)));
    EXPECT_FALSE(b->HandleMessage(vrk::CreatureMessage(0x30015, 0)));
    EXPECT_EQ(b->GetTypeName().Compare("NO NAME"), 0);

    vrk::Alloc::s_defAllocator->Free(list);
    vrk::Alloc::s_defAllocator->Free(points);
  });
}

TEST_F(PlanHelpersTest, HelperBoxTakesMissingSizesFromItsClass) {
  RunOnEe([] {
    vrk::Creature* c = Spawn();
    static const float params[4] = {10, 0, 30, 0};
    static const float classData[4] = {2, 4, 6, 8};
    vrk::Behavior* b = vrk::CreateBehaviorByName(c, vrk::Symbol("planhelper"), params, classData, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    const auto* helper = static_cast<PlanHelper*>(b);
    EXPECT_EQ(helper->GetHalfSize()[0], 5.0f);
    EXPECT_EQ(helper->GetHalfSize()[1], 2.0f) << "half the class's value";
    EXPECT_EQ(helper->GetHalfSize()[2], 15.0f);
    EXPECT_EQ(helper->GetExtra(), 8.0f);
    EXPECT_FALSE(b->HandleMessage(vrk::CreatureMessage(0x3000A, 0)));

  });
}

}  // namespace
