// Cell groups: their cells and box, their terrain instances by name, their
// simulation and sound volumes (linked when the group is finished), the
// portals between cells, and a group's lifetime.
#include "world/cells/CellGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <vector>

#include "collision/BoxTree.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "foundation/Alloc.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "world/cells/Cell.h"
#include "world/cells/CellGroupManager.h"
#include "world/cells/SimVolume.h"
#include "world/cells/VolumeShape.h"

namespace {

using vrk::Cell;
using vrk::CellGroup;
using vrk::CellGroupManager;
using vrk::CellManager;
using vrk::Portal;
using vrk::RefPtr;
using vrk::SimVolume;
using vrk::SoundVolume;
using vrk::Symbol;
using vrk::Vector3;

// Adds a volume record of the given kind, parameters and roles, listing
// the named volumes.
void AddRecord(CellGroup& group, const char* name, int32_t kind, const Vector3& position,
               std::initializer_list<float> params, uint16_t usage, std::initializer_list<const char*> links) {
  vrk::Volume record;
  record.name = Symbol(name);
  record.kind = kind;
  record.position = position;
  for (float p : params) record.parameters.Add(p);
  record.usage = usage;
  for (const char* link : links) record.names.Add(Symbol(link));
  ASSERT_TRUE(group.AddVolume(vrk::CreateVolumeShape(record), record.names));
}

// A box volume from lo to hi.
void AddBox(CellGroup& group, const char* name, const Vector3& lo, const Vector3& hi, uint16_t usage,
            std::initializer_list<const char*> links = {}) {
  AddRecord(group, name, vrk::VolumeShape::kBox, Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, lo.z),
            {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}, usage, links);
}

// A box volume from x0 to x1, 10 deep and high from y = 0 and z = 0.
void AddBox(CellGroup& group, const char* name, float x0, float x1, uint16_t usage,
            std::initializer_list<const char*> links = {}) {
  AddBox(group, name, Vector3(x0, 0, 0), Vector3(x1, 10, 10), usage, links);
}

template <class T>
std::vector<const void*> Items(const vrk::Array<T*>& a) {
  return std::vector<const void*>(a.begin(), a.end());
}

constexpr uint16_t kSim = vrk::kVolumeUsageSimulation;
constexpr uint16_t kSound = vrk::kVolumeUsageSound;

class CellGroupTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([] {
      CreateStreamManager();
      CellGroupManager::Create(false);
    });
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      CellManager::RemoveAllLoadedCells();
      CellGroupManager::Destroy();
      DestroyStreamManager();
    });
  }
};

TEST_F(CellGroupTest, FinishingLinksSimulationVolumesByName) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("linked")));
    AddBox(*group, "a", 0, 10, kSim, {"a", "b", "nowhere"});
    AddBox(*group, "b", 10, 20, kSim);
    AddBox(*group, "both", 20, 30, kSim | kSound, {"a"});
    AddBox(*group, "plain", 30, 40, 0);
    EXPECT_EQ(group->GetVolumes().GetCount(), 4);
    EXPECT_EQ(group->GetSimVolumes().GetCount(), 3);
    EXPECT_EQ(group->GetSoundVolumes().GetCount(), 1);

    SimVolume* a = group->FindSimVolume(Symbol("a"));
    SimVolume* b = group->FindSimVolume(Symbol("b"));
    SimVolume* both = group->FindSimVolume(Symbol("both"));
    ASSERT_TRUE(a && b && both);
    EXPECT_EQ(group->FindSimVolume(Symbol("plain")), nullptr);
    EXPECT_EQ(group->FindSoundVolume(Symbol("a")), nullptr);
    EXPECT_NE(group->FindSoundVolume(Symbol("both")), nullptr);
    EXPECT_TRUE(a->GetReached().GetCount() == 0) << "nothing is linked before the group is finished";
    EXPECT_TRUE(CellGroupManager::Get()->GetGroups().empty()) << "an unfinished group is not registered";

    group->Finish();
    // Itself first; a volume that lists itself is held twice; unknown names
    // are skipped.
    EXPECT_EQ(Items(a->GetReached()), (std::vector<const void*>{a, a, b}));
    EXPECT_EQ(Items(b->GetReached()), (std::vector<const void*>{b}));
    EXPECT_EQ(Items(both->GetReached()), (std::vector<const void*>{both, a}));
    EXPECT_EQ(CellGroupManager::Get()->GetGroups().at(Symbol("linked")), group.Get());
    vrk::Array<SimVolume*> all(vrk::kMemVrkScene);
    CellGroupManager::Get()->CollectVolumes(all);
    EXPECT_EQ(Items(all), (std::vector<const void*>{a, b, both}));

    // Finishing again changes no link.
    group->Finish();
    EXPECT_EQ(Items(a->GetReached()), (std::vector<const void*>{a, a, b}));
  });
}

