// Level cinematics: regions keep the cinematics among the resources of
// their bigfiles, and a level script's lookup searches the regions of its
// level (the base region and its "_art", "_cin" and "_snd" companions), the
// last that holds the name winning.
#include "game/cinematics/LevelCinematics.h"

#include <gtest/gtest.h>

#include <string>

#include "cinematics/CineData.h"
#include "cinematics/Cinematic.h"
#include "platform/ChunkFile.h"
#include "support/EeRunner.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace {

using console::test::RunOnEe;
using vrk::RefPtr;
using vrk::Region;
using vrk::Symbol;

RefPtr<vrk::CinematicData> Data(const char* name) {
  return RefPtr<vrk::CinematicData>(
      new (vrk::CinematicData::kCategory) vrk::CinematicData(Symbol(name), new vrk::Cinematic(Symbol(name)), nullptr));
}

class LevelCinematicsTest : public testing::Test {
 protected:
  void TearDown() override {
    RunOnEe([] { vrk::ShutdownRegions(); });
  }
};

TEST_F(LevelCinematicsTest, RegionsKeepOnlyTheCinematicsOfTheirFiles) {
  RunOnEe([] {
    game::InstallLevelCinematics();
    RefPtr<ChunkFileContents> contents(new ChunkFileContents);
    RefPtr<vrk::CinematicData> intro = Data("intro");
    RefPtr<vrk::RegionItem> other(new vrk::RegionItem("intro"));
    contents->Add(intro.Get());
    contents->Add(other.Get());
    RefPtr<Region> town(new Region(Symbol("town")));
    town->KeepCinematics(*contents);
    contents = nullptr;
    EXPECT_EQ(town->GetCinematicCount(), 1);
    EXPECT_EQ(town->FindCinematic(Symbol("intro")), intro.Get());
    EXPECT_EQ(intro->GetRefCount(), 2) << "the region holds it once the file is gone";
    EXPECT_EQ(town->FindCinematic(Symbol("outro")), nullptr);
  });
}

TEST_F(LevelCinematicsTest, TheLookupSearchesTheLevelsRegionsAndTheLastMatchWins) {
  RunOnEe([] {
    RefPtr<Region> town(new Region(Symbol("town")));
    RefPtr<Region> cin(new Region(Symbol("town/town_cin")));
    RefPtr<Region> other(new Region(Symbol("harbour")));
    ASSERT_TRUE(vrk::RegisterRegion(Symbol("town"), town.Get()));
    ASSERT_TRUE(vrk::RegisterRegion(Symbol("town/town_cin"), cin.Get()));
    ASSERT_TRUE(vrk::RegisterRegion(Symbol("harbour"), other.Get()));
    RefPtr<vrk::CinematicData> baseIntro = Data("intro"), cinIntro = Data("intro"), map = Data("map");
    RefPtr<vrk::CinematicData> elsewhere = Data("storm");
    town->AddCinematic(Symbol("intro"), baseIntro.Get());
    town->AddCinematic(Symbol("map"), map.Get());
    cin->AddCinematic(Symbol("intro"), cinIntro.Get());
    other->AddCinematic(Symbol("storm"), elsewhere.Get());

    struct Case {
      const char* what;
      const char* name;
      const Region* from;
      const vrk::CinematicData* found;
    };
    const Case cases[] = {
        {"the cinematic region's comes after the base's", "intro", town.Get(), cinIntro.Get()},
        {"from a companion region as from the base", "intro", cin.Get(), cinIntro.Get()},
        {"only the base has it", "map", town.Get(), map.Get()},
        {"another level's is not found", "storm", town.Get(), nullptr},
        {"no region", "intro", nullptr, nullptr},
        {"no name", "", town.Get(), nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(game::FindLevelCinematic(Symbol(c.name), c.from), c.found);
    }
  });
}

TEST_F(LevelCinematicsTest, PlayingWhatCannotPlayIsReported) {
  RunOnEe([] {
    RefPtr<Region> town(new Region(Symbol("town")));
    ASSERT_TRUE(vrk::RegisterRegion(Symbol("town"), town.Get()));
    RefPtr<vrk::CinematicData> intro = Data("intro");
    town->AddCinematic(Symbol("intro"), intro.Get());
    // No cinematic player exists here.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(game::PlayLevelCinematic(Symbol("intro"), town.Get()));
    EXPECT_FALSE(game::PlayLevelCinematic(Symbol("outro"), town.Get()));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("\"intro\": there is no cinematic player"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"outro\""), std::string::npos) << errors;
  });
}

}  // namespace
