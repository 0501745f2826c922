// The radar's projection around the viewer, the plan's map coordinates and
// the icon registry.
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "game/core/MapManager.h"
#include "tools/MapManagerWriter.h"
#include "world/creatures/CreatureProcess.h"
#include "world/cells/CellGroupFile.h"
#include "world/creatures/Creature.h"
#include "world/cells/CellGroup.h"
#include "world/regions/MarkerInstance.h"
#include "world/regions/Region.h"

namespace {

class MapManagerTest : public gametest::GameTest {
 protected:
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    MapManager::Destroy();
  }
  // A creature at the position facing along yaw.
  static vrk::Creature* Viewer(float x, float y, float yaw) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("viewer");
    auto* creature = new vrk::Creature(setup);
    creature->SetPositionOrientation(vrk::Vector4(x, y, 5.0f, 1.0f), vrk::Vector4(0.0f, 0.0f, yaw, 0.0f));
    creature->UpdateTransform();
    return creature;
  }
  static vrk::RefPtr<vrk::MapPlane> Plan(float minX, float minY, float maxX, float maxY) {
    vrk::MapPlaneRecord record;
    record.centre = vrk::Vector3((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f);
    record.width = maxX - minX;
    record.depth = maxY - minY;
    record.name = vrk::Symbol("plan");
    return vrk::RefPtr<vrk::MapPlane>(new vrk::MapPlane(record));
  }
};

void ExpectNear(const vrk::Vector3& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-5f);
  EXPECT_NEAR(got.y, y, 1e-5f);
  EXPECT_NEAR(got.z, z, 1e-5f);
}

TEST_F(MapManagerTest, TheRadarPutsTheViewerAtTheCentreAndItsForwardAxisUp) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    EXPECT_EQ(map->range, 1024.0f);
    map->range = 100.0f;
    // Facing along +x, then along +y: a point `range` ahead is the radar's top.
    for (float yaw : {0.0f, 1.5707964f}) {
      SCOPED_TRACE(yaw);
      vrk::Creature* viewer = Viewer(10.0f, 20.0f, yaw);
      map->UpdateView(viewer);
      const float fx = std::cos(yaw), fy = std::sin(yaw);
      ExpectNear(map->WorldToRadar(vrk::Vector3(10.0f + 100.0f * fx, 20.0f + 100.0f * fy, 7.0f)), 0.0f, 1.0f, 0.0f);
      ExpectNear(map->WorldToRadar(vrk::Vector3(10.0f, 20.0f, 5.0f)), 0.0f, 0.0f, 0.0f);
      ExpectNear(map->DirectionToRadar(vrk::Vector3(3.0f * fx, 3.0f * fy, 0.0f)), 0.0f, 1.0f, 0.0f);
    }
  });
}

TEST_F(MapManagerTest, PointsOutsideTheRimAreClampedOntoIt) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    map->range = 10.0f;
    map->UpdateView(Viewer(0.0f, 0.0f, 1.5707964f));  // facing +y: world axes are radar axes
    ExpectNear(map->WorldToRadarClamped(vrk::Vector3(30.0f, 40.0f, 0.0f)), 0.6f, 0.8f, 0.0f);
    ExpectNear(map->WorldToRadarClamped(vrk::Vector3(3.0f, 4.0f, 0.0f)), 0.3f, 0.4f, 0.0f);
  });
}

TEST_F(MapManagerTest, WithoutAViewerOrARangeTheViewStaysAsItWas) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    map->range = 10.0f;
    map->UpdateView(Viewer(0.0f, 0.0f, 0.0f));
    const vrk::Matrix before = map->GetWorldToRadar();
    map->range = 0.0f;
    map->UpdateView(Viewer(50.0f, 0.0f, 1.0f));
    map->range = 10.0f;
    map->UpdateView(nullptr);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(map->GetWorldToRadar().m[r][c], before.m[r][c]);
    }
  });
}

TEST_F(MapManagerTest, APlanMapsTheWorldOntoTheUnitSquareUntilTheMapIsUnloaded) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    EXPECT_EQ(map->GetMapTexture(), nullptr);
    map->SetMapPlan(Plan(-100.0f, -50.0f, 300.0f, 150.0f).Get());
    ExpectNear(map->WorldToMap(vrk::Vector3(100.0f, 50.0f, 0.0f)), 0.5f, 0.5f, 0.0f);
    ExpectNear(map->WorldToMap(vrk::Vector3(300.0f, 150.0f, 0.0f)), 1.0f, 1.0f, 0.0f);
    // The radar's centre lies at the viewer's place on the map.
    map->range = 20.0f;
    map->UpdateView(Viewer(100.0f, 50.0f, 0.3f));
    vrk::Vector3 centre;
    vrk::Matrix::TransformPoint(centre, map->GetRadarToMap(), vrk::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    map->OnMapUnloaded();
    EXPECT_EQ(map->GetMapPlan(), nullptr);
    EXPECT_EQ(map->GetMapTexture(), nullptr);
    ExpectNear(map->WorldToMap(vrk::Vector3(100.0f, 50.0f, 0.0f)), 100.0f, 50.0f, 0.0f);
  });
}

