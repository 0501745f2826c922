#include "game/support/ImpactEffectManager.h"

#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"

bool ImpactEffectManager::AllowSound(const vrk::Vector3& point) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  bool near = false;
  if (camera != nullptr) {
    const vrk::Vector4& eye = camera->GetPosition();
    const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
    near = dx * dx + dy * dy + dz * dz < kNearSquared;
  }
  int slot = -1;
  if (near) {
    slot = 0;
    for (int i = 1; i < kSoundSlots; ++i) {
      if (soundReleases_[i] < soundReleases_[slot]) slot = i;
    }
  } else {
    for (int i = 0; i < kSoundSlots && slot < 0; ++i) {
      if (soundReleases_[i] <= time_) slot = i;
    }
  }
  if (slot < 0) return false;
  soundReleases_[slot] = time_ + kSoundHold;
  return true;
}
