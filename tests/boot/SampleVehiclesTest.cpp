// The sample level's vehicles as the level loads them: each car's blocking
// volume (what keeps the planner's paths off it) stands where the car
// stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/vehicles/VehicleBehavior.h"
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

// The car's position in its blocking volume's frame: the origin when the
// volume stands where the car does.
vrk::Vector3 CarInItsVolume(vrk::Creature* car) {
  const auto* volume = static_cast<game::VehicleBehavior*>(car->GetMainBehavior())->GetBlockingVolume();
  if (volume == nullptr || !volume->IsInserted()) return vrk::Vector3(1e9f, 1e9f, 1e9f);
  const vrk::Matrix& m = car->GetMatrixOrDefault();
  vrk::Vector3 local;
  vrk::Matrix::TransformPoint(local, volume->GetInverse(), vrk::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]));
  return local;
}

TEST(SampleVehicles, EachCarsBlockingVolumeStandsWhereTheCarStandsAfterLoading) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_vehicles");
  console::test::RunOnEe([] {
    std::string log;
    auto* app = boot_test::StartSampleLevel(&log);
    ASSERT_NE(app, nullptr);
    // Each car is set on its wheels when its seat makes its controller,
    // above where the level places it; the volume must stand there too,
    // though no message 1 comes at level load.
    for (int i = 0; i < 30; ++i) {
      app->RunUpdateSteps(1.0f / 60.0f, 0);
      ++g_frameCounter;
    }
    for (const char* name : {"yard_car_1", "ledge_car_1"}) {
      SCOPED_TRACE(name);
      vrk::Creature* car = Named(name);
      ASSERT_NE(car, nullptr);
      EXPECT_GT(car->GetMatrixOrDefault().m[3][2], name[0] == 'y' ? 1.0f : -27.0f) << "set on its wheels";
      const vrk::Vector3 local = CarInItsVolume(car);
      EXPECT_NEAR(local.x, 0.0f, 0.05f);
      EXPECT_NEAR(local.y, 0.0f, 0.05f);
      EXPECT_NEAR(local.z, 0.0f, 0.05f);
    }
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
