// Attack drones: the swarm's dronelets are pulled toward the target point
// and never fly faster than 400 units a second; the deployed swarm releases
// its drones one a step at most, 0.033 s apart, up to its maximum, is hurt
// only by electromagnetic damage and ends with its lifetime.
#include "game/objects/AttackDrones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "tools/AttackDroneWriter.h"
#include "tools/ClassTemplateWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"

namespace {

class AttackDroneTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      tools::ClassTemplate t;
      ASSERT_NE(loader_.Class("dronelet", t), nullptr);
    });
  }
  void Clear() override {
    vrk::DestroyAllCreatures();
    vrk::DeletePendingCreatures();
    records_.clear();
  }
  const game::AttackDroneTune* Tune(const tools::AttackDroneSource& source) {
    records_.push_back(gametest::LoadRecord(tools::AttackDroneRecord(source)));
    return reinterpret_cast<const game::AttackDroneTune*>(records_.back()->GetData());
  }
  vrk::Creature* Deploy(const tools::AttackDroneSource& source) {
    const game::AttackDroneTune* tune = Tune(source);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("drones");
    setup.mainBehavior = &game::AttackDroneFactory;
    setup.classData = tune;
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    params_.fields.launchPoint = vrk::Vector3(0, 0, 10);
    setup.parameters = &params_;
    return new vrk::Creature(setup);
  }
  static game::AttackDrone* Drone(vrk::Creature* c) { return static_cast<game::AttackDrone*>(c->GetMainBehavior()); }
  static bool Damage(vrk::Creature* c, int32_t type, float amount) {
    game::DamageRequest request;
    request.target = c;
    request.type = type;
    request.amount = amount;
    return game::SendDamage(request).handled;
  }

  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  game::AttackDroneCreationRecord params_;
};

TEST_F(AttackDroneTest, ADroneletIsPulledTowardTheTargetAndNeverExceeds400UnitsASecond) {
  console::test::RunOnEe([this] {
    tools::AttackDroneSource source;
    source.team = {"trail", "arc", "pop"};
    const game::AttackDroneTune* tune = Tune(source);
    game::AttackDroneSwarmConfig config;
    ASSERT_TRUE(game::ReadAttackDroneSwarmParams(&tune->swarm, vrk::RecordExtent(records_.back().Get()), config));
    EXPECT_STREQ(config.droneletClass, "dronelet");
    EXPECT_STREQ(config.team.zapEffect, "arc");
    EXPECT_EQ(config.team1.zapEffect, nullptr);
    game::AttackDroneSwarm swarm(config, 1, vrk::Vector3(), 0);
    const uint8_t index = swarm.AddDronelet(vrk::Vector3(5000, 0, 0), vrk::Vector3(1, 0, 0));
    ASSERT_EQ(index, 0);
    game::AttackDroneSwarm::Dronelet& d = swarm.At(0);
    vrk::Creature* c = d.creature.Get<vrk::Creature>();
    ASSERT_NE(c, nullptr);
    EXPECT_GE(d.pull, 135.0f);
    EXPECT_LT(d.pull, 205.0f);

    // At rest 10 units from the target with pull 50: 50 x 10 / 30 in a step.
    d.velocity = vrk::Vector3(0, 0, 0, 1);
    d.pull = 50.0f;
    c->SetPosition(vrk::Vector4(10, 0, 0, 1));
    swarm.Update(1.0f / 30.0f, vrk::Vector3(), nullptr);
    EXPECT_NEAR(d.velocity.x, -50.0f * 10.0f / 30.0f, 1e-3f);

    // Far away the pull is huge, the speed is not.
    c->SetPosition(vrk::Vector4(5000, 0, 0, 1));
    const float dt = 1.0f / 30.0f;
    for (int i = 0; i < 300; ++i) {
      const vrk::Vector4 before = c->GetPosition();
      swarm.Update(dt, vrk::Vector3(), nullptr);
      const vrk::Vector4 after = c->GetPosition();
      const float moved = std::sqrt((after.x - before.x) * (after.x - before.x) +
                                    (after.y - before.y) * (after.y - before.y) +
                                    (after.z - before.z) * (after.z - before.z));
      ASSERT_LE(moved / dt, game::AttackDroneSwarm::kMaxSpeed + 0.01f) << "step " << i;
    }
    EXPECT_LT(std::fabs(c->GetPosition().x), 5000.0f) << "it did come closer";
  });
}

