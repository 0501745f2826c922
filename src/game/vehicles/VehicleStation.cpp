#include "game/vehicles/VehicleStation.h"

#include "game/vehicles/VehicleDOs.h"

namespace game {

VehicleStation& GetVehicleStation() {
  static VehicleStation station;
  return station;
}

Kit::DOHandle PublishVehicleDOs(int32_t kind, int32_t seatCount) {
  game::NetObjectTable* table = game::NetObjectTable::Create();
  auto* vehicle = new DOVehicle;
  const Kit::DOHandle handle = table->Publish(vehicle);
  if (handle == 0) return 0;
  for (int32_t i = 0; i < seatCount; ++i) vehicle->AddSeat(table->Publish(NewSeatDO(kind, i)));
  return handle;
}

}  // namespace game
