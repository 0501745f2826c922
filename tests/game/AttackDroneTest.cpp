// Attack drones: the swarm's dronelets are pulled toward the target point
// and never fly faster than 400 units a second; the deployed swarm releases
// its drones one a step at most, 0.033 s apart, up to its maximum, is hurt
// only by electromagnetic damage and ends with its lifetime; it picks a
// target in its vision cone, remembers targets it cannot reach, and drives
// its networked object through the network hooks.
#include "game/objects/AttackDrones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "collision/PresetShapes.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/objects/BroadcastGroups.h"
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
    if (model_ == nullptr) return;
    vrk::CollisionSystem::Get()->RemoveStaticTree(tree_);
    vrk::DeleteCollideable(world_);
    vrk::DeleteCollisionModel(model_);
    model_ = nullptr;
    vrk::DestroyPresetShapes();
    vrk::ShutdownCollision();
  }
  // Ground at height 0 (what points drop onto) and a wall across x = 50
  // facing the origin (what the settling sweep meets), with the planner's
  // body shapes.
  void AddGroundAndWall() {
    vrk::InitCollision();
    vrk::CreatePresetShapes();
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 tris[4][3] = {
        {{-500, -500, 0}, {500, -500, 0}, {-500, 500, 0}},
        {{500, 500, 0}, {-500, 500, 0}, {500, -500, 0}},
        {{50, -100, -10}, {50, -100, 200}, {50, 100, -10}},
        {{50, 100, 200}, {50, 100, -10}, {50, -100, 200}},
    };
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    model_ = vrk::BuildCollisionModel(desc);
    world_ = new vrk::Collideable;
    vrk::Matrix at;
    vrk::Matrix::SetIdentity(at);
    // Solid static world: the ground probes' bit (0x20000000) derives from it.
    auto* instance = new vrk::CollisionInstance(world_, model_, at, vrk::kCollStatic | vrk::kCollSolid | vrk::kCollSolidEnd,
                                                0, "yard");
    vrk::CollisionInstance* list[1] = {instance};
    world_->SetInstances(list, 1);
    vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
    system->BeginStaticBatch();
    system->AddInstance(instance);
    tree_ = system->EndStaticBatch();
  }
  const game::AttackDroneTune* Tune(const tools::AttackDroneSource& source) {
    records_.push_back(gametest::LoadRecord(tools::AttackDroneRecord(source)));
    return reinterpret_cast<const game::AttackDroneTune*>(records_.back()->GetData());
  }
  vrk::Creature* Deploy(const tools::AttackDroneSource& source, const vrk::Vector4& at = vrk::Vector4(0, 0, 0, 1),
                        float yaw = 0.0f) {
    const game::AttackDroneTune* tune = Tune(source);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("drones");
    setup.position = at;
    setup.orientation = vrk::Vector4(0, 0, yaw, 0);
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
  vrk::CollisionModel* model_ = nullptr;
  vrk::Collideable* world_ = nullptr;
  vrk::StaticTreeHandle tree_ = nullptr;
};

// At deployment the swarm settles 80 units ahead of where it was made: a
// sphere of the planner's smallest body (radius 10) plus 1 stops short of a
// wall, the point drops to the ground and the swarm hovers 40 above it.
TEST_F(AttackDroneTest, ItSettlesEightyUnitsAheadOnTheGroundShortOfAWall) {
  console::test::RunOnEe([this] {
    AddGroundAndWall();
    struct Case {
      float yaw;
      vrk::Vector3 ground;
    };
    for (const Case& k : {Case{0.0f, {39, 0, 0}}, Case{1.5707964f, {0, 80, 0}}}) {
      game::AttackDrone* drone = Drone(Deploy({}, vrk::Vector4(0, 0, 30, 1), k.yaw));
      const vrk::Vector3& ground = drone->GetGroundPoint();
      EXPECT_NEAR(ground.x, k.ground.x, 1e-2f) << k.yaw;
      EXPECT_NEAR(ground.y, k.ground.y, 1e-2f) << k.yaw;
      EXPECT_NEAR(ground.z, k.ground.z, 1e-2f) << k.yaw;
      const vrk::Vector4& hover = drone->GetOwner()->GetPosition();
      EXPECT_NEAR(hover.z, k.ground.z + game::AttackDrone::kHoverHeight, 1e-2f);
      EXPECT_NEAR(hover.x, k.ground.x, 1e-2f);
    }
  });
}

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

class Still : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage&) override { return false; }
};
vrk::Behavior* MakeStill(vrk::Creature*) { return new Still; }

vrk::Creature* Enemy(float x, float y, int group = 18) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("enemy");
  setup.position = vrk::Vector4(x, y, 0, 1);
  setup.mainBehavior = &MakeStill;
  vrk::Creature* c = new vrk::Creature(setup);
  game::BroadcastGroups::Push(group, c);
  return c;
}