TEST_F(CellGroupTest, SoundVolumesOpenOntoTheVolumesTheyList) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("sound")));
    AddBox(*group, "hall", 0, 10, kSound, {"room"});
    AddBox(*group, "room", 10, 20, kSound, {"hall", "nowhere"});
    AddBox(*group, "shed", 40, 50, kSound);
    EXPECT_EQ(group->FindSoundVolumeAt(Vector3(5, 5, 5)), nullptr) << "no tree before finishing";
    group->Finish();

    SoundVolume* hall = group->FindSoundVolume(Symbol("hall"));
    SoundVolume* room = group->FindSoundVolume(Symbol("room"));
    SoundVolume* shed = group->FindSoundVolume(Symbol("shed"));
    ASSERT_TRUE(hall && room && shed);
    EXPECT_EQ(Items(hall->GetVolumes()), (std::vector<const void*>{hall, room}));
    EXPECT_EQ(Items(room->GetVolumes()), (std::vector<const void*>{room, hall}));
    EXPECT_EQ(Items(shed->GetVolumes()), (std::vector<const void*>{shed}));
    EXPECT_EQ(hall->GetListedCount(), 1);
    EXPECT_EQ(room->GetListedCount(), 2);
    ASSERT_EQ(hall->GetLinks().GetCount(), 2);
    EXPECT_EQ(hall->GetLinks()[0], nullptr);
    const vrk::SoundLink* link = hall->GetLinks()[1];
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->near, hall);
    EXPECT_EQ(link->far, room);
    ASSERT_NE(link->plane, nullptr);
    // The plane lies between the two centres ((5, 5, 5) and (15, 5, 5)),
    // with the far one on its positive side; the cost is their distance.
    const auto side = [&](const Vector3& p) {
      return link->plane->normal.x * p.x + link->plane->normal.y * p.y + link->plane->normal.z * p.z +
             link->plane->distance;
    };
    EXPECT_LT(side(Vector3(5, 5, 5)), 0.0f);
    EXPECT_GT(side(Vector3(15, 5, 5)), 0.0f);
    EXPECT_FLOAT_EQ(link->cost, 10.0f);
    EXPECT_EQ(hall->stamp, -1);
    EXPECT_EQ(hall->GetFactor(), 1.0f);
    EXPECT_EQ(hall->GetOffset(), 0.0f);

    struct Probe {
      Vector3 point;
      SoundVolume* expected;
    };
    const Probe probes[] = {
        {{5, 5, 5}, hall},     {{15, 5, 5}, room},      {{45, 1, 9}, shed},
        {{30, 5, 5}, nullptr}, {{5, 5, 11}, nullptr},   {{-1, 5, 5}, nullptr},
        {{10, 5, 5}, nullptr},  // on the face between hall and room
    };
    for (const Probe& p : probes) EXPECT_EQ(group->FindSoundVolumeAt(p.point), p.expected) << p.point.x;
    // Through the manager the point is raised by 0.1 first.
    EXPECT_EQ(vrk::FindSoundVolumeAtPoint(Vector3(5, 5, -0.05f)), hall);
    EXPECT_EQ(vrk::FindSoundVolumeAtPoint(Vector3(5, 5, 9.95f)), nullptr);
  });
}

