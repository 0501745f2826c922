#include "game/player/PlayerViewPass.h"

#include <memory>

#include "cinematics/CameraManager.h"
#include "cinematics/CameraSystem.h"
#include "game/core/GameFrame.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "render/device/RenderDevice.h"
#include "render/device/View.h"
#include "render/effects/EffectManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureCellProxy.h"
#include "world/creatures/CreatureLists.h"
#include "world/environment/Scene.h"
#include "world/environment/WorldView.h"

namespace game {

namespace {

// The effect manager's close-up tier (first-person effects).
constexpr int kCloseUpEffects = 1;

bool SeesThroughOwnCamera(const PlayerData& d) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  return camera != nullptr && camera == d.viewAnchor.Get<vrk::Creature>();
}

const vrk::CameraView* MainCameraView() {
  const vrk::CameraSystem* cameras = vrk::CameraSystem::Get();
  const vrk::CameraManager* manager = cameras != nullptr ? cameras->GetManager() : nullptr;
  return manager != nullptr ? manager->GetMainView() : nullptr;
}

// The pass's callback: the player's models, drawn by themselves (the
// cells' filter does not apply here).
int32_t DrawPlayerModels() {
  PlayerBehavior* player = FirstPersonPlayer();
  if (player == nullptr) return 0;
  vrk::Creature* models[2] = {};
  const int32_t count = CollectPlayerViewModels(*player, models);
  int32_t drawn = 0;
  for (int32_t i = 0; i < count; ++i)
    if (models[i]->Draw()) ++drawn;
  return drawn;
}

}  // namespace

bool IsFirstPersonView(const PlayerBehavior& player) {
  const PlayerData& d = player.Data();
  if (d.vehicleSeat.Get<vrk::Creature>() != nullptr || d.seatCreature.Get<vrk::Creature>() != nullptr) {
    return d.seatExposed == 0 || (d.seatSecondFlag != 0 && SeesThroughOwnCamera(d));
  }
  return SeesThroughOwnCamera(d);
}

PlayerBehavior* FirstPersonPlayer() {
  vrk::Creature* creature = vrk::GetPlayerCreature();
  if (creature == nullptr || creature->IsOutOfWorld()) return nullptr;
  PlayerBehavior* player = GetPlayerBehavior(creature->GetMainBehavior());
  return player != nullptr && IsFirstPersonView(*player) ? player : nullptr;
}

int32_t CollectPlayerViewModels(PlayerBehavior& player, vrk::Creature* out[2]) {
  const PlayerData& d = player.Data();
  if (d.scoped != 0 && SeesThroughOwnCamera(d)) return 0;
  int32_t count = 0;
  if (vrk::Creature* creature = player.GetOwner()) out[count++] = creature;
  if (d.viewModel != nullptr && !d.viewModel->IsOutOfWorld()) out[count++] = d.viewModel;
  return count;
}

bool DrawsInWorldCells(const vrk::Creature& creature) {
  const vrk::Creature* local = vrk::GetPlayerCreature();
  if (local == nullptr) return true;
  const PlayerData* d = GetPlayerData(local->GetMainBehavior());
  if (d == nullptr || (&creature != local && &creature != d->viewModel)) return true;
  return FirstPersonPlayer() == nullptr;
}

void RenderPlayerView(PS2RenderDevice* device) {
  PlayerBehavior* player = FirstPersonPlayer();
  const vrk::CameraView* camera = MainCameraView();
  if (player == nullptr || camera == nullptr) return;
  PlayerData& d = player->Data();
  if (!d.viewScene) d.viewScene = std::make_unique<vrk::Scene>();
  if (!d.viewRenderRecord) {
    d.viewRenderRecord = std::make_unique<vrk::ViewRecord>();
    // Over the world: only the depth goes.
    d.viewRenderRecord->clearKind = vrk::kClearDepth;
  }
  vrk::DrawWorldView(d.viewRenderRecord.get(), camera, d.viewScene.get(), nullptr, &DrawPlayerModels, nullptr);
  vrk::EffectManager::Draw(device, false, kCloseUpEffects);
}

void InstallPlayerViewPass(bool on) {
  vrk::SetCellDrawFilter(on ? &DrawsInWorldCells : nullptr);
  SetPlayerViewPass(on ? &RenderPlayerView : nullptr);
}

}  // namespace game
