#include "game/biomods/BiomodPowers.h"

#include "render/device/RenderDevice.h"
#include "world/environment/Scene.h"

#include "game/biomods/ElectricalStorm.h"
#include "game/biomods/ForceField.h"
#include "game/biomods/Invisibility.h"
#include "game/biomods/SlowTime.h"
#include "game/biomods/Vision.h"

namespace game {

Biomod* CreateBiomodPower(int32_t type, const PlayerTune* tune, PlayerData* data, vrk::Creature* creature) {
  switch (type) {
    case kBiomodInvisibility: return new Invisibility(tune, data, creature);
    case kBiomodForceField: return new ForceField(tune, data, creature);
    case kBiomodSlowTime: return new SlowTime(tune, data, creature);
    case kBiomodElectricalStorm: return new ElectricalStorm(tune, data, creature);
    case kBiomodVision: return new Vision(tune, data, creature);
    default: return nullptr;
  }
}

void InstallBiomodPowers() {
  BiomodPowerHooks hooks;
  hooks.create = &CreateBiomodPower;
  hooks.startRipple = &ForceField::StartRipple;
  hooks.setCloakedLook = &Invisibility::SetCloakedLook;
  SetBiomodPowerHooks(hooks);
}

ScreenSequence::~ScreenSequence() {
  vrk::VisionMode* view = vrk::VisionMode::Get();
  if (view != nullptr && valid_) view->StopFlash(&def_, true);
}

void ScreenSequence::Read(const PlayerTune* tune, uint32_t at) {
  valid_ = tune != nullptr && ReadScreenSequence(*tune, at, def_);
}

void ScreenSequence::Start() const {
  vrk::VisionMode* view = vrk::VisionMode::Get();
  if (view != nullptr && valid_) view->StartFlash(&def_, 1.0f);
}

void ScreenSequence::Stop() const {
  vrk::VisionMode* view = vrk::VisionMode::Get();
  if (view != nullptr && valid_) view->StopFlash(&def_, false);
}

bool DistortionParameter(int32_t number, float& value) {
  switch (number) {
    case 0:
    case 3: value = 0.0f; return true;
    case 4:
    case 20: value = 1.0f; return true;
    case 9:
    case 10: value = static_cast<float>(kDistortionGrid); return true;
    default: return false;
  }
}

uintptr_t DistortionQuery(int32_t code, void* user) {
  const auto* distortion = static_cast<const ScreenDistortion*>(user);
  if (code == vrk::screengrid::kVertexFunction) {
    return distortion != nullptr ? reinterpret_cast<uintptr_t>(distortion->point) : 0;
  }
  float value = 0.0f;
  if (DistortionParameter(code, value)) return static_cast<uintptr_t>(value);
  return static_cast<uintptr_t>(static_cast<intptr_t>(vrk::GetScreenGridDefault(code)));
}

namespace {

void DrawDistortion(void* distortion, float seconds) {
  vrk::DrawScreenGrid(::GetRenderDevice(), &DistortionQuery, distortion, seconds);
}

}  // namespace

int32_t AddScreenDistortion(const ScreenDistortion& distortion) {
  vrk::Scene* scene = vrk::Scene::Get();
  if (scene == nullptr) return -1;
  return scene->AddDrawCallback(&DrawDistortion, const_cast<ScreenDistortion*>(&distortion), 0);
}

void RemoveScreenDistortion(int32_t& slot) {
  vrk::Scene* scene = vrk::Scene::Get();
  if (slot >= 0 && scene != nullptr) scene->RemoveDrawCallback(slot);
  slot = -1;
}

}  // namespace game
