#include "app/AttachmentSpawn.h"

#include <gtest/gtest.h>

#include "SolidWorld.h"

#include <cstring>
#include <vector>

#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "support/EeRunner.h"
#include "tools/CollisionModelWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModel.h"
#include "world/regions/Region.h"

namespace {

using console::test::RunOnEe;
using vrk::Creature;
using vrk::Vector3;

// What the spawned creatures were told.
std::vector<uint32_t> g_messages;
SpawnLaunch g_launch;
std::vector<VehicleSpawnLaunch> g_vehicleLaunches;
std::vector<CreaturePlacement> g_placements;

// Creatures of "grunt" answer the spawn query with a launch scale of 0.5;
// those of "mute" answer nothing.
class SpawnedBehavior : public vrk::Behavior {
 public:
  explicit SpawnedBehavior(bool answers) : answers_(answers) {}
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    const uint32_t id = m.GetId();
    if (id != kMsgSpawnQuery && id != kMsgSpawnStart && id != kMsgSpawnLaunch && id != kMsgSpawnFromVehicle) {
      return false;
    }
    if (id == kMsgSpawnQuery && !answers_) return false;
    g_messages.push_back(id);
    if (id == kMsgSpawnQuery) m.Payload<SpawnQuery>()->scale = 0.5f;
    if (id == kMsgSpawnLaunch) g_launch = *m.Payload<SpawnLaunch>();
    if (id == kMsgSpawnFromVehicle) g_vehicleLaunches.push_back(*m.Payload<VehicleSpawnLaunch>());
    return true;
  }

 private:
  bool answers_;
};
vrk::Behavior* MakeGrunt(Creature*) { return new SpawnedBehavior(true); }
vrk::Behavior* MakeMute(Creature*) { return new SpawnedBehavior(false); }

// A grunt is a box 4 wide and 6 high standing on its origin with a solid
// sphere of radius 2.5 in its middle: a stored model whose tree is one leaf
// with that box (read while a test runs). Only solid spheres decide whether
// a model is embedded in the world.
vrk::CollisionModel* g_gruntModel = nullptr;

vrk::CollisionModel* ReadGruntModel() {
  const int16_t lo[3] = {-2, -2, 0}, hi[3] = {2, 2, 6};
  tools::CollisionModelRecord grunt = tools::CollisionModelRecord::Box(lo, hi);
  tools::CollisionSphereRecord body;
  body.z = 3.0f;
  body.radius = 2.5f;
  body.flags = 1;
  grunt.spheres = {body};
  tools::ResourceWriter out;
  tools::WriteCollisionModelRecords(out, {grunt});
  vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
  return vrk::ReadCollisionModels(in, nullptr);
}

bool IsFactory(const vrk::Symbol& name) { return name == vrk::Symbol("grunt") || name == vrk::Symbol("mute"); }

bool FindFactory(const vrk::Symbol& name, const vrk::CollisionModel** model) {
  if (!IsFactory(name)) return false;
  *model = g_gruntModel;
  return true;
}

// A creature of the class in its parent's region.
Creature* CreateCreature(const vrk::Symbol& name, const CreaturePlacement& placement) {
  if (!IsFactory(name)) return nullptr;
  g_placements.push_back(placement);
  vrk::CreatureSetup setup;
  setup.name = name;
  setup.position = vrk::Vector4(placement.position.x, placement.position.y, placement.position.z, 1);
  setup.orientation = vrk::Vector4(placement.orientation.x, placement.orientation.y, placement.orientation.z, 0);
  setup.region = placement.parent != nullptr ? placement.parent->GetRegion() : nullptr;
  setup.mainBehavior = name == vrk::Symbol("grunt") ? &MakeGrunt : &MakeMute;
  return new Creature(setup);
}

const CreatureFactoryAccess kAccess{&FindFactory, &CreateCreature};

// A region "yard" with the creature "boss" at (100, 50, 10) turned by 0.3.
class SpawnTest : public testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    g_vehicleLaunches.clear();
    g_placements.clear();
    SetCreatureFactoryAccess(&kAccess);
    RunOnEe([this] {
      vrk::CollisionSystem::Create();
      g_gruntModel = ReadGruntModel();
      yard_ = new vrk::Region(vrk::Symbol("yard"));
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("boss");
      setup.position = vrk::Vector4(100, 50, 10, 1);
      setup.orientation = vrk::Vector4(0, 0, 0.3f, 0);
      setup.region = yard_.Get();
      boss_ = new Creature(setup);
      boss_->UpdateTransform();
    });
  }
  void TearDown() override {
    SetCreatureFactoryAccess(nullptr);
    RunOnEe([this] {
      walls_.Clear();
      vrk::CollisionSystem::Destroy();
      vrk::DestroyAllCreatures();
      vrk::DeletePendingCreatures();
      vrk::ClearCreatureLists();
      yard_ = nullptr;
      markedSet_ = nullptr;
      vrk::DeleteCollisionModel(g_gruntModel);
      g_gruntModel = nullptr;
    });
  }
  static int CreatureCount(const char* name) {
    int n = 0;
    for (Creature* c : vrk::GetActiveCreatures()) n += c->GetName() == vrk::Symbol(name) ? 1 : 0;
    return n;
  }

  vrk::RefPtr<vrk::Region> yard_;
  Creature* boss_ = nullptr;
  apptest::SolidWorld walls_;
  vrk::RefPtr<vrk::ModelSet> markedSet_;  // the vehicle's model
};

