// "bohtest": a check of the animation system's bone orientation driver.
// Placed on an animated creature it turns node 2 of the model toward a
// fixed orientation (a quarter turn about z) through a driver layer and
// keeps the creature's animation running.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"

namespace vrk {
class AnimLayerDriver;
}

namespace game {

class BoneTest : public vrk::Behavior {
 public:
  static constexpr uint16_t kBone = 2;
  static constexpr int32_t kLayer = 4;
  static constexpr int8_t kPriority = 4;
  static constexpr int32_t kKind = 1;
  static constexpr float kLimit = 2.0944f;  // 120 degrees
  static constexpr float kBlendRate = 0.1f;

  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // The driver (owned by the model's layer table), or null for a creature
  // without a skeleton.
  vrk::AnimLayerDriver* GetDriver() const { return driver_; }

 private:
  vrk::AnimLayerDriver* driver_ = nullptr;
};

vrk::Behavior* BoneTestFactory(vrk::Creature* owner);

}  // namespace game
