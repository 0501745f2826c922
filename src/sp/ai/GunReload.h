// The reloads of the gun fight: "gun_reload_2" reloads with the whole body
// (standing, kneeling or ducking) and keeps turning to the target; a hit
// plays its reaction and the reload goes on from where it was.
// "gun_run_reload" reloads with the upper body only, beside a movement.
// Both refill the combat state's clip and stretch the reload animation to
// a reload time drawn from the attack pattern.
#pragma once
#include <cstdint>

#include "sp/ai/CombatBases.h"

namespace vrk {
class AnimationInst;
}

namespace sp {

// The rate that makes a layer's clip of length seconds last t seconds at
// the layer's current rate (kept when t is not above 0 or nothing plays).
float StretchedRate(float length, float currentRate, float t);

class GunReload2 : public RangedCombatBase {
 public:
  static constexpr int32_t kLayers = 10;

  GunReload2();
  vrk::String GetTypeName() const override;  // "gun_reload_2"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // CombatParams
  void Shutdown() override;

 private:
  void PlayBody();
  void Process(float dt);

  float savedRate_ = 1.0f;
  vrk::Creature* weapon_ = nullptr;
  float remembered_[kLayers] = {};
  uint8_t started_ = 0;
};

struct GunRunReloadParams {
  AICore* core = nullptr;
  const SharedRangeData* settings = nullptr;
  vrk::Behavior* parent = nullptr;
};

class GunRunReload : public RangedCombatBase {
 public:
  vrk::String GetTypeName() const override;  // "gun_run_reload"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;  // GunRunReloadParams
  void Shutdown() override;

 private:
  float savedRate_ = 1.0f;
  uint8_t started_ = 0;
};

vrk::Behavior* GunReload2Factory(vrk::Creature* owner);
vrk::Behavior* GunRunReloadFactory(vrk::Creature* owner);

}  // namespace sp
