#include "game/biomods/Vision.h"

#include <cmath>

#include "game/objects/GameMessages.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "render/models/SceneLight.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/environment/VisionMode.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

}  // namespace

VisionLight::VisionLight() : light_(new vrk::ScenePointLight()) {}

VisionLight::~VisionLight() { PutOut(); }

void VisionLight::LightAt(const vrk::Vector4& position, const vrk::Vector4& colour, float range) {
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  // The cells keep lights by their box: take it out before it moves.
  if (cells != nullptr && added_) cells->RemoveDynamicLight(light_.Get());
  const float reach = std::isfinite(range) && range > 0.0f ? range : 0.0f;
  light_->SetColour(colour);
  light_->SetFarFade(true);
  light_->SetFarFadeStart(reach * 0.5f);
  light_->SetFarFadeEnd(reach);
  light_->SetPosition(vrk::Vector3(position.x, position.y, position.z));
  light_->RefreshBounds();
  added_ = cells != nullptr;
  if (added_) cells->AddDynamicLight(light_.Get());
}

void VisionLight::PutOut() {
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  if (added_ && cells != nullptr) cells->RemoveDynamicLight(light_.Get());
  added_ = false;
}

Vision::Vision(const PlayerTune* t, PlayerData* d, vrk::Creature* c) : Biomod(t, d, c, T::kVisionCost) {}

Vision::~Vision() = default;

vrk::Symbol Vision::GetName() const { return vrk::Symbol("Vision"); }

void Vision::SetVisionState(bool on, int32_t kind) {
  const vrk::Vector4 white(1.0f, 1.0f, 1.0f, 1.0f);
  if (vrk::ModelSetInst* model = vrk::GetModelSetInst(creature)) model->SetRenderAnimColor(-1, white, 0);
  if (data != nullptr && data->viewModel != nullptr) {
    Tint tint;
    SendGameMessage(data->viewModel, tint);
  }
  if (kind == 2 || kind == 3) {
    if (vrk::VisionMode* view = vrk::VisionMode::Get()) view->SetEnabled(on);
  } else if (kind == 1) {
    lightOn = on ? 1 : 0;
    if (on && creature != nullptr) lightPosition = creature->GetPosition();
    if (on) {
      PlaceLight();
    } else {
      light.PutOut();
    }
  }
}

// The light at lightPosition in the tune's colour and range.
void Vision::PlaceLight() {
  if (tune == nullptr || lightOn == 0) return;
  const vrk::Vector4 colour(tune->F(T::kVisionLightColour), tune->F(T::kVisionLightColour + 4),
                            tune->F(T::kVisionLightColour + 8), 1.0f);
  light.LightAt(lightPosition, colour, tune->F(T::kVisionLightRange));
}

void Vision::OnActiveChanged(bool on, const PlayerTune*, bool releaseLoop, bool silent, bool unchanged) {
  if (on) {
    visionMode = 2;
    SetVisionState(true, 2);
    SetVisionState(true, 1);
  } else {
    if (visionMode != 0) {
      SetVisionState(false, visionMode);
      visionMode = 0;
      SetVisionState(true, 0);
    }
    SetVisionState(false, 1);
  }
  SwitchSounds(on, releaseLoop, silent, unchanged, T::kVisionSounds);
}

void Vision::Update(const PlayerTune* t, PlayerData* d, vrk::Creature*, float) {
  if (!active || d == nullptr || t == nullptr) return;
  // The light: the view position plus the view's rotation of (range, 0, 0).
  const vrk::Matrix& m = d->viewMatrix;
  const float range = t->F(T::kVisionLightRange);
  vrk::Vector3 forward;
  vrk::Matrix::RotateVector(forward, m, vrk::Vector3(range, 0.0f, 0.0f));
  lightPosition = vrk::Vector4(m.m[3][0] + forward.x, m.m[3][1] + forward.y, m.m[3][2] + forward.z, 1.0f);
  PlaceLight();
}

bool Vision::PlayActivationAnimation() {
  return creature != nullptr && data != nullptr &&
         PlayPlayerAnimationOn(*creature, *data, vrk::Symbol("biomod_vision"), 2);
}

}  // namespace game
