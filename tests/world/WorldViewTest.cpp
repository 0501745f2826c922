// World view drawing: which cells the portal walk reaches from the camera
// (closed, masked, back-facing and off-screen portals stop it), a cell seen
// through two portals, the rectangle each cell is clipped to (a window cut
// by the near plane lets the whole screen through), the camera outside
// every cell, the fog and far clip
// the camera cells give, screen regions and polygon clipping, and cell
// occupants.
#include "world/environment/WorldView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/KeywordSet.h"
#include "platform/StreamManager.h"
#include "render/device/CameraView.h"
#include "render/device/DrawCallbackHandle.h"
#include "render/screen/FullScreenEffect.h"
#include "render/models/LodDistance.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldEnvironment.h"

namespace {

using vrk::Array;
using vrk::CameraView;
using vrk::Cell;
using vrk::CellGroup;
using vrk::CellGroupManager;
using vrk::Portal;
using vrk::RefPtr;
using vrk::Scene;
using vrk::ScreenRegion;
using vrk::Symbol;
using vrk::Vector3;

// A square window in the plane x = x0 between y0 and y1 (z 0 to 4), seen
// from cameras on the -x side.
Portal* AddWindow(Cell& from, Cell& to, float x, float y0, float y1, int32_t mask = -1,
                  const Vector3& normal = Vector3(-1.0f, 0.0f, 0.0f)) {
  Array<Vector3> points;
  points.Add(Vector3(x, y0, 0.0f));
  points.Add(Vector3(x, y1, 0.0f));
  points.Add(Vector3(x, y1, 4.0f));
  points.Add(Vector3(x, y0, 4.0f));
  Portal* p = from.AddPortal(Symbol("window"), to.GetName(), points, normal, mask);
  p->target = &to;
  return p;
}

// The row of cells a (x 0-10), b (10-20), c (20-30), d (30-40), each 10
// wide in y and high in z, joined a->b->c->d; far away, e (x 2000-2010).
struct Row {
  RefPtr<CellGroup> group;
  Cell* cells[5];
  Portal* portals[3];
};

void BuildRow(Row& row) {
  row.group = RefPtr<CellGroup>(new CellGroup(Symbol("row")));
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < 5; ++i) {
    const float x0 = i < 4 ? 10.0f * static_cast<float>(i) : 2000.0f;
    row.cells[i] = new Cell(Symbol(names[i]), Vector3(x0, 0.0f, 0.0f), Vector3(x0 + 10.0f, 10.0f, 10.0f));
    row.group->AddCell(row.cells[i]);
  }
  for (int i = 0; i < 3; ++i)
    row.portals[i] = AddWindow(*row.cells[i], *row.cells[i + 1], 10.0f * static_cast<float>(i + 1), 2.0f, 6.0f);
  row.group->SetScene(Scene::Get());
  row.group->Finish();
}

CameraView MakeCamera(const Vector3& eye, const Vector3& target) {
  CameraView camera(1.0f, CameraView::kCellAspect, 1.0f, 500.0f);
  camera.SetLookAt(eye, target, Vector3(0.0f, 0.0f, 1.0f));
  return camera;
}

std::string Names(const Array<vrk::CellRef>* list) {
  std::vector<std::string> names;
  if (list) {
    for (const vrk::CellRef& ref : *list) names.push_back(ref.GetName().GetText());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& n : names) joined += n;
  return joined;
}

class WorldViewTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] {
      CreateStreamManager();
      CellGroupManager::Create(false);
      vrk::CreateScene();
      vrk::CreateWorldEnvironment();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      vrk::DestroyWorldEnvironment();
      vrk::DestroyScene();
      CellGroupManager::Destroy();
      DestroyStreamManager();
    });
  }
};

