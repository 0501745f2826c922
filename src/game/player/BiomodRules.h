// What the player does with its biomods each frame and when hit: the cycle
// and use inputs, the activation gesture (a weapon action of kind 4), the
// charge upkeep, electromagnetic damage and the force field's absorption.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "game/player/WeaponAction.h"

namespace game {

class Biomod;
class PlayerBehavior;
struct DamageInfo;

// The gesture that precedes an activation: "gunover" on layer 1 (or,
// refused, "melee_punch" on layer 2 and the power's gesture); the
// animation event on layer 2 pays the cost and switches the biomod on.
class BiomodActivation : public WeaponAction {
 public:
  BiomodActivation(Biomod* biomod, vrk::Creature* owner, PlayerData* playerData, const PlayerTune* playerTune);
  void Update() override;
  bool Allows(int32_t type) override;
  void OnAnimationEvent(const vrk::CreatureMessage& message) override;
  bool OnLayerFinished(const vrk::Symbol& name, int32_t layer) override;

  Biomod* biomod = nullptr;
  uint8_t gunOverPlaying = 0;
  uint8_t gunBackPlaying = 0;
  uint8_t gesturePlaying = 0;
};

// The player's start: the set reset from the tune (before the loadout).
void ResetBiomods(PlayerBehavior& player);
// The end of the player's start: the set takes its first selection.
void FinishBiomodSetUp(PlayerBehavior& player);
// The per-frame step (process step, after movement).
void ProcessBiomods(PlayerBehavior& player);
// Removes a running activation gesture (the current action of kind 4).
void CancelActivation(PlayerBehavior& player);
// Electromagnetic damage of `amount` (after the general scaling): drains
// the bio-energy and may disable the biomods.
void ApplyElectromagneticDamage(PlayerBehavior& player, float amount);
// The force field's share of a hit while it is on: true when the hit was
// absorbed whole (the reply word is set, a ripple starts); otherwise
// `amount` is what goes on to the health.
bool ApplyForceField(PlayerBehavior& player, DamageInfo& info, float& amount);
// The force field's capacity: absorbs up to capacity; answers the
// absorbed part and lowers amount and charge (0.5 charge, duration 10,
// absorption 4: capacity 20).
float AbsorbByForceField(float& charge, float& amount, float duration, float absorption, bool& broken);

}  // namespace game
