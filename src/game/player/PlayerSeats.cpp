#include "game/player/PlayerSeats.h"

#include <cmath>

#include "collision/CollisionRegistration.h"
#include "collision/Overlap.h"
#include "collision/WorldSweep.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageMessages.h"
#include "game/player/NetSession.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerStates.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// The game event of a player leaving a vehicle.
constexpr int32_t kLeftVehicleKind = 35;
// What the path from the vehicle to a place must not cross.
constexpr uint32_t kExitPathMask = 0x40;
constexpr uint32_t kSolid = 2;
constexpr float kDegree = 0.017453292f;
// Candidate directions about the vehicle's heading (degrees): the sides,
// back and front first, then the diagonals, then the 30-degree steps.
constexpr float kExitAngles[] = {90, 270, 180, 0, 45, 135, 225, 315, 30, 60, 120, 150, 210, 240, 300, 330};
// Rings of candidates: the vehicle's extent plus the body, and farther out.
constexpr float kExitRings[] = {1.0f, 1.5f, 2.0f};

bool InVehicleState(const PlayerBehavior& player) { return player.GetStateFactory() == &CreateVehicleState; }

// The standing body's spheres (body and head) are clear of the world.
bool StandingBodyFits(vrk::Creature& self, const PlayerTune& t) {
  const vrk::Vector4& p = self.GetPosition();
  const vrk::Vector3 body(p.x, p.y, p.z + t.F(T::kBodyCentreHeight));
  const vrk::Vector3 head(body.x, body.y, body.z + t.F(T::kHeadCentreHeight));
  return !vrk::IsSphereEmbeddedInWorld(body, t.F(T::kBodyRadius), &self, nullptr, kGroundProbeMask) &&
         !vrk::IsSphereEmbeddedInWorld(head, t.F(T::kHeadRadius), &self, nullptr, kGroundProbeMask);
}

// The player's standing body fits at its current position and the path
// from the vehicle's middle to it is clear.
bool PlaceFits(PlayerBehavior& player, vrk::Creature& vehicle, const vrk::Vector3& middle) {
  vrk::Creature& self = *player.GetOwner();
  if (!StandingBodyFits(self, player.Tune())) return false;
  const vrk::Vector4& p = self.GetPosition();
  vrk::Vector3 end(p.x, p.y, middle.z);
  return !vrk::CollideLineSegmentAndWorld(middle, end, &vehicle, nullptr, nullptr, kExitPathMask, kSolid);
}

bool TryPlace(PlayerBehavior& player, vrk::Creature& vehicle, const vrk::Vector4& place) {
  vrk::Creature& self = *player.GetOwner();
  const vrk::Vector4& v = vehicle.GetPosition();
  const vrk::Vector3 middle(v.x, v.y, place.z + player.Tune().F(T::kBodyCentreHeight));
  self.SetPosition(place);
  return PlaceFits(player, vehicle, middle);
}

}  // namespace

bool EnterVehicleSeat(PlayerBehavior& player, const EnterVehicle& request) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  CancelActions(d, kActionAny);
  LeaveWeaponScope(d);
  StopPlayerSounds(d);
  d.biomods.DeactivateAll(&player.Tune());
  vrk::Creature* vehicle = request.vehicle.get();
  SeatExchange seat;
  seat.creature = &self;
  seat.seat = request.seat;
  seat.playerData = &d;
  if (vehicle == nullptr || !SendGameMessage(vehicle, seat)) return false;
  d.seatExposed = seat.seatExposed;
  d.seatSecondFlag = seat.secondSeatFlag;
  d.seatCreature = CountedHandle(seat.seatCreature.get());
  if (HandleCreature(d.vehicleSeat) == vehicle) return true;
  d.vehicleSeat = CountedHandle(vehicle);
  d.vehicleNetHandle = static_cast<int32_t>(request.network.id);
  d.vehicleEntryPosition = vehicle->GetPosition();
  d.playerEntryPosition = self.GetPosition();
  d.playerEntryOrientation = self.GetOrientation();
  player.EnterState(&CreateVehicleState);
  return true;
}

bool ExitVehicle(PlayerBehavior& player, const SeatExchange& message) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  d.exitRequested = 1;
  d.exitFlag2 = message.exitFlag;
  GameEvent event(&self, 0, kLeftVehicleKind);
  BroadcastGroups::SendToGroup4(vrk::CreatureMessage(GameEvent::kId, GameEvent::kMode, &event), &self);
  if (!message.keepPosition) PlaceAfterVehicleExit(player);
  RestoreOnFootMotion(player);
  return true;
}

bool CheckVehicleExit(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  if (HandleCreature(d.vehicleSeat) != nullptr) {
    if (d.exitRequested && InVehicleState(player)) {
      // The vehicle state's end tells the vehicle its occupant left, so
      // the seat is released after it.
      d.exitRequested = 0;
      player.EnterState(&CreateIdleState);
      d.vehicleSeat.Reset();
      d.vehicleNetHandle = 0;
    }
    return true;
  }
  if (d.exitRequested) {
    d.exitRequested = 0;
  } else if (InVehicleState(player)) {
    player.EnterState(&CreateIdleState);
  }
  return false;
}

void PlaceAfterVehicleExit(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  vrk::Creature& self = *player.GetOwner();
  vrk::Creature* vehicle = HandleCreature(d.vehicleSeat);
  const vrk::Vector4 start = self.GetPosition();
  vrk::Vector4 orientation = self.GetOrientation();
  orientation.x = orientation.y = 0.0f;
  bool placed = false;
  if (vehicle != nullptr) {
    vrk::Vector3 centre;
    float radius = 0.0f;
    vehicle->GetBounds(centre, radius);
    const vrk::Vector4& v = vehicle->GetPosition();
    const float heading = vehicle->GetOrientation().z;
    const float reach = radius + player.Tune().F(T::kBodyRadius);
    for (float ring : kExitRings) {
      for (float angle : kExitAngles) {
        if (placed) break;
        const float a = heading + angle * kDegree;
        const vrk::Vector4 place(v.x + std::cos(a) * reach * ring, v.y + std::sin(a) * reach * ring, v.z, 1.0f);
        placed = TryPlace(player, *vehicle, place);
      }
    }
  }
  // No place fits: back where the player boarded, the last place known
  // to be clear, rather than anywhere inside the world.
  if (!placed) self.SetPosition(vehicle != nullptr ? d.playerEntryPosition : start);
  self.SetOrientation(orientation);
  self.UpdateTransform();
  vrk::EnableObjectCollision(&self);
}

void RestoreOnFootMotion(PlayerBehavior& player) {
  const PlayerTune& t = player.Tune();
  auto* motion = new vrk::MotionParams;
  for (uint32_t i = 0; i < T::kMotionRecordCount; ++i) {
    const uint32_t at = T::kMotionRecords + i * T::kMotionRecordSize;
    vrk::MotionParams::SensePoint point;
    point.node = static_cast<int32_t>(t.U(at));
    point.offset = vrk::Vector3(t.F(at + 4), t.F(at + 8), t.F(at + 12));
    motion->points.Add(point);
  }
  player.GetOwner()->SetMotionParams(motion);
}

}  // namespace game
