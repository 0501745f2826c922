#include "game/vehicles/VehicleWarnings.h"

namespace game {

namespace {
VehicleWarning g_warning = nullptr;
}  // namespace

void SetVehicleWarning(VehicleWarning warning) { g_warning = warning; }
VehicleWarning GetVehicleWarning() { return g_warning; }

}  // namespace game
