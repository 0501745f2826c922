// The collision system: the world's collision manager, with the preset
// shapes (spheres, boxes, capsules) that game objects share.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class CollisionSystem : public Singleton<CollisionSystem> {
 public:
  static constexpr MemCategory kCategory = kMemCollManager;

  static void Update(float dt);
  float GetTime() const { return time_; }
  bool HasPresetShapes() const { return presetShapes_; }

 private:
  friend void BuildPresetCollisionShapes();
  friend void ReleasePresetCollisionShapes();
  float time_ = 0.0f;
  bool presetShapes_ = false;
};

// Builds the preset shapes (nothing without a collision system).
void BuildPresetCollisionShapes();
void ReleasePresetCollisionShapes();

}  // namespace vrk
