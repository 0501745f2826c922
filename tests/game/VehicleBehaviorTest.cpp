// Vehicles: seats by kind, damage through armour and stages, destruction
// with one wreck, duplicas following the DO's health, entering and
// leaving, the seat change rule of the DOVehicle, the DOs' quantisation and
// lookups, claims and motion effects, and refused class records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameFixture.h"
#include "game/core/CreatureShadows.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/vehicles/VehicleAimRig.h"
#include "game/vehicles/VehicleBehavior.h"
#include "game/vehicles/VehicleClaims.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleMotionEffects.h"
#include "game/vehicles/VehicleSeats.h"
#include "game/vehicles/VehicleStation.h"
#include "kit/Core/SystemError.h"
#include "platform/RumbleManager.h"
#include "tools/GameTuneWriter.h"
#include "tools/RumbleDatabaseWriter.h"
#include "tools/VehicleRecordWriter.h"
#include "ui/UIDataStore.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

struct Heard {
  std::vector<uint32_t> ids;
  std::vector<int32_t> seats;       // of 0x7008E
  std::vector<int32_t> eventKinds;  // of 0x7004F
};

class Listener : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { heard_ = static_cast<Heard*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    heard_->ids.push_back(m.GetId());
    if (m.GetId() == game::SeatExchange::kId) heard_->seats.push_back(m.Payload<game::SeatExchange>()->seat);
    if (m.GetId() == game::GameEvent::kId) heard_->eventKinds.push_back(m.Payload<game::GameEvent>()->kind);
    return true;
  }

 private:
  Heard* heard_ = nullptr;
};

vrk::Behavior* MakeListener(vrk::Creature*) { return new Listener; }

tools::VehicleClassDefinition Car() {
  tools::VehicleClassDefinition def;
  def.maximumHealth = 100.0f;
  def.kind = game::kCar;
  def.stages = {{1.0f, "", "", 0, 0.0f}, {0.5f, "", "", 0, 0.0f}, {0.25f, "", "", 0, 10.0f}};
  return def;
}

std::vector<tools::TurretSeatDefinition> Turrets(int n) { return std::vector<tools::TurretSeatDefinition>(n); }

class Vehicles : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([] {
      game::NetObjectTable::Create();
      game::GetVehicleStation() = game::VehicleStation();
      game::GetVehicleStation().localPersona = 0x777;
    });
  }
  vrk::Creature* Place(const tools::VehicleClassDefinition& def, const void* parameters = nullptr) {
    records_.push_back(gametest::LoadRecord(tools::VehicleClassRecord(def)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("car");
    setup.mainBehavior = &game::VehicleBehaviorFactory;
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.parameters = parameters;
    return Add(new vrk::Creature(setup));
  }
  vrk::Creature* Listen(const char* name) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol(name);
    setup.mainBehavior = &MakeListener;
    setup.parameters = &heard_;
    return Add(new vrk::Creature(setup));
  }
  vrk::Creature* Add(vrk::Creature* c) {
    creatures_.push_back(c);
    return c;
  }
  static game::VehicleBehavior* Of(vrk::Creature* c) {
    return static_cast<game::VehicleBehavior*>(c->GetMainBehavior());
  }
  static void Hit(vrk::Creature* c, int32_t type, float amount) {
    game::DamageInfo info;
    info.type = type;
    info.amount = amount;
    c->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, game::DamageInfo::kMode, &info));
  }
  // A creature takes one process message a frame.
  void Tick(vrk::Creature* c, float dt) {
    ++frame_;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
  }
  static bool Enter(vrk::Creature* vehicle, vrk::Creature* who, int8_t seat) {
    game::SeatExchange in;
    in.creature = who;
    in.seat = seat;
    return game::SendGameMessage(vehicle, in);
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
    game::NetObjectTable::Destroy();
    game::CreatureNameMap::Destroy();
    if (UIDataStore::Get() != nullptr) UIDataStore::Destroy();
    if (ArmorDatabase::Get() != nullptr) ArmorDatabase::Destroy();
    Kit::SystemError::ClearLastError();
  }
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  Heard heard_;
};

TEST_F(Vehicles, SeatsByKind) {
  console::test::RunOnEe([this] {
    struct Case {
      int32_t kind;
      int turrets;
      int seats;
      bool driver;
    };
    const Case cases[] = {{game::kCar, 0, 1, true},   {game::kTank, 1, 2, true},
                          {game::kWalker, 0, 1, true}, {game::kEmplacement, 3, 3, false},
                          {game::kHoverMount, 0, 1, true}, {7, 2, 0, false}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.kind);
      tools::VehicleClassDefinition def = Car();
      def.kind = k.kind;
      def.turrets = Turrets(k.turrets);
      game::VehicleBehavior* v = Of(Place(def));
      ASSERT_NE(v->GetRecord(), nullptr);
      ASSERT_EQ(v->GetSeatCount(), k.seats);
      const game::DOVehicle* vehicle = v->GetDOVehicle();
      ASSERT_NE(vehicle, nullptr);
      ASSERT_EQ(vehicle->GetOccupants().size(), static_cast<size_t>(k.seats));
      for (int i = 0; i < k.seats; ++i) {
        game::VehicleSeat* seat = v->GetSeat(i);
        ASSERT_NE(seat, nullptr);
        EXPECT_EQ(seat->GetIndex(), i);
        const bool turret = !(k.driver && i == 0);
        EXPECT_EQ(dynamic_cast<game::VehicleTurretSeat*>(seat) != nullptr, turret);
        EXPECT_TRUE(seat->IsDOMaster());
      }
    }
    Kit::SystemError::ClearLastError();
    // A tank's driver seat is bound to a tank seat DO.
    tools::VehicleClassDefinition tank = Car();
    tank.kind = game::kTank;
    game::VehicleBehavior* t = Of(Place(tank));
    EXPECT_NE(dynamic_cast<game::TankDriverSeat*>(t->GetSeat(0)), nullptr);
    EXPECT_NE(game::NetObjectRef(t->GetSeat(0)->GetSeatDO()).As<game::DOTankDriverSeat>(), nullptr);
    EXPECT_EQ(Kit::SystemError::GetLastError(), 0u);
  });
}

