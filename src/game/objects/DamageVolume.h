// The damage volume ("damagevolume"): a box or sphere hazard (fire, gas,
// radiation) that, while active, hurts the player inside it at a fixed
// rhythm, optionally sweeps every creature inside, covers its area with
// ambient effects, blocks the path planner and fades in a full-screen
// effect while the player stands in it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/TriggerVolumes.h"

namespace vrk {
class EffectInstance;
class FullScreenEffect;
}  // namespace vrk
class CreatureBlockingVolume;
class ProximitySensor;

namespace game {

// A placement's parameters: the volume's shape, then a word that, when
// nonzero, has the volume start inactive.
struct DamageVolumeParameters {
  TriggerVolumeParameters shape;
  int32_t startsInactive = 0;
};
static_assert(sizeof(DamageVolumeParameters) == 24);

// The class's tune record (60 bytes).
struct DamageVolumeTune {
  float damage;                  // per hit (0: none)
  int32_t damageType;
  float emDamage;                // a second hit of type ElectroMagnetic (0: none)
  float sweepInterval;           // seconds before the first damage step
  float hitInterval;             // least seconds between hits
  int32_t quietDeath;            // the player gets the quiet death message instead of damage
  int32_t quietFlag;             // its two payload flags
  int32_t quietSecondFlag;
  int32_t sweepEveryStep;        // every creature inside is hit on each damage step
  console::Ptr32<const char> ambientEffect;
  float ambientSpacing;
  float fadeRate;                // full-screen fade per second
  console::Ptr32<const char> screenEffect;
  console::Ptr32<const BehaviorFxDesc> variants;
  int32_t variantCount;
};
static_assert(sizeof(DamageVolumeTune) == 60);

// The tune at p when it, its names and its effect variants lie in the
// extent; null (reported) otherwise.
const DamageVolumeTune* CheckDamageVolumeTune(const void* p, const vrk::RecordExtent& extent);

class DamageVolume : public TriggerVolume {
 public:
  // The blocking volume's kind and the collision category of the shape.
  static constexpr uint32_t kBlockedKinds = 4;
  static constexpr uint32_t kCategory = 0x1000;

  ~DamageVolume() override;
  vrk::String GetTypeName() const override;  // "damagevolume"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  const char* GetIntroRecordName() const override;  // "damagevolumeintro"
  vrk::Vector4 GetDebugColour() const override;     // yellow, faint while inactive

  void SetActive(bool on);
  bool IsActive() const { return active_; }
  bool IsPlayerInside() const { return playerInside_; }
  float GetFade() const { return fade_; }
  int32_t GetAmbientEffectCount() const { return static_cast<int32_t>(ambient_.size()); }
  const ProximitySensor* GetProximity() const { return proximity_; }
  const CreatureBlockingVolume* GetBlockingVolume() const { return blocking_; }
  const BehaviorFxSet* GetEffectSet() const { return effects_.get(); }

 private:
  void TakeModelExtents();
  void BuildShape();
  void LayAmbientEffects();
  void StartAmbientAt(const vrk::Vector3& local);
  void StopAmbientEffects();
  void Process(float dt);
  void DamageStep();
  void Hit(vrk::Creature* creature);
  void Fade(float dt);
  void ReleaseShape();
  void ReleaseProximity();
  void Wind(const vrk::CreatureMessage& message);

  const DamageVolumeTune* tune_ = nullptr;
  bool active_ = false;
  CreatureBlockingVolume* blocking_ = nullptr;
  bool playerInside_ = false;
  vrk::Matrix localFrame_ = vrk::Matrix::kIdentity;
  float sinceSweep_ = 0.0f;
  float sinceHit_ = 0.0f;
  float fade_ = 0.0f;
  vrk::FullScreenEffect* screenEffect_ = nullptr;
  std::vector<vrk::EffectInstance*> ambient_;
  const vrk::Model* modelPart_ = nullptr;
  std::unique_ptr<BehaviorFxSet> effects_;
  ProximitySensor* proximity_ = nullptr;
};

vrk::Behavior* DamageVolumeFactory(vrk::Creature* owner);

}  // namespace game
