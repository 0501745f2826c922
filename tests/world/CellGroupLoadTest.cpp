// Cell groups that come with a region: read from the region's bigfile by the
// "cellgrup" type, found by the region load under the names the region gives,
// read once when two regions bring the same group, and gone when the last
// region that uses them is dumped. A damaged group is refused with one
// report while its region still loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CellFixtures.h"
#include "CreatureWorld.h"
#include "RegionFiles.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/SymbolManager.h"
#include "platform/FileSystem.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "tools/CellGroupWriter.h"
#include "tools/RegionWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/regions/Region.h"
#include "world/regions/RegionLoad.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"
#include "world/creatures/StateStream.h"

namespace {

using console::test::RunOnEe;
using vrk::CellGroup;
using vrk::CellGroupManager;
using vrk::Region;
using vrk::Symbol;

using Bytes = std::vector<uint8_t>;

using worldtest::BoxCell;
using worldtest::PortalTo;

// Two cells joined by a portal each way.
tools::CellGroupBody Court(const std::string& first = "hall", const std::string& second = "yard") {
  tools::CellGroupBody body;
  body.cells = {BoxCell(first, 0.0f, 10.0f), BoxCell(second, 10.0f, 20.0f)};
  body.cells[0].portals = {PortalTo("out", second, 10.0f)};
  body.cells[1].portals = {PortalTo("in", first, 10.0f)};
  return body;
}

// The "cellgrup" resource of a group, then the region that names it.
std::vector<tools::ChunkFileResource> RegionWithGroup(const std::string& region, const std::string& group,
                                                      const tools::CellGroupBody& body) {
  tools::RegionChunk chunk;
  chunk.cellGroups = {group};
  return {tools::CellGroupResource(group, body), tools::RegionResource(region, chunk)};
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Region* Load(const char* name) {
  vrk::StateReader fresh;
  return vrk::LoadRegion(Symbol(name), vrk::kRegionLoadBase, Symbol(), fresh, nullptr);
}

class CellGroupLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    worldtest::StartFilesOnDiscFolder();
    RunOnEe([] {
      vrk::CreateRegionType();
      CellGroupManager::Create(false);
      vrk::CreateScene();
      worldtest::EnterCreatureWorld(&frame_);
    });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::DumpAllRegions();
      EXPECT_TRUE(CellGroupManager::Get()->GetGroups().empty()) << "a group was left behind";
      EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0);
      worldtest::LeaveCreatureWorld();
      CellGroupManager::Destroy();
      vrk::DestroyScene();
      vrk::DestroyRegionType();
      worldtest::StopFiles();
    });
  }

  static inline uint32_t frame_ = 1;
};

TEST_F(CellGroupLoadTest, ARegionsGroupIsReadFoundJoinedAndLeavesWithTheDump) {
  worldtest::PutRegionBigFile("court", RegionWithGroup("court", "court_cells", Court()));
  RunOnEe([] {
    EXPECT_EQ(GetStreamManager()->FindType("cellgrup"), CellGroupManager::Get()) << "the manager reads the chunks";
    Region* region = Load("court");
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->GetCellGroups().GetCount(), 1);
    CellGroup* group = region->GetCellGroups()[0].group.Get();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(CellGroupManager::Get()->Find(Symbol("court_cells")), group);
    EXPECT_EQ(group->GetName(), Symbol("court_cells"));
    ASSERT_NE(region->GetScene(), nullptr);
    EXPECT_EQ(group->GetScene(), region->GetScene()) << "the group belongs to its region's scene";
    EXPECT_EQ(group->GetRefCount(), 1) << "once the bigfile is released, only the region holds the group";

    vrk::Cell* hall = group->FindCell(Symbol("hall"));
    vrk::Cell* yard = group->FindCell(Symbol("yard"));
    ASSERT_TRUE(hall && yard);
    EXPECT_EQ(group->GetCells().GetCount(), 2);
    const vrk::Portal* out = hall->FindPortalTo(Symbol("yard"));
    const vrk::Portal* in = yard->FindPortalTo(Symbol("hall"));
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->target.get(), yard);
    EXPECT_EQ(in->target.get(), hall);
    EXPECT_EQ(vrk::CellManager::FindCell(Symbol("yard")), yard);

    vrk::DumpRegion(Symbol("Court"));
    EXPECT_EQ(vrk::FindRegion(Symbol("court")), nullptr);
    EXPECT_EQ(CellGroupManager::Get()->Find(Symbol("court_cells")), nullptr);
    EXPECT_TRUE(CellGroupManager::Get()->GetGroups().empty());
    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0) << "the cells go with their group";

    region = Load("court");
    ASSERT_NE(region, nullptr) << "a dumped region loads again";
    ASSERT_EQ(region->GetCellGroups().GetCount(), 1);
    EXPECT_NE(region->GetCellGroups()[0].group.Get(), nullptr);
  });
}

