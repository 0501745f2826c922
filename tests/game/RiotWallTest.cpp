// Riot walls: the two health pools and which damage reaches which, a pool
// brought exactly to 0, the lifetime, a death that plays once, the physics
// object the wall runs, save and restore, and the descriptor check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/DeviceDOs.h"
#include "game/objects/NetObjects.h"
#include "game/objects/GameMessages.h"
#include "game/objects/ImpactDamage.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/RiotWall.h"
#include "game/objects/PhysicalObjects.h"
#include "game/objects/Movers.h"
#include "collision/CollisionRegistration.h"
#include "game/objects/TriggerVolumes.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "world/creatures/Behavior.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace {

int g_destroyedFlashes = 0;

void CountFlash(const vrk::Vector3&, const vrk::Vector3&, const game::SquibFlash& block) {
  if (block.intensity == 3.0f) ++g_destroyedFlashes;
}

const game::DeployServices kServices{nullptr, &CountFlash};

tools::RiotWallDefinition Wall(float health, float electromagnetic) {
  tools::RiotWallDefinition def;
  def.health = health;
  def.electromagneticHealth = electromagnetic;
  def.lifetime = 1.0f;
  tools::DeployFlashDef destroyed;
  destroyed.values = {1.0f, 1.0f, 1.0f, 3.0f, 0.5f, 0.0f};
  def.deploy.destroyedFlash = destroyed;
  def.deploy.destroyedSound = "wall_down";
  return def;
}

class RiotWalls : public gametest::GameTest {
 protected:
  void SetUp() override {
    gametest::GameTest::SetUp();
    g_destroyedFlashes = 0;
    game::SetDeployServices(&kServices);
  }
  void Clear() override {
    game::SetDeployServices(nullptr);
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
  }
  vrk::Creature* Place(const tools::RiotWallDefinition& def, const uint8_t* saved = nullptr, uint32_t size = 0,
                       const vrk::CollisionModel* model = nullptr) {
    records_.push_back(gametest::LoadRecord(tools::RiotWallRecord(def)));
    vrk::CreatureSetup setup;
    setup.collisionModel = model;
    setup.name = vrk::Symbol("wall");
    setup.mainBehavior = game::FindObjectBehaviorFactory("riotwall");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    if (saved != nullptr) {
      vrk::StateReader reader(saved, size);
      Of(c)->RestoreState(nullptr, reader);
    }
    return c;
  }
  static game::RiotWall* Of(vrk::Creature* c) { return static_cast<game::RiotWall*>(c->GetMainBehavior()); }
  static int32_t Hit(vrk::Creature* c, int32_t type, float amount) {
    game::DamageInfo info;
    info.type = type;
    info.amount = amount;
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, &info)));
    return info.result;
  }
  // A creature takes one process message a frame.
  void Tick(vrk::Creature* c, float dt) {
    ++frame_;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
  }
  static bool Queued(vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0; }

  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(RiotWalls, EachPoolTakesItsDamageAndDiesAtExactlyZero) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      float health;
      float electromagnetic;
      int32_t type;
      std::vector<float> hits;
      bool dead;
    };
    const Case cases[] = {
        {"ordinary pool brought exactly to 0", 100.0f, 50.0f, game::kDamageBash, {60.0f, 40.0f}, true},
        {"ordinary pool just short", 100.0f, 50.0f, game::kDamageBash, {60.0f, 39.5f}, false},
        {"electromagnetic pool exactly to 0", 100.0f, 50.0f, game::kDamageElectroMagnetic, {50.0f}, true},
        {"type 7 leaves the ordinary pool alone", 10.0f, 500.0f, game::kDamageElectroMagnetic, {100.0f}, false},
        {"health -1 is immune to ordinary damage", -1.0f, 50.0f, game::kDamageFrag, {1.0e6f}, false},
        {"health -1 still falls to type 7", -1.0f, 50.0f, game::kDamageElectroMagnetic, {50.0f}, true},
        {"electromagnetic -1 sends type 7 to the ordinary pool", 30.0f, -1.0f, game::kDamageElectroMagnetic,
         {30.0f}, true},
        {"both pools -1: nothing hurts", -1.0f, -1.0f, game::kDamageElectroMagnetic, {1.0e6f}, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      vrk::Creature* c = Place(Wall(k.health, k.electromagnetic));
      for (float amount : k.hits) EXPECT_EQ(Hit(c, k.type, amount), game::RiotWall::kDamageReply);
      EXPECT_EQ(Of(c)->IsDead(), k.dead);
      EXPECT_EQ(Queued(c), k.dead);
    }
  });
}

