// The cell-group manager's registry: cells by name with their portals
// joined and parted, weak cell references that find a cell again by name,
// the world's extent and the cells a box meets in one scene's groups.
#include "world/cells/CellGroupManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Array.h"
#include "platform/StreamManager.h"
#include "render/device/RenderDevice.h"
#include "render/models/SceneLight.h"
#include "support/EeRunner.h"
#include "tools/CellGroupWriter.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellRef.h"
#include "world/environment/Scene.h"

#include "CellFixtures.h"
#include "CellGroupStream.h"

namespace {

using console::test::RunOnEe;
using vrk::Cell;
using vrk::CellGroupManager;
using vrk::CellRef;
using vrk::RefPtr;
using vrk::Symbol;

// A cell with a portal "to_<target>" and a child portal to the target.
RefPtr<Cell> CellTo(const char* name, const char* target) {
  RefPtr<Cell> cell(new Cell(Symbol(name)));
  std::string portal = std::string("to_") + target;
  cell->AddPortal(Symbol(portal.c_str()), Symbol(target));
  cell->AddChildPortal(Symbol("child"), Symbol(target), vrk::Array<vrk::Vector3>(vrk::kMemCell), vrk::Vector3(), -1);
  return cell;
}

Cell* TargetOf(const Cell& cell) { return cell.GetPortal(0)->target.get(); }
Cell* ChildTargetOf(const Cell& cell) { return cell.GetChildPortal(0)->target.get(); }

class CellGroupManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      CreateStreamManager();
      CellGroupManager::Create(true);
    });
  }
  void TearDown() override {
    RunOnEe([] {
      EXPECT_TRUE(CellGroupManager::Get()->GetCellMap().empty()) << "a cell was left registered";
      CellGroupManager::Destroy();
      DestroyStreamManager();
    });
  }
};

TEST_F(CellGroupManagerTest, CellsJoinPortalsByNameAndPartThemWhenDestroyed) {
  RunOnEe([] {
    CellGroupManager& manager = *CellGroupManager::Get();
    RefPtr<Cell> hall = CellTo("hall", "yard");
    RefPtr<Cell> yard = CellTo("yard", "hall");
    manager.AddCell(hall.Get());
    EXPECT_EQ(TargetOf(*hall), nullptr) << "the yard is not registered yet";
    manager.AddCell(yard.Get());
    EXPECT_EQ(TargetOf(*hall), yard.Get()) << "a new cell joins the portals that lead to it";
    EXPECT_EQ(ChildTargetOf(*hall), yard.Get());
    EXPECT_EQ(TargetOf(*yard), hall.Get()) << "and its own portals to the registered cells";
    EXPECT_EQ(ChildTargetOf(*yard), hall.Get());

    EXPECT_EQ(manager.FindPortalByName(Symbol("hall"), Symbol("to_yard")), hall->GetPortal(0));
    EXPECT_EQ(manager.FindPortalByTarget(Symbol("yard"), Symbol("hall")), yard->GetPortal(0));
    EXPECT_EQ(manager.FindPortalByName(Symbol("cellar"), Symbol("to_yard")), nullptr);
    EXPECT_EQ(manager.FindPortalByTarget(Symbol("hall"), Symbol("cellar")), nullptr);

    // A second cell of a registered name is neither inserted nor joined,
    // and going away it leaves the first one's portals alone.
    RefPtr<Cell> twin = CellTo("yard", "hall");
    manager.AddCell(twin.Get());
    EXPECT_EQ(manager.FindCell(Symbol("yard")), yard.Get());
    EXPECT_EQ(TargetOf(*twin), nullptr);
    twin = nullptr;
    EXPECT_EQ(manager.FindCell(Symbol("yard")), yard.Get());
    EXPECT_EQ(TargetOf(*hall), yard.Get());

    yard = nullptr;
    EXPECT_EQ(manager.FindCell(Symbol("yard")), nullptr);
    EXPECT_EQ(TargetOf(*hall), nullptr) << "no portal is left pointing at a destroyed cell";
    EXPECT_EQ(ChildTargetOf(*hall), nullptr);
    hall = nullptr;
  });
}

