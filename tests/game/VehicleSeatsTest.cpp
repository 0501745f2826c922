// Vehicle seats on a floor: the car's driver seat drives its controller
// from the pad and hands it over when another station masters the seat,
// the turret seat's gun heats until it overheats and publishes its state,
// launchers fire once per press, the horn blasts, and the walker walks and
// stands on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "FloorFixture.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "collision/CollisionSystem.h"
#include "foundation/ResourceInput.h"
#include "game/planner/BlockingVolumeManager.h"
#include "game/objects/GameMessages.h"
#include "game/vehicles/VehicleBehavior.h"
#include "game/vehicles/VehicleCinematicCar.h"
#include "game/vehicles/VehicleDOs.h"
#include "game/vehicles/VehicleSeatWeapons.h"
#include "game/vehicles/VehicleSeats.h"
#include "game/vehicles/VehicleStation.h"
#include "game/vehicles/drive/WheeledController.h"
#include "kit/Core/SystemError.h"
#include "tools/CollisionModelWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/VehicleRecordWriter.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/EngineBehaviors.h"

namespace {

class Pad : public game::VehicleButtons {
 public:
  bool IsDown(int32_t button) const override { return pressure.count(button) != 0 && pressure.at(button) > 0.0f; }
  float GetAxis(int32_t axis) const override { return axes.count(axis) != 0 ? axes.at(axis) : 0.0f; }
  float GetPressure(int32_t button) const override { return IsDown(button) ? pressure.at(button) : 0.0f; }
  std::map<int32_t, float> pressure;
  std::map<int32_t, float> axes;
};

tools::VehicleClassDefinition Car() {
  tools::VehicleClassDefinition def;
  def.kind = game::kCar;
  def.maximumHealth = 200.0f;
  def.car = tools::WheeledDefinition();
  return def;
}

// A solid box of the default car body's size, faces only, as a crate model
// gives it.
vrk::CollisionModel* BodyBox() {
  const int16_t lo[3] = {-40, -20, -10}, hi[3] = {40, 20, 10};
  tools::ResourceWriter out;
  tools::WriteCollisionModelRecords(out, {tools::CollisionModelRecord::SolidBox(lo, hi)});
  vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
  return vrk::ReadCollisionModels(in, nullptr);
}

tools::VehicleClassDefinition TankWithTurret() {
  tools::VehicleClassDefinition def;
  def.kind = game::kTank;
  def.maximumHealth = 400.0f;
  def.tank = tools::TrackedDefinition();
  tools::TurretSeatDefinition turret;
  tools::GunDefinition gun;
  gun.fireRate = 10.0f;
  gun.overheatTime = 0.5f;
  gun.readyHeat = 0.25f;
  gun.coolReady = 1.0f;
  gun.coolOverheated = 1.0f;
  turret.seat.gun = gun;
  turret.seat.launcher = tools::LauncherDefinition();  // button kind 2, reload 1 s, not automatic
  turret.seat.horn = tools::HornDefinition();          // button kind 3
  def.turrets.push_back(turret);
  return def;
}

class VehicleSeatsTest : public gametest::PlayerOnFloorTest {
 protected:
  void SetUp() override {
    PlayerOnFloorTest::SetUp();
    console::test::RunOnEe([this] {
      game::NetObjectTable::Create();
      game::GetVehicleStation() = game::VehicleStation();
      game::GetVehicleStation().localPersona = 0x777;
      game::GetVehicleStation().buttons = &pad_;
    });
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
    game::GetVehicleStation() = game::VehicleStation();
    game::NetObjectTable::Destroy();
    Kit::SystemError::ClearLastError();
    PlayerOnFloorTest::Clear();
  }
  vrk::Creature* Place(const tools::VehicleClassDefinition& def, const vrk::Vector4& at,
                       const vrk::CollisionModel* collision = nullptr) {
    records_.push_back(gametest::LoadRecord(tools::VehicleClassRecord(def)));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("vehicle");
    setup.position = at;
    setup.collisionModel = collision;
    setup.mainBehavior = &game::VehicleBehaviorFactory;
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  vrk::Creature* Occupant() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("driver");
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  static game::VehicleBehavior* Of(vrk::Creature* c) { return static_cast<game::VehicleBehavior*>(c->GetMainBehavior()); }
  static bool Enter(vrk::Creature* vehicle, vrk::Creature* who, int8_t seat) {
    game::SeatExchange in;
    in.creature = who;
    in.seat = seat;
    return game::SendGameMessage(vehicle, in);
  }
  // A creature takes one process message a frame.
  void Tick(vrk::Creature* c, float dt, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      ++frame_;
      float step = dt;
      c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
      c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &step));
    }
  }
  // One frame of several creatures, then the collision step.
  void Frame(std::initializer_list<vrk::Creature*> all, float dt) {
    ++frame_;
    float step = dt;
    for (vrk::Creature* c : all) c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
    for (vrk::Creature* c : all) c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &step));
    vrk::CollisionSystem::Update(dt);
  }
  Pad pad_;
  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
};