TEST_F(WorldViewTest, ThePortalWalkStopsAtClosedMaskedBackFacingAndUnseenPortals) {
  struct Case {
    const char* what;
    Vector3 eye, target;
    void (*change)(Row&);
    const char* visible;
  };
  const Case cases[] = {
      {"all open", {5, 4, 2}, {40, 4, 2}, [](Row&) {}, "abcd"},
      {"b to c closed", {5, 4, 2}, {40, 4, 2}, [](Row& r) { r.portals[1]->enabled = false; }, "ab"},
      {"masks share no bit", {5, 4, 2}, {40, 4, 2},
       [](Row& r) {
         r.portals[0]->mask = 1;
         r.portals[2]->mask = 2;
       },
       "abc"},
      {"a to b seen from behind", {5, 4, 2}, {40, 4, 2},
       [](Row& r) { r.portals[0]->normal = Vector3(1.0f, 0.0f, 0.0f); }, "a"},
      {"looking away", {5, 4, 2}, {-40, 4, 2}, [](Row&) {}, "a"},
      {"c to d beside the view", {5, 4, 2}, {40, 4, 2},
       [](Row& r) {
         for (Vector3& p : r.portals[2]->points) p.y += 60.0f;
       },
       "abc"},
      {"from b", {15, 4, 2}, {40, 4, 2}, [](Row&) {}, "bcd"},
  };
  for (const Case& c : cases) {
    console::test::RunOnEe([&] {
      Row row;
      BuildRow(row);
      c.change(row);
      const CameraView camera = MakeCamera(c.eye, c.target);
      vrk::DrawWorldView(nullptr, &camera, Scene::Get(), nullptr, nullptr, nullptr);
      EXPECT_EQ(Names(vrk::GetVisibleCellList()), c.visible) << c.what;
      // Every drawn cell keeps the view's key.
      const int32_t key = vrk::LastDrawKey();
      for (Cell* cell : row.cells) {
        const bool drawn = Names(vrk::GetVisibleCellList()).find(cell->GetName().GetText()) != std::string::npos;
        EXPECT_EQ(cell->GetLastDrawKey() == key, drawn) << c.what << " " << cell->GetName().GetText();
      }
      vrk::ClearViewCellLists();
    });
  }
}

TEST_F(WorldViewTest, ACellSeenThroughTwoPortalsIsDrawnOnceWithBothRectangles) {
  console::test::RunOnEe([] {
    Row row;
    BuildRow(row);
    AddWindow(*row.cells[0], *row.cells[1], 10.0f, 7.0f, 9.0f);
    const CameraView camera = MakeCamera(Vector3(2, 5, 2), Vector3(40, 5, 2));
    vrk::Matrix vp;
    vrk::ComputeViewProjection(&camera, vp);
    vrk::WorldVisibility visibility(vrk::NextDrawKey(), vp, Vector3(2, 5, 2), false);
    visibility.Mark(row.cells[0]);
    visibility.VisitCell(row.cells[0], nullptr);
    visibility.Unmark(row.cells[0]);
    int records = 0;
    for (const auto& record : visibility.GetVisibleCells()) records += record.cell == row.cells[1];
    EXPECT_EQ(records, 1);
    const ScreenRegion first = visibility.GetScreenRegion(row.portals[0]);
    const ScreenRegion second = visibility.GetScreenRegion(row.cells[0]->GetPortal(1));
    ASSERT_TRUE(first.IsVisible() && second.IsVisible());
    const ScreenRegion& seen = visibility.FindRecord(row.cells[1])->region;
    EXPECT_EQ(seen.minX, std::min(first.minX, second.minX));
    EXPECT_EQ(seen.maxX, std::max(first.maxX, second.maxX));
    // Cells further on are seen only through the first window's line.
    EXPECT_NE(visibility.FindRecord(row.cells[2]), nullptr);
  });
}

