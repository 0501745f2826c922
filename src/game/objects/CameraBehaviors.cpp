#include "game/objects/CameraBehaviors.h"

#include "cinematics/CameraManager.h"
#include "foundation/Symbol.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/environment/VisionMode.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

const vrk::Symbol& ProcessHook() {
  static const vrk::Symbol hook("process_msg");
  return hook;
}
const vrk::Symbol& EndOfTickHook() {
  static const vrk::Symbol hook("end_of_tick_process_msg");
  return hook;
}

}  // namespace

// ---- vision mode only ----

void VisionModeOnly::Initialise(const void*) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->UpdateLighting(true);
  owner->DisableMessageHook(ProcessHook());
  owner->EnableMessageHook(vrk::Symbol("draw_msg"));
}

bool VisionModeOnly::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgDraw) return false;
  const vrk::VisionMode* vision = vrk::VisionMode::Get();
  return vision == nullptr || !vision->IsEnabled();
}

// ---- bot camera ----

void BotCamera::Initialise(const void* parameters) {
  const auto* params = vrk::CheckedRecord<BotCameraParameters>(parameters, GetParametersExtent(), "bot camera");
  const BotCameraRecord* record =
      params != nullptr ? vrk::CheckedRecords(params->record, 1, GetParametersExtent(), "bot camera", "record") : nullptr;
  vrk::Creature* target = params != nullptr ? params->target.get() : nullptr;
  target_ = target != nullptr ? target->GetWeakRef() : vrk::WeakRef();
  node_ = record != nullptr ? record->node : 0;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(ProcessHook());
  owner->EnableMessageHook(EndOfTickHook());
  owner->ForceProcessFrameDt();
}

bool BotCamera::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgEndOfTick) return false;
  Follow();
  return true;
}

void BotCamera::Follow() {
  vrk::Creature* owner = GetOwner();
  const vrk::Creature* target = target_.Get<vrk::Creature>();
  if (owner == nullptr || target == nullptr) return;
  const vrk::Vector3 at = target->GetNodePosition(node_, nullptr);
  owner->SetPositionOrientation(vrk::Vector4(at.x, at.y, at.z, 1.0f), target->GetOrientation());
  owner->UpdateTransform();
}

// ---- first-person camera ----

vrk::String FirstPersonCamera::GetTypeName() const { return vrk::String("firstpersoncamera"); }

void FirstPersonCamera::Initialise(const void*) {
  fieldOfView_ = kNotSet;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->ForceProcessFrameDt();
  owner->SetFlagWordBits(uint64_t{vrk::Creature::kEndOfTickWhilePaused} << 32);
}

// Never given a field of view, the query is left to the camera system.
bool FirstPersonCamera::HandleMessage(const vrk::CreatureMessage& message) {
  auto* payload = message.Payload<vrk::CameraFieldOfViewPayload>();
  switch (message.GetId()) {
    case vrk::kMsgCameraGetFieldOfView:
      if (!(fieldOfView_ > 0.0f)) return false;
      if (payload != nullptr) payload->degrees = fieldOfView_;
      return true;
    case vrk::kMsgCameraSetFieldOfView:
      if (payload != nullptr) fieldOfView_ = payload->degrees;
      return true;
    default:
      return false;
  }
}

// ---- view rotation controller camera ----

void ViewRotationControllerCamera::Initialise(const void* parameters) {
  const auto* params = vrk::CheckedRecord<ViewRotationControllerParameters>(parameters, GetParametersExtent(),
                                                                            "view rotation controller camera");
  controller_ = params != nullptr ? params->controller.get() : nullptr;
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->EnableMessageHook(EndOfTickHook());
  owner->ForceProcessFrameDt();
  Follow();
}

void ViewRotationControllerCamera::Follow() {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr || controller_ == nullptr) return;
  vrk::Matrix m;
  controller_->GetWorldMatrix(m);
  vrk::Vector3 angles;
  vrk::Matrix::GetEulerAngles(angles, m);
  owner->SetPositionOrientation(vrk::Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f),
                                vrk::Vector4(angles.x, angles.y, angles.z, 0.0f));
  owner->UpdateTransform();
}

bool ViewRotationControllerCamera::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgEndOfTick:
      Follow();
      return true;
    case vrk::kMsgCameraGetFieldOfView:
      if (controller_ == nullptr) return false;
      if (auto* payload = message.Payload<vrk::CameraFieldOfViewPayload>())
        payload->degrees = controller_->GetFieldOfView() * kDegreesPerRadian;
      return true;
    default:
      return false;
  }
}

vrk::Behavior* VisionModeOnlyFactory(vrk::Creature*) { return new VisionModeOnly; }
vrk::Behavior* BotCameraFactory(vrk::Creature*) { return new BotCamera; }
vrk::Behavior* FirstPersonCameraFactory(vrk::Creature*) { return new FirstPersonCamera; }
vrk::Behavior* ViewRotationControllerCameraFactory(vrk::Creature*) { return new ViewRotationControllerCamera; }

}  // namespace game