TEST_F(VehicleSeatsTest, TheDriverSeatDrivesTheCarFromThePad) {
  console::test::RunOnEe([this] {
    vrk::Creature* car = Place(Car(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    auto* seat = static_cast<game::VehicleDriverSeat*>(Of(car)->GetSeat(0));
    ASSERT_NE(seat, nullptr);
    ASSERT_NE(seat->GetController(), nullptr) << "the car's controller record was accepted";
    EXPECT_NE(seat->GetDriveBody(), nullptr);
    // Nobody aboard: the accelerator moves nothing.
    pad_.pressure[game::VehicleDriverSeat::kAccelerate] = 1.0f;
    Tick(car, 1.0f / 30.0f, 30);
    EXPECT_NEAR(car->GetPosition().x, 0.0f, 1.0f);
    ASSERT_TRUE(Enter(car, Occupant(), 0));
    ASSERT_EQ(seat->GetState(), game::VehicleSeat::kSeated);
    EXPECT_TRUE(seat->GetController()->DriverActive());
    EXPECT_TRUE(seat->IsEngineRunning());
    Tick(car, 1.0f / 30.0f, 60);
    EXPECT_GT(car->GetPosition().x, 50.0f) << "two seconds of full throttle drive it forward";
    EXPECT_NEAR(car->GetPosition().y, 0.0f, 5.0f);
    EXPECT_GT(car->GetPosition().z, 0.0f) << "it rides on its wheels above the floor";
    EXPECT_LT(car->GetPosition().z, 40.0f);
    EXPECT_EQ(seat->GetBrakeLight(), 0);
    Of(car)->Leave(false);
    EXPECT_FALSE(seat->GetController()->DriverActive());
  });
}

TEST_F(VehicleSeatsTest, BrakeLightByBrakeThrottleAndDirection) {
  struct Case {
    bool brake;
    float throttle, speed;
    int32_t light;
  };
  const Case cases[] = {{true, -1.0f, -10.0f, 2}, {true, -1.0f, 10.0f, 1}, {false, 1.0f, -10.0f, 1},
                        {false, 1.0f, 10.0f, 0},  {false, 0.0f, -10.0f, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(game::VehicleDriverSeat::BrakeLightOf(c.brake, c.throttle, c.speed), c.light)
        << c.brake << " " << c.throttle << " " << c.speed;
}

TEST_F(VehicleSeatsTest, AnotherStationsDriverLeavesOnlyTheRemoteController) {
  console::test::RunOnEe([this] {
    vrk::CollisionModel* box = BodyBox();
    ASSERT_NE(box, nullptr);
    vrk::Creature* car = Place(Car(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f), box);
    auto* seat = static_cast<game::VehicleDriverSeat*>(Of(car)->GetSeat(0));
    ASSERT_NE(seat->GetController(), nullptr);
    EXPECT_TRUE(seat->GetController()->IsLocal());
    // Run here, the car is swept by the collision step with its hull.
    const uint32_t answers = vrk::Creature::kAnswersNodeVelocity;
    EXPECT_NE(car->GetStateWord() & answers, 0u);
    EXPECT_NE(vrk::GetObjectCollisionModel(car), box);
    ASSERT_TRUE(game::NetObjectTable::Get()->SetDuplica(seat->GetSeatDO()));
    Tick(car, 1.0f / 30.0f);
    ASSERT_NE(seat->GetController(), nullptr);
    EXPECT_FALSE(seat->GetController()->IsLocal());
    EXPECT_NE(dynamic_cast<vrk::drive::RemoteWheeledController*>(seat->GetController()), nullptr);
    // Followed from another station, it is placed as it is, with its model's
    // collision back.
    EXPECT_EQ(car->GetStateWord() & answers, 0u);
    EXPECT_EQ(vrk::GetObjectCollisionModel(car), box);
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    vrk::DeleteCollisionModel(box);
  });
}

TEST_F(VehicleSeatsTest, TurretGunOverheatsLauncherFiresOncePerPressHornBlasts) {
  console::test::RunOnEe([this] {
    vrk::Creature* tank = Place(TankWithTurret(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    ASSERT_EQ(Of(tank)->GetSeatCount(), 2);
    game::VehicleSeat* turret = Of(tank)->GetSeat(1);
    ASSERT_NE(turret->GetWeapons(), nullptr);
    game::SeatWeapons& weapons = *turret->GetWeapons();
    ASSERT_NE(weapons.GetGun(), nullptr);
    ASSERT_EQ(weapons.GetLauncherCount(), 1);
    ASSERT_NE(weapons.GetHorn(), nullptr);
    // The launch and the horn go out to the other stations of a match.
    static std::vector<std::string> sent;
    sent.clear();
    game::GetVehicleStation().seatEvent = [](Kit::DOHandle vehicle, int32_t seat, int32_t event) {
      sent.push_back(std::to_string(vehicle.GetValue()) + " " + std::to_string(seat) + " " + std::to_string(event));
    };
    const std::string vehicle = std::to_string(Of(tank)->GetDOHandle().GetValue());
    ASSERT_TRUE(Enter(tank, Occupant(), 1));
    pad_.pressure[0x6C] = 1.0f;  // the gun's button, held
    int frames = 0;
    while (!weapons.GetGun()->Overheated() && frames < 120) {
      Tick(tank, 1.0f / 60.0f);
      ++frames;
    }
    EXPECT_TRUE(weapons.GetGun()->Overheated());
    EXPECT_EQ(weapons.GetGun()->ShotCounter(), 5) << "10 shots a second for 0.5 s";
    auto* seatDO = game::NetObjectRef(turret->GetSeatDO()).As<game::DOVehicleSeat>();
    ASSERT_NE(seatDO, nullptr);
    EXPECT_EQ(seatDO->GetGunState(), vrk::drive::VehicleGun::kOverheated) << "published at the end of the tick";
    EXPECT_STREQ(static_cast<game::VehicleTurretSeat*>(turret)->GetTurretAnimation(), "overheated");
    pad_.pressure.erase(0x6C);
    pad_.pressure[0x6D] = 1.0f;  // the launcher's button, held for two seconds
    Tick(tank, 1.0f / 30.0f, 60);
    EXPECT_EQ(weapons.GetLauncher(0)->Launches(), 1) << "a non-automatic launcher fires once per press";
    pad_.pressure.erase(0x6D);
    pad_.pressure[0x6E] = 1.0f;
    Tick(tank, 1.0f / 30.0f, 3);
    EXPECT_EQ(weapons.GetHornBlasts(), 1);
    EXPECT_EQ(sent, (std::vector<std::string>{vehicle + " 1 " + std::to_string(game::VehicleStation::kSeatMissileLaunch),
                                              vehicle + " 1 " + std::to_string(game::VehicleStation::kSeatHorn)}));
    // Leaving stops the seat's weapons.
    Of(tank)->Leave(false);
    pad_.pressure[0x6D] = 0.0f;
    Tick(tank, 1.0f / 30.0f, 60);
    EXPECT_EQ(weapons.GetLauncher(0)->Launches(), 1);
  });
}

TEST_F(VehicleSeatsTest, TheWalkerWalksUnderItsDriverAndStandsOnTheFloor) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def;
    def.kind = game::kWalker;
    def.walker = tools::WalkerDefinition();  // walk speed 100, run past 0.7
    vrk::Creature* walker = Place(def, vrk::Vector4(0.0f, 0.0f, 5.0f, 1.0f));
    auto* seat = static_cast<game::WalkerSeat*>(Of(walker)->GetSeat(0));
    ASSERT_NE(seat->GetMover(), nullptr);
    Tick(walker, 1.0f / 30.0f, 3);
    EXPECT_NEAR(walker->GetPosition().z, 1.0f, 0.01f) << "the foot sphere rests on the floor";
    ASSERT_TRUE(Enter(walker, Occupant(), 0));
    pad_.axes[game::WalkerSeat::kWalkAxis] = -1.0f;  // forward, past the run threshold
    Tick(walker, 1.0f / 30.0f, 30);
    EXPECT_NEAR(walker->GetPosition().x, 100.0f, 5.0f) << "one second at walk speed 100";
    EXPECT_EQ(seat->GetMover()->State(), vrk::drive::kRunForward);
    auto* seatDO = game::NetObjectRef(seat->GetSeatDO()).As<game::DOWalkerSeat>();
    ASSERT_NE(seatDO, nullptr);
    EXPECT_EQ(seatDO->GetAnimState(), vrk::drive::kRunForward);
    EXPECT_NEAR(seatDO->GetPlacement().Position().x, walker->GetPosition().x, 1.0f);
    pad_.axes[game::WalkerSeat::kWalkAxis] = 0.8f;
    Tick(walker, 1.0f / 30.0f);
    EXPECT_EQ(seat->GetMover()->State(), vrk::drive::kRunBackward);
  });
}

TEST_F(VehicleSeatsTest, QueriesOfKindTeamTurretAndOccupants) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition withView = TankWithTurret();
    withView.turrets[0].turretView = 1;
    vrk::Creature* tank = Place(withView, vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    vrk::Creature* car = Place(Car(), vrk::Vector4(300.0f, 0.0f, 20.0f, 1.0f));
    auto send = [](vrk::Creature* c, uint32_t id, void* payload) {
      return c->SendMessage(vrk::CreatureMessage(id, 0, payload));
    };
    EXPECT_TRUE(send(tank, 0x7004D, nullptr)) << "a first turret with its view word set";
    EXPECT_FALSE(send(car, 0x7004D, nullptr)) << "no turrets";

    game::VehicleTeamQuery team;
    game::NetObjectRef(Of(car)->GetDOHandle()).As<game::DOVehicle>()->SetTeam(2);
    ASSERT_TRUE(send(car, game::VehicleTeamQuery::kId, &team));
    EXPECT_EQ(team.team, 2);

    game::ItemKindQuery kind;
    ASSERT_TRUE(game::SendGameMessage(car, kind));
    EXPECT_EQ(kind.kind, 12);
    ASSERT_TRUE(Enter(car, Occupant(), 0));
    game::ItemKindQuery driven;
    ASSERT_TRUE(game::SendGameMessage(car, driven));
    EXPECT_EQ(driven.kind, 13) << "the local player drives it";

    // Another station's player in the tank's driver seat: its aim is listed;
    // the turret seat uses the turret view and is left out.
    auto* tankDO = game::NetObjectRef(Of(tank)->GetDOHandle()).As<game::DOVehicle>();
    ASSERT_TRUE(tankDO->RMCChangeSeatOccupant(0x900, 0, -1));
    ASSERT_TRUE(tankDO->RMCChangeSeatOccupant(0x901, 1, -1));
    game::OccupantPositionQuery positions;
    ASSERT_TRUE(send(tank, game::OccupantPositionQuery::kId, &positions));
    ASSERT_EQ(positions.count, 1);
    EXPECT_FLOAT_EQ(positions.transforms[0].m[3][0], tank->GetPosition().x);
    EXPECT_FLOAT_EQ(positions.transforms[0].m[3][1], tank->GetPosition().y);
  });
}

TEST_F(VehicleSeatsTest, ACommandRecordFiresTheLastSeatsGun) {
  console::test::RunOnEe([this] {
    vrk::Creature* tank = Place(TankWithTurret(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    game::VehicleSeat* turret = Of(tank)->GetSeat(1);
    ASSERT_TRUE(Enter(tank, Occupant(), 1));
    game::SeatCommand command;
    command.fire = 1;
    ASSERT_TRUE(tank->SendMessage(vrk::CreatureMessage(0x7008D, 0, &command)));
    EXPECT_EQ(turret->GetCommand(), &command);
    Tick(tank, 1.0f / 60.0f, 10);
    EXPECT_GT(turret->GetWeapons()->GetGun()->ShotCounter(), 0) << "fired by the record, no button held";
    ASSERT_TRUE(tank->SendMessage(vrk::CreatureMessage(0x7008D, 0, nullptr)));
    EXPECT_EQ(turret->GetCommand(), nullptr);
    const uint16_t shots = turret->GetWeapons()->GetGun()->ShotCounter();
    Tick(tank, 1.0f / 60.0f, 10);
    EXPECT_EQ(turret->GetWeapons()->GetGun()->ShotCounter(), shots) << "back on the pad, nothing held";
  });
}

TEST_F(VehicleSeatsTest, TheCinematicCarsWheelsFollowItsMotion) {
  console::test::RunOnEe([this] {
    records_.push_back(gametest::LoadRecord(tools::VehicleClassRecord(Car())));  // wheel radius 4
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("cincar");
    setup.position = vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f);
    setup.mainBehavior = &game::CinematicCarBehaviorFactory;
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    creatures_.push_back(new vrk::Creature(setup));
    vrk::Creature* car = creatures_.back();
    auto* behavior = static_cast<game::CinematicCarBehavior*>(car->GetMainBehavior());
    EXPECT_STREQ(behavior->GetTypeName().CStr(), "cincar");
    const vrk::drive::CinematicCar* cinematic = behavior->GetCar();
    ASSERT_NE(cinematic, nullptr);
    ASSERT_TRUE(cinematic->Ready());
    Tick(car, 1.0f / 30.0f, 3);
    EXPECT_FLOAT_EQ(cinematic->Wheels().SpinAngle(), 0.0f) << "a car that does not move keeps its wheels still";
    car->SetPosition(vrk::Vector4(4.0f, 0.0f, 20.0f, 1.0f));
    Tick(car, 1.0f / 30.0f);
    EXPECT_NEAR(cinematic->Wheels().SpinAngle(), 1.0f, 1e-4f) << "4 units on wheels of radius 4";
    EXPECT_FLOAT_EQ(cinematic->Steering(), 0.0f);
    car->SetPosition(vrk::Vector4(8.0f, 4.0f, 20.0f, 1.0f));
    Tick(car, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(cinematic->Steering(), 0.5f) << "limited to the record's steering angle";
  });
}

TEST_F(VehicleSeatsTest, ADestroyedCarEjectsItsDriverStopsDrivingAndLeavesOneWreck) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.wreckClass = "car_wreck";
    vrk::Creature* car = Place(def, vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    auto* seat = static_cast<game::VehicleDriverSeat*>(Of(car)->GetSeat(0));
    ASSERT_TRUE(Enter(car, Occupant(), 0));
    pad_.pressure[game::VehicleDriverSeat::kAccelerate] = 1.0f;
    Tick(car, 1.0f / 30.0f, 10);
    Of(car)->ApplyDamage(1000.0f);
    EXPECT_EQ(Of(car)->GetLocalSeat(), -1) << "the driver is ejected";
    EXPECT_EQ(seat->GetState(), game::VehicleSeat::kEmpty);
    EXPECT_TRUE(seat->GetController()->Disabled());
    const auto* vehicleDO = game::NetObjectRef(Of(car)->GetDOHandle()).As<game::DOVehicle>();
    EXPECT_EQ(vehicleDO->GetOccupants()[0].persona, 0u) << "the seat is free in the DO";
    EXPECT_EQ(Of(car)->GetWreckCount(), 0) << "the wreck comes on the next update";
    const float x = car->GetPosition().x;
    Tick(car, 1.0f / 30.0f, 10);
    EXPECT_EQ(Of(car)->GetWreckCount(), 1);
    EXPECT_NEAR(car->GetPosition().x, x, 1.0f) << "a disabled controller drives nothing";
    Of(car)->ApplyDamage(1000.0f);
    Tick(car, 1.0f / 30.0f, 3);
    EXPECT_EQ(Of(car)->GetWreckCount(), 1) << "one wreck only";
  });
}

TEST_F(VehicleSeatsTest, AStationWithoutANetworkPersonaStillTakesASeat) {
  console::test::RunOnEe([this] {
    game::GetVehicleStation().localPersona = 0;  // no network game
    game::GetVehicleStation().localPlayer = Occupant();
    vrk::Creature* car = Place(Car(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    game::SeatRequest request;
    request.seat = 0;
    ASSERT_TRUE(game::SendGameMessage(car, request));
    const auto* vehicleDO = game::NetObjectRef(Of(car)->GetDOHandle()).As<game::DOVehicle>();
    EXPECT_EQ(vehicleDO->GetOccupants()[0].persona, game::VehicleStation::kOfflinePersona);
  });
}

TEST_F(VehicleSeatsTest, TheSeatsHUDRecordFollowsTheRig) {
  console::test::RunOnEe([this] {
    tools::VehicleClassDefinition def = Car();
    def.driverSeat.view = 1;
    vrk::Creature* car = Place(def, vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    game::VehicleSeat* seat = Of(car)->GetSeat(0);
    ASSERT_TRUE(Enter(car, Occupant(), 0));
    Tick(car, 1.0f / 30.0f);
    EXPECT_EQ(seat->GetViewMode(), 1);
    EXPECT_EQ(seat->GetHUDRecord().style, 3);
    EXPECT_EQ(seat->GetHUDRecord().firstPerson, 1);
    EXPECT_EQ(seat->GetCamera(0), nullptr) << "the record names no camera class";
    EXPECT_FALSE(seat->IsHUDShown()) << "nor a HUD type";
  });
}

// Counts how often it is put in place.
class CountingTracker : public vrk::AttachmentTracker {
 public:
  explicit CountingTracker(vrk::Creature* creature, int* updates) : AttachmentTracker(creature), updates_(updates) {}
  void Update() override { ++*updates_; }
  bool IsFinished() override { return false; }

 private:
  bool HasTarget() const override { return true; }
  int* updates_;
};

// The vehicle's blocking volume goes in and out with 0x70074 and is placed
// again where the vehicle stands by message 1; it goes with the vehicle.
TEST_F(VehicleSeatsTest, TheBlockingVolumeFollowsItsMessages) {
  console::test::RunOnEe([this] {
    auto* manager = new BlockingVolumeManager;
    SetBlockingVolumeManager(manager);
    const int16_t lo[3] = {-3, -2, 0}, hi[3] = {3, 2, 2};
    tools::ResourceWriter out;
    tools::WriteCollisionModelRecords(out, {tools::CollisionModelRecord::SolidBox(lo, hi)});
    vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
    vrk::CollisionModel* box = vrk::ReadCollisionModels(in, nullptr);
    ASSERT_NE(box, nullptr);
    const int32_t before = manager->CountEntries();
    vrk::Creature* car = Place(Car(), vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f), box);
    const CreatureBlockingVolume* volume = Of(car)->GetBlockingVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->IsInserted());
    // Set-up ends with message 1, which places the volume at the car.
    car->UpdateTransform();
    EXPECT_TRUE(car->SendMessage(vrk::CreatureMessage(game::kPlaceBlockingVolumeId, 0, nullptr)));
    // Spheres on the box's end face, where the car stands (its controller
    // has set it on its wheels) and 40 units on.
    const vrk::Vector4 at = car->GetPosition();
    const vrk::Vector3 here(at.x + 3.0f, at.y, at.z + 1.0f), there(at.x + 43.0f, at.y, at.z + 1.0f);
    EXPECT_TRUE(manager->IsSphereBlocked(here, 0x01, 0.5f));
    game::BlockingVolumeSwitch off;
    EXPECT_TRUE(game::SendGameMessage(car, off));
    EXPECT_FALSE(volume->IsInserted());
    EXPECT_FALSE(manager->IsSphereBlocked(here, 0x01, 0.5f));
    game::BlockingVolumeSwitch on;
    on.on = 1;
    EXPECT_TRUE(game::SendGameMessage(car, on));
    EXPECT_TRUE(manager->IsSphereBlocked(here, 0x01, 0.5f));
    // Moved, the volume stays behind until message 1 places it again.
    car->SetPosition(vrk::Vector4(at.x + 40.0f, at.y, at.z, 1.0f));
    car->UpdateTransform();
    EXPECT_FALSE(manager->IsSphereBlocked(there, 0x01, 0.5f));
    EXPECT_TRUE(car->SendMessage(vrk::CreatureMessage(game::kPlaceBlockingVolumeId, 0, nullptr)));
    EXPECT_TRUE(manager->IsSphereBlocked(there, 0x01, 0.5f));
    EXPECT_FALSE(manager->IsSphereBlocked(here, 0x01, 0.5f));
    EXPECT_EQ(manager->CountEntries(), before + 1);
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    EXPECT_EQ(manager->CountEntries(), before) << "the volume goes with the vehicle";
    SetBlockingVolumeManager(nullptr);
    delete manager;
    vrk::DeleteCollisionModel(box);
  });
}

// The cinematic actor query names the vehicle; starting physics wakes the
// driver seat's body (a kind without a driver seat has none); a set-matrix
// moves what is attached to the vehicle only while the local player drives
// a class that asks for it.
TEST_F(VehicleSeatsTest, ActorQueryStartPhysicsAndAttachedExtras) {
  console::test::RunOnEe([this] {
    vrk::AttachmentList::Create();
    for (int extras : {0, 1}) {
      SCOPED_TRACE(extras);
      tools::VehicleClassDefinition def = Car();
      def.attachedExtras = extras;
      vrk::Creature* car = Place(def, vrk::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
      vrk::ActorQueryPayload query;
      query.wantCreature = 1;
      EXPECT_TRUE(car->SendMessage(vrk::CreatureMessage(vrk::kMsgActorQuery, 0, &query)));
      EXPECT_EQ(query.result, car);

      Tick(car, 0.1f, 40);  // at rest on the floor for 4 s
      vrk::drive::DriveBody* body = Of(car)->GetSeat(0)->GetDriveBody();
      ASSERT_NE(body, nullptr);
      ASSERT_FALSE(body->IsAwake()) << "the body sleeps at rest";
      EXPECT_TRUE(car->SendMessage(vrk::CreatureMessage(game::kStartPhysicsId, 0, nullptr)));
      EXPECT_TRUE(body->IsAwake());

      int updates = 0;
      vrk::AttachmentList::Get()->Add(new (vrk::AttachmentTracker::kCategory) CountingTracker(car, &updates));
      const vrk::Matrix pose = car->GetMatrixOrDefault();
      car->SendMessage(vrk::CreatureMessage(vrk::kMsgSetMatrix, 0, const_cast<vrk::Matrix*>(&pose)));
      EXPECT_EQ(updates, 0) << "nobody aboard";
      ASSERT_TRUE(Enter(car, Occupant(), 0));
      car->SendMessage(vrk::CreatureMessage(vrk::kMsgSetMatrix, 0, const_cast<vrk::Matrix*>(&pose)));
      EXPECT_EQ(updates, extras);
      vrk::AttachmentList::Get()->Clear();
    }
    tools::VehicleClassDefinition emplacement;
    emplacement.kind = game::kEmplacement;
    emplacement.turrets.resize(1);
    vrk::Creature* gun = Place(emplacement, vrk::Vector4(10.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(gun->SendMessage(vrk::CreatureMessage(game::kStartPhysicsId, 0, nullptr))) << "no drive body";
    vrk::AttachmentList::Destroy();
  });
}

// A driven car runs into a parked one. The collision step sweeps the car's
// hull along its body's moves, stops it against the other and reports the
// contact to its body: it ends in front of the other, on its wheels, and
// neither climbs nor passes through it. The parked car stays where it is.
TEST_F(VehicleSeatsTest, ACarDrivenIntoAParkedOneStopsAgainstItOnItsWheels) {
  console::test::RunOnEe([this] {
    vrk::CollisionModel* box = BodyBox();
    ASSERT_NE(box, nullptr);
    vrk::Creature* car = Place(Car(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f), box);
    vrk::Creature* parked = Place(Car(), vrk::Vector4(220.0f, 0.0f, 20.0f, 1.0f), box);
    ASSERT_TRUE(Enter(car, Occupant(), 0));
    pad_.pressure[game::VehicleDriverSeat::kAccelerate] = 1.0f;
    const float dt = 1.0f / 30.0f;
    float highest = 0.0f;
    for (int i = 0; i < 120; ++i) {
      Frame({car, parked}, dt);
      highest = std::fmax(highest, car->GetPosition().z);
    }
    const vrk::Vector4& at = car->GetPosition();
    // Each hull reaches a little past its 40-unit half length.
    EXPECT_GT(at.x, 100.0f) << "the car drove up to the other";
    EXPECT_LT(at.x, 220.0f - 80.0f) << "and stopped against it, not inside or beyond it";
    EXPECT_LT(highest, 30.0f) << "its wheels never climbed the other car (it rides at about 14)";
    EXPECT_NEAR(at.y, 0.0f, 10.0f) << "pressed on against the round hull it may slide aside a little";
    const vrk::Matrix pose = car->GetMatrixOrDefault();
    EXPECT_GT(pose.m[2][2], 0.9f) << "it stays upright";
    EXPECT_NEAR(parked->GetPosition().x, 220.0f, 1.0f);
    EXPECT_LT(parked->GetPosition().z, 30.0f);
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    vrk::DeleteCollisionModel(box);
  });
}

// A tank driven into a parked car crushes it through the contacts of the
// collision step: 50 Impact at most every 0.25 s while it pushes on. A tank
// driven into a parked tank does it no harm.
TEST_F(VehicleSeatsTest, ATankCrushesACarItDrivesIntoButNeverATank) {
  console::test::RunOnEe([this] {
    vrk::CollisionModel* box = BodyBox();
    ASSERT_NE(box, nullptr);
    pad_.pressure[game::VehicleDriverSeat::kAccelerate] = 1.0f;
    auto loss = [&](const tools::VehicleClassDefinition& victimClass) {
      vrk::Creature* tank = Place(TankWithTurret(), vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f), box);
      vrk::Creature* victim = Place(victimClass, vrk::Vector4(200.0f, 0.0f, 20.0f, 1.0f), box);
      EXPECT_TRUE(Enter(tank, Occupant(), 0));
      const float before = *Of(victim)->GetHealth();
      for (int i = 0; i < 150; ++i) Frame({tank, victim}, 1.0f / 30.0f);
      EXPECT_LT(tank->GetPosition().x, 200.0f - 80.0f) << "the tank stopped against it";
      const float lost = before - *Of(victim)->GetHealth();
      for (vrk::Creature* c : creatures_) delete c;
      creatures_.clear();
      return lost;
    };
    const float carLoss = loss(Car());
    EXPECT_GT(carLoss, 0.0f) << "the car was crushed";
    // Pushing on for a few seconds: one hit of 50 per 0.25 s at the most.
    EXPECT_LE(carLoss, 50.0f * 5.0f / 0.25f);
    EXPECT_EQ(loss(TankWithTurret()), 0.0f) << "tanks never crush tanks";
    vrk::DeleteCollisionModel(box);
  });
}

}  // namespace

namespace {

// The light slot of the seats' render override, or -1.
int SeatLightSlot() {
  const vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  for (int i = 0; i < 3; ++i)
    if (cells->GetLightSlot(i).id == game::VehicleSeat::kRenderOverrideId) return i;
  return -1;
}

}  // namespace

// A seat whose record carries a light shines it while seated; a second car
// standing empty does not put it out; leaving does.
TEST_F(VehicleSeatsTest, ASeatsLightShinesWhileSomeoneSitsAndGoesWithThem) {
  console::test::RunOnEe([this] {
    vrk::CellGroupManager::Create(0);
    tools::VehicleClassDefinition lit = Car();
    lit.driverSeat.light = tools::SeatLightDefinition();
    lit.driverSeat.light->offset[0] = 8.0f;
    vrk::Creature* car = Place(lit, vrk::Vector4(0.0f, 0.0f, 20.0f, 1.0f));
    vrk::Creature* other = Place(lit, vrk::Vector4(300.0f, 0.0f, 20.0f, 1.0f));
    game::VehicleSeat* seat = Of(car)->GetSeat(0);
    Tick(car, 1.0f / 30.0f);
    EXPECT_EQ(SeatLightSlot(), -1) << "nobody aboard";
    ASSERT_TRUE(Enter(car, Occupant(), 0));
    Frame({car, other}, 1.0f / 30.0f);
    EXPECT_TRUE(seat->IsRenderOverrideShown());
    EXPECT_NE(SeatLightSlot(), -1);
    EXPECT_EQ(vrk::CellGroupManager::Get()->GetLightSlot(SeatLightSlot()).priority,
              game::VehicleSeat::kRenderOverridePriority);
    Frame({car, other}, 1.0f / 30.0f);
    EXPECT_NE(SeatLightSlot(), -1) << "the empty car leaves the driven one's light alone";
    Of(car)->Leave(false);
    Tick(car, 1.0f / 30.0f);
    EXPECT_EQ(SeatLightSlot(), -1);
    vrk::CellGroupManager::Destroy();
  });
}
