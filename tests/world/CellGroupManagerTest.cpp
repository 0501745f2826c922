// The cell-group manager's registry: cells by name with their portals
// joined and parted, weak cell references that find a cell again by name,
// the world's extent and the cells a box meets in one scene's groups.
#include "world/CellGroupManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Array.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "tools/CellGroupWriter.h"
#include "world/Cell.h"
#include "world/CellGroup.h"
#include "world/CellRef.h"
#include "world/Scene.h"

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

}  // namespace
