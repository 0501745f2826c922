#include "game/weapons/HackBeamEffect.h"

#include "render/models/SceneLight.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace game {

bool HackBeamRecordFits(const HackBeamRecord& record, const vrk::RecordExtent& extent, const char* reader) {
  return vrk::ListFits(record.light, record.light.raw() != 0 ? 1 : 0, extent, reader, "hack beam light") &&
         vrk::NameFits(record.effect, extent, reader);
}

HackBeamEffect::HackBeamEffect() : light_(new vrk::ScenePointLight()) {}

HackBeamEffect::~HackBeamEffect() { Release(); }

void HackBeamEffect::SetOn(const HackBeamRecord* record, vrk::Creature* body, float intensity) {
  if (record == nullptr || body == nullptr || intensity == 0.0f) {
    PutOut();
    vrk::EffectHandle::Release(&effect);
    state = kOff;
    return;
  }
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  if (state != kOn) {
    state = kOn;
    if (const HackBeamLight* light = record->light.get()) {
      const HackBeamLight& l = *light;
      light_->SetColour(vrk::Vector4(l.colour[0], l.colour[1], l.colour[2], 1.0f));
      light_->SetFarFade(true);
      light_->SetFarFadeStart(l.radius * 0.5f);
      light_->SetFarFadeEnd(l.radius);
      lit_ = true;
    }
    if (const char* name = record->effect.get()) effect = vrk::StartCreatureEffectHandle(vrk::Symbol(name), body, kNode);
  }
  if (!lit_) return;
  // The cells keep lights by their box: take it out before it moves.
  if (cells != nullptr && added_) cells->RemoveDynamicLight(light_.Get());
  light_->SetPosition(body->GetNodePosition(kNode, nullptr));
  light_->SetIntensity(intensity);
  light_->RefreshBounds();
  added_ = cells != nullptr;
  if (added_) cells->AddDynamicLight(light_.Get());
}

void HackBeamEffect::Release() {
  PutOut();
  vrk::EffectHandle::Release(&effect);
  state = kOff;
}

void HackBeamEffect::PutOut() {
  vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
  if (added_ && cells != nullptr) cells->RemoveDynamicLight(light_.Get());
  added_ = false;
  lit_ = false;
}

}  // namespace game
