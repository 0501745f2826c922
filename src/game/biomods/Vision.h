// Vision: the world in vision mode while it is on (vision-only objects
// appear), with a light carried in front of the view.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/biomods/BiomodPowers.h"

namespace game {

class Vision : public Biomod {
 public:
  Vision(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
  vrk::Symbol GetName() const override;
  void OnActiveChanged(bool on, const PlayerTune* tune, bool releaseLoop, bool silent, bool unchanged) override;
  void Update(const PlayerTune* tune, PlayerData* data, vrk::Creature* player, float dt) override;
  bool PlayActivationAnimation() override;

  // kind 2 or 3: the vision mode; 1: the light; 0: only the colour reset.
  void SetVisionState(bool on, int32_t kind);

  // 0 none, 2 vision mode on.
  int32_t visionMode = 0;
  vrk::Vector4 lightPosition;
  uint8_t lightOn = 0;
};

}  // namespace game
