// What seats, drive controllers and guns reach of their vehicle.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

class DOVehicle;

class VehicleInterface {
 public:
  virtual ~VehicleInterface() = default;
  virtual vrk::Creature* GetCreature() const = 0;
  // The live health, read by the users as it changes.
  virtual const float* GetHealth() const = 0;
  virtual vrk::Vector3 GetVelocity() const = 0;
  // Damage of 2 % of the class's maximum health.
  virtual void ApplyCrashDamage() = 0;
  // The vehicle's DO, or null when it does not resolve.
  virtual DOVehicle* GetDOVehicle() const = 0;
};

}  // namespace game
