// The map's object: its region list, the intro cinematic its main region
// names (played on a fresh start only) and the unload that leaves nothing
// of the map behind.
#include "app/ObjectListRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cinematics/CameraShake.h"
#include "cinematics/CineData.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "game/cinematics/GameCinematicHost.h"
#include "support/EeRunner.h"
#include "tools/RegionWriter.h"
#include "tools/ResourceWriter.h"
#include "world/creatures/StateStream.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace {

using console::test::RunOnEe;
using vrk::RefPtr;
using vrk::Region;
using vrk::Symbol;

// A region read from a chunk whose header names the intro and the outro.
RefPtr<Region> ReadRegion(const char* name, const char* intro, const char* outro, bool fade) {
  tools::RegionChunk chunk;
  chunk.headerSymbols[0] = intro;
  chunk.headerSymbols[1] = outro;
  chunk.headerFlag = fade;
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendRegionChunk(w, chunk, locals);
  vrk::SymbolTable table;
  for (const std::string& local : locals) table.Add(Symbol(local.c_str()));
  vrk::MemoryInputStream input(w.Data().data(), static_cast<uint32_t>(w.Data().size()));
  input.SetSymbolTable(&table);
  RefPtr<Region> region(new Region(Symbol(name)));
  const bool read = region->ReadChunk(input);
  input.SetSymbolTable(nullptr);
  EXPECT_TRUE(read) << name;
  return region;
}

// The level's region "town" online, holding its cinematic "town/intro".
RefPtr<vrk::CinematicData> RegisterTown(const char* intro) {
  RefPtr<Region> town = ReadRegion("town", intro, "", true);
  EXPECT_TRUE(vrk::RegisterRegion(Symbol("town"), town.Get()));
  RefPtr<vrk::CinematicData> data(new (vrk::CinematicData::kCategory) vrk::CinematicData(
      Symbol("town/intro"), new vrk::Cinematic(Symbol("town/intro")), nullptr));
  town->AddCinematic(Symbol("town/intro"), data.Get());
  return data;
}

class ObjectListRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] { vrk::InitCinematicPlayer(); });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::ShutdownCinematicPlayer();
      vrk::ShutdownRegions();
    });
  }
};