// A car reports its drive body's velocity, a walker its walk; every other
// kind reports none, even with a moving drive body.
TEST_F(Vehicles, VelocityByKind) {
  console::test::RunOnEe([this] {
    const vrk::Vector3 moving(3.0f, -4.0f, 0.5f);
    const struct {
      int32_t kind;
      bool reported;
    } cases[] = {{game::kCar, true}, {game::kTank, false}, {game::kHoverMount, false}, {game::kWalker, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.kind);
      tools::VehicleClassDefinition def = Car();
      def.kind = c.kind;
      def.turrets = Turrets(c.kind == game::kTank ? 1 : 0);
      if (c.kind == game::kCar) def.car = tools::WheeledDefinition();
      if (c.kind == game::kTank) def.tank = tools::TrackedDefinition();
      if (c.kind == game::kHoverMount) def.hover = tools::HoverDefinition();
      game::VehicleBehavior* v = Of(Place(def));
      ASSERT_NE(v->GetRecord(), nullptr);
      vrk::drive::DriveBody* body = v->GetSeat(0) != nullptr ? v->GetSeat(0)->GetDriveBody() : nullptr;
      EXPECT_EQ(body != nullptr, c.kind != game::kWalker) << "each driven kind but the walker has its body";
      if (body != nullptr) body->ResetMotion(body->GetTransform(), moving, vrk::Vector3(0.0f, 0.0f, 0.0f));
      const vrk::Vector3 velocity = v->GetVelocity();
      const vrk::Vector3 expected = c.reported ? moving : vrk::Vector3(0.0f, 0.0f, 0.0f);
      EXPECT_FLOAT_EQ(velocity.x, expected.x);
      EXPECT_FLOAT_EQ(velocity.y, expected.y);
      EXPECT_FLOAT_EQ(velocity.z, expected.z);
    }
  });
}

TEST_F(Vehicles, DamageThroughArmourSelectsStages) {
  console::test::RunOnEe([this] {
    tools::ArmorEntry noBash{};
    noBash.fill(1.0f);
    noBash[0] = 0.0f;  // type 1 does nothing to class 0
    // Armour class 0 reads the entry at position 6.
    tools::ArmorEntry plain{};
    plain.fill(1.0f);
    std::vector<tools::ArmorEntry> entries(7, plain);
    entries[6] = noBash;
    loader_.held.emplace_back(gametest::ReadNamed(ArmorDatabase::kTuneName, tools::ArmorDatabaseRecord(entries)));
    ArmorDatabase::Create();
    vrk::Creature* c = Place(Car());
    game::VehicleBehavior* v = Of(c);
    struct Case {
      int32_t type;
      float amount, health;
      int32_t stage;
    };
    const Case cases[] = {
        {7, 50.0f, 100.0f, -1},   // the ignored type
        {1, 50.0f, 100.0f, -1},   // armour factor 0
        {2, 10.0f, 90.0f, 0},     // under the full-health stage
        {2, 45.0f, 45.0f, 1},     // 50 is the smallest threshold still above
        {2, 20.0f, 25.0f, 2},     // at the threshold itself
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.amount);
      Hit(c, k.type, k.amount);
      EXPECT_FLOAT_EQ(*v->GetHealth(), k.health);
      EXPECT_EQ(v->GetStage(), k.stage);
    }
    // The last stage burns 10 % of the maximum a second.
    Tick(c, 0.5f);
    EXPECT_FLOAT_EQ(*v->GetHealth(), 20.0f);
    EXPECT_TRUE(v->Heal(50.0f));
    EXPECT_FLOAT_EQ(*v->GetHealth(), 70.0f);
    EXPECT_EQ(v->GetStage(), 0);
  });
}

TEST_F(Vehicles, DestructionIsFinalAndLeavesOneWreck) {
  console::test::RunOnEe([this] {
    game::BroadcastGroups::Push(game::BroadcastGroups::kGameEvents, Listen("hearer"));
    vrk::Creature* c = Place(Car());
    game::VehicleBehavior* v = Of(c);
    Hit(c, 2, game::VehicleBehavior::kFatal);  // the largest float stays a float
    EXPECT_EQ(*v->GetHealth(), 0.0f);
    EXPECT_TRUE(v->IsDestroyed());
    EXPECT_TRUE(v->IsWreckPending());
    EXPECT_EQ(v->GetWreckCount(), 0) << "the wreck comes on the next update";
    EXPECT_FALSE(v->Heal(50.0f));
    Hit(c, 2, 10.0f);
    EXPECT_EQ(*v->GetHealth(), 0.0f);
    Tick(c, 0.1f);
    Tick(c, 0.1f);
    EXPECT_EQ(v->GetWreckCount(), 1);
    EXPECT_EQ(heard_.eventKinds.size(), 1u);
    // A destroyed vehicle takes nobody in and answers no seat.
    EXPECT_FALSE(Enter(c, Listen("late"), 0));
    game::SeatQuery query;
    EXPECT_FALSE(game::SendGameMessage(c, query));
  });
}