// Each cell reached is clipped to the rectangle it is seen through: a
// window seen from afar gives a rectangle inside the screen, and the cells
// beyond it rectangles inside that one; a window that the near plane cuts
// lets the whole screen through, and so does a portal without points.
TEST_F(WorldViewTest, EachCellIsClippedToTheRectangleItIsSeenThrough) {
  struct Case {
    const char* what;
    Vector3 eye, target;
    bool windowHasPoints;
    bool bFull;  // else a rectangle strictly inside the screen
  };
  const Case cases[] = {
      {"the window from afar", {2, 4, 2}, {40, 4, 2}, true, false},
      {"the window across the near plane", {9.5f, 4, 2}, {40, 30, 2}, true, true},
      {"a portal without points", {2, 4, 2}, {40, 4, 2}, false, true},
  };
  for (const Case& c : cases) {
    console::test::RunOnEe([&] {
      Row row;
      BuildRow(row);
      if (!c.windowHasPoints) row.portals[0]->points.Clear();
      const CameraView camera = MakeCamera(c.eye, c.target);
      vrk::Matrix vp;
      vrk::ComputeViewProjection(&camera, vp);
      vrk::WorldVisibility visibility(vrk::NextDrawKey(), vp, c.eye, false);
      visibility.Mark(row.cells[0]);
      visibility.VisitCell(row.cells[0], nullptr);
      visibility.Unmark(row.cells[0]);
      const auto* a = visibility.FindRecord(row.cells[0]);
      const auto* b = visibility.FindRecord(row.cells[1]);
      ASSERT_NE(a, nullptr) << c.what;
      ASSERT_NE(b, nullptr) << c.what;
      EXPECT_TRUE(a->region.full) << c.what << ": the camera's cell is seen whole";
      EXPECT_EQ(b->region.full != 0, c.bFull) << c.what;
      if (c.bFull) return;
      EXPECT_FALSE(b->region.empty) << c.what;
      EXPECT_GT(b->region.minX, 0.0f) << c.what;
      EXPECT_LT(b->region.maxX, 1.0f) << c.what;
      EXPECT_GT(b->region.minY, 0.0f) << c.what;
      EXPECT_LT(b->region.maxY, 1.0f) << c.what;
      const auto* beyond = visibility.FindRecord(row.cells[2]);
      ASSERT_NE(beyond, nullptr) << c.what;
      EXPECT_GE(beyond->region.minX, b->region.minX) << c.what;
      EXPECT_LE(beyond->region.maxX, b->region.maxX) << c.what;
      EXPECT_GE(beyond->region.minY, b->region.minY) << c.what;
      EXPECT_LE(beyond->region.maxY, b->region.maxY) << c.what;
    });
  }
}

TEST_F(WorldViewTest, ACameraOutsideEveryCellFallsBack) {
  console::test::RunOnEe([] {
    Row row;
    BuildRow(row);
    // Outside, with nothing drawn last and nothing within 1000: the cell
    // with the nearest centre, and no camera cells.
    CameraView far = MakeCamera(Vector3(-3000, 5, 2), Vector3(-4000, 5, 2));
    vrk::DrawWorldView(nullptr, &far, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Names(vrk::GetVisibleCellList()), "a");
    EXPECT_EQ(Names(vrk::GetViewCellList()), "");
    EXPECT_EQ(vrk::GetLodCameraPosition().x, -3000.0f);  // detail is chosen from this view
    // Near e: the cells within 1000 units.
    CameraView nearE = MakeCamera(Vector3(1500, 5, 2), Vector3(1400, 5, 2));
    row.cells[0]->SetLastDrawKey(-1);
    vrk::DrawWorldView(nullptr, &nearE, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Names(vrk::GetVisibleCellList()), "e");
    // Then again from the same place: the cells the last view drew.
    vrk::DrawWorldView(nullptr, &far, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Names(vrk::GetVisibleCellList()), "e");
    // With a last good position the walk starts from its cell.
    vrk::LastGoodPosition lastGood;
    CameraView inB = MakeCamera(Vector3(15, 4, 2), Vector3(40, 4, 2));
    vrk::DrawWorldView(nullptr, &inB, Scene::Get(), nullptr, nullptr, &lastGood);
    EXPECT_TRUE(lastGood.valid);
    vrk::DrawWorldView(nullptr, &far, Scene::Get(), nullptr, nullptr, &lastGood);
    EXPECT_EQ(Names(vrk::GetViewCellList()), "b");
    EXPECT_EQ(lastGood.position.x, 15.0f);
  });
}

