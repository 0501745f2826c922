#include "game/vehicles/VehicleGenerator.h"

#include <cmath>

#include "foundation/Symbol.h"
#include "game/vehicles/VehicleStation.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

constexpr const char* kReader = "netvehiclegenerator";

float Seconds(float s) { return std::isfinite(s) && s > 0.0f && s < 86400.0f ? s : 0.0f; }

}  // namespace

const VehicleGeneratorRecord* CheckVehicleGeneratorRecord(const void* p, const vrk::RecordExtent& extent) {
  const auto* record = vrk::CheckedRecord<VehicleGeneratorRecord>(p, extent, kReader);
  if (record == nullptr || !vrk::NameFits(record->vehicleClass, extent, kReader)) return nullptr;
  return record;
}

vrk::String VehicleGenerator::GetTypeName() const { return vrk::String("netvehiclegenerator"); }

void VehicleGenerator::Initialise(const void*) {
  record_ = CheckVehicleGeneratorRecord(GetClassData(), GetClassDataExtent());
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  const VehicleStation& station = GetVehicleStation();
  if (station.registerGenerator != nullptr) registered_ = station.registerGenerator(owner);
}

void VehicleGenerator::Shutdown() {
  const VehicleStation& station = GetVehicleStation();
  if (registered_ && station.unregisterGenerator != nullptr) station.unregisterGenerator(GetOwner());
  registered_ = false;
}

const char* VehicleGenerator::GetVehicleClass() const {
  return record_ != nullptr && record_->vehicleClass.raw() != 0 ? record_->vehicleClass.get() : nullptr;
}
float VehicleGenerator::GetWreckSeconds() const { return record_ != nullptr ? Seconds(record_->wreckSeconds) : 0.0f; }
float VehicleGenerator::GetRespawnSeconds() const {
  return record_ != nullptr ? Seconds(record_->respawnSeconds) : 0.0f;
}

vrk::Behavior* VehicleGeneratorFactory(vrk::Creature*) { return new VehicleGenerator; }

}  // namespace game
