#include "game/weapons/HackBeamEffect.h"

#include "game/player/PlayerTune.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"

namespace game {

HackBeamEffect::~HackBeamEffect() { Release(); }

void HackBeamEffect::Update(const PlayerTune* tune, uint32_t recordOffset, vrk::Creature* body) {
  if (body == nullptr || tune == nullptr) {
    vrk::EffectHandle::Release(&effect);
    state = kOff;
    return;
  }
  if (state == kOn) return;
  state = kOn;
  if (const char* name = tune->Name(recordOffset + 4))
    effect = vrk::StartCreatureEffectHandle(vrk::Symbol(name), body, kNode);
}

void HackBeamEffect::Release() {
  vrk::EffectHandle::Release(&effect);
  state = kOff;
}

}  // namespace game
