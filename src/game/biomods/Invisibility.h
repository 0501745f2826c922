// Invisibility: the cloaked look, the cloak's screen distortion that
// follows the player's motion, and the player's body left out of the
// collision category that sight and aim look for.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/biomods/BiomodPowers.h"

namespace game {

// The cloak's state, shared by every invisibility object and kept across
// frames: the tracked point, the distortion centre (u, v), the signed
// strength and the hole scale.
struct CloakState {
  vrk::Vector3 tracked;
  float centreU = 0.5f, centreV = 0.5f;
  float strength = 0.1f;
  float holeScale = 1.0f;
};
CloakState& GetCloakState();

// One frame of the cloak's tracking: the point 50 ahead of the player at
// `position`, turned by `yaw`, against the last one.
void TrackCloak(CloakState& cloak, const vrk::Vector3& position, float yaw);
// The cloak's grid point function: the displaced point of (u, v) at time t.
void CloakGridPoint(const CloakState& cloak, float u, float v, float t, float& outU, float& outV);

// The distortion the screen-grid pass draws while the power is on.
const ScreenDistortion& CloakDistortion();

class Invisibility : public Biomod {
 public:
  Invisibility(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
  ~Invisibility() override;
  vrk::Symbol GetName() const override;
  void OnActiveChanged(bool on, const PlayerTune* tune, bool releaseLoop, bool silent, bool unchanged) override;
  void Update(const PlayerTune* tune, PlayerData* data, vrk::Creature* player, float dt) override;
  bool PlayActivationAnimation() override;

  // Look 1 cloaks the player creature's model and the first-person view
  // model; look 0 restores them; any other look does nothing.
  static void SetCloakedLook(int32_t look, vrk::Creature* player, PlayerData* data);

  int32_t drawSlot = -1;

 private:
  ScreenSequence sequence_;
};

}  // namespace game
