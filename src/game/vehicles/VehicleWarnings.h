// A moving vehicle warns the creatures ahead of it: the program that has
// creatures to warn (campaign's AI) installs the warning; without one the
// vehicles warn nobody.
#pragma once

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

// Called by a driven vehicle a few times a second while it moves faster
// than kVehicleWarnSpeed, with its measured velocity.
using VehicleWarning = void (*)(vrk::Creature* vehicle, const vrk::Vector3& velocity);

inline constexpr float kVehicleWarnInterval = 0.25f;  // seconds
inline constexpr float kVehicleWarnSpeed = 17.6f;     // units a second (1 mph)

void SetVehicleWarning(VehicleWarning warning);
VehicleWarning GetVehicleWarning();

}  // namespace game
