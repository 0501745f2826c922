// The planner module: the "planinfo" resource type, plan data found by a
// region's name, "noplanner", chunks without a block map, and plan data
// leaving the type's map when it goes.
#include <gtest/gtest.h>

#include "PlanFixtures.h"
#include "foundation/CommandLine.h"
#include "game/planner/PlannerModule.h"
#include "world/regions/Region.h"

namespace {

using plantest::PlannerTest;

class PlannerModuleTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    RunOnEe([] { PlannerModule::Create(); });
  }
  void TearDown() override {
    RunOnEe([] {
      PlannerModule::Destroy();
      vrk::CommandLine::Destroy();
    });
    PlannerTest::TearDown();
  }
  static PlanRegion* ReadResource(const tools::PlanInfoImage& image, const char* name) {
    const std::vector<uint8_t> bytes = tools::WritePlanInfo(image);
    vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
    vrk::RefObject* object = PlannerModule::Get()->GetResourceType()->Read(input, vrk::Symbol(name));
    object->AddRef();
    return static_cast<PlanRegion*>(object);
  }
};

TEST_F(PlannerModuleTest, ARegionFindsItsPlanDataByName) {
  RunOnEe([] {
    PlanRegion* plan = ReadResource(tools::BuildPlanGrid({3, 2, 0, 0, 0, 200}), "yard.pln");
    EXPECT_EQ(PlannerModule::Get()->GetResourceType()->GetTag(), vrk::ChunkTag("planinfo"));
    EXPECT_EQ(PlannerModule::Get()->StepMode().bits, 0x10);
    EXPECT_EQ(PlannerModule::Get()->DirectStartMode().bits, 0x40);
    vrk::RefPtr<vrk::Region> yard(new vrk::Region(vrk::Symbol("yard")));
    vrk::RefPtr<vrk::Region> other(new vrk::Region(vrk::Symbol("cellar")));
    EXPECT_EQ(FindPlanRegion(*yard), plan);
    EXPECT_STREQ(plan->GetName().CStr(), "yard");
    EXPECT_FLOAT_EQ(plan->GetRegionValue(), 180.0f);
    EXPECT_EQ(FindPlanRegion(*other), nullptr);
    ASSERT_NE(vrk::GetRegionPlanLookup(), nullptr) << "the module tells the region loader";
    EXPECT_EQ(vrk::GetRegionPlanLookup()(*yard), plan);
    EXPECT_EQ(plan->GetDatabase()->GetFirstNode(), 0);
    plan->Release();
    EXPECT_EQ(FindPlanRegion(*yard), nullptr) << "plan data leaves the map when it goes";
  });
}

TEST_F(PlannerModuleTest, NoPlannerLeavesEveryRegionEmpty) {
  RunOnEe([] {
    vrk::CommandLine::Create();
    const char* words[] = {"-noplanner"};
    vrk::CommandLine::s_instance->Parse(1, words);
    PlanRegion* plan = ReadResource(tools::BuildPlanGrid({3, 2, 0, 0, 0, 200}), "yard.pln");
    EXPECT_TRUE(plan->IsPlanningOff());
    EXPECT_EQ(plan->GetDatabase()->GetFirstNode(), -1);
    EXPECT_EQ(plan->GetDatabase()->GetNodeCount(), 100);
    EXPECT_TRUE(plan->GetBlocks()->GetBlocks().empty());
    plan->Release();
  });
}

TEST_F(PlannerModuleTest, PlanDataWithoutABlockMapIsIndexedFromTheNodes) {
  RunOnEe([] {
    tools::PlanInfoImage image = tools::BuildPlanGrid({3, 1, 0, 0, 0, 400});
    image.withBlocks = false;
    PlanRegion* plan = ReadResource(image, "yard.pln");
    EXPECT_EQ(plan->GetDatabase()->GetFirstNode(), 0) << "the nodes load";
    ASSERT_NE(plan->GetBlocks(), nullptr);
    const PlanBlock* block = plan->GetBlocks()->FindBlock(1, 0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->nodes.GetCount(), 1);
    EXPECT_EQ(block->nodes[0], 1);
    image.withNodes = false;
    image.withBlocks = true;
    PlanRegion* empty = ReadResource(image, "cellar.pln");
    EXPECT_EQ(empty->GetDatabase()->GetFirstNode(), -1) << "no nodes: the empty database stays";
    EXPECT_EQ(empty->GetDatabase()->GetNodeCount(), 100);
    for (const auto& [key, b] : empty->GetBlocks()->GetBlocks()) EXPECT_EQ(b.nodes.GetCount(), 0);
    plan->Release();
    empty->Release();
  });
}

}  // namespace
