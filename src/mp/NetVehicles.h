// The vehicles of a networked match: the session master makes a vehicle's
// objects (the vehicle and one seat object per seat) when the map's
// vehicle generator registers; every station gives the vehicle its game
// object once the generator is registered there, which puts the vehicle in
// play, bears its avatar at the generator (a game vehicle driving objects
// of its own that follow the session's), hands the vehicle and its seats
// to the stations of their occupants, wrecks and respawns it. The local
// player's seat changes go to the vehicle's master.
#pragma once
#include <cstdint>

namespace vrk {
class Creature;
}

namespace NetVehicles {

// With the manager: hooks in, and out again.
void Install();
void Remove();
// Every frame: the vehicles without a game object whose generator is
// registered here get one.
void CreateGameObjects();
// On the session master: the objects of one vehicle of the generator's
// class (none when the generator names no vehicle class known here).
void CreateVehicleObjects(uint16_t id, vrk::Creature* generator);

}  // namespace NetVehicles
