#include "game/cinematics/GameCameraSystem.h"

#include "cinematics/CameraShake.h"
#include "cinematics/CameraSystem.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

GameCameraSystem::OnFootSchemeFn s_onFootScheme = nullptr;

void SetOnFoot(bool on) {
  if (s_onFootScheme != nullptr) s_onFootScheme(on);
}

// The modes in which the player walks with the on-foot controls.
bool OnFootMode(int32_t mode) { return mode == 0 || mode == 3 || mode == 4; }

// The modes whose camera takes no pad input of its own.
bool InputOffMode(int32_t mode) { return mode == 1 || mode == 2 || mode == 5; }

}  // namespace

CameraViewState ReadCameraView(const vrk::Creature& camera) {
  CameraViewState view;
  view.position = camera.GetPosition();
  view.orientation = camera.GetOrientation();
  vrk::CameraFieldOfViewPayload fov;
  auto& target = const_cast<vrk::Creature&>(camera);
  const bool answered = target.SendMessage(
      vrk::CreatureMessage(vrk::kMsgCameraGetFieldOfView, vrk::CreatureMessage::kModeTargeted, &fov));
  view.fieldOfView = answered ? fov.degrees : vrk::CameraSystem::GetDefaultFieldOfView();
  return view;
}

void GameCameraSystem::SetOnFootScheme(OnFootSchemeFn scheme) { s_onFootScheme = scheme; }

GameCameraSystem* GameCameraSystem::Get() { return dynamic_cast<GameCameraSystem*>(vrk::CameraManager::Get()); }

uint8_t GameCameraSystem::SelectCamera(int32_t mode) {
  SetOnFoot(true);
  if (vrk::CameraManager::SelectCamera(mode) == 0) return 0;
  SetOnFoot(OnFootMode(mode));
  vrk::Creature* current = GetCurrentCamera();
  if (InputOffMode(mode) && current != nullptr) {
    vrk::CameraInputPayload input;
    current->SendMessage(vrk::CreatureMessage(vrk::kMsgCameraInput, vrk::CreatureMessage::kModeTargeted, &input));
  }
  if (mode == kOverrideMode) {
    if (vrk::Creature* camera = GetOverrideCamera()) {
      CameraFollow follow;
      follow.creature = vrk::GetPlayerCreature();
      camera->SendMessage(vrk::CreatureMessage(CameraFollow::kId, vrk::CreatureMessage::kModeTargeted, &follow));
    }
  }
  return 1;
}

vrk::Creature* GameCameraSystem::GetCamera(int32_t mode) {
  if (mode == kOverrideMode) return GetOverrideCamera();
  return vrk::CameraManager::GetCamera(mode);
}

void GameCameraSystem::SetOverrideCamera(vrk::Creature* camera) {
  if (camera == nullptr) {
    if (const vrk::Creature* old = GetOverrideCamera()) stored_ = ReadCameraView(*old);
  }
  override_ = camera != nullptr ? camera->GetWeakRef() : vrk::WeakRef();
  if (GetCurrentIndex() == kOverrideMode) vrk::CameraManager::SelectCamera(kOverrideMode);
}

vrk::Creature* GameCameraSystem::GetOverrideCamera() const { return override_.Get<vrk::Creature>(); }

CameraViewState GameCameraSystem::GetCurrentView() const {
  if (const vrk::Creature* camera = GetOverrideCamera()) return ReadCameraView(*camera);
  return stored_;
}

void CreateGameCameraSystem() {
  if (vrk::CameraSystem* system = vrk::CreateCameraSystem()) system->SetManager(new GameCameraSystem());
  vrk::InitCameraShake();
}

}  // namespace game
