// What the vehicles know of this station: the local persona and its team,
// whether teams are on, the local player's creature, and the logical
// buttons of the vehicle input set. The multiplayer game fills it in; with
// none set, there is no local persona and no input.
#pragma once
#include <cstdint>

#include "game/objects/NetObjects.h"

namespace vrk {
class Creature;
}

namespace game {

class VehicleButtons {
 public:
  virtual ~VehicleButtons() = default;
  // Whether the logical button of the vehicle input set is held.
  virtual bool IsDown(int32_t button) const = 0;
  // The logical axis of the vehicle input set, -1 to 1.
  virtual float GetAxis(int32_t axis) const = 0;
  // The pressure of a pressure button (the throttles), 0 to 1; a set
  // without pressures reads a held button as full.
  virtual float GetPressure(int32_t button) const { return IsDown(button) ? 1.0f : 0.0f; }
};

struct VehicleStation {
  // The persona this station takes seats as when no network game named
  // one: a game on one station still claims and frees its seats.
  static constexpr Kit::DOHandle kOfflinePersona = 1;

  Kit::DOHandle Persona() const { return localPersona != 0 ? localPersona : kOfflinePersona; }

  Kit::DOHandle localPersona = 0;
  int8_t localTeam = -1;
  bool teamsOn = false;
  int32_t gameType = 1;
  vrk::Creature* localPlayer = nullptr;
  const VehicleButtons* buttons = nullptr;
  // A networked match: the local player's seat changes go to the
  // vehicle's master (from or to -1: none) instead of the vehicle's own
  // DO, and an accepted one seats it through VehicleBehavior::SeatLocalPlayer;
  // hits on another station's vehicle go to it; vehicle generators
  // register with the session.
  bool (*changeSeat)(Kit::DOHandle vehicle, int32_t from, int32_t to) = nullptr;
  // This station's hit on a vehicle another station masters goes there.
  void (*hitVehicle)(Kit::DOHandle vehicle, float amount) = nullptr;
  bool (*registerGenerator)(vrk::Creature* generator) = nullptr;
  void (*unregisterGenerator)(vrk::Creature* generator) = nullptr;
  // The local player's missile launch or horn from a seat of a vehicle,
  // for the other stations to play.
  static constexpr int32_t kSeatMissileLaunch = 0;
  static constexpr int32_t kSeatHorn = 1;
  void (*seatEvent)(Kit::DOHandle vehicle, int32_t seat, int32_t event) = nullptr;
  // The vehicle died here: the match wrecks it.
  void (*destroyed)(Kit::DOHandle vehicle) = nullptr;
};

VehicleStation& GetVehicleStation();

// The vehicle's DO and one seat DO per seat, published in the station's DO
// table (made when there is none): what a vehicle placed in a level gets
// before it restores its state. The DOVehicle's handle, or 0.
Kit::DOHandle PublishVehicleDOs(int32_t kind, int32_t seatCount);

}  // namespace game
