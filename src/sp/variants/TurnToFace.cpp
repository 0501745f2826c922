#include "sp/variants/TurnToFace.h"

#include <cmath>

#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDone = 0.0001f;

}  // namespace

vrk::String TurnToFace::GetTypeName() const { return vrk::String("turntoface"); }

void TurnToFace::Initialise(const void* parameters) {
  const auto* p = static_cast<const TurnToFaceParams*>(parameters);
  vrk::Creature* owner = GetOwner();
  if (p == nullptr || owner == nullptr) {
    SetInactive();
    return;
  }
  rate_ = std::isfinite(p->rate) && p->rate > 0.0f ? p->rate : 0.0f;
  const vrk::Vector4& at = owner->GetPosition();
  targetYaw_ = p->usePoint != 0 ? std::atan2(p->point.y - at.y, p->point.x - at.x) : p->yaw;
  // The creature's yaw is kept in [0, 2 pi).
  vrk::Vector4 orientation = owner->GetOrientation();
  const float turns = orientation.z / kTwoPi;
  orientation.z = (turns - std::floor(turns)) * kTwoPi;
  owner->SetOrientation(orientation);
}

bool TurnToFace::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  vrk::Creature* owner = GetOwner();
  vrk::Vector4 orientation = owner->GetOrientation();
  float d = (targetYaw_ - orientation.z) / kTwoPi;
  d = (d - std::floor(d)) * kTwoPi;
  if (d > kPi) d -= kTwoPi;
  const float limit = rate_ * message.GetStep();
  orientation.z += d < -limit ? -limit : (d > limit ? limit : d);
  owner->SetOrientation(orientation);
  if (std::fabs(d) < kDone) SetInactive();
  return true;
}

vrk::Behavior* TurnToFaceFactory(vrk::Creature*) { return new TurnToFace; }

}  // namespace sp
