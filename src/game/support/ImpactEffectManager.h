// The impact-effect manager: the effects of hits on surfaces, stepped with
// the game's scaled step.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

class ImpactEffectManager : public vrk::Singleton<ImpactEffectManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr int kSoundSlots = 4;
  static constexpr float kSoundHold = 0.5f;       // seconds a passing sound keeps its slot
  static constexpr float kNearSquared = 576.0f;   // within 24 units of the camera

  static void Update(float dt) {
    if (ImpactEffectManager* manager = Get()) manager->time_ += dt;
  }
  float GetTime() const { return time_; }

  // Whether an impact sound at the point may play, so that a crowd of
  // distant impacts does not flood the mixer: one near the active camera
  // always passes and takes the slot that frees first; a farther one passes
  // only when a slot is free (slot 0 first). A passing sound holds its slot
  // for half a second.
  bool AllowSound(const vrk::Vector3& point);
  // The same through the manager, for the surface effects (no manager: no
  // sound).
  static bool SoundGate(const vrk::Vector3& point) {
    ImpactEffectManager* manager = Get();
    return manager != nullptr && manager->AllowSound(point);
  }

 private:
  float time_ = 0.0f;
  float soundReleases_[kSoundSlots] = {};
};
