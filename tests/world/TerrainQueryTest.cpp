// Queries for the placed world objects of the loaded cell groups: by name
// (in a region or everywhere), by record name and by kind.
#include "world/services/WorldQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/String.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/regions/Region.h"

namespace {

using vrk::CellGroup;
using vrk::Symbol;
using vrk::TerrainInstance;
using vrk::TerrainInstanceList;

std::vector<TerrainInstance*> Items(const TerrainInstanceList& list) { return {list.begin(), list.end()}; }

// Two regions: A with groups "a1" and "a2" (and one unresolved entry), B
// with group "b1". Repeated doors carry a suffix on their own names.
class TerrainQueryTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([this] {
      CreateStreamManager();
      vrk::CellGroupManager::Create(false);
      a_ = new vrk::Region(Symbol("terrain_a"));
      b_ = new vrk::Region(Symbol("terrain_b"));
      a1_ = new CellGroup(Symbol("a1"));
      a2_ = new CellGroup(Symbol("a2"));
      b1_ = new CellGroup(Symbol("b1"));
      door_ = Add(a1_, "door", "door", 2);
      door2_ = Add(a1_, "door|2", "door", 2);
      crate_ = Add(a1_, "crate", "crate", 5);
      lamp_ = Add(a2_, "lamp", "lamp", 2);
      otherDoor_ = Add(b1_, "door", "door", 7);
      a_->AddCellGroup(Symbol("a1"), a1_);
      a_->AddCellGroup(Symbol("missing"), nullptr);
      a_->AddCellGroup(Symbol("a2"), a2_);
      b_->AddCellGroup(Symbol("b1"), b1_);
      for (CellGroup* group : {a1_, a2_, b1_}) group->Finish();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      a_ = nullptr;  // the regions release their groups, the groups their instances
      b_ = nullptr;
      EXPECT_TRUE(vrk::CellGroupManager::Get()->GetGroups().empty()) << "groups unregister when they go";
      vrk::CellGroupManager::Destroy();
      DestroyStreamManager();
    });
  }
  static TerrainInstance* Add(CellGroup* group, const char* name, const char* recordName, uint8_t kind) {
    auto* instance = new TerrainInstance(Symbol(name), kind);
    group->AddInstance(instance, Symbol(recordName));
    return instance;
  }

  vrk::RefPtr<vrk::Region> a_;
  vrk::RefPtr<vrk::Region> b_;
  CellGroup* a1_ = nullptr;
  CellGroup* a2_ = nullptr;
  CellGroup* b1_ = nullptr;
  TerrainInstance *door_ = nullptr, *door2_ = nullptr, *crate_ = nullptr, *lamp_ = nullptr, *otherDoor_ = nullptr;
};

TEST_F(TerrainQueryTest, FindsByNameInARegionOrEverywhere) {
  console::test::RunOnEe([this] {
    EXPECT_EQ(vrk::FindRegionTerrainInstance(vrk::String("lamp"), a_.Get()), lamp_);
    EXPECT_EQ(vrk::FindRegionTerrainInstance(vrk::String("door"), b_.Get()), otherDoor_);
    EXPECT_EQ(vrk::FindRegionTerrainInstance(vrk::String("door|2"), a_.Get()), door2_);
    EXPECT_EQ(vrk::FindRegionTerrainInstance(vrk::String("lamp"), b_.Get()), nullptr);
    EXPECT_EQ(vrk::FindRegionTerrainInstance(vrk::String("lamp"), nullptr), nullptr);

    EXPECT_EQ(vrk::FindTerrainInstance(Symbol("crate")), crate_);
    EXPECT_EQ(vrk::FindTerrainInstance(Symbol("door|2")), door2_);
    EXPECT_EQ(vrk::FindTerrainInstance(Symbol("nowhere")), nullptr);
  });
}

TEST_F(TerrainQueryTest, CollectsByRecordNameAndByKindReplacingTheList) {
  console::test::RunOnEe([this] {
    TerrainInstanceList out{vrk::kMemStlList};
    out.push_back(lamp_);  // stale entries are replaced
    vrk::CollectTerrainInstancesByName(Symbol("door"), out, a_.Get());
    EXPECT_EQ(Items(out), (std::vector<TerrainInstance*>{door2_, door_})) << "the last added first";

    // Without a region: every group of the manager, in its map's order.
    vrk::CollectTerrainInstancesByName(Symbol("door"), out, nullptr);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(std::count(out.begin(), out.end(), otherDoor_), 1);

    vrk::CollectTerrainInstancesByKind(2, out, a_.Get());
    EXPECT_EQ(Items(out), (std::vector<TerrainInstance*>{door_, door2_, lamp_}));
    vrk::CollectTerrainInstancesByKind(7, out, nullptr);
    EXPECT_EQ(Items(out), (std::vector<TerrainInstance*>{otherDoor_}));
    vrk::CollectTerrainInstancesByKind(9, out, nullptr);
    EXPECT_TRUE(out.empty());
  });
}

}  // namespace