TEST_F(CellGroupTest, ALinksPlaneLiesBetweenItsVolumes) {
  console::test::RunOnEe([] {
    struct Case {
      const char* what;
      Vector3 farMin, farMax;  // the near volume is the box (0, 0, 0) - (10, 10, 10)
      bool sphere;             // the far volume is a sphere at farMin instead
      int32_t kind;
      Vector3 normal;
      float distance;
    };
    const float r = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"sharing a face", {10, 0, 0}, {20, 10, 10}, false, vrk::SoundLink::kSharedFace, {1, 0, 0}, -10},
        {"sharing the face above", {0, 0, 10}, {10, 10, 14}, false, vrk::SoundLink::kSharedFace, {0, 0, 1}, -10},
        {"across a gap", {12, 0, 0}, {20, 10, 10}, false, vrk::SoundLink::kMidPlane, {1, 0, 0}, -11},
        {"across a corner", {20, 20, 0}, {30, 30, 10}, false, vrk::SoundLink::kConstructed, {r, r, 0}, -30 * r},
        {"to a sphere", {25, 5, 5}, {}, true, vrk::SoundLink::kConstructed, {1, 0, 0}, -15},
    };
    for (const Case& c : cases) {
      RefPtr<CellGroup> group(new CellGroup(Symbol("links")));
      AddBox(*group, "near", 0, 10, kSound, {"far"});
      if (c.sphere) {
        AddRecord(*group, "far", vrk::VolumeShape::kCappedSphere, c.farMin, {3, 0}, kSound, {});
      } else {
        AddBox(*group, "far", c.farMin, c.farMax, kSound);
      }
      group->Finish();
      SoundVolume* near = group->FindSoundVolume(Symbol("near"));
      ASSERT_EQ(near->GetLinks().GetCount(), 2) << c.what;
      const vrk::SoundLink& link = *near->GetLinks()[1];
      EXPECT_EQ(link.planeKind, c.kind) << c.what;
      EXPECT_NEAR(link.plane->normal.x, c.normal.x, 1e-5f) << c.what;
      EXPECT_NEAR(link.plane->normal.y, c.normal.y, 1e-5f) << c.what;
      EXPECT_NEAR(link.plane->normal.z, c.normal.z, 1e-5f) << c.what;
      EXPECT_NEAR(link.plane->distance, c.distance, 1e-4f) << c.what;
    }
  });
}

TEST_F(CellGroupTest, VolumesOfBrokenRecordsHoldNoPoint) {
  console::test::RunOnEe([] {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RefPtr<CellGroup> group(new CellGroup(Symbol("broken")));
    int n = 0;
    char names[32][16];
    for (int32_t kind = 0; kind < vrk::VolumeShape::kKindCount; ++kind) {
      for (float bad : {nan, inf, -inf}) {
        snprintf(names[n], sizeof names[n], "b%d", n);
        AddRecord(*group, names[n], kind, Vector3(bad, 0, 0), {bad, bad, bad, bad, bad}, kSound | kSim,
                  {names[0], names[n]});
        ++n;
      }
    }
    AddBox(*group, "good", 0, 10, kSound | kSim, {"b0"});
    group->Finish();
    EXPECT_EQ(group->GetSoundVolumes().GetCount(), n + 1);
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(nan, 0, 0), Vector3(inf, inf, inf), Vector3(-5, 5, 5)})
      EXPECT_EQ(group->FindSoundVolumeAt(p), nullptr);
    EXPECT_EQ(group->FindSoundVolumeAt(Vector3(5, 5, 5)), group->FindSoundVolume(Symbol("good")));
  });
}

