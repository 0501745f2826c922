#include "game/vehicles/VehicleCinematicCar.h"

#include <cstdint>

#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

namespace {
constexpr const char* kReader = "cincar";
}  // namespace

CinematicCarBehavior::~CinematicCarBehavior() = default;

vrk::String CinematicCarBehavior::GetTypeName() const { return vrk::String(vrk::drive::CinematicCar::kTypeName); }

void CinematicCarBehavior::RestoreState(const void*, vrk::StateReader&) {
  vrk::Creature* owner = GetOwner();
  const auto* data = static_cast<const uint8_t*>(GetClassData());
  car_.reset();
  link_.reset();
  if (owner == nullptr || data == nullptr) return;
  const vrk::drive::WheeledRecord* record =
      vrk::drive::CheckWheeledRecord(data + kWheelRecordAt, GetClassDataExtent(), kReader);
  if (record == nullptr) return;
  link_ = std::make_unique<VehicleDriveLink>(owner, &record->body);
  car_ = std::make_unique<vrk::drive::CinematicCar>(*record, link_->WheelNodes(), link_->GetTransform(), *link_);
  owner->SetFlagWordBits(uint64_t{vrk::Creature::kProcessWhilePaused} << 32);
}

bool CinematicCarBehavior::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess || car_ == nullptr) return false;
  car_->Update(link_->GetTransform());
  return true;
}

void CinematicCarBehavior::Shutdown() {
  car_.reset();
  link_.reset();
}

vrk::Behavior* CinematicCarBehaviorFactory(vrk::Creature*) { return new CinematicCarBehavior; }

}  // namespace game