TEST_F(Vehicles, DuplicaFollowsTheHealthOfItsDO) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(Car());
    game::VehicleBehavior* v = Of(c);
    Hit(c, 2, 50.0f);
    game::DOVehicle* vehicle = v->GetDOVehicle();
    ASSERT_NE(vehicle, nullptr);
    ASSERT_TRUE(game::NetObjectTable::Get()->SetDuplica(vehicle->GetHandle()));
    vehicle->SetHealth(90.0f);
    Tick(c, 0.1f);
    EXPECT_FLOAT_EQ(*v->GetHealth(), 90.0f);
    vehicle->SetHealth(30.0f);
    Tick(c, 0.1f);
    EXPECT_FLOAT_EQ(*v->GetHealth(), 30.0f);
    // Hits on a duplica are the master's to apply.
    Hit(c, 2, 10.0f);
    EXPECT_FLOAT_EQ(*v->GetHealth(), 30.0f);
  });
}

TEST_F(Vehicles, EnterAndLeave) {
  console::test::RunOnEe([this] {
    UIDataStore::Create();
    tools::VehicleClassDefinition def = Car();
    def.driverSeat.keepVisible = 0;  // the close view hides the vehicle
    vrk::Creature* c = Place(def);
    game::VehicleBehavior* v = Of(c);
    vrk::Creature* player = Listen("player");
    game::GetVehicleStation().localPlayer = player;
    // Asking for the seat: the DO decides and the player is asked in.
    game::SeatRequest request;
    request.seat = 0;
    EXPECT_TRUE(game::SendGameMessage(c, request));
    ASSERT_EQ(heard_.ids.size(), 1u);
    EXPECT_EQ(heard_.ids[0], game::EnterVehicle::kId);
    EXPECT_EQ(v->GetDOVehicle()->SeatOf(0x777), 0);
    EXPECT_FALSE(Enter(c, player, 5)) << "no such seat";
    EXPECT_FALSE(Enter(c, player, -1));
    ASSERT_TRUE(Enter(c, player, 0));
    EXPECT_FALSE(Enter(c, player, 0)) << "already aboard";
    EXPECT_EQ(v->GetLocalSeat(), 0);
    EXPECT_EQ(v->GetSeat(0)->GetState(), game::VehicleSeat::kSeated) << "no entry animation";
    EXPECT_EQ(v->GetSeat(0)->GetViewMode(), 1);
    EXPECT_TRUE(c->IsOutOfWorld());
    Tick(c, 0.1f);
    for (uint32_t id = 0x452; id <= 0x455; ++id) EXPECT_NE(UIDataStore::Get()->GetFloat(id), nullptr) << id;
    EXPECT_TRUE(c->SendMessage(vrk::CreatureMessage(game::kOccupantLeavesId, 0, nullptr)));
    EXPECT_EQ(v->GetLocalSeat(), -1);
    EXPECT_EQ(v->GetSeat(0)->GetState(), game::VehicleSeat::kEmpty);
    EXPECT_FALSE(c->IsOutOfWorld());
    EXPECT_EQ(v->GetDOVehicle()->SeatOf(0x777), -1);
    for (uint32_t id = 0x452; id <= 0x455; ++id) EXPECT_EQ(UIDataStore::Get()->GetFloat(id), nullptr) << id;
    ASSERT_EQ(heard_.seats.size(), 1u);
    EXPECT_EQ(heard_.seats[0], -1);
  });
}

TEST_F(Vehicles, DestroyedVehicleEjectsItsOccupant) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(Car());
    vrk::Creature* player = Listen("player");
    ASSERT_TRUE(Enter(c, player, 0));
    Hit(c, 2, 500.0f);
    EXPECT_EQ(Of(c)->GetLocalSeat(), -1);
    ASSERT_EQ(heard_.ids.size(), 2u);
    EXPECT_EQ(heard_.ids[0], game::SeatExchange::kId);
    EXPECT_EQ(heard_.ids[1], game::ForcedDeath::kId);
  });
}

// The class record's hit feedback is felt by the local driver only.
TEST_F(Vehicles, AHitOnTheDriversVehiclePlaysItsHitFeedback) {
  console::test::RunOnEe([this] {
    vrk::RefPtr<vrk::RefObject> rumbles =
        gametest::ReadNamed("rumbledatabase", tools::RumbleDatabaseRecord({{"cm_hit", 1.0f, 1, 0.5f}}));
    CreateRumbleManager();
    tools::VehicleClassDefinition def = Car();
    def.hitFeedback.rumble = "cm_hit";
    vrk::Creature* c = Place(def);
    Hit(c, 2, 10.0f);
    EXPECT_TRUE(GetRumbleManager()->GetInstances(0).empty()) << "nobody aboard";
    ASSERT_TRUE(Enter(c, Listen("player"), 0));
    Hit(c, 2, 10.0f);
    EXPECT_FALSE(GetRumbleManager()->GetInstances(0).empty());
    DestroyRumbleManager();
  });
}

TEST(VehicleSeatChoice, OneSeatAlwaysGivesSeatZero) {
  EXPECT_EQ(game::ChooseSeat(1, "secondseat"), 0);
  EXPECT_EQ(game::ChooseSeat(2, "secondseat"), 1);
  EXPECT_EQ(game::ChooseSeat(2, "metal"), 0);
  EXPECT_EQ(game::ChooseSeat(3, nullptr), 0);
  EXPECT_STREQ(game::SeatEntryAnim::AnimationName(0, 5.0f), "vehicle_enter::normalmale");
  EXPECT_STREQ(game::SeatEntryAnim::AnimationName(1, -1.0f), "vehicle_enter_right::normalmale");
  EXPECT_STREQ(game::SeatEntryAnim::AnimationName(1, 1.0f), "vehicle_enter_left::normalmale");
  EXPECT_EQ(game::SeatEntryAnim::AnimationName(2, 1.0f), nullptr);
}

