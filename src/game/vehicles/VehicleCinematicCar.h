// The cinematic car ("cincar"): a car that scripts or cinematics move. Its
// wheels follow the creature's motion each frame (the wheel set of the
// class record's car controller record), and it keeps running while the
// world is suspended, so that a cinematic's cars roll.
#pragma once
#include <memory>

#include "game/vehicles/VehicleDriveLink.h"
#include "game/vehicles/drive/CinematicCar.h"
#include "world/creatures/Behavior.h"

namespace game {

class CinematicCarBehavior : public vrk::Behavior {
 public:
  // The car controller record in the class record.
  static constexpr uint32_t kWheelRecordAt = 0x178;

  ~CinematicCarBehavior() override;
  vrk::String GetTypeName() const override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;

  // Null until restored, or when the record or the wheels were refused.
  const vrk::drive::CinematicCar* GetCar() const { return car_.get(); }

 private:
  std::unique_ptr<VehicleDriveLink> link_;
  std::unique_ptr<vrk::drive::CinematicCar> car_;
};

vrk::Behavior* CinematicCarBehaviorFactory(vrk::Creature* owner);

}  // namespace game
