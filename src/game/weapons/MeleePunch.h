// The punch: whatever weapon is selected, the melee input swings the weapon
// over, plays a punch and, on the punch's animation event, sweeps a sphere
// along the view: a creature hit takes "Bash" damage and a push, the world
// gets a thud. A flash can pulse the view meanwhile.
#pragma once
#include <cstdint>

#include "game/player/WeaponAction.h"

namespace game {

class PlayerBehavior;

// The flash of the tune's MeleeFlash record (56 bytes: a word, delay,
// duration, fade-in time (0 means 0.1), four values, then the view effect
// descriptor).
struct MeleeFlash {
  static constexpr uint32_t kSize = 56;
  float delay = 0.0f;
  float duration = 0.0f;
  float fadeIn = 0.0f;
  float values[4] = {0, 0, 0, 0};
};

class MeleeAction : public WeaponAction {
 public:
  MeleeAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune);
  void Update() override;
  bool Allows(int32_t type) override;
  void OnAnimationEvent(const vrk::CreatureMessage& message) override;
  bool OnLayerFinished(const vrk::Symbol& name, int32_t layer) override;

  bool hasFlash = false;
  MeleeFlash flash;
  float flashDelay = 0.0f;
  float flashFade = 0.0f;
  uint8_t gunoverPlaying = 0;
  uint8_t gunbackPlaying = 0;
  uint8_t punchPlaying = 0;
  uint8_t finished = 0;

 private:
  // The flash's delay has yet to run out (a delay of 0 runs out on the
  // first update).
  bool flashPending_ = false;
  void Strike();
  void UpdateFlash();
};

// Once a frame from the weapons' driver: a melee request starts a strike
// unless the scope view is up or the current action refuses one.
void RequestMelee(PlayerBehavior& player);

}  // namespace game