TEST_F(WorldViewTest, CameraCellsGiveTheEnvironmentTheirAverageFogAndNearestClip) {
  console::test::RunOnEe([] {
    Row row;
    BuildRow(row);
    vrk::KeywordSet fogA, fogB;
    ASSERT_TRUE(fogA.ParseText(R"({ int8 "FogEnable" 1; float "FogNear" 10; float "FogFar" 100; int8 "FogColor" 51 0 0; })"));
    ASSERT_TRUE(fogB.ParseText(R"({ int8 "FogEnable" 1; float "FogNear" 30; float "FogFar" 300; int8 "FogColor" 0 51 0; })"));
    const vrk::Vector4 colour(1, 1, 1, 1);
    row.cells[0]->ApplyRecord(0, 0.0f, colour, fogA, colour);
    row.cells[1]->ApplyRecord(0, 0.0f, colour, fogB, colour);
    // On the face between a and b: both are camera cells.
    const CameraView camera = MakeCamera(Vector3(10, 4, 2), Vector3(40, 4, 2));
    vrk::DrawWorldView(nullptr, &camera, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Names(vrk::GetViewCellList()), "ab");
    vrk::WorldEnvironment* env = vrk::WorldEnvironment::Get();
    EXPECT_FLOAT_EQ(env->GetTarget().fogNear, 20.0f);
    EXPECT_FLOAT_EQ(env->GetTarget().fogFar, 200.0f);
    EXPECT_FLOAT_EQ(env->GetTarget().red, 0.1f);
    EXPECT_FLOAT_EQ(env->GetTarget().green, 0.1f);
    EXPECT_EQ(env->GetTarget().fogEnabled, 1);
    // Fog without ClipEnable clips at the fog's far distance: the nearest.
    EXPECT_EQ(env->GetTargetFarClip(), 100.0f);
  });
}

TEST_F(WorldViewTest, MoreThanSixtyFourPortalsOfACellAreAllFollowed) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("many")));
    Cell* hub = new Cell(Symbol("hub"), Vector3(0, 0, 0), Vector3(10, 10, 10));
    group->AddCell(hub);
    constexpr int kRooms = 150;
    for (int i = 0; i < kRooms; ++i) {
      Cell* room = new Cell(Symbol(("room" + std::to_string(i)).c_str()), Vector3(100.0f + 20.0f * i, 0, 0),
                            Vector3(110.0f + 20.0f * i, 10, 10));
      group->AddCell(room);
      // Half open straight through (no polygon), half windows facing the hub.
      Portal* p = i % 2 ? hub->AddPortal(Symbol("door"), room->GetName())
                        : AddWindow(*hub, *room, 9.0f, 4.0f, 6.0f);
      p->target = room;
    }
    group->SetScene(Scene::Get());
    group->Finish();
    const CameraView camera = MakeCamera(Vector3(5, 5, 2), Vector3(40, 5, 2));
    vrk::DrawWorldView(nullptr, &camera, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(vrk::GetVisibleCellList()->GetCount(), kRooms + 1);
  });
}

// A box from lo to hi as an occluder's corners.
vrk::Occluder Box(const Vector3& lo, const Vector3& hi) {
  vrk::Occluder o;
  for (int i = 0; i < 8; ++i) {
    const bool x = i == 1 || i == 2 || i == 5 || i == 6, y = i == 2 || i == 3 || i == 6 || i == 7, z = i >= 4;
    o.corners[i] = Vector3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z);
  }
  return o;
}

TEST_F(WorldViewTest, OccludersOfTheCellsOnTheWayHideWhatLiesBehindThem) {
  struct Case {
    const char* what;
    Vector3 lo, hi;
    bool active;
    bool cVisible;
    float cMinX;  // the least left edge of c's region
  };
  // The camera looks along +x from a; screen left is +y. The occluders
  // stand in b, in front of its portal to c.
  const Case cases[] = {
      {"a wall", {14, -5, -5}, {15, 15, 15}, true, false, 0.0f},
      {"an inactive wall", {14, -5, -5}, {15, 15, 15}, false, true, 0.0f},
      {"the left half", {14, 4, -5}, {15, 15, 15}, true, true, 0.5f},
      // Its sides pass the camera within the portal's rectangle: cut by the
      // near plane, it hides nothing.
      {"a bar from behind the camera", {1, 3.9f, 1.5f}, {15, 4.1f, 2.5f}, true, true, 0.0f},
  };
  for (const Case& c : cases) {
    console::test::RunOnEe([&] {
      Row row;
      BuildRow(row);
      vrk::Occluder occluder = Box(c.lo, c.hi);
      occluder.active = c.active;
      ASSERT_TRUE(row.cells[1]->AddOccluder(occluder));
      const CameraView camera = MakeCamera(Vector3(2, 4, 2), Vector3(40, 4, 2));
      vrk::Matrix vp;
      vrk::ComputeViewProjection(&camera, vp);
      vrk::WorldVisibility visibility(vrk::NextDrawKey(), vp, Vector3(2, 4, 2), false);
      visibility.Mark(row.cells[0]);
      visibility.VisitCell(row.cells[0], nullptr);
      const auto* seen = visibility.FindRecord(row.cells[2]);
      ASSERT_EQ(seen != nullptr, c.cVisible) << c.what;
      if (!seen) return;
      const ScreenRegion portal = visibility.GetScreenRegion(row.portals[1]);
      EXPECT_GE(seen->region.minX, std::max(portal.minX, c.cMinX) - 0.001f) << c.what;
      EXPECT_EQ(seen->region.maxX, portal.maxX) << c.what;
    });
  }
}