TEST_F(RiotWalls, TheLifetimeEndsStrictlyAfterItAndDeathPlaysOnce) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(Wall(100.0f, 50.0f));
    for (int i = 0; i < 4; ++i) Tick(c, 0.25f);
    EXPECT_FLOAT_EQ(Of(c)->GetAge(), 1.0f);
    EXPECT_FALSE(Of(c)->IsDead()) << "an age equal to the lifetime is not past it";
    Tick(c, 0.25f);
    EXPECT_TRUE(Of(c)->IsDead());
    EXPECT_EQ(g_destroyedFlashes, 1);

    vrk::Creature* hit = Place(Wall(100.0f, 50.0f));
    Hit(hit, game::kDamageBash, 100.0f);
    Hit(hit, game::kDamageBash, 100.0f);  // the same tick, the wall already gone
    Hit(hit, game::kDamageElectroMagnetic, 100.0f);
    EXPECT_EQ(g_destroyedFlashes, 2) << "the destruction plays once per wall";
  });
}

TEST_F(RiotWalls, MessagesReachThePhysicsObjectAndTheWallStaysAwake) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(Wall(100.0f, 50.0f));
    ASSERT_NE(Of(c)->GetPhysics(), nullptr);
    ASSERT_NE(Of(c)->GetDeployHelper(), nullptr);
    game::ImpactClassQuery impact;
    EXPECT_TRUE(game::SendGameMessage(c, impact));
    EXPECT_EQ(impact.impactClass, game::kImpactObject) << "answered by the physics object";
    game::MaySleepQuery sleep;
    EXPECT_TRUE(game::SendGameMessage(c, sleep));
    EXPECT_EQ(sleep.maySleep, 0);
    Tick(c, 0.1f);
    EXPECT_TRUE(Of(c)->GetDeployHelper()->IsDeployed()) << "a wall without animation is deployed at once";
    for (int32_t presence : {1, 2, 3}) {
      SCOPED_TRACE(presence);
      EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(0x30004, 0, &presence)));
      EXPECT_EQ(c->IsOutOfWorld(), presence == 1) << "1 takes it out, 2 back, others change nothing";
    }
  });
}

// A creature run by the "vehicle" behaviour.
class Vehicle : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("vehicle"); }
};
vrk::Behavior* MakeVehicle(vrk::Creature*) { return new Vehicle; }

TEST_F(RiotWalls, AWallDeployedIntoAVehicleIsRemovedAtOnce) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    vrk::CollisionModel* model = game::TriggerVolume::BuildSphereCollideable(10.0f);
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("truck");
    setup.position = vrk::Vector4(5, 0, 0, 1);
    setup.mainBehavior = &MakeVehicle;
    setup.collisionModel = model;
    vrk::Creature* truck = new vrk::Creature(setup);
    creatures_.push_back(truck);
    vrk::Creature* blocked = Place(Wall(100.0f, 50.0f), nullptr, 0, model);
    EXPECT_TRUE(Of(blocked)->IsDead());
    EXPECT_TRUE(Queued(blocked));
    std::erase(creatures_, truck);
    delete truck;
    vrk::Creature* clear = Place(Wall(100.0f, 50.0f), nullptr, 0, model);
    EXPECT_FALSE(Of(clear)->IsDead()) << "nothing in the way";
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    vrk::DeleteCollisionModel(model);
    vrk::ShutdownCollision();
  });
}

TEST_F(RiotWalls, AWallJustAboveTheGroundSettlesOntoIt) {
  console::test::RunOnEe([this] {
    vrk::InitCollision();
    vrk::CollisionModel* model = game::TriggerVolume::BuildSphereCollideable(10.0f);
    vrk::Creature* floating = Place(Wall(100.0f, 50.0f), nullptr, 0, model);
    auto* physics = static_cast<game::PhysOb*>(Of(floating)->GetPhysics());
    ASSERT_NE(physics->GetMover(), nullptr);
    EXPECT_FALSE(physics->GetMover()->IsActive()) << "nothing below: the wall stays where it was put";
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("ground");
    setup.position = vrk::Vector4(0, 0, -21, 1);  // touched only once the wall is probed 3 lower
    setup.collisionModel = model;
    vrk::Creature* ground = new vrk::Creature(setup);
    creatures_.push_back(ground);
    uint32_t category = 0, mask = 0;
    vrk::GetObjectCollisionFlags(ground, category, mask);
    vrk::SetObjectCollisionFlags(ground, category | game::RiotWall::kGroundMask, mask | game::RiotWall::kGroundMask, -1);
    vrk::Creature* settling = Place(Wall(100.0f, 50.0f), nullptr, 0, model);
    physics = static_cast<game::PhysOb*>(Of(settling)->GetPhysics());
    ASSERT_NE(physics->GetMover(), nullptr);
    EXPECT_TRUE(physics->GetMover()->IsActive()) << "the wall falls onto the ground below it";
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    vrk::DeleteCollisionModel(model);
    vrk::ShutdownCollision();
  });
}