TEST_F(MapManagerTest, TheFirstCellGroupWithPlansGivesTheMapItsPlan) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    vrk::RefPtr<vrk::MapPlane> first = Plan(0.0f, 0.0f, 10.0f, 10.0f);
    vrk::RefPtr<vrk::MapPlane> second = Plan(0.0f, 0.0f, 20.0f, 20.0f);
    vrk::RefPtr<vrk::MapPlane> later = Plan(0.0f, 0.0f, 40.0f, 40.0f);
    vrk::RefPtr<vrk::Region> level(new vrk::Region(vrk::Symbol("level")));
    vrk::RefPtr<vrk::CellGroup> empty(new vrk::CellGroup(vrk::Symbol("empty")));
    vrk::RefPtr<vrk::CellGroup> planned(new vrk::CellGroup(vrk::Symbol("planned")));
    vrk::RefPtr<vrk::CellGroup> other(new vrk::CellGroup(vrk::Symbol("other")));
    planned->AddMapPlane(first.Get());
    planned->AddMapPlane(second.Get());
    other->AddMapPlane(later.Get());
    level->AddCellGroup(vrk::Symbol("empty"), empty.Get());
    level->AddCellGroup(vrk::Symbol("planned"), planned.Get());
    level->AddCellGroup(vrk::Symbol("other"), other.Get());
    map->OnMapLoaded(level.Get());
    EXPECT_EQ(map->GetMapPlan(), first.Get());
    ExpectNear(map->WorldToMap(vrk::Vector3(5.0f, 5.0f, 0.0f)), 0.5f, 0.5f, 0.0f);
    // A region without plans keeps the plan the map had.
    vrk::RefPtr<vrk::Region> bare(new vrk::Region(vrk::Symbol("bare")));
    bare->AddCellGroup(vrk::Symbol("empty"), empty.Get());
    map->OnMapLoaded(bare.Get());
    EXPECT_EQ(map->GetMapPlan(), first.Get());
    map->OnMapUnloaded();
  });
}

TEST_F(MapManagerTest, APlanOfZeroExtentLeavesTheIdentity) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    map->SetMapPlan(Plan(5.0f, 5.0f, 5.0f, 9.0f).Get());
    const vrk::Vector3 got = map->WorldToMap(vrk::Vector3(7.0f, 8.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y));
    ExpectNear(got, 7.0f, 8.0f, 0.0f);
  });
}

TEST_F(MapManagerTest, IconsAreOnePerCreatureInAddressOrder) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    vrk::Creature* a = Viewer(0, 0, 0);
    vrk::Creature* b = Viewer(1, 0, 0);
    vrk::Creature* c = Viewer(2, 0, 0);
    for (vrk::Creature* creature : {c, a, b}) map->AddMapIcon(creature, 1);
    map->AddMapIcon(b, 3);
    map->AddMapIcon(b, 5);
    EXPECT_EQ(map->GetMapIconCount(), 3);
    EXPECT_EQ(map->GetMapIconType(b), 5);
    for (const MapManager::MapIcon* i = map->IconsBegin(); i + 1 < map->IconsEnd(); ++i)
      EXPECT_LT(i->creature, (i + 1)->creature);
    map->RemoveMapIcon(b);
    map->RemoveMapIcon(b);
    EXPECT_EQ(map->GetMapIconType(b), -1);
    EXPECT_EQ(map->GetMapIconCount(), 2);
    // A null creature is registered under the empty handle, ahead of the rest.
    map->AddMapIcon(nullptr, 4);
    map->AddMapIcon(nullptr, 6);
    EXPECT_EQ(map->GetMapIconCount(), 3);
    EXPECT_EQ(map->GetMapIconType(nullptr), 6);
    EXPECT_EQ(map->IconsBegin()->creature, 0u);
    EXPECT_EQ(map->IconsBegin()->type, 6);
    map->RemoveMapIcon(nullptr);
    EXPECT_EQ(map->GetMapIconType(nullptr), -1);
    EXPECT_EQ(map->GetMapIconCount(), 2);
  });
}

// Each frame's view turns with the local player; without one, with the
// active camera's creature.
TEST_F(MapManagerTest, TheFramesViewFollowsThePlayerElseTheActiveCamera) {
  console::test::RunOnEe([] {
    MapManager* map = MapManager::Create();
    map->range = 10.0f;
    vrk::Creature* camera = Viewer(-50.0f, 0.0f, 1.5707964f);
    vrk::Creature* player = Viewer(10.0f, 20.0f, 0.0f);
    vrk::SetActiveCameraCreature(camera);
    vrk::AddPlayerCreature(player);
    map->UpdateView();
    ExpectNear(map->WorldToRadar(vrk::Vector3(20.0f, 20.0f, 0.0f)), 0.0f, 1.0f, 0.0f);
    vrk::RemovePlayerCreature(player);
    map->UpdateView();
    ExpectNear(map->WorldToRadar(vrk::Vector3(-50.0f, 10.0f, 0.0f)), 0.0f, 1.0f, 0.0f);
    vrk::SetActiveCameraCreature(nullptr);
  });
}

// The record the writer makes is the one the manager holds from its start.
TEST_F(MapManagerTest, TheManagerHoldsItsRecord) {
  console::test::RunOnEe([] {
    vrk::RefPtr<vrk::RefObject> record(gametest::ReadNamed(MapManager::kTuneName, tools::MapManagerRecord()));
    ASSERT_NE(record.Get(), nullptr);
    MapManager* map = MapManager::Create();
    EXPECT_EQ(static_cast<vrk::RefObject*>(map->GetTuneRecord()), record.Get());
  });
}

}  // namespace
