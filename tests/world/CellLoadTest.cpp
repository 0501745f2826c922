// Cell streaming: the path of a cell's bigfile, opening it, stepping the
// load until the cell is resident with its markers active, and dumping it
// while loading or resident, with cell streaming on or off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CellFixtures.h"
#include "CellGroupStream.h"
#include "CellStreaming.h"
#include "RegionFiles.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/ChunkFileWriter.h"
#include "tools/RegionWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/regions/MarkerInstance.h"

namespace {

using console::test::RunOnEe;
using vrk::Cell;
using vrk::MarkerInstance;
using vrk::RefPtr;
using vrk::Symbol;

using worldtest::DamCell;
using worldtest::LoadToEnd;
using worldtest::PutCellBigFile;

class CellLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    worldtest::StartFilesOnDiscFolder();
    RunOnEe([] { vrk::CellGroupManager::Create(true); });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::CellGroupManager::Destroy();
      worldtest::StopFiles();
    });
  }
};

TEST_F(CellLoadTest, BigFilePathUsesTheNameOrTheNumberForNamesWithASlash) {
  RunOnEe([] {
    std::string prefix = GetResourcePaths()->ResolvePath(0, "dam").CStr();
    const size_t dot = prefix.rfind('.');
    ASSERT_NE(dot, std::string::npos) << prefix;
    prefix.resize(dot);
    struct Case {
      const char* name;
      int16_t number;
      std::string expected;
    };
    const Case cases[] = {
        {"lobby", 7, prefix + "_lobby.bg2"},
        {"dam/spill", 7, prefix + "__007.bg2"},
        {"a/b", 123, prefix + "__123.bg2"},
    };
    for (const Case& c : cases) {
      RefPtr<Cell> cell = DamCell(c.name, c.number);
      EXPECT_EQ(std::string(vrk::GetCellBigFilePath(*cell).CStr()), c.expected) << c.name;
    }
  });
}

TEST_F(CellLoadTest, CellStreamsInActivatesItsMarkersAndDumpsThemAgain) {
  RefPtr<Cell> lobby, hall;
  RunOnEe([&] {
    lobby = DamCell("lobby", 0);
    hall = DamCell("hall", 1);
  });
  PutCellBigFile(*lobby);
  PutCellBigFile(*hall);
  RunOnEe([&] {
    // One marker of its own per cell and one they share.
    MarkerInstance own, shared;
    lobby->AddMarker(&own);
    lobby->AddMarker(&shared);
    hall->AddMarker(&shared);

    EXPECT_EQ(lobby->OpenBigFile(), Cell::kNotLoaded);
    EXPECT_EQ(lobby->GetLoadState(), Cell::kLoading);
    EXPECT_EQ(lobby->GetLoadStep(), Cell::kPumpFile);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 1);
    EXPECT_EQ(lobby->OpenBigFile(), Cell::kLoading) << "a loading cell opens nothing";
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 1);
    EXPECT_EQ(own.GetUserCount(), 0) << "markers wait for the link";

    LoadToEnd(*lobby);
    EXPECT_EQ(lobby->GetLoadState(), Cell::kResident);
    EXPECT_EQ(lobby->GetLoadStep(), Cell::kIdle);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0) << "the bigfile is closed once read";
    EXPECT_EQ(lobby->OpenBigFile(), Cell::kResident);
    EXPECT_EQ(lobby->UpdateLoad(), 0) << "a resident cell has no work";

    hall->OpenBigFile();
    LoadToEnd(*hall);
    EXPECT_EQ(own.GetUserCount(), 1);
    EXPECT_EQ(shared.GetUserCount(), 2);

    lobby->Dump();
    EXPECT_EQ(lobby->GetLoadState(), Cell::kNotLoaded);
    EXPECT_EQ(own.GetUserCount(), 0);
    EXPECT_EQ(shared.GetUserCount(), 1) << "still held by the resident hall";
    lobby->Dump();
    EXPECT_EQ(shared.GetUserCount(), 1) << "a second dump takes nothing more";
    hall->Dump();
    EXPECT_EQ(shared.GetUserCount(), 0);

    // Loaded again after the dump.
    EXPECT_EQ(lobby->OpenBigFile(), Cell::kNotLoaded);
    LoadToEnd(*lobby);
    EXPECT_EQ(shared.GetUserCount(), 1);
    lobby->Dump();
    lobby->ClearMarkers();
    hall->ClearMarkers();
    lobby = nullptr;
    hall = nullptr;
  });
}

TEST_F(CellLoadTest, DumpWhileLoadingClosesTheFileAndTakesNothingFromMarkers) {
  RefPtr<Cell> lobby;
  RunOnEe([&] { lobby = DamCell("lobby", 0); });
  PutCellBigFile(*lobby);
  RunOnEe([&] {
    MarkerInstance marker;
    marker.AddUser();  // held by some other resident cell
    lobby->AddMarker(&marker);
    lobby->OpenBigFile();
    lobby->UpdateLoad();
    ASSERT_EQ(lobby->GetLoadState(), Cell::kLoading);
    lobby->Dump();
    EXPECT_EQ(lobby->GetLoadState(), Cell::kNotLoaded);
    EXPECT_EQ(lobby->GetLoadStep(), Cell::kIdle);
    EXPECT_EQ(GetStreamManager()->GetLoaderCount(), 0);
    EXPECT_EQ(marker.GetUserCount(), 1);
    lobby->ClearMarkers();
    lobby = nullptr;
  });
}