TEST_F(CellGroupLoadTest, AGroupTwoRegionsBringIsReadOnceAndStaysWhileEitherHoldsIt) {
  // The west's copy holds other cells: reading it would show.
  worldtest::PutRegionBigFile("east", RegionWithGroup("east", "shared", Court()));
  worldtest::PutRegionBigFile("west", RegionWithGroup("west", "shared", Court("annex", "porch")));
  RunOnEe([] {
    Region* east = Load("east");
    Region* west = Load("west");
    ASSERT_TRUE(east && west);
    ASSERT_EQ(east->GetCellGroups().GetCount(), 1);
    ASSERT_EQ(west->GetCellGroups().GetCount(), 1);
    CellGroup* group = east->GetCellGroups()[0].group.Get();
    EXPECT_EQ(west->GetCellGroups()[0].group.Get(), group);
    EXPECT_EQ(CellGroupManager::Get()->GetGroups().size(), 1u);
    EXPECT_EQ(vrk::CellManager::FindCell(Symbol("annex")), nullptr) << "the second copy was not read";
    EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 2);

    vrk::DumpRegion(Symbol("east"));
    EXPECT_EQ(CellGroupManager::Get()->Find(Symbol("shared")), group) << "the west still holds it";
    vrk::DumpRegion(Symbol("west"));
    EXPECT_TRUE(CellGroupManager::Get()->GetGroups().empty());
  });
}

TEST_F(CellGroupLoadTest, ADamagedGroupIsRefusedWithOneReportAndItsRegionLoadsWithoutGroups) {
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  // The terrain count sits right after the "cellinst" header.
  auto poke = [](Bytes& file, size_t offset, uint8_t value) {
    const std::string tag = "cellinst";
    const auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end());
    ASSERT_NE(at, file.end());
    *(at + static_cast<long>(offset)) = value;
  };
  const std::vector<Damage> cases = {
      {"count larger than its chunk",
       [&](Bytes& file) {
         poke(file, 16, 0xFF);
         poke(file, 17, 0xFF);
       }},
      {"chunk longer than the body", [&](Bytes& file) { poke(file, 9, 0x10); }},
  };
  tools::CellGroupBody body = Court();
  tools::CellGroupTerrain door;
  door.name = "door";
  body.terrains = {door};
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<tools::ChunkFileResource> resources = RegionWithGroup("court", "court_cells", body);
    Bytes file;
    std::string why;
    ASSERT_TRUE(tools::WriteRegionBigFile(resources, file, &why)) << why;
    c.spoil(file);
    worldtest::PutRegionFileBytes("court", file);

    testing::internal::CaptureStderr();
    RunOnEe([] {
      Region* region = Load("court");
      ASSERT_NE(region, nullptr) << "the region after the damaged group is still read";
      EXPECT_EQ(region->GetCellGroups().GetCount(), 0) << "a missing group leaves the region none";
      EXPECT_TRUE(CellGroupManager::Get()->GetGroups().empty()) << "nothing half-built";
      EXPECT_EQ(vrk::CellManager::GetLoadedCellCount(), 0);
      vrk::DumpRegion(Symbol("court"));
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(err, "cell group court_cells"), 1) << err;
    EXPECT_EQ(Occurrences(err, "Error loading chunk file"), 0) << "the file itself is whole: " << err;
  }
}

}  // namespace
