// The sample disc's test level: started with level=sample, the game plays
// it; region "sample" comes online through the region load (whether it came
// with the code bigfile or has a region bigfile of its own), the log lists
// its creatures, its two sentries are born with their script and run it
// frame by frame until their alarm goes off, and the shutdown dumps them
// with the region.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "platform/PS2System.h"
#include "SampleDisc.h"
#include "script/ScriptClass.h"
#include "support/EeRunner.h"
#include "vrkSound/SoundSystem.h"
#include "world/Creature.h"
#include "world/CreatureFactory.h"
#include "world/CreatureLists.h"
#include "world/Region.h"
#include "world/RegionRegistry.h"
#include "world/RegionType.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleLevel, TheSentriesAreBornWithTheLevelAndRunTheirScript) {
  const fs::path host = boot_test::UseSampleDisc("vx_sample_level");
  console::test::RunOnEe([] {
    const char* const options[] = {"level=sample"};
    boot_test::BootSkirmishFromDisc(1, options);
    auto* app = static_cast<GameApplication*>(CreateGameApplication());
    ASSERT_NE(app, nullptr);
    // The start-up ends with the first step of play, which loads the level.
    testing::internal::CaptureStdout();
    const int started = app->Init();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 1);
    EXPECT_EQ(app->GetPlayState(), kPlayStateMap);
    ASSERT_NE(vrk::RegionType::Get(), nullptr);
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 1) << "a level without companions loads its region alone";
    vrk::Region* region = vrk::FindRegion(vrk::Symbol("sample"));
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->IsOnline());
    EXPECT_NE(log.find("region sample: creature north_gate born"), std::string::npos) << log;
    EXPECT_NE(log.find("region sample online with 2 creatures"), std::string::npos) << log;

    std::vector<std::string> names;
    for (vrk::Creature* c : vrk::GetActiveCreatures()) {
      names.push_back(c->GetName().GetText());
      ASSERT_NE(c->GetRegion(), nullptr);
      EXPECT_EQ(c->GetRegion()->GetName(), vrk::Symbol("sample"));
      auto* factory = c->GetFactory();
      ASSERT_NE(factory, nullptr);
      EXPECT_EQ(factory->GetClassName(), vrk::Symbol("sentry"));
      ASSERT_NE(c->GetScriptClass(), nullptr);
      EXPECT_TRUE(c->GetScriptClass()->IsBound());
      EXPECT_TRUE(c->IsInitialised());
      EXPECT_NE(c->GetStateWord() & vrk::Creature::kProcessHook, 0u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"north_gate", "south_gate"}));

    // The alarm goes off after 0.9 s; the entry of "alert" then sets music
    // variable 3 to the number of alarms.
    EXPECT_EQ(vrk::SoundSystem::GetVariable(3), 0);
    // Frames as the frame loop runs them: the update, then the next frame.
    for (int frame = 0; frame < 30; ++frame) {
      app->RunUpdateSteps(0.05f, 0);
      ++g_frameCounter;
    }
    EXPECT_EQ(vrk::SoundSystem::GetVariable(3), 1);

    app->Shutdown();
    EXPECT_TRUE(vrk::GetActiveCreatures().empty());
    EXPECT_EQ(vrk::GetRegisteredRegionCount(), 0);
    delete app;
    DestroyPS2System();
  });
  fs::remove_all(host);
}

}  // namespace
