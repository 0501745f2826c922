// Vision: the world in vision mode while it is on (vision-only objects
// appear), with a light carried in front of the view.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Vector.h"
#include "game/biomods/BiomodPowers.h"

namespace vrk {
class ScenePointLight;
}

namespace game {

// The light vision carries: a point light of the tune's colour reaching
// the tune's range, lit into the world's cells at a point.
class VisionLight {
 public:
  VisionLight();
  ~VisionLight();
  VisionLight(const VisionLight&) = delete;
  VisionLight& operator=(const VisionLight&) = delete;

  // Lights it at the point (moving it there when already lit).
  void LightAt(const vrk::Vector4& position, const vrk::Vector4& colour, float range);
  void PutOut();
  bool IsLit() const { return added_; }
  const vrk::ScenePointLight* GetLight() const { return light_.Get(); }

 private:
  vrk::RefPtr<vrk::ScenePointLight> light_;
  bool added_ = false;
};

class Vision : public Biomod {
 public:
  Vision(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
  ~Vision() override;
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
  VisionLight light;

 private:
  void PlaceLight();
};

}  // namespace game
