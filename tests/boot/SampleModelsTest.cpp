// The sample level's models: the textured crate (render and collision
// model) placed in the yard, the skinned strip in the vault, the hall's step
// drawn from a terrain model, and the collision models of the cells' floors
// and walls. The crate stands in front of the gate camera,
// so the level's frame shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "collision/CollisionModel.h"
#include "console/gs/Gs.h"
#include "platform/PS2System.h"
#include "render/RenderDevice.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"
#include "world/Cell.h"
#include "world/CellGroup.h"
#include "world/CellModelInstance.h"
#include "world/Model.h"
#include "world/ModelManager.h"
#include "world/Region.h"
#include "world/RegionRegistry.h"

namespace {

namespace fs = std::filesystem;
namespace gs = console::gs;

// The frame the device drew into, 512 x 448 PSMCT32.
std::vector<uint32_t> DrawnFrame() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x)
      pixels.push_back(gs::ReadPixel(PS2RenderDevice::kDrawBuffer >> 6, 8, gs::PSMCT32, x, y) & 0xFFFFFFu);
  return pixels;
}

const vrk::CellModelInstance* FindInstance(const vrk::Cell& cell, const char* name) {
  for (const vrk::CellModelInstance* instance : cell.GetInstances())
    if (instance != nullptr && instance->GetName() == vrk::Symbol(name)) return instance;
  return nullptr;
}

TEST(SampleModels, TheCrateIsPlacedInTheYardAndTheGateCameraSeesIt) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_models");
  console::test::RunOnEe([] {
    const char* const options[] = {"level=sample"};
    boot_test::BootSkirmishFromDisc(1, options);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(app->Init(), 1);
    testing::internal::GetCapturedStdout();

    // Both models are found by name; the crate has its render model, its
    // texture and a collision model of its faces, the strip a render model.
    vrk::Model* crate = vrk::ModelManager::GetModel(vrk::Symbol("crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_NE(crate->GetRenderModel(), nullptr);
    EXPECT_TRUE(crate->IsRenderable());
    ASSERT_NE(crate->GetCollisionModel(), nullptr);
    vrk::Vector3 min, max;
    vrk::GetCollisionModelExtents(min, max, crate->GetCollisionModel());
    EXPECT_EQ(min.x, -2.0f);
    EXPECT_EQ(max.z, 2.0f);
    vrk::Model* banner = vrk::ModelManager::GetModel(vrk::Symbol("banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_NE(banner->GetRenderModel(), nullptr);
    EXPECT_EQ(banner->GetCollisionModel(), nullptr);

    vrk::Region* region = vrk::FindRegion(vrk::Symbol("sample"));
    ASSERT_NE(region, nullptr);
    const vrk::CellGroup* group = region->GetCellGroups()[0].group.Get();
    ASSERT_NE(group, nullptr);
    // The yard lists the crate, linked (drawable) with its collision body.
    const vrk::Cell* yard = group->FindCell(vrk::Symbol("yard"));
    ASSERT_NE(yard, nullptr);
    const vrk::CellModelInstance* placed = FindInstance(*yard, "yard_crate");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetModel(), crate);
    EXPECT_NE(placed->GetRenderInstance(), nullptr);
    EXPECT_NE(placed->GetCollisionBody(), nullptr);
    EXPECT_EQ(placed->GetTransform().m[3][1], 25.0f);
    // The hall's step, a cooked model of the group, draws the render model
    // its terrain model gave it and collides.
    const vrk::CellModelInstance* step = FindInstance(*group->FindCell(vrk::Symbol("hall")), "hall_step");
    ASSERT_NE(step, nullptr);
    ASSERT_NE(step->GetModel(), nullptr);
    EXPECT_NE(step->GetModel()->GetRenderModel(), nullptr);
    EXPECT_NE(step->GetRenderInstance(), nullptr);
    EXPECT_NE(step->GetCollisionBody(), nullptr);
    // Every cell's floor and walls collide; they draw nothing.
    for (const char* name : {"hall", "yard", "vault"}) {
      SCOPED_TRACE(name);
      const vrk::Cell* cell = group->FindCell(vrk::Symbol(name));
      ASSERT_NE(cell, nullptr);
      const vrk::CellModelInstance* walls = FindInstance(*cell, (std::string(name) + "_walls").c_str());
      ASSERT_NE(walls, nullptr);
      ASSERT_NE(walls->GetModel(), nullptr);
      EXPECT_NE(walls->GetModel()->GetCollisionModel(), nullptr);
      EXPECT_NE(walls->GetCollisionBody(), nullptr);
      EXPECT_EQ(walls->GetRenderInstance(), nullptr);
    }

    // The level's frame from the gate camera, with the crate and without:
    // the pixels the crate covers are not the yard's fog.
    app->Render(0.05f);
    const std::vector<uint32_t> with = DrawnFrame();
    const_cast<vrk::CellModelInstance*>(placed)->Unlink(false);
    app->Render(0.05f);
    const std::vector<uint32_t> without = DrawnFrame();
    const uint32_t fog = 90 | 110 << 8 | 140 << 16;
    int crateCovers = 0, fogged = 0;
    for (size_t i = 0; i < with.size(); ++i) {
      if (with[i] == without[i]) continue;
      ++crateCovers;
      if (with[i] == fog) ++fogged;
    }
    EXPECT_GT(crateCovers, 1000) << "the crate covers a good part of the frame";
    EXPECT_EQ(fogged, 0);

    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
