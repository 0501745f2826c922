#include "game/biomods/Vision.h"

#include "game/objects/GameMessages.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/environment/VisionMode.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

}  // namespace

Vision::Vision(const PlayerTune* t, PlayerData* d, vrk::Creature* c) : Biomod(t, d, c, T::kVisionCost) {}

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
  }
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
}

bool Vision::PlayActivationAnimation() {
  return creature != nullptr && data != nullptr &&
         PlayPlayerAnimationOn(*creature, *data, vrk::Symbol("biomod_vision"), 2);
}

}  // namespace game
