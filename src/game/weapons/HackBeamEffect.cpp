#include "game/weapons/HackBeamEffect.h"

#include "foundation/Matrix.h"
#include "game/player/PlayerTune.h"
#include "render/models/SceneLight.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace game {

namespace {

constexpr const char* kReader = "hack beam";

vrk::Vector3 NodePosition(const vrk::Creature& body) {
  vrk::Matrix m;
  body.GetNodeMatrix(m, HackBeamEffect::kNode);
  return vrk::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// A point light of the cells is placed by its box: a moved light is taken
// out and put in again.
void Place(vrk::ScenePointLight& light, const vrk::Vector3& at) {
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  if (cells != nullptr) cells->RemoveDynamicLight(&light);
  light.SetPosition(at);
  light.RefreshBounds();
  if (cells != nullptr) cells->AddDynamicLight(&light);
}

}  // namespace

HackBeamEffect::HackBeamEffect() = default;

HackBeamEffect::~HackBeamEffect() { Release(); }

void HackBeamEffect::Update(const PlayerTune* tune, uint32_t recordOffset, vrk::Creature* body, float intensity) {
  if (body == nullptr || tune == nullptr || !(intensity > 0.0f)) {
    vrk::EffectHandle::Release(&effect);
    PutOut();
    state = kOff;
    return;
  }
  if (state != kOn) {
    state = kOn;
    LightUp(*tune, recordOffset);
    if (const char* name = tune->Name(recordOffset + 4))
      effect = vrk::StartCreatureEffectHandle(vrk::Symbol(name), body, kNode);
  }
  if (light) {
    light->SetIntensity(intensity);
    Place(*light, NodePosition(*body));
  }
}

void HackBeamEffect::Release() {
  vrk::EffectHandle::Release(&effect);
  PutOut();
  state = kOff;
}

void HackBeamEffect::LightUp(const PlayerTune& tune, uint32_t recordOffset) {
  if (tune.U(recordOffset) == 0) return;
  const auto* record =
      reinterpret_cast<const HackBeamLight*>(tune.Record(recordOffset, sizeof(HackBeamLight), kReader));
  if (record == nullptr) return;
  light = vrk::RefPtr<vrk::ScenePointLight>(new vrk::ScenePointLight());
  light->SetColour(vrk::Vector4(record->colour[0], record->colour[1], record->colour[2], 1.0f));
  light->SetFarFade(true);
  light->SetFarFadeStart(record->radius * 0.5f);
  light->SetFarFadeEnd(record->radius);
}

void HackBeamEffect::PutOut() {
  if (!light) return;
  if (vrk::CellGroupManager* cells = vrk::CellGroupManager::Get()) cells->RemoveDynamicLight(light.Get());
  light.Reset();
}

}  // namespace game