TEST_F(WorldViewTest, ChildCellsLeadOnThroughTheirPortalsAndMayOpenOntoTheirParent) {
  struct Case {
    const char* what;
    bool aIsChildOfB;
    uint32_t aRecordFlags;  // bit 1: a's portals open onto its parent
    const char* visible;
  };
  // Camera in a; b's wall hides its portal to c; b holds a child portal to
  // d (no polygon), followed only while b has child cells.
  const Case cases[] = {
      {"b without children", false, 0, "ab"},
      {"a is b's child", true, 0, "abd"},
      {"a opens onto its parent b", true, 2, "abcd"},
  };
  for (const Case& c : cases) {
    console::test::RunOnEe([&] {
      Row row;
      BuildRow(row);
      row.portals[2]->enabled = false;  // c leads nowhere
      ASSERT_TRUE(row.cells[1]->AddOccluder(Box(Vector3(14, -5, -5), Vector3(15, 15, 15))));
      Portal* down = row.cells[1]->AddChildPortal(Symbol("down"), Symbol("d"), Array<Vector3>(), Vector3(), -1);
      down->target = row.cells[3];
      if (c.aIsChildOfB) row.cells[1]->AddChildCell(row.cells[0]);
      row.cells[0]->ApplyRecord(c.aRecordFlags, 0.0f, vrk::Vector4(), vrk::KeywordSet(), vrk::Vector4());
      const CameraView camera = MakeCamera(Vector3(2, 4, 2), Vector3(40, 4, 2));
      vrk::DrawWorldView(nullptr, &camera, Scene::Get(), nullptr, nullptr, nullptr);
      EXPECT_EQ(Names(vrk::GetVisibleCellList()), c.visible) << c.what;
    });
  }
}

TEST(ScreenRegionTest, UnionAndIntersectTreatFullAndEmptyAsTheyShould) {
  ScreenRegion empty;
  ScreenRegion r;
  r.AddPoint(0.2f, 0.2f);
  r.AddPoint(0.6f, 0.5f);
  ScreenRegion s;
  s.AddPoint(0.4f, 0.1f);
  s.AddPoint(0.8f, 0.3f);

  ScreenRegion u = r;
  u.Union(empty);
  EXPECT_EQ(u.maxX, 0.6f);
  u.Union(s);
  EXPECT_EQ(u.minY, 0.1f);
  EXPECT_EQ(u.maxX, 0.8f);
  u.Union(ScreenRegion::Full());
  EXPECT_TRUE(u.full);
  u.AddPoint(2.0f, 2.0f);  // ignored when full
  EXPECT_TRUE(u.full);

  ScreenRegion i = ScreenRegion::Full();
  i.Intersect(r);
  EXPECT_FALSE(i.full);
  EXPECT_EQ(i.maxY, 0.5f);
  i.Intersect(s);
  EXPECT_EQ(i.minX, 0.4f);
  EXPECT_EQ(i.maxX, 0.6f);
  EXPECT_EQ(i.minY, 0.2f);
  EXPECT_EQ(i.maxY, 0.3f);
  i.Intersect(empty);
  EXPECT_FALSE(i.IsVisible());
  float rect[4];
  i.GetClipRect(rect);
  EXPECT_EQ(rect[1], 0.0f);
  ScreenRegion::Full().GetClipRect(rect);
  EXPECT_EQ(rect[1], 1.0f);
  EXPECT_EQ(rect[3], 1.0f);
  // Rectangles that do not meet leave nothing.
  ScreenRegion apart;
  apart.AddPoint(0.9f, 0.9f);
  ScreenRegion j = r;
  j.Intersect(apart);
  EXPECT_FALSE(j.IsVisible());
}

