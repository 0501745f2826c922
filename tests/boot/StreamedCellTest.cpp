// The sample level with option "streamcells" = 1: no cell is loaded with
// its group. Once the gate camera's view has named the yard as its cell,
// the cell scheduler streams in the yard and the annex the yard predicts
// (from their own bigfiles, the annex's named by its number in the group),
// linking the annex's crate; when no view stands in the yard any longer
// both are dumped and the crate unlinked, and a later view streams them in
// again. A reference to the annex by name finds it all along.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/GameApplication.h"
#include "platform/PS2System.h"
#include "render/models/RenderGroup.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/CellModelInstance.h"
#include "world/cells/CellRef.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldView.h"

namespace {

namespace fs = std::filesystem;

// Runs update steps until done() holds (at most 100 frames).
template <class F>
bool StepUntil(GameApplication& app, F done) {
  for (int frame = 0; frame < 100; ++frame) {
    if (done()) return true;
    app.RunUpdateSteps(0.05f, 0);
    ++g_frameCounter;
  }
  return done();
}

TEST(StreamedCells, TheYardsPredictedAnnexStreamsInFromItsNumberedBigfileAndOutAgain) {
  const fs::path host = boot_test::UseSampleDisc("vx_streamed_cells");
  console::test::RunOnEe([] {
    const char* const options[] = {"level=sample", "streamcells=1"};
    boot_test::BootSkirmishFromDisc(2, options);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(app->Init(), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(vrk::CellGroupManager::Get()->StreamsCells());
    vrk::Region* region = vrk::FindRegion(vrk::Symbol("sample"));
    ASSERT_NE(region, nullptr);
    const vrk::CellGroup* group = region->GetCellGroups()[0].group.Get();
    ASSERT_NE(group, nullptr);
    vrk::Cell* yard = group->FindCell(vrk::Symbol("yard"));
    vrk::Cell* annex = group->FindCell(vrk::Symbol("sample_cells/annex"));
    ASSERT_NE(yard, nullptr);
    ASSERT_NE(annex, nullptr);
    const std::string path = vrk::GetCellBigFilePath(*annex).CStr();
    EXPECT_TRUE(path.ends_with("/sample_cells__003.bg2")) << path;
    ASSERT_EQ(annex->GetInstances().GetCount(), 1);
    const vrk::CellModelInstance* crate = annex->GetInstances()[0];
    EXPECT_EQ(annex->GetLoadState(), vrk::Cell::kNotLoaded);
    EXPECT_EQ(crate->GetRenderInstance(), nullptr) << "not linked before the annex streams in";
    vrk::CellRef ref(vrk::Symbol("sample_cells/annex"));

    // Nothing is wanted before a view names its cell.
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) app->RunUpdateSteps(0.05f, 0);
    EXPECT_EQ(yard->GetLoadState(), vrk::Cell::kNotLoaded);

    const vrk::CameraView* gate = group->FindCamera(vrk::Symbol("gate_view"));
    ASSERT_NE(gate, nullptr);
    vrk::DrawWorldView(nullptr, gate, vrk::Scene::Get(), nullptr, nullptr, nullptr);
    ASSERT_EQ(vrk::GetViewCellList()->GetCount(), 1);
    EXPECT_TRUE(StepUntil(*app, [&] { return annex->GetLoadState() == vrk::Cell::kResident; }));
    EXPECT_EQ(yard->GetLoadState(), vrk::Cell::kResident) << "the view's own cell first";
    EXPECT_NE(crate->GetRenderInstance(), nullptr) << "linked as the annex became resident";
    ASSERT_NE(annex->GetRenderGroup(), nullptr);
    EXPECT_EQ(annex->GetRenderGroup()->GetInstance(0), crate->GetRenderInstance());
    EXPECT_EQ(ref.Resolve(), annex);

    // No view stands in the yard any more: both go again.
    vrk::ClearViewCellLists();
    EXPECT_TRUE(StepUntil(*app, [&] { return annex->GetLoadState() == vrk::Cell::kNotLoaded; }));
    EXPECT_TRUE(StepUntil(*app, [&] { return yard->GetLoadState() == vrk::Cell::kNotLoaded; }));
    EXPECT_EQ(crate->GetRenderInstance(), nullptr) << "unlinked with the dump";
    EXPECT_EQ(annex->GetRenderGroup(), nullptr);
    EXPECT_EQ(ref.Resolve(), annex) << "the reference outlives the dump";

    vrk::DrawWorldView(nullptr, gate, vrk::Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(StepUntil(*app, [&] { return annex->GetLoadState() == vrk::Cell::kResident; }));
    EXPECT_NE(crate->GetRenderInstance(), nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Cannot open cell bigfile"), std::string::npos) << errors;

    app->Shutdown();
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    EXPECT_EQ(ref.Resolve(), nullptr) << "gone with its region";
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