TEST_F(Vehicles, SeatChangeRule) {
  console::test::RunOnEe([] {
    game::DOVehicle vehicle;
    vehicle.AddSeat(1);
    vehicle.AddSeat(2);
    EXPECT_TRUE(vehicle.RMCChangeSeatOccupant(10, 0, 0));
    EXPECT_FALSE(vehicle.RMCChangeSeatOccupant(11, 0, 0)) << "taken";
    EXPECT_FALSE(vehicle.RMCChangeSeatOccupant(11, 2, 0)) << "no such seat";
    EXPECT_TRUE(vehicle.RMCChangeSeatOccupant(10, 1, 0)) << "moving seats frees the old one";
    EXPECT_EQ(vehicle.GetOccupants()[0].persona, 0u);
    vehicle.SetTeam(1);
    EXPECT_FALSE(vehicle.RMCChangeSeatOccupant(11, 0, 0)) << "another team";
    EXPECT_TRUE(vehicle.RMCChangeSeatOccupant(11, 0, 1));
    EXPECT_TRUE(vehicle.RMCChangeSeatOccupant(11, -1, 0)) << "leaving is always admitted";
    vehicle.SetState(3);
    EXPECT_FALSE(vehicle.RMCChangeSeatOccupant(11, 0, 1)) << "not alive";
    EXPECT_TRUE(vehicle.dsOccupants.IsMarked());
  });
}

TEST(VehicleDOs, QuantisedAsSent) {
  game::SeatAim aim;
  aim.pitch = -128;
  EXPECT_NEAR(aim.Pitch(), -3.0f * 3.14159265f / 4.0f, 1e-4f);
  struct PitchCase {
    float radians;
    int8_t stored;
  };
  const PitchCase pitches[] = {{0.5f, 27}, {10.0f, 127}, {-10.0f, -128}, {NAN, 0}};
  for (const PitchCase& k : pitches) {
    aim.SetPitch(k.radians);
    EXPECT_EQ(aim.pitch, k.stored) << k.radians;
  }
  game::SeatPlacement p;
  p.SetPosition(vrk::Vector3(40000.0f, -1e30f, 12.6f));
  EXPECT_EQ(p.pos[0], 32767);
  EXPECT_EQ(p.pos[1], -32768);
  EXPECT_EQ(p.pos[2], 13);
  // Angles unwrap against the stored one: across pi the steps go on.
  p.SetRotation(vrk::Vector3(0.0f, 0.0f, 3.1f));
  EXPECT_EQ(p.rot[2], 126);
  p.SetRotation(vrk::Vector3(0.0f, 0.0f, -3.1f));
  EXPECT_EQ(p.rot[2], 130);
  aim.yaw = 0;
  aim.SetYaw(0.1f);
  EXPECT_EQ(aim.yaw, 4);
}

TEST_F(Vehicles, DOLookupsRecordKitErrors) {
  console::test::RunOnEe([this] {
    Kit::SystemError::ClearLastError();
    EXPECT_EQ(game::NetObjectRef(0x1234).As<game::DOVehicle>(), nullptr);
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::DORef::kErrNotFound);
    const Kit::DOHandle seat = game::NetObjectTable::Get()->Publish(new game::DOVehicleTurretSeat);
    EXPECT_EQ(game::NetObjectRef(seat).As<game::DOVehicle>(), nullptr);
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::DORef::kErrMismatchedType);
    EXPECT_NE(game::NetObjectRef(seat).As<game::DOVehicleSeat>(), nullptr) << "a turret seat is a kind of seat";
    EXPECT_EQ(game::NetObjectClass::Find(game::DOTankDriverSeat::Class().GetID()),
              &game::DOTankDriverSeat::Class());
    // A vehicle born for a DO that does not resolve has no seats bound.
    const uint32_t birth[3] = {0, 0, 0x0BAD0001u};
    tools::VehicleClassDefinition def = Car();
    game::VehicleBehavior* v = Of(Place(def, birth));
    ASSERT_EQ(v->GetSeatCount(), 1);
    EXPECT_EQ(v->GetSeat(0), nullptr);
    EXPECT_EQ(Kit::SystemError::GetLastError(), Kit::DORef::kErrNotFound);
  });
}

TEST_F(Vehicles, ClaimsNotifyAndForget) {
  console::test::RunOnEe([this] {
    game::CreatureNameMap* claims = game::CreatureNameMap::Create();
    vrk::Creature* vehicle = Listen("vehicle");
    vrk::Creature* first = Listen("first");
    vrk::Creature* second = Listen("second");
    claims->Claim(vehicle, first, true);
    EXPECT_EQ(claims->Find(vehicle), nullptr) << "no entry: nothing happens";
    claims->Add(vehicle);
    claims->Claim(vehicle, first, true);
    EXPECT_TRUE(heard_.ids.empty());
    claims->Claim(vehicle, second, true);
    ASSERT_EQ(heard_.ids.size(), 1u);
    EXPECT_EQ(heard_.ids[0], game::kClaimLostMessageId);
    claims->Release(vehicle, first);
    EXPECT_EQ(claims->Find(vehicle)->claimed, 1) << "not the claimant";
    claims->Release(vehicle, second);
    EXPECT_EQ(claims->Find(vehicle)->claimed, 0);
    second->SetPosition(vrk::Vector4(60.0f, 0.0f, 0.0f, 1.0f));
    claims->Update();
    EXPECT_EQ(game::HandleCreature(claims->Find(vehicle)->claimant), second) << "exactly 60 is kept";
    second->SetPosition(vrk::Vector4(60.01f, 0.0f, 0.0f, 1.0f));
    claims->Update();
    EXPECT_EQ(game::HandleCreature(claims->Find(vehicle)->claimant), nullptr);
    EXPECT_EQ(claims->Remove(vehicle), 1);
  });
}

