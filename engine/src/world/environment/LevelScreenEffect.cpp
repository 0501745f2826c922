#include "world/environment/LevelScreenEffect.h"

#include "foundation/RefObject.h"
#include "render/screen/FullScreenEffect.h"

namespace vrk {

namespace {

struct Held {
  RefPtr<FullScreenEffect> effect;
  float weight = 0.0f;
};

Held& State() {
  static Held held;
  return held;
}

}  // namespace

void SetLevelScreenEffect(FullScreenEffect* effect, float weight) {
  State().effect = RefPtr<FullScreenEffect>(effect);
  State().weight = effect != nullptr ? weight : 0.0f;
}

FullScreenEffect* GetLevelScreenEffect() { return State().effect.Get(); }

float GetLevelScreenEffectWeight() { return State().weight; }

void RequestLevelScreenEffect() {
  if (State().effect.Get() != nullptr) FullScreenEffectManager::AddActive(State().effect.Get(), State().weight);
}

}  // namespace vrk
