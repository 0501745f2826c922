// The player's side of vehicle seats: the vehicle asks the player in
// (0xA000B), the player takes the seat it is given and rides in the
// vehicle state; the vehicle ends the ride (0x7008E), and the player is
// set down on foot next to the vehicle, never inside the world.
#pragma once
#include <cstdint>

#include "game/objects/GameMessages.h"

namespace game {

class PlayerBehavior;

// Asks the vehicle for the seat; true once seated (or already in it).
bool EnterVehicleSeat(PlayerBehavior& player, const EnterVehicle& request);
// The vehicle lets the player out.
bool ExitVehicle(PlayerBehavior& player, const SeatExchange& message);
// Leaves the vehicle state when asked to or when the vehicle is gone; true
// while a vehicle is held (the state step ends there).
bool CheckVehicleExit(PlayerBehavior& player);
// Sets the player down on foot beside the vehicle: the first free standing
// place around it, else where the player boarded (its last clear place).
void PlaceAfterVehicleExit(PlayerBehavior& player);
// The on-foot sense points of the player tune on the player creature.
void RestoreOnFootMotion(PlayerBehavior& player);

}  // namespace game
