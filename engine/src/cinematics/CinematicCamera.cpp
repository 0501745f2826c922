#include "cinematics/CinematicCamera.h"

#include "cinematics/CameraManager.h"
#include "foundation/Symbol.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {

Behavior* MakeCinematicCamera(Creature*) { return new CinematicCamera(); }

bool CinematicCamera::HandleMessage(const CreatureMessage& message) {
  if (message.GetId() != kMsgCameraGetFieldOfView) return false;
  if (auto* payload = message.Payload<CameraFieldOfViewPayload>()) payload->degrees = fieldOfView_;
  return true;
}

void CinematicCamera::Initialise(const void*) {
  fieldOfView_ = kDefaultFieldOfView;
  Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->ForceProcessFrameDt();
  owner->DisableMessageHook(Symbol("process_msg"));
}

void SetCinematicCameraFov(Creature* camera, float degrees) {
  Behavior* main = camera != nullptr ? camera->GetMainBehavior() : nullptr;
  if (main == nullptr || main->GetFactory() != &MakeCinematicCamera) return;
  static_cast<CinematicCamera*>(main)->SetFieldOfView(degrees);
}

Creature* CinematicCameraType::CreateCamera() const {
  CreatureSetup setup;
  setup.name = Symbol(kCreatureName);
  setup.mainBehavior = &MakeCinematicCamera;
  return new Creature(setup);
}

}  // namespace vrk