TEST_F(CellGroupTest, TheSoundTreeFindsEveryVolumeOfARow) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("row")));
    constexpr int kCount = 37;
    char names[kCount][8];
    for (int i = 0; i < kCount; ++i) {
      snprintf(names[i], sizeof names[i], "v%d", i);
      AddBox(*group, names[i], i * 10.0f + 1.0f, i * 10.0f + 9.0f, kSound);
    }
    group->Finish();
    ASSERT_NE(group->GetSoundVolumeTree(), nullptr);
    EXPECT_EQ(group->GetSoundVolumeTree()->GetNodes().GetCount(), 2 * kCount - 1);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(group->FindSoundVolumeAt(Vector3(i * 10.0f + 5.0f, 5, 5)), group->GetSoundVolumes()[i]) << i;
      EXPECT_EQ(group->FindSoundVolumeAt(Vector3(i * 10.0f + 0.5f, 5, 5)), nullptr) << i;
    }
  });
}

TEST_F(CellGroupTest, CellsAndTheirBox) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("cells")));
    EXPECT_FALSE(group->HasBox());
    group->AddCell(new Cell(Symbol("boxless")));
    EXPECT_FALSE(group->HasBox());
    group->AddCell(new Cell(Symbol("west"), Vector3(-10, 0, 0), Vector3(0, 5, 3)));
    group->AddCell(new Cell(Symbol("east"), Vector3(0, -5, 1), Vector3(10, 4, 8)));
    group->AddCell(nullptr);
    ASSERT_TRUE(group->HasBox());
    EXPECT_EQ(group->GetBoxMin().x, -10.0f);
    EXPECT_EQ(group->GetBoxMin().y, -5.0f);
    EXPECT_EQ(group->GetBoxMin().z, 0.0f);
    EXPECT_EQ(group->GetBoxMax().x, 10.0f);
    EXPECT_EQ(group->GetBoxMax().y, 5.0f);
    EXPECT_EQ(group->GetBoxMax().z, 8.0f);
    EXPECT_EQ(group->GetCells().GetCount(), 3);
    EXPECT_EQ(group->GetCell(1)->GetName(), Symbol("west"));
    EXPECT_EQ(group->GetCell(-1), nullptr);
    EXPECT_EQ(group->GetCell(3), nullptr);
    EXPECT_EQ(group->FindCell(Symbol("east")), group->GetCell(2));
    EXPECT_EQ(group->FindCell(Symbol("north")), nullptr);
  });
}

TEST_F(CellGroupTest, RepeatedInstanceNamesAreHeldUnderTheRecordName) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("doors")));
    vrk::TerrainInstance* doors[3] = {new vrk::TerrainInstance(Symbol("door"), 2),
                                      new vrk::TerrainInstance(Symbol("door|2"), 2),
                                      new vrk::TerrainInstance(Symbol("door|2"), 2)};
    for (vrk::TerrainInstance* d : doors) group->AddInstance(d, Symbol("door"));
    const vrk::TerrainInstanceList* list = group->FindInstancesByName(Symbol("door"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((std::vector<vrk::TerrainInstance*>(list->begin(), list->end())),
              (std::vector<vrk::TerrainInstance*>{doors[2], doors[1], doors[0]}));
    EXPECT_EQ(group->FindInstance(Symbol("door|2")), doors[1]);
    EXPECT_EQ(group->FindInstancesByName(Symbol("door|2")), nullptr);
  });
}

// Three cells: hall and yard joined by portals both ways (yard's portal
// polygon a square around (10, 5, 1.5)), cellar with no portal.
class PortalTest : public CellGroupTest {
 protected:
  static Cell* MakeCell(const char* name, float x0) {
    return new Cell(Symbol(name), Vector3(x0, 0, 0), Vector3(x0 + 10, 10, 3));
  }
  static vrk::Array<Vector3> Square(float x) {
    vrk::Array<Vector3> points(vrk::kMemCell);
    for (Vector3 p : {Vector3(x, 4, 1), Vector3(x, 6, 1), Vector3(x, 6, 2), Vector3(x, 4, 2)}) points.Add(p);
    return points;
  }
};