TEST_F(CellLoadTest, DumpWithStreamingOffKeepsTheCellResident) {
  RefPtr<Cell> lobby;
  RunOnEe([&] {
    vrk::CellGroupManager::Destroy();
    vrk::CellGroupManager::Create(false);
    lobby = DamCell("lobby", 0);
  });
  PutCellBigFile(*lobby);
  RunOnEe([&] {
    lobby->OpenBigFile();
    LoadToEnd(*lobby);
    lobby->Dump();
    EXPECT_EQ(lobby->GetLoadState(), Cell::kResident);
    lobby = nullptr;
  });
}

TEST_F(CellLoadTest, MissingFileIsReportedAndSpoiledFileStillEndsResident) {
  RefPtr<Cell> missing, spoiled;
  RunOnEe([&] {
    missing = DamCell("nowhere", 0);
    spoiled = DamCell("broken", 1);
  });
  PutCellBigFile(*spoiled, 40);
  RunOnEe([&] {
    testing::internal::CaptureStderr();
    EXPECT_EQ(missing->OpenBigFile(), Cell::kNotLoaded);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Cannot open cell bigfile"), std::string::npos) << report;
    EXPECT_NE(report.find("nowhere"), std::string::npos) << report;
    EXPECT_EQ(missing->GetLoadState(), Cell::kNotLoaded);
    EXPECT_EQ(missing->UpdateLoad(), 0);

    testing::internal::CaptureStderr();
    ASSERT_EQ(spoiled->OpenBigFile(), Cell::kNotLoaded);
    LoadToEnd(*spoiled);
    const std::string failure = testing::internal::GetCapturedStderr();
    EXPECT_NE(failure.find("Error loading chunk file"), std::string::npos) << failure;
    EXPECT_EQ(spoiled->GetLoadState(), Cell::kResident) << "a failed read counts as finished";
    missing = nullptr;
    spoiled = nullptr;
  });
}

// Fog, clipping and ambient colour from a cell's attributes, with the
// group's ambient colour for cells that do not set their own.
TEST_F(CellLoadTest, RecordAttributesGiveFogClippingAndAmbient) {
  struct Case {
    const char* name;
    tools::KeywordList attributes;
    bool fog;
    float fogNear, fogFar, fogRed;
    bool clip;
    float clipFar;
    float ambientRed;
  };
  const Case cases[] = {
      {"plain", tools::KeywordList(), false, 0, 0, 0, false, 0, 0.2f},
      {"clip_default", tools::KeywordList().Int8("ClipEnable", {1}), false, 0, 0, 0, true, 3333.3333f, 0.2f},
      {"clip_far", tools::KeywordList().Int8("ClipEnable", {1}).Float("ClipFar", {90}), false, 0, 0, 0, true, 90, 0.2f},
      {"fog", tools::KeywordList().Int8("FogEnable", {1}).Int8("FogColor", {255, 0, 0}).Float("FogNear", {5}).Float("FogFar", {60}),
       true, 5, 60, 1.0f, true, 60, 0.2f},
      {"fog_bare", tools::KeywordList().Int8("FogEnable", {1}), true, 0, 0, 0, true, 0, 0.2f},
      {"own_ambient", tools::KeywordList().Int8("AmbientEnable", {1}).Int8("AmbientColor", {0, 0, 0}), false, 0, 0, 0,
       false, 0, 0.0f},
      {"ambient_off", tools::KeywordList().Int8("AmbientColor", {0, 0, 0}), false, 0, 0, 0, false, 0, 0.2f},
  };
  tools::CellGroupBody body;
  body.hasAttributes = true;
  body.attributes = tools::KeywordList().Int8("ambient", {51, 51, 51});
  float x = 0.0f;
  for (const Case& c : cases) {
    body.cells.push_back(worldtest::BoxCell(c.name, x, x + 10.0f));
    body.cells.back().hasAttributes = true;
    body.cells.back().attributes = c.attributes;
    body.cells.back().flags = 3;
    x += 10.0f;
  }
  RunOnEe([&] {
    RefPtr<vrk::CellGroup> group = worldtest::Build(worldtest::Written(body), "dam");
    ASSERT_TRUE(group);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Cell* cell = group->FindCell(Symbol(c.name));
      ASSERT_NE(cell, nullptr);
      const Cell::Fog& fog = cell->GetFog();
      EXPECT_EQ(fog.enabled, c.fog);
      EXPECT_EQ((cell->GetFlags() & Cell::kFogEnabled) != 0, c.fog);
      EXPECT_EQ(fog.nearDistance, c.fogNear);
      EXPECT_EQ(fog.farDistance, c.fogFar);
      EXPECT_EQ(fog.colour.x, c.fogRed);
      EXPECT_EQ(cell->IsClipEnabled(), c.clip);
      float clipFar = -1.0f;
      cell->GetClipFar(clipFar);
      EXPECT_EQ(clipFar, c.clipFar);
      EXPECT_FLOAT_EQ(cell->GetLightSet().GetColour().x, c.ambientRed);
      EXPECT_EQ(cell->GetLightSet().GetColour().w, 1.0f);
      EXPECT_EQ(cell->GetFlags() & (Cell::kAlwaysResident | Cell::kParentPortalsOpen),
                Cell::kAlwaysResident | Cell::kParentPortalsOpen);
      EXPECT_EQ(cell->GetGroupName(), Symbol("dam"));
    }
    EXPECT_EQ(group->FindCell(Symbol("fog"))->GetNumber(), 3);
    group = nullptr;
  });
}

}  // namespace