TEST_F(AttackDroneTest, DronesAreReleasedOneAStepAtMostEachOnceTheTimerPassedTheInterval) {
  console::test::RunOnEe([this] {
    tools::AttackDroneSource source;
    source.maxDrones = 6;
    vrk::Creature* drones = Deploy(source);
    game::AttackDrone* drone = Drone(drones);
    ASSERT_NE(drone->GetSwarm(), nullptr);
    // At 60 steps a second: one every second step, until six exist.
    std::vector<int> counts;
    for (int step = 0; step < 20; ++step) {
      drone->Process(1.0f / 60.0f);
      counts.push_back(drone->GetDroneCount());
    }
    const std::vector<int> expected = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(drone->GetSwarm()->GetCount(), 6);
    // A long step still releases only one.
    tools::AttackDroneSource slow = source;
    game::AttackDrone* other = Drone(Deploy(slow));
    other->Process(1.0f);
    EXPECT_EQ(other->GetDroneCount(), 1);
  });
}

TEST_F(AttackDroneTest, OnlyElectromagneticDamageHurtsItAndOnlyWhenItHasHitPoints) {
  console::test::RunOnEe([this] {
    tools::AttackDroneSource source;
    source.hitPoints = 10.0f;
    vrk::Creature* drones = Deploy(source);
    game::AttackDrone* drone = Drone(drones);
    EXPECT_FALSE(Damage(drones, 1, 50.0f)) << "bullets pass";
    EXPECT_FALSE(Damage(drones, 3, 50.0f)) << "explosions pass";
    EXPECT_TRUE(Damage(drones, game::AttackDrone::kElectroMagnetic, 4.0f));
    EXPECT_FLOAT_EQ(drone->GetHitPoints(), 6.0f);
    EXPECT_FALSE(drone->IsDestroyed());
    EXPECT_TRUE(Damage(drones, game::AttackDrone::kElectroMagnetic, 6.0f));
    EXPECT_TRUE(drone->IsDestroyed()) << "a hit equal to its hit points ends it";

    source.hitPoints = 0.0f;
    vrk::Creature* tough = Deploy(source);
    EXPECT_FALSE(Damage(tough, game::AttackDrone::kElectroMagnetic, 100.0f)) << "without hit points: not handled";
    EXPECT_FALSE(Drone(tough)->IsDestroyed());

    game::SwarmQuery query;
    EXPECT_TRUE(game::SendGameMessage(tough, query));
    EXPECT_EQ(query.swarmMember, 1);
  });
}

TEST_F(AttackDroneTest, ItEndsAfterItsLifetimeAndItsDronesDieWithIt) {
  console::test::RunOnEe([this] {
    tools::AttackDroneSource source;
    source.lifetime = 0.5f;
    vrk::Creature* drones = Deploy(source);
    game::AttackDrone* drone = Drone(drones);
    for (int step = 0; step < 29; ++step) drone->Process(1.0f / 60.0f);
    EXPECT_FALSE(drone->IsDestroyed());
    const int released = drone->GetSwarm()->GetCount();
    ASSERT_GT(released, 0);
    drone->Process(1.0f / 60.0f);
    drone->Process(1.0f / 60.0f);
    EXPECT_TRUE(drone->IsDestroyed());
    for (int i = 0; i < released; ++i)
      EXPECT_EQ(drone->GetSwarm()->At(i).creature.Get<vrk::Creature>(), nullptr) << "dismissed: " << i;
  });
}

}  // namespace