TEST_F(SpawnTest, ACreatureIsDroppedAboveTheSquareBesideTheOtherAndThrown) {
  RunOnEe([this] {
    // A solid box away from the drop square does not matter.
    walls_.AddBox({0, 0, 0}, {10, 10, 10}, vrk::kCollSolid);
    Creature* grunt = SpawnCreatureNear(vrk::Symbol("grunt"), boss_, false);
    ASSERT_NE(grunt, nullptr);
    const vrk::Vector4& p = grunt->GetPosition();
    EXPECT_GE(p.x, 100.0f);
    EXPECT_LT(p.x, 124.0f);
    EXPECT_GE(p.y, 50.0f);
    EXPECT_LT(p.y, 74.0f);
    EXPECT_EQ(p.z, 34.0f);
    EXPECT_FLOAT_EQ(grunt->GetOrientation().z, 0.3f);
    ASSERT_EQ(g_placements.size(), 1u);
    EXPECT_EQ(g_placements[0].parent, boss_);
    EXPECT_EQ(g_placements[0].scale.x, 1.0f);

    EXPECT_EQ(g_messages, (std::vector<uint32_t>{kMsgSpawnQuery, kMsgSpawnStart, kMsgSpawnLaunch}));
    // Thrown at the scale the creature answered (0.5).
    EXPECT_GE(g_launch.velocity.x, -100.0f);
    EXPECT_LT(g_launch.velocity.x, 100.0f);
    EXPECT_GE(g_launch.velocity.z, 100.0f);
    EXPECT_LT(g_launch.velocity.z, 200.0f);
    for (float s : {g_launch.spin.x, g_launch.spin.y, g_launch.spin.z}) {
      EXPECT_GE(s, -12.0f);
      EXPECT_LT(s, 12.0f);
    }
    EXPECT_TRUE(yard_->HasObject(grunt));
  });
}

TEST_F(SpawnTest, NoCreatureWhenEveryTryOverlapsTheWorld) {
  RunOnEe([this] {
    // A solid slab whose top (z = 36) passes through the grunt's body at
    // the drop height (its sphere centred at 37): every spot is embedded.
    walls_.AddBox({50, 0, 0}, {200, 150, 36}, vrk::kCollSolid);
    EXPECT_EQ(SpawnCreatureNear(vrk::Symbol("grunt"), boss_, false), nullptr);
    EXPECT_TRUE(g_placements.empty());
    EXPECT_EQ(CreatureCount("grunt"), 0);
    // Skipping the test, any spot will do.
    EXPECT_NE(SpawnCreatureNear(vrk::Symbol("grunt"), boss_, true), nullptr);
    EXPECT_EQ(CreatureCount("grunt"), 1);
  });
}

TEST_F(SpawnTest, NothingIsSpawnedWithoutAFactoryARegionOrAnAnswer) {
  RunOnEe([this] {
    EXPECT_EQ(SpawnCreatureNear(vrk::Symbol("dragon"), boss_, true), nullptr);
    EXPECT_EQ(SpawnCreatureNear(vrk::Symbol("grunt"), nullptr, true), nullptr);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("drifter");
    Creature* drifter = new Creature(setup);  // in no region
    EXPECT_EQ(SpawnCreatureNear(vrk::Symbol("grunt"), drifter, true), nullptr);
    EXPECT_TRUE(g_placements.empty());

    // Made, but it does not answer the spawn query: deleted at once.
    EXPECT_EQ(SpawnCreatureNear(vrk::Symbol("mute"), boss_, true), nullptr);
    EXPECT_EQ(g_placements.size(), 1u);
    EXPECT_EQ(CreatureCount("mute"), 0);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(yard_->GetObjectCount(), 0);

    SetCreatureFactoryAccess(nullptr);
    EXPECT_EQ(SpawnCreatureNear(vrk::Symbol("grunt"), boss_, true), nullptr);
  });
}