TEST(PortalDistanceTest, TheNearestPointOfTheFanCounts) {
  console::test::RunOnEe([] {
    Portal portal;
    const Vector3 square[] = {{0, 0, 0}, {0, 4, 0}, {0, 4, 4}, {0, 0, 4}};
    struct Case {
      Vector3 point;
      float distance;
    };
    const Case cases[] = {
        {{3, 2, 2}, 3.0f},    // in front of the face
        {{0, 1, 3}, 0.0f},    // on it, in the second triangle
        {{0, 7, 8}, 5.0f},    // beyond a corner
        {{-2, 6, 2}, std::sqrt(8.0f)},  // beyond an edge
        {{5000, 0, 0}, 1000.0f},        // farther than 1000
    };
    EXPECT_EQ(portal.DistanceTo(Vector3(1, 1, 1)), 1000.0f);  // no polygon
    portal.SetPolygon(square, 4, Vector3(1, 0, 0));
    for (const Case& c : cases) EXPECT_NEAR(portal.DistanceTo(c.point), c.distance, 1e-4f) << c.point.y;
  });
}

TEST(ClipPolygonTest, EdgesKeepTheirInsideParts) {
  vrk::ClipPoints square{vrk::kMemVrkScene}, out{vrk::kMemVrkScene};
  // x from -2 to 0.5 at w 1: plane 0 (x <= w) keeps it, plane 1 (x >= -w)
  // cuts it at x = -1.
  square.Add(vrk::Vector4(-2.0f, 0.0f, 0.0f, 1.0f));
  square.Add(vrk::Vector4(0.5f, 0.0f, 0.0f, 1.0f));
  square.Add(vrk::Vector4(0.5f, 0.5f, 0.0f, 1.0f));
  square.Add(vrk::Vector4(-2.0f, 0.5f, 0.0f, 1.0f));
  EXPECT_FALSE(vrk::ClipPolygon(square, out, 0));
  EXPECT_EQ(out.GetCount(), 4);
  EXPECT_TRUE(vrk::ClipPolygon(square, out, 1));
  ASSERT_EQ(out.GetCount(), 4);
  for (const vrk::Vector4& p : out) EXPECT_GE(p.x, -1.0f);
  // Wholly outside: nothing, and no edge crossed.
  EXPECT_FALSE(vrk::ClipPolygon(square, out, 2, 1.0f));
  EXPECT_EQ(out.GetCount(), 0);
}

class Occupant : public vrk::CellOccupant {
 public:
  Occupant() : CellOccupant(vrk::kMemEntities) {}
  void Draw(int32_t) override { ++draws; }
  int draws = 0;
};