TEST_F(PortalTest, PortalsLeadBothWaysOnceResolved) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> group(new CellGroup(Symbol("house")));
    Cell* hall = MakeCell("hall", 0);
    Cell* yard = MakeCell("yard", 10);
    Cell* cellar = MakeCell("cellar", 40);
    for (Cell* c : {hall, yard, cellar}) group->AddCell(c);
    hall->AddPortal(Symbol("hall_door"), Symbol("yard"), Square(10), Vector3(1, 0, 0), 5);
    yard->AddPortal(Symbol("yard_door"), Symbol("hall"), Square(10), Vector3(-1, 0, 0), -1);
    yard->AddChildPortal(Symbol("hatch"), Symbol("hall"), Square(12), Vector3(0, 0, 1), -1);
    hall->AddPortal(Symbol("ghost"), Symbol("attic"), Square(0), Vector3(0, 1, 0), -1);

    EXPECT_EQ(hall->FindPortal(Symbol("hall_door"))->target.get(), nullptr) << "unresolved until registered";
    group->Finish();  // registers the cells with the manager, which connects them
    CellGroupManager& manager = *CellGroupManager::Get();
    Portal* out = manager.FindPortalByName(Symbol("hall"), Symbol("hall_door"));
    Portal* back = manager.FindPortalByTarget(Symbol("yard"), Symbol("hall"));
    ASSERT_TRUE(out && back);
    EXPECT_EQ(out->target.get(), yard);
    EXPECT_EQ(out->owner.get(), hall);
    EXPECT_EQ(out->mask, 5);
    EXPECT_EQ(back->target.get(), hall);
    EXPECT_EQ(back->name, Symbol("yard_door"));
    ASSERT_EQ(yard->GetChildPortalCount(), 1);
    EXPECT_EQ(yard->GetChildPortal(0)->target.get(), hall);
    EXPECT_EQ(yard->GetChildPortal(1), nullptr);
    EXPECT_EQ(hall->FindPortal(Symbol("ghost"))->target.get(), nullptr);
    EXPECT_FLOAT_EQ(out->centre.x, 10.0f);
    EXPECT_FLOAT_EQ(out->centre.y, 5.0f);
    EXPECT_FLOAT_EQ(out->centre.z, 1.5f);
    EXPECT_EQ(out->points.GetCount(), 4);
    EXPECT_FLOAT_EQ(out->radius, std::sqrt(1.0f + 0.25f));
    EXPECT_EQ(out->normal.x, 1.0f);

    struct Lookup {
      const char* cell;
      const char* name;
      bool byTarget;
      Portal* expected;
    };
    const Lookup lookups[] = {
        {"hall", "yard", true, out},         {"yard", "yard_door", false, back},
        {"hall", "yard_door", false, nullptr}, {"cellar", "hall", true, nullptr},
        {"cellar", "anything", false, nullptr}, {"attic", "hall", true, nullptr},
        {"attic", "hall_door", false, nullptr},
    };
    for (const Lookup& l : lookups) {
      Portal* p = l.byTarget ? manager.FindPortalByTarget(Symbol(l.cell), Symbol(l.name))
                             : manager.FindPortalByName(Symbol(l.cell), Symbol(l.name));
      EXPECT_EQ(p, l.expected) << l.cell << " " << l.name;
    }

    // A cell that is no longer registered is no portal's target; registered
    // again, it is connected both ways at once.
    manager.UnregisterCell(yard);
    EXPECT_EQ(out->target.get(), nullptr);
    EXPECT_EQ(manager.FindCell(Symbol("yard")), nullptr);
    manager.AddCell(yard);
    EXPECT_EQ(out->target.get(), yard);
    EXPECT_EQ(back->target.get(), hall);
  });
}

TEST_F(PortalTest, PortalsOfACellWhoseFirstPortalHasNoNameAreNotFoundByName) {
  console::test::RunOnEe([] {
    RefPtr<Cell> cell(new Cell(Symbol("anon")));
    EXPECT_EQ(cell->FindPortal(Symbol("")), nullptr) << "no portals";
    cell->AddPortal(Symbol(""), Symbol("a"));
    cell->AddPortal(Symbol("named"), Symbol("b"));
    EXPECT_EQ(cell->FindPortal(Symbol("named")), nullptr);
    EXPECT_EQ(cell->FindPortalTo(Symbol("b"))->name, Symbol("named"));
  });
}