TEST_F(Vehicles, MotionEffectsFollowTheSpeed) {
  console::test::RunOnEe([this] {
    game::BroadcastGroups::Push(game::BroadcastGroups::kGameEvents, Listen("hearer"));
    tools::VehicleClassDefinition def = Car();
    def.motion.effects = {{"", "", "", 100.0f, -1}};
    def.motion.sounds = {{"", "", "", 0.2f, 1.0f, 0.0f, 2.0f, 100.0f, 200.0f}};
    def.motion.noiseBands = {{50.0f, 1}, {150.0f, 2}};
    vrk::Creature* c = Place(def);
    game::VehicleMotionEffects* m = Of(c)->GetMotionEffects();
    ASSERT_NE(m, nullptr);
    // 30 units in 0.1 s is 300 a second: the smoothed speed takes it a tenth at a time.
    float x = 0.0f;
    auto move = [&](float step) {
      x += step;
      c->SetPosition(vrk::Vector4(x, 0.0f, 0.0f, 1.0f));
      m->Update(0.1f);
    };
    move(30.0f);
    EXPECT_FLOAT_EQ(m->GetSpeed(), 30.0f);
    ASSERT_EQ(heard_.eventKinds.size(), 0u) << "no band is below 30";
    for (int i = 0; i < 5; ++i) move(30.0f);
    EXPECT_TRUE(m->IsEffectOn(0));
    EXPECT_TRUE(m->IsSoundOn(0));
    ASSERT_EQ(heard_.eventKinds.size(), 1u) << "the first noise comes at once";
    EXPECT_EQ(heard_.eventKinds[0], game::VehicleMotionEffects::kQuietNoise);
    // Slowing: on until below 0.8 of the on speed.
    while (m->GetSpeed() >= 80.0f) {
      EXPECT_TRUE(m->IsEffectOn(0)) << m->GetSpeed();
      move(0.0f);
    }
    EXPECT_FALSE(m->IsEffectOn(0));
    const game::MotionSoundEntry entry{{}, {}, {}, 0.2f, 1.0f, 0.0f, 2.0f, 100.0f, 200.0f};
    EXPECT_FLOAT_EQ(game::VehicleMotionEffects::Blend(entry, 500.0f, 0.2f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(game::VehicleMotionEffects::Blend(entry, 150.0f, 0.0f, 2.0f), 1.0f);
  });
}

TEST_F(Vehicles, NoiseLevelsAboveOneAreLoud) {
  console::test::RunOnEe([this] {
    game::BroadcastGroups::Push(game::BroadcastGroups::kGameEvents, Listen("hearer"));
    tools::VehicleClassDefinition def = Car();
    def.motion.noiseBands = {{1.0f, 1}, {2.0f, 3}};
    vrk::Creature* c = Place(def);
    c->SetPosition(vrk::Vector4(100.0f, 0.0f, 0.0f, 1.0f));
    Of(c)->GetMotionEffects()->Update(0.1f);
    ASSERT_EQ(heard_.eventKinds.size(), 1u);
    EXPECT_EQ(heard_.eventKinds[0], game::VehicleMotionEffects::kLoudNoise);
    c->SetPosition(vrk::Vector4(200.0f, 0.0f, 0.0f, 1.0f));
    Of(c)->GetMotionEffects()->Update(0.1f);
    EXPECT_EQ(heard_.eventKinds.size(), 1u) << "one a second at most";
  });
}

TEST_F(Vehicles, RefusedRecordsLeaveAnInertVehicle) {
  console::test::RunOnEe([this] {
    struct Case {
      const char* what;
      uint32_t offset;
      uint32_t value;
    };
    const Case cases[] = {{"negative stage count", 0x030, 0xFFFFFFFFu},
                          {"turrets past the data", 0x6C0, 1000},
                          {"seat prompts past the data", 0x0B4, 0x10000000u},
                          {"motion sounds with no table", 0x090, 2},
                          {"a seat's entry animation outside the data", 0x244 + 12, 0x7FFFFFF0u},
                          {"a shadow texture outside the data", 0x6C4 + 16, 0x7FFFFFF0u},
                          {"hit feedback sounds past the data", 0x038 + 4, 1000}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      tools::TuneRecord record = tools::VehicleClassRecord(Car());
      for (int b = 0; b < 4; ++b) record.data[k.offset + b] = static_cast<uint8_t>(k.value >> (8 * b));
      records_.push_back(gametest::LoadRecord(record));
      EXPECT_EQ(game::CheckVehicleClassRecord(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()),
                                              "vehicle"),
                nullptr);
    }
    // A walker reads its seat at 0x490, and there alone.
    tools::VehicleClassDefinition walker = Car();
    walker.kind = game::kWalker;
    walker.driverSeat.entryAnimMode = 0;
    tools::TuneRecord record = tools::VehicleClassRecord(walker);
    for (int b = 0; b < 4; ++b) record.data[0x244 + 12 + b] = 0xFF;  // unused for a walker
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_NE(game::CheckVehicleClassRecord(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()),
                                            "vehicle"),
              nullptr);
    for (int b = 0; b < 4; ++b) record.data[0x490 + 12 + b] = 0xFF;
    record.relocations.clear();
    records_.push_back(gametest::LoadRecord(record));
    EXPECT_EQ(game::CheckVehicleClassRecord(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()),
                                            "vehicle"),
              nullptr);
    // A record cut short is refused before any field is read.
    tools::VehicleClassDefinition plain = Car();
    plain.stages.clear();
    tools::TuneRecord cut = tools::VehicleClassRecord(plain);
    cut.data.resize(0x700);
    records_.push_back(gametest::LoadRecord(cut));
    EXPECT_EQ(game::CheckVehicleClassRecord(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()),
                                            "vehicle"),
              nullptr);
  });
}