TEST_F(CellGroupManagerTest, CellRefFindsTheCellOfItsNameAgainWithoutHoldingIt) {
  RunOnEe([] {
    CellGroupManager& manager = *CellGroupManager::Get();
    CellRef ref(Symbol("yard"));
    EXPECT_EQ(ref.Resolve(), nullptr) << "no cell of that name yet";
    EXPECT_EQ(CellRef().Resolve(), nullptr);

    RefPtr<Cell> yard(new Cell(Symbol("yard")));
    manager.AddCell(yard.Get());
    EXPECT_EQ(ref.Resolve(), yard.Get());
    CellRef direct(yard.Get());
    EXPECT_EQ(direct.Resolve(), yard.Get());
    EXPECT_EQ(yard->GetRefCount(), 1) << "references do not hold the cell";

    yard = nullptr;
    EXPECT_EQ(ref.Resolve(), nullptr);
    EXPECT_EQ(direct.Resolve(), nullptr);

    // Loaded again: the same name finds the new cell.
    RefPtr<Cell> again(new Cell(Symbol("yard")));
    manager.AddCell(again.Get());
    EXPECT_EQ(ref.Resolve(), again.Get());
    EXPECT_EQ(direct.Resolve(), again.Get());
    direct.Release();
    EXPECT_EQ(direct.Resolve(), nullptr);
    again = nullptr;
  });
}

TEST_F(CellGroupManagerTest, GroupsRegisterTheirCellsSetTheExtentAndAnswerBoxesByScene) {
  RunOnEe([] {
    CellGroupManager& manager = *CellGroupManager::Get();
    tools::CellGroupBody boxless;
    boxless.cells = {worldtest::BoxCell("void", 0.0f, 0.0f)};
    boxless.cells[0].hasBounds = false;
    RefPtr<vrk::CellGroup> none = worldtest::Build(worldtest::Written(boxless), "none");
    ASSERT_TRUE(none);
    EXPECT_EQ(manager.GetWorldExtent(), 0.0f) << "no group has a box";

    tools::CellGroupBody west, east;
    west.cells = {worldtest::BoxCell("hall", 0.0f, 10.0f)};
    east.cells = {worldtest::BoxCell("yard", 10.0f, 20.0f)};
    RefPtr<vrk::CellGroup> w = worldtest::Build(worldtest::Written(west), "west");
    RefPtr<vrk::CellGroup> e = worldtest::Build(worldtest::Written(east), "east");
    ASSERT_TRUE(w && e);
    EXPECT_FLOAT_EQ(manager.GetWorldExtent(), std::sqrt(600.0f));
    EXPECT_EQ(manager.FindCell(Symbol("hall")), w->FindCell(Symbol("hall")));
    EXPECT_EQ(manager.FindCell(Symbol("hall"))->GetGroupName(), Symbol("west"));

    vrk::Scene::Create();
    w->SetScene(vrk::Scene::Get());
    vrk::Array<Cell*> cells(vrk::kMemCell);
    manager.CollectCellsInBox(vrk::Vector3(-5, -5, -5), vrk::Vector3(25, 25, 25), vrk::Scene::Get(), cells);
    ASSERT_EQ(cells.GetCount(), 1);
    EXPECT_EQ(cells[0], w->FindCell(Symbol("hall"))) << "only the groups of that scene";
    cells.Clear();
    manager.ApplyToSceneGroups(vrk::Vector3(15, 5, 5), nullptr, cells, 2.0f);
    ASSERT_EQ(cells.GetCount(), 1);
    EXPECT_EQ(cells[0], e->FindCell(Symbol("yard")));
    vrk::Scene::Destroy();

    e = nullptr;
    EXPECT_FLOAT_EQ(manager.GetWorldExtent(), std::sqrt(300.0f));
    EXPECT_EQ(manager.FindCell(Symbol("yard")), nullptr) << "cells leave with their group";
    w = nullptr;
    none = nullptr;
    EXPECT_EQ(manager.GetWorldExtent(), 0.0f);
  });
}

// Places an id light at x with that priority; the slot's device light shows
// the position.
bool PlaceAt(float x, int16_t id, int16_t priority) {
  const vrk::Vector3 at(x, 0.0f, 0.0f);
  const float colour[3] = {1.0f, 0.5f, 0.25f};
  return CellGroupManager::Get()->SetPointLight(&at, colour, id, priority, 50.0f);
}

int16_t PriorityIn(int slot) { return CellGroupManager::Get()->GetLightSlot(slot).priority; }
int16_t IdIn(int slot) { return CellGroupManager::Get()->GetLightSlot(slot).id; }

