// Where a networked match's vehicle stands ("netvehiclegenerator"): the
// class record names the vehicle class born there, how long its wreck lies
// and how long the next one waits. In a network game the generator
// registers with the session (a refusal changes nothing); outside one it
// does nothing.
#pragma once
#include <cstdint>

#include "game/vehicles/VehicleRecords.h"
#include "world/creatures/Behavior.h"

namespace game {

struct VehicleGeneratorRecord {
  TunePtr<char> vehicleClass;
  float wreckSeconds;
  float respawnSeconds;
};
static_assert(sizeof(VehicleGeneratorRecord) == 12);

// The record, or null (reported) when it or the name does not fit.
const VehicleGeneratorRecord* CheckVehicleGeneratorRecord(const void* record, const vrk::RecordExtent& extent);

class VehicleGenerator : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  // The vehicle class (null: none), and the times in seconds (0 when the
  // record gives none or one that cannot be).
  const char* GetVehicleClass() const;
  float GetWreckSeconds() const;
  float GetRespawnSeconds() const;

 private:
  const VehicleGeneratorRecord* record_ = nullptr;
  bool registered_ = false;
};

vrk::Behavior* VehicleGeneratorFactory(vrk::Creature* owner);

}  // namespace game
