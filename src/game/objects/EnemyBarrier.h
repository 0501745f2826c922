// Enemy barrier ("enemybarrier"): a flat, upright, invisible wall that keeps
// one side's creatures out of an area. Its creature gets a two-sided
// rectangular collision surface and a blocking volume that movement and
// path planning consult; the engine's enable message switches it, and the
// switch is saved with the level.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"

namespace vrk {
class CollisionModel;
}
class CreatureBlockingVolume;

namespace game {

struct EnemyBarrierParams {
  float width = 0.0f;
  float height = 0.0f;
};
static_assert(sizeof(EnemyBarrierParams) == 8);

class EnemyBarrier : public vrk::Behavior {
 public:
  static constexpr uint32_t kCategory = 0x1000;
  static constexpr uint32_t kBlockedKinds = 2;

  ~EnemyBarrier() override;
  vrk::String GetTypeName() const override;  // "enemybarrier"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* descriptor, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  void SetActive(bool on);
  bool IsActive() const { return active_ != 0; }
  const vrk::CollisionModel* GetCollisionModel() const { return model_; }
  const CreatureBlockingVolume* GetVolume() const { return volume_; }

 private:
  void BuildSurface();
  void DeleteVolume();

  float width_ = 0.0f;
  float height_ = 0.0f;
  vrk::CollisionModel* model_ = nullptr;
  CreatureBlockingVolume* volume_ = nullptr;
  uint8_t active_ = 0;
};

vrk::Behavior* EnemyBarrierFactory(vrk::Creature* owner);

}  // namespace game