TEST_F(ObjectListRecordTest, AnEmptyListHasNoFrontAndAMissingMainRegionKeepsItsPlaceAsNull) {
  RunOnEe([] {
    ObjectListRecord fresh(Symbol("town"));
    EXPECT_EQ(fresh.Front(), nullptr);
    EXPECT_EQ(fresh.GetState(), ObjectListRecord::kUnloaded);

    // No region of that name is online and no disc holds one.
    ObjectListRecord missing(Symbol("nowhere"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(missing.Load(vrk::StateReader::Empty()), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("level nowhere: no region"), std::string::npos) << errors;
    EXPECT_EQ(missing.GetState(), ObjectListRecord::kLoaded);
    ASSERT_EQ(missing.GetRegions().GetCount(), 1);
    EXPECT_EQ(missing.Front(), nullptr);
    EXPECT_FALSE(missing.IsIntroPlaying());
  });
}

TEST_F(ObjectListRecordTest, AFreshStartPlaysTheIntroTheMainRegionNamesAndASavedGameDoesNot) {
  RunOnEe([] {
    RefPtr<vrk::CinematicData> intro = RegisterTown("town/intro");
    {
      GameCinematicHost host(nullptr);
      vrk::CinematicPlayer::SetEventHandler(&host);
      ObjectListRecord map(Symbol("town"));
      SetCurrentMapRecord(&map);
      EXPECT_EQ(map.Load(vrk::StateReader::Empty()), 1);
      ASSERT_NE(map.Front(), nullptr);
      EXPECT_EQ(map.Front()->GetName(), Symbol("town"));
      EXPECT_TRUE(map.IsIntroPlaying());
      EXPECT_TRUE(vrk::GetCinematicPlayer()->IsStartPending());
      EXPECT_EQ(host.GetEndCallbackCount(), 1) << "the intro's end is watched";
      // Once it has begun, its end (here skipped) ends the intro, through
      // the host's end callback, which then removes itself.
      vrk::GetCinematicPlayer()->Update(0.0f);
      EXPECT_TRUE(map.IsIntroPlaying());
      vrk::GetCinematicPlayer()->StopAll();
      EXPECT_FALSE(map.IsIntroPlaying());
      EXPECT_EQ(host.GetEndCallbackCount(), 0);
      map.Unload();
      SetCurrentMapRecord(nullptr);
      vrk::CinematicPlayer::SetEventHandler(nullptr);
    }
    RefPtr<vrk::CinematicData> again = RegisterTown("town/intro");
    // A saved game: a block holding the saved time, then the region's.
    const uint8_t saved[] = {4, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0, 0};  // 10.0f; the region's empty block
    vrk::StateReader reader(saved, sizeof saved);
    ObjectListRecord map(Symbol("town"));
    EXPECT_EQ(map.Load(reader), 1);
    EXPECT_FLOAT_EQ(map.GetSavedTime(), 10.0f);
    EXPECT_FALSE(map.IsIntroPlaying());
    EXPECT_FALSE(vrk::GetCinematicPlayer()->IsStartPending());
  });
}

TEST_F(ObjectListRecordTest, UnloadingDumpsEveryRegionOfTheMapAndOnlyThose) {
  RunOnEe([] {
    RefPtr<vrk::CinematicData> intro = RegisterTown("");
    RefPtr<Region> art = ReadRegion("town/town_art", "", "", false);
    ASSERT_TRUE(vrk::RegisterRegion(Symbol("town/town_art"), art.Get()));
    RefPtr<Region> other = ReadRegion("harbour", "", "", false);
    ASSERT_TRUE(vrk::RegisterRegion(Symbol("harbour"), other.Get()));
    art = nullptr;
    vrk::CameraShakeManager::Create();
    {
      ObjectListRecord map(Symbol("town"));
      EXPECT_EQ(map.Load(vrk::StateReader::Empty()), 2);
      EXPECT_EQ(map.GetRegions().GetCount(), 2);
      EXPECT_FALSE(map.IsIntroPlaying()) << "the region names no intro";
      // A shake the level started, without end.
      vrk::CameraShakeManager::Get()->StartCustom(0, vrk::Vector3(1, 1, 1), true, 2, vrk::Vector3(), 0.0f, 0.0f,
                                                 0.0f, 0.0f);
      ASSERT_EQ(vrk::CameraShakeManager::Get()->GetInstanceCount(0), 1);
      map.Unload();
      EXPECT_EQ(vrk::CameraShakeManager::Get()->GetInstanceCount(0), 0) << "the level's shakes stop";
      EXPECT_EQ(map.GetState(), ObjectListRecord::kUnloaded);
      EXPECT_EQ(map.Front(), nullptr);
      EXPECT_EQ(vrk::FindRegion(Symbol("town")), nullptr);
      EXPECT_EQ(vrk::FindRegion(Symbol("town/town_art")), nullptr);
      EXPECT_EQ(vrk::FindRegion(Symbol("harbour")), other.Get()) << "another map's region stays";
    }
    vrk::CameraShakeManager::Destroy();
    // A record destroyed while loaded unloads itself.
    RegisterTown("");
    {
      ObjectListRecord map(Symbol("town"));
      map.Load(vrk::StateReader::Empty());
    }
    EXPECT_EQ(vrk::FindRegion(Symbol("town")), nullptr);
  });
}

// A respawn of a running map waits for its transition; in a networked match
// the program's restart takes it (once) and the scene is left alone. A map
// that is not running takes no transition, and only one at a time.
int s_restarts = 0;
bool CountRestart() {
  ++s_restarts;
  return true;
}

TEST_F(ObjectListRecordTest, ARespawnInAMatchGoesToTheProgramsRestart) {
  RunOnEe([] {
    ObjectListRecord map(Symbol("nowhere"));
    EXPECT_FALSE(map.RequestTransition(ObjectListRecord::kRespawn)) << "not loaded";
    testing::internal::CaptureStderr();
    map.Load(vrk::StateReader::Empty());
    testing::internal::GetCapturedStderr();
    ObjectListRecord::SetRestartHook(&CountRestart);
    s_restarts = 0;
    ASSERT_TRUE(map.RequestTransition(ObjectListRecord::kRespawn));
    EXPECT_EQ(map.GetState(), ObjectListRecord::kTransition);
    EXPECT_FALSE(map.RequestTransition(ObjectListRecord::kRespawn)) << "one at a time";
    testing::internal::CaptureStdout();
    EXPECT_EQ(map.Update(0.1f), 2);
    EXPECT_EQ(map.Update(0.1f), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_restarts, 1);
    EXPECT_NE(out.find("map nowhere: the match brings the player back"), std::string::npos) << out;
    EXPECT_EQ(out.find("born again"), std::string::npos) << "the scene stays";
    EXPECT_EQ(map.GetState(), ObjectListRecord::kLoaded);
    EXPECT_EQ(map.GetPendingTransition(), ObjectListRecord::kNoTransition);
    ObjectListRecord::SetRestartHook(nullptr);
  });
}

}  // namespace
