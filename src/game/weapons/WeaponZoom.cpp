#include "game/weapons/WeaponZoom.h"

#include "cinematics/CameraManager.h"
#include "cinematics/CameraSystem.h"
#include "game/player/PlayerData.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

namespace {

// The camera's field of view; -1 when there is no camera or it did not
// answer.
float QueryCameraFov(vrk::Creature* camera) {
  vrk::CameraFieldOfViewPayload payload;
  if (camera == nullptr) return -1.0f;
  const vrk::CreatureMessage query(vrk::kMsgCameraGetFieldOfView, vrk::CreatureMessage::kModeTargeted, &payload);
  return camera->SendMessage(query) ? payload.degrees : -1.0f;
}

void SendCameraFov(vrk::Creature* camera, float degrees) {
  if (camera == nullptr) return;
  vrk::CameraFieldOfViewPayload payload;
  payload.degrees = degrees;
  camera->SendMessage(
      vrk::CreatureMessage(vrk::kMsgCameraSetFieldOfView, vrk::CreatureMessage::kModeTargeted, &payload));
}

}  // namespace

void SetZoom(PlayerData& pd, float fov, float seconds) {
  vrk::Creature* camera = pd.playerCamera.Get<vrk::Creature>();
  const float answer = QueryCameraFov(camera);
  float start = answer;
  bool toDefault = false;
  bool remember = false;
  if (fov < 0.0f) {
    if (pd.defaultFov > 0.0f) fov = pd.defaultFov;
    toDefault = true;
  } else if (start < 0.0f) {
    // The camera does not say: the engine's default, kept as the way back.
    start = vrk::CameraSystem::GetDefaultFieldOfView();
    remember = true;
  }
  if (seconds <= 0.0f) {
    pd.zoomTimeLeft = 0.0f;
    pd.zoomDuration = 0.0f;
    SendCameraFov(camera, fov);
    return;
  }
  if (start <= 0.0f || fov <= 0.0f) {
    // A camera that does not say where it stands cannot be brought back
    // over time: drop the override at once rather than stay zoomed.
    if (toDefault) {
      pd.zoomTimeLeft = 0.0f;
      pd.zoomDuration = 0.0f;
      SendCameraFov(camera, -1.0f);
    }
    return;
  }
  pd.zoomTimeLeft = seconds;
  pd.zoomDuration = seconds;
  pd.zoomStartFov = start;
  pd.zoomTargetFov = fov;
  pd.zoomToDefault = toDefault ? 1 : 0;
  if (remember) pd.defaultFov = start;
}

void UpdateZoom(PlayerData& pd) {
  if (pd.zoomTimeLeft == 0.0f || pd.zoomDuration == 0.0f) return;
  pd.zoomTimeLeft -= pd.frameTime;
  if (pd.zoomTimeLeft < 0.0f) pd.zoomTimeLeft = 0.0f;
  float fov;
  if (pd.zoomTimeLeft > 0.0f) {
    fov = pd.zoomStartFov + (1.0f - pd.zoomTimeLeft / pd.zoomDuration) * (pd.zoomTargetFov - pd.zoomStartFov);
  } else {
    fov = pd.zoomToDefault != 0 ? -1.0f : pd.zoomTargetFov;
  }
  SendCameraFov(pd.playerCamera.Get<vrk::Creature>(), fov);
}

void ResetZoom(PlayerData& pd) {
  if (pd.zoomLevel <= 0) return;
  pd.zoomLevel = 0;
  SetZoom(pd, -1.0f, 0.0f);
}

}  // namespace game