// A vehicle takes the shadow its class record asks for when it is set up:
// a blob with the record's texture and derived values, none for kind 0.
TEST_F(Vehicles, TheClassRecordsShadowIsSetUpWithTheVehicle) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.shadow = {3, "effects/shadows/oval", 12.0f, 0.5f, 60.0f, 4};
    vrk::Creature* shaded = Place(def);
    auto* blob = dynamic_cast<game::GameBlobShadow*>(shaded->GetController());
    ASSERT_NE(blob, nullptr);
    EXPECT_STREQ(blob->GetTexture(), "effects/shadows/oval");
    EXPECT_EQ(blob->GetRecord().currentKind, 3);
    EXPECT_EQ(blob->GetRecord().centreNode, 4);
    EXPECT_FLOAT_EQ(blob->GetRecord().fadeFactor, 2.0f);
    EXPECT_FLOAT_EQ(blob->GetRecord().angleCosine, 0.5f);
    EXPECT_EQ(Place(Car())->GetController(), nullptr);
  });
}

}  // namespace

namespace {

TEST_F(Vehicles, TankDuplicaAimsFromItsDO) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.kind = game::kTank;
    vrk::Creature* c = Place(def);
    auto* seat = dynamic_cast<game::TankDriverSeat*>(Of(c)->GetSeat(0));
    ASSERT_NE(seat, nullptr);
    auto* tankDO = game::NetObjectRef(seat->GetSeatDO()).As<game::DOTankDriverSeat>();
    ASSERT_NE(tankDO, nullptr);
    // The master publishes its aim at the end of the tick.
    seat->GetRig()->SetAim(0.5f, 0.25f);
    float dt = 0.1f;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
    EXPECT_EQ(tankDO->GetAim().pitch, 14);
    EXPECT_EQ(tankDO->GetAim().yaw, 20);
    ASSERT_TRUE(game::NetObjectTable::Get()->SetDuplica(seat->GetSeatDO()));
    tankDO->SetTurretPitch(-10.0f);  // stored as -128
    Tick(c, 0.1f);
    EXPECT_NEAR(seat->GetRig()->GetPitch(), -3.0f * 3.14159265f / 4.0f, 1e-4f);
  });
}

TEST(VehicleFiringArc, YawAndPitchWithinTheRigsLimits) {
  const game::AimRigLimits limits{0.5f, 0.2f, 0.4f};
  struct Case {
    float heading, dx, dy, dz;
    bool inside;
  };
  const Case cases[] = {
      {0.0f, 100.0f, 0.0f, 0.0f, true},     // straight ahead
      {0.0f, 100.0f, 60.0f, 0.0f, false},   // yaw 0.54
      {1.5708f, 0.0f, 100.0f, 0.0f, true},  // ahead of a vehicle turned left
      {0.0f, 100.0f, 0.0f, 30.0f, true},    // pitch 0.29 up
      {0.0f, 100.0f, 0.0f, -30.0f, false},  // 0.29 down is past the downward limit
      {3.1f, -100.0f, 1.0f, 0.0f, true},    // across the wrap at pi
  };
  for (const Case& k : cases) {
    EXPECT_EQ(game::InFiringArc(limits, k.heading, k.dx, k.dy, k.dz), k.inside)
        << k.heading << " " << k.dx << " " << k.dy << " " << k.dz;
  }
}

TEST_F(Vehicles, MotionEffectsTakeAZeroTimeStep) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.motion.effects = {{"", "", "", 10.0f, -1}};
    vrk::Creature* c = Place(def);
    game::VehicleMotionEffects* m = Of(c)->GetMotionEffects();
    c->SetPosition(vrk::Vector4(50.0f, 0.0f, 0.0f, 1.0f));
    m->Update(0.0f);
    EXPECT_EQ(m->GetSpeed(), 0.0f) << "no time measures no speed";
    EXPECT_FALSE(m->IsEffectOn(0));
  });
}

}  // namespace

namespace {

TEST_F(Vehicles, QueriesAnswerByTeamSeatAndHealth) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.defaultPrompt = 501;
    vrk::Creature* c = Place(def);
    game::VehicleBehavior* v = Of(c);
    struct Case {
      int8_t team;
      bool teamsOn;
      int32_t allegiance;
    };
    game::GetVehicleStation().localTeam = 1;
    const Case cases[] = {{-1, true, 3}, {1, true, 1}, {0, true, 0}, {1, false, 0}};
    for (const Case& k : cases) {
      v->GetDOVehicle()->SetTeam(k.team);
      game::GetVehicleStation().teamsOn = k.teamsOn;
      game::AllegianceQuery q;
      EXPECT_TRUE(game::SendGameMessage(c, q));
      EXPECT_EQ(q.allegiance, k.allegiance) << int(k.team) << " " << k.teamsOn;
    }
    // The hostile mark: never without a team, always in game type 0.
    struct Mark {
      int8_t team;
      int32_t gameType;
      bool hostile;
    };
    const Mark marks[] = {{-1, 0, false}, {1, 0, true}, {1, 1, false}, {0, 1, true}, {-1, 1, false}};
    for (const Mark& k : marks) {
      v->GetDOVehicle()->SetTeam(k.team);
      game::GetVehicleStation().gameType = k.gameType;
      Tick(c, 0.1f);
      EXPECT_EQ((c->GetSecondFlags() & game::VehicleBehavior::kHostileBit) != 0, k.hostile)
          << int(k.team) << " " << k.gameType;
    }
    Hit(c, 2, 25.0f);
    game::UsePrompt prompt;
    game::UseInformationQuery use;
    use.prompt = &prompt;
    EXPECT_TRUE(game::SendGameMessage(c, use));
    EXPECT_EQ(prompt.text, vrk::Symbol("501"));
    EXPECT_FLOAT_EQ(prompt.range, 0.75f) << "the health fraction";
    game::UsePrompt::DestroyInPlace(&prompt);
    // Healing by message only while someone drives.
    game::Heal heal;
    heal.amount = 10.0f;
    EXPECT_FALSE(game::SendGameMessage(c, heal));
    game::NetworkOwnerQuery owner;
    EXPECT_FALSE(game::SendGameMessage(c, owner)) << "nobody drives";
    ASSERT_TRUE(Enter(c, Listen("driver"), 0));
    EXPECT_TRUE(game::SendGameMessage(c, owner));
    EXPECT_EQ(owner.owner, 0x777);
    EXPECT_TRUE(game::SendGameMessage(c, heal));
    EXPECT_EQ(heal.healed, 1);
    EXPECT_FLOAT_EQ(*v->GetHealth(), 85.0f);
  });
}

