// Two small AI components. TargetWatch keeps one target for a creature that
// aims at things without the full AI brain (a creature manning a gun
// emplacement, the turret objects): the nearest hostile creature its
// perception sensor currently sees, dropped once it is no longer watchable
// or seen. EnsureAimLayerDriver makes, on demand, the animation layer
// driver (layer 8) through which an AI creature turns its upper body and
// weapon towards a direction.
#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/WeakRef.h"

namespace vrk {
class AnimLayerDriver;
class Creature;
}

namespace sp {

class AICore;
class PerceptionSensor;

// The layer tune of an aim layer driver (a block of the weapon's AI record):
// the priority its bones are claimed with, the enable word (0: no driver),
// up to four node ids of the upper body and the blend time in milliseconds.
struct AimLayerTune {
  int32_t priority;
  int32_t enable;
  int32_t nodeCount;
  int32_t nodes[4];
  int32_t blendMilliseconds;
};
static_assert(sizeof(AimLayerTune) == 32);

class TargetWatch {
 public:
  static constexpr float kCheckInterval = 0.5f;
  static constexpr float kScanWithTarget = 2.0f;
  static constexpr float kScanWithout = 0.25f;

  void Init(vrk::Creature* owner, int32_t side, PerceptionSensor* sensor, vrk::Creature* target);
  void Update(float dt);
  vrk::Creature* GetTarget() const { return target_.Get<vrk::Creature>(); }
  void SetTarget(vrk::Creature* creature);
  void SetSide(int32_t side) { side_ = side; }

 private:
  void Scan();

  vrk::Creature* owner_ = nullptr;
  int32_t side_ = 20;
  PerceptionSensor* sensor_ = nullptr;
  vrk::WeakRef target_;
  float checkTimer_ = 0.0f;
  float scanTimer_ = FLT_MAX;
};

// The aim layer driver in slot: 1 when it exists or was made, 0 when the
// tune disables it, else wanted.
int32_t EnsureAimLayerDriver(vrk::AnimLayerDriver** slot, vrk::Creature* creature, AICore* core, bool wanted,
                             const uint8_t* layerTune);

}  // namespace sp