// The swarm faces +x. With the vision test only a creature in front and
// within 0.5 rad of its axis counts; without a path planner the target is
// unreachable by planning, then, as a fallback, by a direct path, and is
// never chosen again.
TEST_F(AttackDroneTest, ItSearchesItsVisionConeAndRemembersTargetsItCannotReach) {
  console::test::RunOnEe([this] {
    vrk::Creature* behind = Enemy(-50, 0);
    vrk::Creature* beside = Enemy(100 * std::cos(0.55f), 100 * std::sin(0.55f));
    vrk::Creature* ahead = Enemy(200 * std::cos(0.45f), 200 * std::sin(0.45f));
    tools::AttackDroneSource source;
    source.searchRadius = 1000.0f;
    game::AttackDrone* drone = Drone(Deploy(source));
    // Chosen by the cone, then dropped: no planner region to plan in.
    EXPECT_EQ(drone->GetTarget(), nullptr);
    EXPECT_FALSE(drone->HasPath());
    EXPECT_TRUE(drone->IsUnplannable(ahead));
    EXPECT_FALSE(drone->IsUnplannable(behind)) << "behind the swarm";
    EXPECT_FALSE(drone->IsUnplannable(beside)) << "0.55 rad off its axis";
    // Without the vision test every enemy within the radius counts; those
    // the planner could not reach come back only as a direct fallback.
    std::vector<vrk::Creature*> seen;
    for (int step = 0; step < 600; ++step) {
      drone->Process(1.0f / 60.0f);
      if (drone->GetTarget() != nullptr) seen.push_back(drone->GetTarget());
    }
    EXPECT_TRUE(seen.empty()) << "each target is dropped in the step that chose it";
    for (vrk::Creature* c : {behind, beside, ahead}) {
      EXPECT_TRUE(drone->IsUnplannable(c));
      EXPECT_TRUE(drone->IsUnreachable(c)) << "no direct path either";
    }
    EXPECT_TRUE(drone->IsPlanned()) << "with no one left to choose it plans again";
  });
}

struct NetLog {
  std::vector<std::string> calls;
  vrk::Vector3 last;
};
NetLog g_net;
bool Activate(uint32_t handle, const vrk::Vector3& at, int32_t team) {
  g_net.calls.push_back("activate " + std::to_string(handle) + " team " + std::to_string(team));
  g_net.last = at;
  return handle != 13;
}
void SetPosition(uint32_t, const vrk::Vector3& at) {
  g_net.calls.push_back("position");
  g_net.last = at;
}
void Die(uint32_t handle, const vrk::Vector3&) { g_net.calls.push_back("die " + std::to_string(handle)); }
void Reset(uint32_t handle) { g_net.calls.push_back("reset " + std::to_string(handle)); }
void ReleaseObject(uint32_t handle) { g_net.calls.push_back("release " + std::to_string(handle)); }
int32_t OwnerTeam() { return 1; }
int32_t TeamGroup() { return 19; }
const game::AttackDroneNetwork kNet{&OwnerTeam, &TeamGroup, nullptr, &Activate, &SetPosition, &Die, &Reset,
                                    &ReleaseObject};

// A swarm given a networked object activates it with its team, moves it at
// the end of each tick, announces its death and gives it back; one removed
// without dying only resets it. A handle that names no swarm object leaves
// the swarm working locally, and still goes back to its pool.
TEST_F(AttackDroneTest, ItDrivesItsNetworkedObjectThroughTheHooks) {
  console::test::RunOnEe([this] {
    game::SetAttackDroneNetwork(&kNet);
    g_net = NetLog();
    tools::AttackDroneSource source;
    params_.fields.networkObject = 7;
    vrk::Creature* swarm = Deploy(source);
    ASSERT_EQ(g_net.calls, std::vector<std::string>{"activate 7 team 1"});
    float dt = 0.0f;
    swarm->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_EQ(g_net.calls.back(), "position");
    EXPECT_FLOAT_EQ(g_net.last.z, swarm->GetPosition().z);
    Drone(swarm)->Process(1000.0f);  // past its lifetime
    EXPECT_EQ(g_net.calls, (std::vector<std::string>{"activate 7 team 1", "position", "die 7", "release 7"}));

    g_net = NetLog();
    params_.fields.networkObject = 8;
    vrk::Creature* removed = Deploy(source);
    Drone(removed)->Shutdown();
    EXPECT_EQ(g_net.calls, (std::vector<std::string>{"activate 8 team 1", "reset 8", "release 8"}));

    g_net = NetLog();
    params_.fields.networkObject = 13;
    vrk::Creature* local = Deploy(source);
    local->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    Drone(local)->Process(1000.0f);
    EXPECT_EQ(g_net.calls, (std::vector<std::string>{"activate 13 team 1", "release 13"}))
        << "a bad handle is neither moved nor killed, but its pool entry goes back";
    game::SetAttackDroneNetwork(nullptr);
    params_.fields.networkObject = 0;
  });
}

}  // namespace