TEST_F(Vehicles, PlacedVehiclesTakeTheirDOsAlong) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.turrets = Turrets(2);
    vrk::Creature* c = Place(def);
    EXPECT_EQ(game::NetObjectTable::Get()->GetCount(), 4u) << "the vehicle's and three seats'";
    c->DestroyBehaviors();
    EXPECT_EQ(game::NetObjectTable::Get()->GetCount(), 0u);
  });
}

}  // namespace

namespace {

game::AimRigRecord Rig() {
  game::AimRigRecord r{};
  r.yawSpeed = 1.0f;
  r.yawLimit = 1.0f;
  r.pitchSpeed = 0.5f;
  r.pitchDown = 0.2f;
  r.pitchUp = 0.4f;
  r.rampStart = 1.0f;
  r.rampEnd = 3.0f;
  r.rampTime = 2.0f;
  return r;
}

TEST(VehicleAimRig, TurnsFromThePadWithinItsLimits) {
  const game::AimRigRecord record = Rig();
  game::AimRig rig(&record, nullptr);
  game::AimRigInput in;
  in.seated = true;
  in.yawAxis = -1.0f;  // stick left turns the yaw up
  in.pitchAxis = 1.0f;
  rig.Update(0.5f, in);
  EXPECT_FLOAT_EQ(rig.GetYaw(), 0.5f);
  EXPECT_FLOAT_EQ(rig.GetPitch(), 0.25f);
  EXPECT_TRUE(rig.IsTurning());
  rig.Update(1.0f, in);
  EXPECT_FLOAT_EQ(rig.GetYaw(), 1.0f) << "held at the yaw limit";
  EXPECT_FLOAT_EQ(rig.GetPitch(), 0.4f) << "held at the upward limit";
  in.invert = true;
  in.sensitivity = 2.0f;
  rig.Update(1.0f, in);
  EXPECT_FLOAT_EQ(rig.GetPitch(), -0.2f) << "inverted, twice as fast, held at the downward limit";
  // Not seated: no turning and the ramp at its start.
  rig.Update(0.1f, game::AimRigInput());
  EXPECT_FALSE(rig.IsTurning());
  EXPECT_FLOAT_EQ(rig.GetRampValue(), 1.0f);
}

TEST(VehicleAimRig, RecenteringStopsAtZero) {
  const game::AimRigRecord record = Rig();
  game::AimRig rig(&record, nullptr);
  rig.SetAim(0.3f, -0.1f);
  game::AimRigInput in;
  in.seated = true;
  in.recenterPressed = true;
  in.yawAxis = 1.0f;  // ignored while the turn is pending
  rig.Update(0.1f, in);
  EXPECT_FLOAT_EQ(rig.GetYaw(), 0.2f);
  EXPECT_FLOAT_EQ(rig.GetPitch(), -0.05f);
  in.recenterPressed = false;
  rig.Update(0.25f, in);
  EXPECT_FLOAT_EQ(rig.GetYaw(), 0.0f);
  EXPECT_FLOAT_EQ(rig.GetPitch(), 0.0f);
  EXPECT_FALSE(rig.HasPendingTurn());
}

TEST(VehicleAimRig, RampRisesWhileTheGunFires) {
  const game::AimRigRecord record = Rig();
  game::AimRig rig(&record, nullptr);
  game::AimRigInput in;
  in.seated = true;
  in.gunFiring = true;
  const float expected[] = {1.5f, 2.0f, 2.5f, 3.0f, 3.0f};
  for (float e : expected) {
    rig.Update(0.5f, in);
    EXPECT_FLOAT_EQ(rig.GetRampValue(), e);
  }
  in.gunFiring = false;
  rig.Update(0.5f, in);
  EXPECT_FLOAT_EQ(rig.GetRampValue(), 2.5f);
  game::AimRigRecord instant = Rig();
  instant.rampTime = 0.0f;  // no time to ramp: at once, never divided by
  game::AimRig quick(&instant, nullptr);
  in.gunFiring = true;
  quick.Update(0.1f, in);
  EXPECT_FLOAT_EQ(quick.GetRampValue(), 3.0f);
}

}  // namespace

namespace {

TEST_F(Vehicles, DriverSeatDuplicaFollowsItsDO) {
  console::test::RunOnEe([this] {
    vrk::Creature* c = Place(Car());
    game::VehicleSeat* seat = Of(c)->GetSeat(0);
    auto* driverDO = game::NetObjectRef(seat->GetSeatDO()).As<game::DOVehicleDriverSeat>();
    ASSERT_NE(driverDO, nullptr);
    ASSERT_TRUE(game::NetObjectTable::Get()->SetDuplica(seat->GetSeatDO()));
    driverDO->SetPosition(vrk::Vector3(1000.0f, 0.0f, 0.0f));
    driverDO->SetRotation(vrk::Vector3(0.0f, 0.0f, 1.0f));
    const float expected[] = {360.0f, 720.0f, 1000.0f, 1000.0f};
    for (float x : expected) {
      Tick(c, 0.1f);
      EXPECT_FLOAT_EQ(c->GetPosition().x, x);
    }
    EXPECT_NEAR(c->GetOrientation().z, 41 * game::kRotationStep, 1e-5f) << "1 rad in steps of 2 pi / 256";
  });
}

}  // namespace