TEST_F(CellGroupManagerTest, PointLightsReplaceOnlyLowerPrioritiesAndFreeByIdOrOwner) {
  RunOnEe([] {
    CreateRenderDevice(false, 0xF000);
    const vrk::LightingState& lighting = GetRenderDevice()->GetLighting();
    CellGroupManager& manager = *CellGroupManager::Get();
    ASSERT_TRUE(PlaceAt(10, 1, 5));
    ASSERT_TRUE(PlaceAt(20, 2, 3));
    ASSERT_TRUE(PlaceAt(30, 3, 7));
    EXPECT_FALSE(PlaceAt(40, 4, 0)) << "priority 0 takes only a free slot";
    EXPECT_TRUE(PlaceAt(50, 5, 4));
    EXPECT_EQ(IdIn(1), 5) << "the light of priority 3 gave way";
    EXPECT_EQ(PriorityIn(1), 4);
    EXPECT_EQ(lighting.GetPointLight(1).position[0], 50.0f);
    EXPECT_EQ(lighting.GetPointLight(1).radius, 50.0f);
    EXPECT_FALSE(PlaceAt(60, 6, 3)) << "no slot holds less than 3";
    EXPECT_FALSE(PlaceAt(60, 6, 4)) << "equal priorities are not replaced";

    // No position: the id's slot is freed and nothing is placed.
    const float colour[3] = {1, 1, 1};
    EXPECT_FALSE(manager.SetPointLight(nullptr, colour, 1, 9, 10.0f));
    EXPECT_FALSE(manager.GetLightSlot(0).used);
    EXPECT_EQ(lighting.GetPointLight(0).radius, 0.0f) << "the device parks a freed light";
    EXPECT_EQ(IdIn(1), 5);

    // A dynamic light takes the free slot, is marked, and is freed by owner.
    RefPtr<vrk::ScenePointLight> lamp(new vrk::ScenePointLight());
    lamp->SetPosition(vrk::Vector3(1, 2, 3));
    lamp->SetColour(vrk::Vector4(0.5f, 0.5f, 0.5f, 1.0f));
    manager.AddDynamicLight(lamp.Get());
    EXPECT_TRUE(manager.GetLightSlot(0).used);
    EXPECT_EQ(lighting.GetPointLight(0).radius, vrk::SceneLight::kDefaultRange);
    EXPECT_NE(lamp->GetFlags() & vrk::SceneLight::kInLightSlot, 0u);
    // An id light of any positive priority may take its place; the lamp
    // then is no longer marked as shown.
    EXPECT_TRUE(PlaceAt(70, 7, 1));
    EXPECT_EQ(IdIn(0), 7);
    EXPECT_EQ(lamp->GetFlags() & vrk::SceneLight::kInLightSlot, 0u);
    manager.AddDynamicLight(lamp.Get());
    EXPECT_FALSE(manager.GetLightSlot(0).owner.Get<vrk::SceneLight>() == lamp.Get()) << "no free slot";

    manager.SetPointLight(nullptr, colour, 5, 0, 0.0f);
    EXPECT_FALSE(manager.GetLightSlot(1).used) << "id 5 freed from slot 1";
    lamp->SetFarFade(true);
    lamp->SetFarFadeEnd(80.0f);
    manager.AddDynamicLight(lamp.Get());
    EXPECT_EQ(manager.GetLightSlot(1).owner.Get<vrk::SceneLight>(), lamp.Get());
    EXPECT_EQ(lighting.GetPointLight(1).radius, 80.0f);
    manager.SetPointLight(nullptr, colour, -1, 0, 0.0f);
    EXPECT_TRUE(manager.GetLightSlot(1).used) << "an owned slot is not freed by id";
    manager.RemoveDynamicLight(lamp.Get());
    EXPECT_FALSE(manager.GetLightSlot(1).used);
    EXPECT_EQ(lamp->GetFlags() & vrk::SceneLight::kInLightSlot, 0u);
    DestroyRenderDevice();
  });
}

