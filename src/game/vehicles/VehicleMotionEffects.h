// A vehicle's motion effects: from its smoothed speed, looping effects and
// sounds that switch on above a speed (and off below 0.8 of it), sounds
// whose volume and pitch follow the speed, and a noise event to broadcast
// group 4 at most once a second while the vehicle moves fast enough.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/vehicles/VehicleRecords.h"

namespace vrk {
class Creature;
class EffectInstance;
class SoundInst;
}  // namespace vrk

namespace game {

class VehicleMotionEffects {
 public:
  static constexpr float kOffFraction = 0.8f;
  static constexpr float kNoiseInterval = 1.0f;
  static constexpr int32_t kNoiseSourceKind = 8;
  static constexpr int32_t kQuietNoise = 29;
  static constexpr int32_t kLoudNoise = 28;

  // record must have passed CheckMotionEffectsRecord.
  VehicleMotionEffects(vrk::Creature* owner, const MotionEffectsRecord* record);
  ~VehicleMotionEffects();
  VehicleMotionEffects(const VehicleMotionEffects&) = delete;
  VehicleMotionEffects& operator=(const VehicleMotionEffects&) = delete;

  void Update(float dt);

  float GetSpeed() const { return speed_; }
  bool IsEffectOn(int32_t i) const { return effects_[i].active != 0; }
  bool IsSoundOn(int32_t i) const { return sounds_[i].active != 0; }
  vrk::SoundInst* GetSound(int32_t i) const { return sounds_[i].sound; }
  // The volume and pitch a sound entry gets at a speed.
  static float Blend(const MotionSoundEntry& e, float speed, float low, float high);

 private:
  struct EffectState {
    uint8_t active = 0;
    vrk::EffectInstance* effect = nullptr;
  };
  struct SoundState {
    uint8_t active = 0;
    vrk::SoundInst* sound = nullptr;
  };
  void UpdateEffect(const MotionEffectEntry& e, EffectState& state);
  void UpdateSound(const MotionSoundEntry& e, SoundState& state);
  void UpdateNoise();

  vrk::Creature* owner_;
  const MotionEffectsRecord* record_;
  std::vector<EffectState> effects_;
  std::vector<SoundState> sounds_;
  vrk::Vector3 lastPosition_;
  float speed_ = 0.0f;
  float noiseTimer_ = FLT_MAX;
};

}  // namespace game
