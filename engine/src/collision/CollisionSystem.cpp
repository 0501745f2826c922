#include "collision/CollisionSystem.h"

namespace vrk {

void CollisionSystem::Update(float dt) {
  if (CollisionSystem* system = Get()) system->time_ += dt;
}

void BuildPresetCollisionShapes() {
  if (CollisionSystem* system = CollisionSystem::Get()) system->presetShapes_ = true;
}

void ReleasePresetCollisionShapes() {
  if (CollisionSystem* system = CollisionSystem::Get()) system->presetShapes_ = false;
}

}  // namespace vrk