// A class name in EE memory, as vehicle records keep them.
const char* EeText(const char* text) {
  vrk::Alloc::EnsureInit();
  auto* copy = static_cast<char*>(vrk::Alloc::s_defAllocator->Alloc(std::strlen(text) + 1, vrk::kMemGame));
  std::strcpy(copy, text);
  return copy;
}

TEST_F(SpawnTest, AVehicleLaunchesItsCreaturesFromItsSpawnMarker) {
  RunOnEe([this] {
    // The vehicle's model stands where it does, spawn marker 0 two units up.
    vrk::ModelSetInst::Marker marker;
    marker.position = Vector3(0, 0, 2);
    marker.rotation = Vector3(0, 0, 0.2f);
    vrk::RefPtr<vrk::Model> part(new (vrk::kMemModel) vrk::Model(vrk::Symbol("vehicle")));
    part->AddPoint(marker);
    markedSet_ = new (vrk::kMemModel) vrk::ModelSet;
    markedSet_->AddModel({part.Get()});
    auto* model = new vrk::ModelSetInst;
    model->Init(boss_->GetMatrixOrDefault(), markedSet_.Get(), nullptr, nullptr, nullptr);
    boss_->SetComponent(vrk::kComponentModel, new vrk::CreatureModel(model, nullptr, nullptr, 1));
    ASSERT_NE(vrk::AddObjectCollisionWithFlags(boss_, g_gruntModel, 0x41, 0x41, nullptr, 0), nullptr);

    const char* grunt = EeText("grunt");
    VehicleSpawnRecord records[3];
    records[0].className = grunt;  // straight up from the marker
    records[0].speed = 30.0f;
    records[1].className = EeText("dragon");  // no such class: passed over
    records[2].className = grunt;  // off to the side, with spread and spin
    records[2].offset[0] = 3.0f;
    records[2].offset[2] = -2.0f;
    records[2].speed = 10.0f;
    records[2].jitter = 1.0f;
    records[2].spinRange = 4.0f;

    SpawnCreatureAtMarker(boss_, records, 0);
    SpawnCreatureAtMarker(boss_, nullptr, 3);
    EXPECT_TRUE(g_placements.empty());

    SpawnCreatureAtMarker(boss_, records, 3);
    ASSERT_EQ(g_placements.size(), 2u);
    ASSERT_EQ(g_vehicleLaunches.size(), 2u);
    const VehicleSpawnLaunch& up = g_vehicleLaunches[0];
    EXPECT_EQ(up.launched, 1);
    EXPECT_FLOAT_EQ(up.position.z, 12.0f);
    EXPECT_FLOAT_EQ(up.orientation.z, 0.5f);  // the marker turned with the vehicle
    EXPECT_EQ(g_placements[0].parent, boss_);
    // The first starts 2 units above the vehicle: launched straight away from it.
    EXPECT_NEAR(up.velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(up.velocity.z, 30.0f, 1e-4f);

    // The second starts 3 units along x from the vehicle's place.
    const VehicleSpawnLaunch& side = g_vehicleLaunches[1];
    EXPECT_FLOAT_EQ(side.position.x, 103.0f);
    EXPECT_FLOAT_EQ(side.position.z, 10.0f);
    EXPECT_NEAR(side.velocity.x, 10.0f, 1.0f);
    EXPECT_NEAR(side.velocity.y, 0.0f, 1.0f);
    EXPECT_NEAR(side.velocity.z, 0.0f, 1.0f);
    for (float s : {side.spin.x, side.spin.y, side.spin.z}) {
      EXPECT_GE(s, -4.0f);
      EXPECT_LT(s, 4.0f);
    }
    EXPECT_EQ(yard_->GetObjectCount(), 2);

    // The vehicle's collision now meets the spawn category; the words keep
    // their low two bits, and a static instance's category its derived
    // high bits only.
    uint32_t category = 0, mask = 0;
    vrk::GetObjectCollisionFlags(boss_, category, mask);
    EXPECT_EQ(category, 0x1u);
    EXPECT_EQ(mask, 0x10000001u);
  });
}

TEST_F(SpawnTest, WithoutASpawnMarkerTheVehiclesOwnPlaceIsUsed) {
  RunOnEe([this] {
    VehicleSpawnRecord record;
    record.className = EeText("grunt");
    record.speed = 7.0f;
    SpawnCreatureAtMarker(boss_, &record, 1);
    ASSERT_EQ(g_vehicleLaunches.size(), 1u);
    EXPECT_FLOAT_EQ(g_vehicleLaunches[0].position.x, 100.0f);
    EXPECT_FLOAT_EQ(g_vehicleLaunches[0].orientation.z, 0.3f);
    EXPECT_EQ(g_vehicleLaunches[0].velocity.z, 7.0f);  // at the vehicle's place: straight up
  });
}

}  // namespace