namespace {

class HeldButtons : public game::VehicleButtons {
 public:
  bool IsDown(int32_t button) const override {
    for (int32_t b : held) {
      if (b == button) return true;
    }
    return false;
  }
  float GetAxis(int32_t) const override { return 0.0f; }
  std::vector<int32_t> held;
};

TEST_F(Vehicles, TheDriverLeavesByButtonOrByTheCombination) {
  console::test::RunOnEe([this] {
    HeldButtons buttons;
    game::GetVehicleStation().buttons = &buttons;
    struct Case {
      int32_t exitRoomTest, comboAllowed;
      std::vector<std::vector<int32_t>> frames;  // held per frame
      bool left;
    };
    const Case cases[] = {
        {0, 0, {{0x64}}, true},
        {1, 0, {{0x64}}, true},               // room above the vehicle in an empty world
        {0, 0, {{0x6F}, {0x6F, 0x70}}, false},  // the combination is not allowed
        {0, 1, {{0x6F}, {0x6F, 0x70}}, true},
        {0, 1, {{0x6F, 0x70}, {0x6F, 0x70}}, true},
        {0, 1, {{0x70}}, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.frames.size());
      tools::VehicleClassDefinition def = Car();
      def.exitRoomTest = k.exitRoomTest;
      def.driverSeat.hudStyle = k.comboAllowed;
      vrk::Creature* c = Place(def);
      ASSERT_TRUE(Enter(c, Listen("driver"), 0));
      for (const auto& held : k.frames) {
        buttons.held = held;
        Tick(c, 0.1f);
      }
      EXPECT_EQ(Of(c)->GetLocalSeat() < 0, k.left);
      buttons.held.clear();
    }
    game::GetVehicleStation().buttons = nullptr;
  });
}

}  // namespace

namespace {

TEST_F(Vehicles, AnEntryAnimationTheVehicleLacksSeatsAtOnce) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.driverSeat.entryAnimMode = 1;
    vrk::Creature* c = Place(def);
    ASSERT_TRUE(Enter(c, Listen("driver"), 0));
    EXPECT_EQ(Of(c)->GetSeat(0)->GetState(), game::VehicleSeat::kSeated);
  });
}

}  // namespace

namespace {

TEST_F(Vehicles, TheEngineRunsWhileTheDOListsADriver) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.engine.loop = "engine_loop";
    def.engine.start = "engine_start";
    vrk::Creature* c = Place(def);
    auto* seat = dynamic_cast<game::VehicleDriverSeat*>(Of(c)->GetSeat(0));
    ASSERT_NE(seat->GetDriverRecord()->engineLoop.get(), nullptr);
    EXPECT_STREQ(seat->GetDriverRecord()->engineLoop.get(), "engine_loop");
    ASSERT_NE(seat, nullptr);
    Tick(c, 0.1f);
    EXPECT_FALSE(seat->IsEngineRunning());
    ASSERT_TRUE(Of(c)->GetDOVehicle()->RMCChangeSeatOccupant(0x999, 0, -1));  // another station's driver
    Tick(c, 0.1f);
    EXPECT_TRUE(seat->IsEngineRunning());
    ASSERT_TRUE(Of(c)->GetDOVehicle()->RMCChangeSeatOccupant(0x999, -1, -1));
    Tick(c, 0.1f);
    EXPECT_FALSE(seat->IsEngineRunning());
  });
}

TEST(VehicleEngine, GearsPitchAndVolume) {
  using S = game::VehicleDriverSeat;
  // Gears of 10 mph are 176 units a second each.
  EXPECT_EQ(S::GearAt(100.0f, 10.0f), 0);
  EXPECT_EQ(S::GearAt(400.0f, 10.0f), 2);
  EXPECT_EQ(S::GearAt(-50.0f, 10.0f), 0);
  EXPECT_EQ(S::GearAt(400.0f, 0.0f), 0) << "no gear speed divides by nothing";
  EXPECT_FLOAT_EQ(S::EnginePitch(264.0f, 10.0f, 1.0f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(S::EnginePitch(264.0f, 0.0f, 1.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(S::EngineVolume(0.0f, 4.0f), 0.25f);
  EXPECT_FLOAT_EQ(S::EngineVolume(-1.0f, 4.0f), 1.0f);
  EXPECT_FLOAT_EQ(S::EngineVolume(0.5f, 0.0f), 1.0f) << "no range divides by nothing";
}

}  // namespace

namespace {

TEST_F(Vehicles, SinkingBelowTheDestructionHeightWhileDrivenDestroys) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.destroyWhenLow = 1;
    def.destroyHeight = 10.0f;
    vrk::Creature* c = Place(def);
    c->SetPosition(vrk::Vector4(0.0f, 0.0f, 5.0f, 1.0f));
    Tick(c, 0.1f);
    EXPECT_FALSE(Of(c)->IsDestroyed()) << "nobody drives";
    ASSERT_TRUE(Enter(c, Listen("driver"), 0));
    c->SetPosition(vrk::Vector4(0.0f, 0.0f, 10.5f, 1.0f));
    Tick(c, 0.1f);
    EXPECT_FALSE(Of(c)->IsDestroyed());
    c->SetPosition(vrk::Vector4(0.0f, 0.0f, 10.0f, 1.0f));
    Tick(c, 0.1f);
    EXPECT_TRUE(Of(c)->IsDestroyed()) << "at the height itself";
    EXPECT_EQ(Of(c)->GetLocalSeat(), -1) << "the driver is ejected";
  });
}

}  // namespace
