// The sample's shot marks: a shot at the yard's floor (untagged geometry)
// or at the demo ledge's metal selects an impact element whose decal record
// names a texture; the next frame drawn (from the player's view in the yard)
// projects it onto what was struck
// and the impact-effect manager keeps the mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "game/support/HitscanShot.h"
#include "game/support/ImpactEffectManager.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

namespace {

namespace fs = std::filesystem;

vrk::Creature* Named(const char* name) {
  for (vrk::Creature* c : vrk::GetActiveCreatures())
    if (c->GetName() == vrk::Symbol(name)) return c;
  return nullptr;
}

TEST(SampleDecal, AShotLeavesATextureDecalOnTheYardFloorAndTheLedgesMetal) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_decal");
  console::test::RunOnEe([] {
    auto* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);
    ImpactEffectManager* manager = ImpactEffectManager::Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->IsDrawHookInScene());
    game::ShotSource source;
    source.shooter = Named("hero");
    ASSERT_NE(source.shooter, nullptr);
    struct Target {
      const char* what;
      vrk::Vector3 above;  // shot straight down from here
      float surfaceZ;
    };
    const Target targets[] = {{"yard floor", vrk::Vector3(0, 20, 6), 0.0f}, {"ledge metal", vrk::Vector3(14, 6, 10), 4.0f}};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(targets[i].what);
      game::ShotGeometry geometry;
      geometry.origin = targets[i].above;
      geometry.pitch = 1.5707964f;  // straight down
      game::ShotDamage damage;
      game::HitscanShots::Fire(*manager, source, geometry, damage, nullptr, vrk::RecordExtent(), nullptr, 100.0f);
      EXPECT_TRUE(manager->IsDecalPending()) << "the impact asks for a texture decal";
      app->Render(1.0f / 60.0f);
      EXPECT_FALSE(manager->IsDecalPending());
      ASSERT_NE(manager->GetDecalMesh(i), nullptr) << "the frame projected it";
      vrk::Vector4 centre;
      float radius = 0.0f;
      manager->GetDecalMesh(i)->GetSphere(&centre, &radius);
      EXPECT_NEAR(centre.x, targets[i].above.x, 0.05f);
      EXPECT_NEAR(centre.y, targets[i].above.y, 0.05f);
      EXPECT_NEAR(centre.z, targets[i].surfaceZ, 0.05f);
      EXPECT_GT(radius, 0.1f);
      EXPECT_LT(radius, 1.0f);
    }
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