TEST_F(RiotWalls, SaveAndRestoreKeepAgeAndPools) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(Wall(100.0f, 50.0f));
    Tick(c, 0.5f);
    Hit(c, game::kDamageBash, 30.0f);
    Hit(c, game::kDamageElectroMagnetic, 20.0f);
    uint8_t bytes[512];
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(c)->SaveState(writer);
    vrk::Creature* back = Place(Wall(100.0f, 50.0f), bytes, writer.GetOffset());
    EXPECT_FLOAT_EQ(Of(back)->GetAge(), 0.5f);
    EXPECT_FLOAT_EQ(Of(back)->GetHealth(), 70.0f);
    EXPECT_FLOAT_EQ(Of(back)->GetElectromagneticHealth(), 30.0f);
    Tick(back, 0.6f);
    EXPECT_TRUE(Of(back)->IsDead()) << "the restored age counts towards the lifetime";
  });
}

TEST_F(RiotWalls, ADescriptorThatDoesNotFitIsRefusedAndTheWallDoesNothing) {
  console::test::RunOnEe([this] {
    tools::RiotWallDefinition bad = Wall(100.0f, 50.0f);
    bad.physics.weight = 0.0f;
    records_.push_back(gametest::LoadRecord(tools::RiotWallRecord(bad)));
    EXPECT_EQ(game::CheckRiotWallTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
    tools::TuneRecord cut = tools::RiotWallRecord(tools::RiotWallDefinition{});  // no names or lists
    cut.data.resize(100);
    records_.push_back(gametest::LoadRecord(cut));
    EXPECT_EQ(game::CheckRiotWallTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
    vrk::Creature* c = Place(bad);
    EXPECT_FALSE(c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, 0, nullptr)));
  });
}

}  // namespace

// ---- networked riot walls ----
namespace {
std::vector<uint32_t> g_wallsBack;
std::vector<std::string> g_asked;
void ReleaseWall(Kit::DOHandle h) { g_wallsBack.push_back(h); }
void DeployWall(Kit::DOHandle h, const vrk::Vector3& at, int32_t team, float yaw) {
  g_asked.push_back("deploy " + std::to_string(h) + " " + std::to_string(at.x) + " " + std::to_string(at.y) + " team " +
                    std::to_string(team) + " yaw " + std::to_string(yaw));
}
void KillWall(Kit::DOHandle h) { g_asked.push_back("kill " + std::to_string(h)); }
void DeactivateWall(Kit::DOHandle h) { g_asked.push_back("deactivate " + std::to_string(h)); }
const game::DeviceNetwork kWallNetwork{nullptr, nullptr, &ReleaseWall, nullptr, &DeployWall, &KillWall, &DeactivateWall};
}  // namespace

// A wall made for a networked object deploys it through the network with
// its place and facing, and ends it once: by a kill when it dies, quietly
// when it is only removed; either way its object goes back to its pool.
TEST_F(RiotWalls, ANetworkedWallPublishesItsDeployAndIsToldOfItsEndOnce) {
  console::test::RunOnEe([this] {
    game::SetDeviceNetwork(&kWallNetwork);
    for (const bool dies : {true, false}) {
      SCOPED_TRACE(dies ? "dies" : "is removed");
      g_wallsBack.clear();
      g_asked.clear();
      game::RiotWallSpawnParams spawn;
      spawn.networkHandle = 0x0C400007;
      records_.push_back(gametest::LoadRecord(tools::RiotWallRecord(Wall(10.0f, 5.0f))));
      vrk::CreatureSetup setup;
      setup.name = vrk::Symbol("wall");
      setup.position = vrk::Vector4(10.5f, -3.5f, 2.0f, 1.0f);
      setup.orientation = vrk::Vector4(0.0f, 0.0f, 1.25f, 0.0f);
      setup.mainBehavior = game::FindObjectBehaviorFactory("riotwall");
      setup.classData = records_.back()->GetData();
      setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
      setup.parameters = &spawn;
      vrk::Creature* wall = new vrk::Creature(setup);
      creatures_.push_back(wall);
      EXPECT_EQ(Of(wall)->GetTeam(), 0) << "no network game: team 0";
      const std::string h = std::to_string(spawn.networkHandle);
      ASSERT_EQ(g_asked.size(), 1u);
      EXPECT_EQ(g_asked[0], "deploy " + h + " 10.500000 -3.500000 team 0 yaw 1.250000");
      if (dies) {
        Hit(wall, game::kDamageBash, 10.0f);
        Hit(wall, game::kDamageBash, 10.0f);  // dead already: nothing more
      }
      Clear();
      EXPECT_EQ(g_asked, (std::vector<std::string>{g_asked[0], (dies ? "kill " : "deactivate ") + h}))
          << "death by a kill, removal by state alone";
      EXPECT_EQ(g_wallsBack, std::vector<uint32_t>{spawn.networkHandle});
    }
    game::SetDeviceNetwork(nullptr);
  });
}
// ---- end of networked riot walls ----