TEST_F(CellGroupTest, AGroupLeavesNothingBehind) {
  console::test::RunOnEe([] {
    vrk::CollisionSystem::Create();
    const Symbol names[] = {Symbol("life"), Symbol("c0"), Symbol("c1"), Symbol("t"), Symbol("s0"), Symbol("s1"),
                            Symbol("both"), Symbol("p")};
    RefPtr<Cell> kept(new Cell(Symbol("kept"), Vector3(0, 0, 0), Vector3(1, 1, 1)));
    vrk::CollisionModel* solid = vrk::CreateCollisionModels(0, nullptr, 0, nullptr);
    vrk::Collideable body;
    auto lifetime = [&] {
      RefPtr<CellGroup> group(new CellGroup(names[0]));
      group->AddCell(kept.Get());
      group->AddCell(new Cell(names[2], Vector3(0, 0, 0), Vector3(2, 2, 2)));
      for (const RefPtr<Cell>& cell : group->GetCells()) CellManager::AddLoadedCell(cell.Get());
      group->AddInstance(new vrk::TerrainInstance(names[3], 1), names[3]);
      AddBox(*group, "s0", 0, 10, kSound | kSim, {"s1"});
      AddBox(*group, "s1", 10, 20, kSound, {"s0"});
      AddBox(*group, "both", 20, 30, kSim, {"s0"});
      // The group's static collision: one object's instance in a tree.
      vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
      system->BeginStaticBatch();
      vrk::AddObjectCollisionWithFlags(&body, solid, vrk::kCollSolid | vrk::kCollStatic, 0, nullptr, 0);
      group->SetCollisionTree(system->EndStaticBatch());
      ASSERT_NE(group->GetCollisionTree(), nullptr);
      group->Finish();
      EXPECT_EQ(CellGroupManager::Get()->GetSoundGroups().GetCount(), 1);
      EXPECT_EQ(kept->GetRefCount(), 3);
      group = nullptr;
      EXPECT_TRUE(system->GetStaticTrees().empty()) << "the group's tree went with it";
      vrk::RemoveObjectCollision(&body);
    };
    lifetime();  // the first run grows the tables that stay
    const uint32_t before = vrk::Alloc::s_systemHeap->GetBytesInUse();
    lifetime();
    EXPECT_EQ(vrk::Alloc::s_systemHeap->GetBytesInUse(), before);
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(CellManager::GetLoadedCellCount(), 0) << "the group's cells leave the loaded cells with it";
    EXPECT_TRUE(CellGroupManager::Get()->GetGroups().empty());
    EXPECT_EQ(CellGroupManager::Get()->GetSoundGroups().GetCount(), 0);
    vrk::DeleteCollisionModel(solid);
    vrk::CollisionSystem::Destroy();
  });
}

TEST_F(CellGroupTest, AGroupOfTheSameNameTakesTheOlderOnesPlace) {
  console::test::RunOnEe([] {
    RefPtr<CellGroup> older(new CellGroup(Symbol("twin")));
    AddBox(*older, "s", 0, 10, kSound);
    older->Finish();
    RefPtr<CellGroup> newer(new CellGroup(Symbol("twin")));
    AddBox(*newer, "s", 20, 30, kSound);
    newer->Finish();
    CellGroupManager* manager = CellGroupManager::Get();
    EXPECT_EQ(manager->GetGroups().at(Symbol("twin")), newer.Get());
    EXPECT_EQ(manager->GetSoundGroups().GetCount(), 1);
    EXPECT_EQ(vrk::FindSoundVolumeAtPoint(Vector3(5, 5, 5)), nullptr);
    older = nullptr;  // the older one's going leaves the newer registered
    EXPECT_EQ(manager->GetGroups().at(Symbol("twin")), newer.Get());
    EXPECT_EQ(vrk::FindSoundVolumeAtPoint(Vector3(25, 5, 5)), newer->GetSoundVolumes()[0]);
  });
}

}  // namespace
