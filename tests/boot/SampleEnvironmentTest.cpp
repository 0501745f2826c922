// The sample level's wind and rain: the placed "windhelper" creature sets the
// effect manager's wind from its parameters and swings it while the level
// plays, and the rain class's data record reaches its creature.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "SampleDisc.h"
#include "app/GameApplication.h"
#include "render/effects/EffectManager.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/EnvironmentBehaviors.h"

namespace {

namespace fs = std::filesystem;

vrk::Creature* Find(const char* name) {
  for (vrk::Creature* c : vrk::GetActiveCreatures())
    if (c->GetName() == vrk::Symbol(name)) return c;
  for (vrk::Creature* c : vrk::GetSuspendedCreatures())
    if (c->GetName() == vrk::Symbol(name)) return c;
  return nullptr;
}

TEST(SampleEnvironment, TheYardsWindSwingsWhileTheLevelPlaysAndTheRainHasItsClassData) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_environment");
  console::test::RunOnEe([] {
    auto* app = boot_test::StartSampleLevel();
    ASSERT_NE(app, nullptr);

    vrk::Creature* wind = Find("yard_wind");
    ASSERT_NE(wind, nullptr);
    auto* helper = dynamic_cast<vrk::WindHelper*>(wind->GetMainBehavior());
    ASSERT_NE(helper, nullptr) << "the class runs windhelper";
    EXPECT_FLOAT_EQ(helper->GetMiddle(), 4.5f);
    EXPECT_FLOAT_EQ(helper->GetAmplitude(), 1.5f);

    float lowest = 100.0f, highest = 0.0f;
    for (int i = 0; i < 240; ++i) {
      app->RunUpdateSteps(1.0f / 60.0f, 0);
      ++g_frameCounter;
      const vrk::EffectManager::Wind& field = vrk::EffectManager::Get()->GetWindField();
      ASSERT_EQ(field.enabled, 1);
      lowest = std::min(lowest, field.strength);
      highest = std::max(highest, field.strength);
      // Along the yard (y), swaying at most 10 degrees either way.
      EXPECT_GT(field.wind.y, 0.98f);
    }
    EXPECT_LT(lowest, 3.1f);
    EXPECT_GT(highest, 5.9f);

    vrk::Creature* rain = Find("yard_rain");
    ASSERT_NE(rain, nullptr);
    ASSERT_NE(dynamic_cast<vrk::RainHelper*>(rain->GetMainBehavior()), nullptr);
    const auto* record = static_cast<const vrk::RainRecord*>(rain->GetClassData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->splashBudget, 10);
    EXPECT_FLOAT_EQ(record->precipitation[2], -1.0f);
    app->Shutdown();
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
