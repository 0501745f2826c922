// Vehicle seats from the player's side, with a stand-in vehicle: entering
// on the vehicle's invitation, the seat answers kept, leaving in place or
// beside the vehicle, and never inside the world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FloorFixture.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerSeats.h"
#include "game/player/PlayerStates.h"

namespace {

using game::PlayerBehavior;
constexpr float kDt = 1.0f / 60.0f;

// The stand-in vehicle: grants the seat (or refuses it) and tells whether
// the seat is exposed.
class StandInVehicle : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    if (message.GetId() != game::SeatExchange::kId || refuse) return false;
    auto* seat = message.Payload<game::SeatExchange>();
    seatAsked = seat->seat;
    seat->seatExposed = 1;
    seat->secondSeatFlag = 1;
    seat->seatCreature = GetOwner();
    return true;
  }
  bool refuse = false;
  int32_t seatAsked = -1;
};
vrk::Behavior* StandInVehicleFactory(vrk::Creature*) { return new StandInVehicle; }

class Seats : public gametest::PlayerOnFloorTest {
 protected:
  void TearDown() override {
    console::test::RunOnEe([] { vrk::DestroyAllCreatures(); });
    PlayerOnFloorTest::TearDown();
  }
  vrk::Creature* Vehicle(const vrk::Vector4& at) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("standin vehicle");
    setup.position = at;
    setup.mainBehavior = &StandInVehicleFactory;
    return new vrk::Creature(setup);
  }
  static StandInVehicle* Of(vrk::Creature* vehicle) { return static_cast<StandInVehicle*>(vehicle->GetMainBehavior()); }
  static bool Invite(PlayerBehavior* p, vrk::Creature* vehicle, int8_t seat) {
    game::EnterVehicle invite;
    invite.vehicle = vehicle;
    invite.network.id = 0x1000'0031;
    invite.seat = seat;
    return game::SendGameMessage(p->GetOwner(), invite);
  }
  static void LetOut(PlayerBehavior* p, bool keepPosition) {
    game::SeatExchange out;
    out.keepPosition = keepPosition ? 1 : 0;
    out.exitFlag = 1;
    EXPECT_TRUE(game::SendGameMessage(p->GetOwner(), out));
  }
  static std::string StateOf(PlayerBehavior* p) { return p->GetStateName().CStr(); }
  void Tick(PlayerBehavior* p, int count = 1) {
    for (int i = 0; i < count; ++i) {
      ++frame_;
      Step(p, kDt);
    }
  }
};

