// The force field: the shield that absorbs hits (the absorption rule is the
// player's damage response) and the ripples that show on the screen where
// shots were absorbed, five of them shared by every force field.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/biomods/BiomodPowers.h"

namespace game {

struct ShieldRipple {
  uint8_t alive = 0;
  vrk::Vector3 position;
  float screenU = 0.0f, screenV = 0.0f;
  float radius = 0.0f;
  float radiusSquared = 0.0f;
  float size = 0.0f;
  float life = 0.0f;
  float phase = 0.0f;
};
inline constexpr int kShieldRippleCount = 5;
ShieldRipple* GetShieldRipples();

// Ages one ripple by dt (it dies at 0 life).
void AgeRipple(ShieldRipple& ripple, float dt);
// The ripples' grid point function: the displaced point of (u, v).
void RippleGridPoint(const ShieldRipple* ripples, float u, float v, float& outU, float& outV);
// The screen position (0..1) where the game camera sees a point; (0, 0)
// when it does not.
void ProjectToScreen(const vrk::Vector3& point, float& u, float& v);

// The distortion the screen-grid pass draws while the power is on.
const ScreenDistortion& RippleDistortion();

class ForceField : public Biomod {
 public:
  ForceField(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
  ~ForceField() override;
  vrk::Symbol GetName() const override;
  void OnActiveChanged(bool on, const PlayerTune* tune, bool releaseLoop, bool silent, bool unchanged) override;
  void Update(const PlayerTune* tune, PlayerData* data, vrk::Creature* player, float dt) override;
  bool PlayActivationAnimation() override;

  // A ripple at a world point, its size by the absorbed amount: the first
  // free record, or the one with least life left.
  static void StartRipple(const vrk::Vector3& position, float strength);

  int32_t drawSlot = -1;

 private:
  ScreenSequence sequence_;
};

}  // namespace game
