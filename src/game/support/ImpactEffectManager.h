// The impact-effect manager: the effects of hits on surfaces, stepped with
// the game's scaled step.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class ImpactEffectManager : public vrk::Singleton<ImpactEffectManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static void Update(float dt) {
    if (ImpactEffectManager* manager = Get()) manager->time_ += dt;
  }
  float GetTime() const { return time_; }

 private:
  float time_ = 0.0f;
};
