#include "mp/SpectatorCamera.h"

#include <cstdio>

#include "app/ObjectListRecord.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "game/cinematics/GameCameraSystem.h"
#include "mp/MPGame.h"
#include "mp/NetMapStateManager.h"
#include "mp/Network.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/MarkerInstance.h"
#include "world/regions/Region.h"

namespace {

// The game camera system's override camera is its view source, mode 1 the
// view through it.
class GameSpectatorView : public SpectatorView {
 public:
  int32_t GetMode() const override {
    const game::GameCameraSystem* cameras = game::GameCameraSystem::Get();
    return cameras != nullptr && cameras->GetCurrentIndex() == game::GameCameraSystem::kOverrideMode ? 1 : 0;
  }
  // Leaving the creature view gives back the camera the player had.
  void SetMode(int32_t mode) override {
    game::GameCameraSystem* cameras = game::GameCameraSystem::Get();
    if (cameras == nullptr) return;
    if (mode == 1) {
      if (GetMode() != 1) before_ = cameras->GetCurrentIndex();
      cameras->SetMode(game::GameCameraSystem::kOverrideMode);
    } else {
      cameras->SetMode(before_ != game::GameCameraSystem::kOverrideMode ? before_ : 0);
    }
  }
  void SetViewSource(vrk::Creature* creature) override {
    if (game::GameCameraSystem* cameras = game::GameCameraSystem::Get()) cameras->SetOverrideCamera(creature);
  }

 private:
  int32_t before_ = 0;
};

GameSpectatorView s_gameView;

}  // namespace

SpectatorView& SpectatorView::Game() { return s_gameView; }

SpectatorCamera::SpectatorCamera(const MPGameData* settings, SpectatorView& view)
    : settings_(settings), view_(view) {}

// The cameras belong to the world, which may already be gone: they are
// only forgotten here.
SpectatorCamera::~SpectatorCamera() { SetActive(false); }

const char* SpectatorCamera::CameraClass() const {
  return settings_ != nullptr ? MPGame::GetGameDataText(settings_->spectatorCameraClass) : nullptr;
}

float SpectatorCamera::SwitchSeconds() const { return settings_ != nullptr ? settings_->spectatorSwitchSeconds : 0.0f; }

vrk::Creature* SpectatorCamera::GetCamera(int32_t i) const {
  return i >= 0 && i < GetCameraCount() ? cameras_[static_cast<size_t>(i)].Get<vrk::Creature>() : nullptr;
}

void SpectatorCamera::BuildCameras(vrk::Region* region) {
  const char* cameraClass = CameraClass();
  if (region == nullptr || cameraClass == nullptr) return;
  for (int32_t i = 0; i < kMaxMarkers; ++i) {
    char name[32];
    if (i == 0) std::snprintf(name, sizeof(name), "%s", kMarkerName);
    else std::snprintf(name, sizeof(name), "%s%d", kMarkerName, static_cast<int>(i));
    const vrk::MarkerInstance* marker = region->FindMarker(vrk::Symbol(name));
    if (marker == nullptr) continue;
    const float* r = marker->GetRotation();
    vrk::Creature* camera =
        vrk::CreateCreature(cameraClass, marker->GetPosition(), vrk::Vector3(r[0], r[1], r[2]),
                            vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr, vrk::String(name), nullptr, nullptr);
    if (camera != nullptr) cameras_.push_back(camera->GetWeakRef());
  }
  vrk::GetDebugStream().Printf("SpectatorCamera: %d cameras of \"%s\"\n", GetCameraCount(), cameraClass);
}

void SpectatorCamera::BuildCameras() {
  const ObjectListRecord* map = GetCurrentMapRecord();
  BuildCameras(map != nullptr ? map->Front() : nullptr);
}

void SpectatorCamera::Clear() {
  SetActive(false);
  for (vrk::WeakRef& camera : cameras_) vrk::QueueCreatureDeletion(camera.Get<vrk::Creature>());
  cameras_.clear();
}

void SpectatorCamera::Next() {
  if (!cameras_.empty()) {
    const int32_t next = (index_ + 1) % GetCameraCount();
    if (next != index_) view_.SetViewSource(GetCamera(next));
    index_ = next;
  }
  timer_ = SwitchSeconds();
}

void SpectatorCamera::SetActive(bool on) {
  if (on && !active_) {
    if (!cameras_.empty()) {
      Next();
      view_.SetMode(1);
    }
    active_ = true;
    vrk::GetDebugStream().Printf("SpectatorCamera: on (%d cameras)\n", GetCameraCount());
  } else if (!on && active_) {
    if (view_.GetMode() == 1) view_.SetMode(0);
    view_.SetViewSource(nullptr);
    active_ = false;
    index_ = -1;
    vrk::GetDebugStream().Printf("SpectatorCamera: off\n");
  }
}

void SpectatorCamera::Update(float dt) {
  if (!active_) return;
  timer_ -= dt;
  if (timer_ <= 0.0f) Next();
}

// ---- skirmish's spectator ----

namespace {

struct Local {
  SpectatorCamera* camera = nullptr;
  vrk::Symbol map;
  int32_t counter = -1;
};
Local s_local;

}  // namespace

SpectatorCamera* SpectatorCamera::GetLocal() { return s_local.camera; }

void SpectatorCamera::ShutdownLocal() {
  delete s_local.camera;
  s_local = Local();
}

void SpectatorCamera::UpdateLocal(float dt) {
  const Network* network = Network::Get();
  const NetMapStateManager* maps = NetMapStateManager::Get();
  const bool inMatch = network != nullptr && network->InSession() && maps != nullptr && !maps->GetCurrentMap().IsEmpty();
  if (!inMatch) {
    if (s_local.camera != nullptr) s_local.camera->Clear();
    ShutdownLocal();
    return;
  }
  if (s_local.camera == nullptr) s_local.camera = new SpectatorCamera(MPGame::GetGameData(), SpectatorView::Game());
  SpectatorCamera& camera = *s_local.camera;
  if (maps->GetCurrentMap() != s_local.map || maps->GetLoadedCounter() != s_local.counter) {
    camera.Clear();
    camera.BuildCameras();
    s_local.map = maps->GetCurrentMap();
    s_local.counter = maps->GetLoadedCounter();
  }
  camera.SetActive(vrk::GetPlayerCreature() == nullptr || MPGame::GetRoundState() == 1);
  camera.Update(dt);
}