TEST_F(WorldViewTest, OccupantsAreDrawnOncePerKeyAndLeaveTheirCells) {
  console::test::RunOnEe([] {
    Row row;
    BuildRow(row);
    Occupant mover;
    {
      Occupant gone;
      Array<Cell*> both;
      both.Add(row.cells[0]);
      both.Add(row.cells[1]);
      mover.SetCells(both);
      gone.SetCells(both);
      EXPECT_EQ(row.cells[0]->GetOccupants().GetCount(), 2);
    }
    EXPECT_EQ(row.cells[0]->GetOccupants().GetCount(), 1);
    const CameraView camera = MakeCamera(Vector3(5, 4, 2), Vector3(40, 4, 2));
    mover.flags = vrk::CellOccupant::kNoCull;
    vrk::DrawWorldView(nullptr, &camera, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(mover.draws, 1);  // held by a and b, drawn once
    mover.flags |= vrk::CellOccupant::kHidden;
    vrk::DrawWorldView(nullptr, &camera, Scene::Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(mover.draws, 1);
    Array<Cell*> onlyC;
    onlyC.Add(row.cells[2]);
    mover.SetCells(onlyC);
    EXPECT_EQ(row.cells[0]->GetOccupants().GetCount(), 0);
    EXPECT_EQ(row.cells[1]->GetOccupants().GetCount(), 0);
    ASSERT_EQ(mover.GetCellCount(), 1);
    EXPECT_EQ(mover.GetCell(0), row.cells[2]);
  });
}

TEST_F(WorldViewTest, CellsRequestTheirOwnAndTheirNeighboursEffectsByPortalDistance) {
  console::test::RunOnEe([] {
    using vrk::FullScreenEffect;
    using vrk::FullScreenEffectManager;
    FullScreenEffectManager::Create();
    FullScreenEffect* own = FullScreenEffectManager::GetEffect(Symbol("fx/a"));
    FullScreenEffect* next = FullScreenEffectManager::GetEffect(Symbol("fx/b"));
    FullScreenEffect* fallback = FullScreenEffectManager::GetEffect(Symbol("fx/default"));
    RefPtr<Cell> a(new Cell(Symbol("a"), Vector3(0, 0, 0), Vector3(10, 10, 10)));
    RefPtr<Cell> b(new Cell(Symbol("b"), Vector3(10, 0, 0), Vector3(20, 10, 10)));
    RefPtr<Cell> c(new Cell(Symbol("c"), Vector3(20, 0, 0), Vector3(30, 10, 10)));
    AddWindow(*a, *b, 10.0f, 2.0f, 6.0f);
    a->AddFullScreenEffect(own, 1.0f);
    b->AddFullScreenEffect(next, 0.5f);
    vrk::SetDefaultFullScreenEffect(fallback, 0.4f);
    const FullScreenEffectManager& m = *FullScreenEffectManager::Get();

    struct Case {
      const char* what;
      Cell* cell;
      Vector3 viewpoint;
      float globalWeight;  // set before the request
      float own, next, fallback;
    } cases[] = {
        {"out of the window's reach", a.Get(), Vector3(-200, 4, 2), 1.0f, 1.0f, 0.0f, 0.0f},
        {"in the window", a.Get(), Vector3(10, 4, 2), 1.0f, 0.5f, 0.25f, 0.0f},
        {"64 units away", a.Get(), Vector3(-54, 4, 2), 1.0f, 0.75f, 0.125f, 0.0f},
        {"the UI halves it once", a.Get(), Vector3(-200, 4, 2), 0.5f, 0.5f, 0.0f, 0.0f},
        {"then it is whole again", a.Get(), Vector3(-200, 4, 2), 1.0f, 1.0f, 0.0f, 0.0f},
        {"a cell without effects asks for the default", c.Get(), Vector3(25, 4, 2), 1.0f, 0.0f, 0.0f, 0.4f},
    };
    for (const Case& c : cases) {
      FullScreenEffectManager::ClearActive();
      if (c.globalWeight != 1.0f) vrk::SetFullScreenEffectWeight(c.globalWeight);
      c.cell->ApplyFullScreenEffects(c.viewpoint);
      EXPECT_FLOAT_EQ(m.GetActiveWeight(own), c.own) << c.what;
      EXPECT_FLOAT_EQ(m.GetActiveWeight(next), c.next) << c.what;
      EXPECT_FLOAT_EQ(m.GetActiveWeight(fallback), c.fallback) << c.what;
    }

    // Switched off, cells ask for nothing, and the UI's weight still resets.
    FullScreenEffectManager::ClearActive();
    vrk::SetCellFullScreenEffectsEnabled(false);
    vrk::SetFullScreenEffectWeight(0.25f);
    a->ApplyFullScreenEffects(Vector3(10, 4, 2));
    EXPECT_EQ(m.GetActiveCount(), 0);
    vrk::SetCellFullScreenEffectsEnabled(true);
    a->ApplyFullScreenEffects(Vector3(-200, 4, 2));
    EXPECT_FLOAT_EQ(m.GetActiveWeight(own), 1.0f);

    vrk::SetDefaultFullScreenEffect(nullptr, 0.0f);
    a = nullptr;
    b = nullptr;
    c = nullptr;
    FullScreenEffectManager::Destroy();
  });
}

}  // namespace
