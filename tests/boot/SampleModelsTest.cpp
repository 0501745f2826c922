// The sample level's models: the textured crate (render and collision
// model) placed in the yard, the skinned strip in the vault, the hall's step
// drawn from a terrain model, and the collision models of the cells' floors
// and walls. The crate stands in front of the gate camera,
// so the level's frame draws it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/GameApplication.h"
#include "cinematics/CameraManager.h"
#include "collision/CollisionModel.h"
#include "collision/WorldSweep.h"
#include "platform/PS2System.h"
#include "render/models/RenderInstance.h"
#include "SampleDisc.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellModelInstance.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace {

namespace fs = std::filesystem;

const vrk::CellModelInstance* FindInstance(const vrk::Cell& cell, const char* name) {
  for (const vrk::CellModelInstance* instance : cell.GetInstances())
    if (instance != nullptr && instance->GetName() == vrk::Symbol(name)) return instance;
  return nullptr;
}

TEST(SampleModels, TheCrateIsPlacedInTheYardAndTheGateCameraSeesIt) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_models");
  console::test::RunOnEe([] {
    auto* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);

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

    // The world is solid: a point dropped in the yard lands on its floor,
    // a ball rolled at the yard's east wall (north of the ledge crates, which
    // are solid too) stops against it, the crate
    // stops a point cast through it, and the south wall one cast at it
    // beside the doorway (its boxes are a unit thick, from y -0.75 to 1.25).
    struct Cast {
      const char* what;
      vrk::Vector3 from, to;
      float radius, t;
      vrk::Vector3 normal;
    } casts[] = {
        {"onto the yard's floor", {-10, 10, 5}, {-10, 10, -5}, 0.0f, 0.5f, {0, 0, 1}},
        {"at the yard's east wall", {0, 13, 5}, {30, 13, 5}, 0.5f, 19.5f / 30.0f, {-1, 0, 0}},
        {"through the crate", {0, 15, 1}, {0, 35, 1}, 0.0f, 0.4f, {0, -1, 0}},
        {"at the south wall", {0, 10, 5}, {0, -10, 5}, 0.0f, 8.75f / 20.0f, {0, 1, 0}},
        {"at the doorway's lintel", {-12, 10, 12}, {-12, -10, 12}, 0.0f, 8.75f / 20.0f, {0, 1, 0}},
    };
    for (const Cast& c : casts) {
      vrk::Vector3 end = c.to;
      vrk::CollisionSummary summary;
      ASSERT_TRUE(vrk::CollideSphereAndWorld(c.from, end, c.radius, nullptr, nullptr, &summary, 0xFFFFFFFFu, 2))
          << c.what;
      EXPECT_NEAR(summary.t, c.t, 1e-4f) << c.what;
      EXPECT_NEAR(summary.normal.x, c.normal.x, 1e-4f) << c.what;
      EXPECT_NEAR(summary.normal.y, c.normal.y, 1e-4f) << c.what;
      EXPECT_NEAR(summary.normal.z, c.normal.z, 1e-4f) << c.what;
    }
    // The doorway itself is open into the hall.
    vrk::Vector3 end(-12, -10, 4);
    EXPECT_FALSE(vrk::CollideSphereAndWorld(vrk::Vector3(-12, 10, 4), end, 0.5f, nullptr, nullptr, nullptr, 0xFFFFFFFFu, 2))
        << "through the doorway";

    // The level's frame, drawn from the gate camera: the world view culls
    // the crate as visible and hands it over at its place; the strip in the
    // vault, which the camera cannot see, is not drawn.
    const vrk::CellModelInstance* strip = FindInstance(*group->FindCell(vrk::Symbol("vault")), "vault_banner");
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(strip->GetRenderInstance(), nullptr);
    // The player's view is the player's own: with its seat left empty the
    // level's camera (the gate camera's frame) is the view again.
    vrk::CameraManager::Get()->SetPlayerCamera(nullptr);
    const uint32_t before = placed->GetRenderInstance()->GetDrawCount();
    app->Render(0.05f);
    EXPECT_EQ(placed->GetRenderInstance()->GetDrawCount(), before + 1);
    EXPECT_EQ(placed->GetRenderInstance()->GetDrawnFirstMatrix().m[3][1], 25.0f);
    EXPECT_EQ(step->GetRenderInstance()->GetDrawCount(), 1u) << "the hall is seen through the yard's portal";
    EXPECT_EQ(strip->GetRenderInstance()->GetDrawCount(), 0u);

    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
