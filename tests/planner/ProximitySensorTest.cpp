// Proximity sensors: which sensors pair (a trigger and an activator of
// different creatures), boxes that follow their creature only when
// updated, and the collect operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/world/CreatureWorld.h"
#include "game/planner/PlanPath.h"
#include "game/planner/ProximitySensor.h"
#include "support/EeRunner.h"
#include "world/creatures/Creature.h"

using console::test::RunOnEe;

namespace {

using vrk::Creature;
using vrk::Vector4;

class ProximitySensorTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      vrk::CreateBroadphasePools();
      set_ = new ProximitySet();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      for (ProximitySensor* s : sensors_) delete s;
      delete set_;
      vrk::DestroyBroadphasePools();
      worldtest::LeaveCreatureWorld();
    });
  }
  static Creature* Spawn(const char* name, float x) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.position = Vector4(x, 0, 0, 1);
    return new Creature(setup);
  }
  ProximitySensor* Sensor(Creature* c, uint32_t flags, float radius) {
    sensors_.push_back(ProximitySensor::Create(set_, c, flags, radius));
    return sensors_.back();
  }
  static int Pairs(const ProximitySensor* s) {
    vrk::Array<Creature*> out(vrk::kMemPlanner);
    s->CollectOverlappingCreatures(out);
    return out.GetCount();
  }

  uint32_t frame_ = 0;
  ProximitySet* set_ = nullptr;
  std::vector<ProximitySensor*> sensors_;
};

TEST_F(ProximitySensorTest, OnlyATriggerAndAnActivatorOrASweeperAndASweptOfTwoCreaturesPair) {
  constexpr uint32_t T = ProximitySensor::kTrigger, A = ProximitySensor::kActivator;
  constexpr uint32_t S = ProximitySensor::kSwept, W = ProximitySensor::kTrigger | ProximitySensor::kSweeper;
  struct Case {
    uint32_t a, b;
    bool sameCreature;
    bool pair;
  } cases[] = {{T, A, false, true}, {A, T, false, true}, {T, T, false, false}, {A, A, false, false},
               {T, A, true, false}, {T | A, T, false, true}, {T | A, A, false, true}, {T | A, T | A, true, false},
               // A swept creature is found by a sweeping trigger only: no
               // plain trigger (a mine), no activator, not itself.
               {W, S, false, true}, {S, W, false, true}, {W, A, false, true}, {T, S, false, false},
               {A, S, false, false}, {S, S, false, false}, {W, S, true, false}};
  for (const Case& c : cases) {
    RunOnEe([&] {
      Creature* one = Spawn("one", 0);
      Creature* two = c.sameCreature ? one : Spawn("two", 5);
      ProximitySensor* a = Sensor(one, c.a, 10);
      ProximitySensor* b = Sensor(two, c.b, 10);
      EXPECT_EQ(Pairs(a), c.pair ? 1 : 0) << c.a << " " << c.b << " " << c.sameCreature;
      EXPECT_EQ(Pairs(b), c.pair ? 1 : 0);
      delete a;
      delete b;
      sensors_.clear();
      EXPECT_EQ(ProximitySensor(set_, one, T, 1).GetFlags(), T);
    });
  }
}

TEST_F(ProximitySensorTest, BoxesFollowTheirCreatureWhenUpdated) {
  RunOnEe([this] {
    Creature* mine = Spawn("mine", 0);
    Creature* player = Spawn("player", 100);
    ProximitySensor* trigger = Sensor(mine, ProximitySensor::kTrigger, 20);
    ProximitySensor* activator = Sensor(player, ProximitySensor::kActivator, 10);
    vrk::Array<Creature*> out(vrk::kMemPlanner);
    out.Add(nullptr);
    trigger->CollectOverlappingCreatures(out);
    EXPECT_EQ(out.GetCount(), 1) << "without pairs the output is left as it was";
    player->SetPosition(Vector4(25, 0, 0, 1));
    EXPECT_EQ(Pairs(trigger), 0) << "not updated: the old box";
    activator->UpdateBounds();
    trigger->CollectOverlappingCreatures(out);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out[1], player);
    vrk::Array<ProximitySensor*> sensors(vrk::kMemPlanner);
    activator->CollectOverlappingSensors(sensors);
    ASSERT_EQ(sensors.GetCount(), 1);
    EXPECT_EQ(sensors[0], trigger);
    player->SetPosition(Vector4(25, 0, 500, 1));
    activator->UpdateBounds();
    EXPECT_EQ(Pairs(trigger), 0) << "apart in height";
  });
}

TEST_F(ProximitySensorTest, CreaturesStrictlyInsideTheRadiusAreCollected) {
  RunOnEe([] {
    vrk::List<Creature*> all(vrk::kMemPlanner);
    for (float x : {0.0f, 9.0f, 10.0f, 30.0f}) all.push_back(Spawn("c", x));
    std::set<Creature*> near;
    CollectCreaturesInRadius(near, vrk::Vector3(0, 0, 0), all, 10.0f);
    EXPECT_EQ(near, (std::set<Creature*>{all.front(), *std::next(all.begin())}));
  });
}

}  // namespace