TEST_F(CellGroupManagerTest, DynamicLightsJoinTheLightSetsOfTheWorldCellsTheyReach) {
  RunOnEe([] {
    CellGroupManager& manager = *CellGroupManager::Get();
    tools::CellGroupBody body;
    body.cells = {worldtest::BoxCell("near", 0.0f, 10.0f), worldtest::BoxCell("far", 500.0f, 510.0f)};
    RefPtr<vrk::CellGroup> group = worldtest::Build(worldtest::Written(body), "town");
    ASSERT_TRUE(group);
    vrk::Scene::Create();
    group->SetScene(vrk::Scene::Get());
    Cell* nearCell = group->FindCell(Symbol("near"));
    Cell* farCell = group->FindCell(Symbol("far"));

    RefPtr<vrk::ScenePointLight> lamp(new vrk::ScenePointLight());
    lamp->SetPosition(vrk::Vector3(5, 5, 5));
    lamp->SetFarFade(true);
    lamp->SetFarFadeEnd(20.0f);
    manager.AddDynamicLight(lamp.Get());
    EXPECT_TRUE(nearCell->GetLightSet().Contains(lamp.Get()));
    EXPECT_FALSE(farCell->GetLightSet().Contains(lamp.Get())) << "beyond the light's box";
    manager.AddDynamicLight(lamp.Get());
    EXPECT_EQ(nearCell->GetLightSet().GetLights().GetCount(), 1) << "a light is held once";
    manager.RemoveDynamicLight(lamp.Get());
    EXPECT_FALSE(nearCell->GetLightSet().Contains(lamp.Get()));
    vrk::Scene::Destroy();
    group = nullptr;
  });
}

}  // namespace

namespace {

// A point light at the position with range 100, white at the intensity.
RefPtr<vrk::ScenePointLight> Lamp(const vrk::Vector3& position, float intensity) {
  RefPtr<vrk::ScenePointLight> light(new vrk::ScenePointLight);
  light->SetPosition(position);
  light->SetFarFade(true);
  light->SetFarFadeEnd(100.0f);
  light->SetColour(vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
  light->SetIntensity(intensity);
  return light;
}

// The dominant light of a point is taken in the set's order: a light that
// reaches the point takes over when it is nearer than the best so far, or
// when its strength (the squared length of its contribution) times 0.75
// beats the best strength. Lights that do not reach the point give nothing.
TEST(LightSetTest, ThePointsDominantLightIsTheNearestOrAClearlyStrongerOne) {
  RunOnEe([] {
    const vrk::Vector3 point;
    // Strengths at the point: near 3 x 0.18^2 = 0.097 at 10; strong
    // 3 x 1^2 = 3 at 50; faint 3 x 0.15^2 = 0.068 at 50 (x 0.75 below near's).
    RefPtr<vrk::ScenePointLight> near = Lamp(vrk::Vector3(10, 0, 0), 0.2f);
    RefPtr<vrk::ScenePointLight> strong = Lamp(vrk::Vector3(0, 50, 0), 2.0f);
    RefPtr<vrk::ScenePointLight> faint = Lamp(vrk::Vector3(0, -50, 0), 0.3f);
    RefPtr<vrk::ScenePointLight> away = Lamp(vrk::Vector3(0, 0, 500), 5.0f);
    RefPtr<vrk::SceneDirectionalLight> sun(new vrk::SceneDirectionalLight);
    sun->SetDirection(vrk::Vector3(0, 0, -1));
    sun->SetColour(vrk::Vector4(1, 1, 1, 1));
    sun->SetIntensity(0.1f);
    struct Case {
      const char* what;
      std::vector<vrk::SceneLight*> lights;
      vrk::SceneLight* dominant;
    };
    const Case cases[] = {
        {"a clearly stronger light after the nearest", {near.Get(), strong.Get()}, strong.Get()},
        {"a nearer light after a stronger one", {strong.Get(), near.Get()}, near.Get()},
        {"a farther light not clearly stronger", {near.Get(), faint.Get()}, near.Get()},
        {"a light out of range", {away.Get()}, nullptr},
        {"the sun, from far away", {away.Get(), sun.Get()}, sun.Get()},
        {"no lights", {}, nullptr},
    };
    const vrk::Vector4 ambient(0.25f, 0.5f, 0.75f, 0.0f);
    vrk::LightSet alone(vrk::kMemCell);
    alone.SetAmbient(ambient);
    vrk::ShCoefficients ambientOnly;
    alone.LightPoint(point, ambientOnly, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      vrk::LightSet set(vrk::kMemCell);
      set.SetAmbient(ambient);
      for (vrk::SceneLight* light : c.lights) set.Add(light);
      vrk::ShCoefficients lit;
      vrk::SceneLight* dominant = near.Get();
      set.LightPoint(point, lit, &dominant);
      EXPECT_EQ(dominant, c.dominant);
      bool same = true;
      for (int i = 0; i < vrk::kShCoefficients; ++i) {
        EXPECT_EQ(lit[i][3], 1.0f);
        for (int k = 0; k < 3; ++k) same = same && lit[i][k] == ambientOnly[i][k];
      }
      EXPECT_EQ(same, c.dominant == nullptr) << "only a light that reaches the point changes its lighting";
    }
  });
}

}  // namespace