// The vehicle's invitation seats the player with the answers of the seat
// request; a vehicle that refuses leaves the player on foot.
TEST_F(Seats, AnInvitationSeatsThePlayerUnlessTheVehicleRefuses) {
  console::test::RunOnEe([this] {
    for (const bool refuse : {false, true}) {
      SCOPED_TRACE(refuse);
      vrk::Creature* car = Vehicle(vrk::Vector4(200, 0, 0, 1));
      Of(car)->refuse = refuse;
      PlayerBehavior* p = Spawn(vrk::Vector4(150, 0, 0, 1));
      Tick(p);
      EXPECT_EQ(Invite(p, car, 2), !refuse);
      game::PlayerData& d = p->Data();
      EXPECT_EQ(StateOf(p), refuse ? "Idle" : "Vehicle");
      EXPECT_EQ(game::HandleCreature(d.vehicleSeat), refuse ? nullptr : car);
      if (!refuse) {
        EXPECT_EQ(Of(car)->seatAsked, 2);
        EXPECT_EQ(d.vehicleNetHandle, 0x1000'0031);
        EXPECT_EQ(d.seatExposed, 1);
        EXPECT_EQ(d.seatSecondFlag, 1);
        EXPECT_EQ(game::HandleCreature(d.seatCreature), car);
        EXPECT_FLOAT_EQ(d.playerEntryPosition.x, 150.0f);
        EXPECT_FLOAT_EQ(d.vehicleEntryPosition.x, 200.0f);
      }
      vrk::DestroyAllCreatures();
    }
  });
}

// With the keep-position byte the player stays where the vehicle put it,
// and still gets its on-foot sense points back; the next step leaves the
// vehicle state.
TEST_F(Seats, KeepPositionLeavesThePlayerWhereTheVehiclePutIt) {
  console::test::RunOnEe([this] {
    vrk::Creature* car = Vehicle(vrk::Vector4(200, 0, 0, 1));
    PlayerBehavior* p = Spawn(vrk::Vector4(150, 0, 0, 1));
    Tick(p);
    ASSERT_TRUE(Invite(p, car, 0));
    Tick(p, 2);
    vrk::Creature* self = p->GetOwner();
    self->SetPosition(vrk::Vector4(260, 30, 0, 1));
    LetOut(p, true);
    EXPECT_EQ(p->Data().exitFlag2, 1);
    const auto* motion = static_cast<const vrk::MotionParams*>(self->GetComponent(vrk::kComponentMotionParams));
    ASSERT_NE(motion, nullptr);
    ASSERT_EQ(motion->points.GetCount(), 4);
    EXPECT_FLOAT_EQ(motion->points[0].offset.z, 40.0f);
    EXPECT_FLOAT_EQ(motion->points[3].offset.z, 56.0f);
    Tick(p);
    EXPECT_EQ(StateOf(p), "Idle");
    EXPECT_EQ(p->Data().vehicleSeat.GetRaw(), nullptr);
    EXPECT_FLOAT_EQ(self->GetPosition().x, 260.0f);
    EXPECT_FLOAT_EQ(self->GetPosition().y, 30.0f);
  });
}

// Without a vehicle, the vehicle state gives way to Idle on the next check.
TEST_F(Seats, TheVehicleStateWithoutAVehicleGoesToIdle) {
  console::test::RunOnEe([this] {
    vrk::Creature* car = Vehicle(vrk::Vector4(200, 0, 0, 1));
    PlayerBehavior* p = Spawn(vrk::Vector4(150, 0, 0, 1));
    Tick(p);
    ASSERT_TRUE(Invite(p, car, 0));
    p->Data().vehicleSeat.Reset();
    EXPECT_FALSE(game::CheckVehicleExit(*p));
    EXPECT_EQ(StateOf(p), "Idle");
  });
}

// A low ceiling (top of the standing body is 48) over part of the ground.
class SeatsUnderCeiling : public Seats {
 protected:
  std::vector<gametest::FloorQuad> Quads() const override {
    std::vector<gametest::FloorQuad> quads = {{-5000, -5000, 5000, 5000, 0}};
    for (const auto& c : ceilings) quads.push_back(c);
    return quads;
  }
  static inline std::vector<gametest::FloorQuad> ceilings;
};

// Let out beside the vehicle: the player stands clear of the world and
// near the vehicle, never under the ceiling that covers its left side;
// with every place around the vehicle covered, the player goes back to
// where it boarded.
TEST_F(SeatsUnderCeiling, LeavingBesideTheVehicleNeverEmbedsThePlayer) {
  struct Case {
    const char* what;
    gametest::FloorQuad ceiling;
    bool beside;
  };
  for (const Case& c : {Case{"left side covered", {-100, 5, 100, 100, 30, true}, true},
                        Case{"all covered", {-100, -100, 100, 100, 30, true}, false}}) {
    SCOPED_TRACE(c.what);
    ceilings = {c.ceiling};
    TearDown();
    SetUp();
    console::test::RunOnEe([&] {
      vrk::Creature* car = Vehicle(vrk::Vector4(0, 0, 0, 1));
      PlayerBehavior* p = Spawn(vrk::Vector4(-300, 0, 0, 1));
      Tick(p);
      ASSERT_TRUE(Invite(p, car, 0));
      Tick(p, 2);
      LetOut(p, false);
      vrk::Creature* self = p->GetOwner();
      const vrk::Vector4 at = self->GetPosition();
      EXPECT_TRUE(game::CanStand(*self, p->Data(), p->Tune(), false)) << at.x << " " << at.y;
      if (c.beside) {
        EXPECT_LT(at.y, 5.0f) << "not under the ceiling";
        EXPECT_LE(std::sqrt(at.x * at.x + at.y * at.y), 40.0f) << "next to the vehicle";
      } else {
        EXPECT_FLOAT_EQ(at.x, -300.0f);
        EXPECT_FLOAT_EQ(at.y, 0.0f);
      }
      Tick(p);
      EXPECT_EQ(StateOf(p), "Idle");
      EXPECT_FLOAT_EQ(self->GetPosition().x, at.x) << "the vehicle state no longer carries the player";
    });
  }
  ceilings.clear();
}

}  // namespace
