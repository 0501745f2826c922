// The colour tint of the player model: four records whose values are
// summed each end of tick. Colour pulses fade from their colour to nothing
// over their duration; the hold-and-fade record holds a colour until told
// to fade it out.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace game {

struct ColourPulse {
  float duration = 0.0f;
  vrk::Vector4 colour;
  float elapsed = 0.0f;
  uint8_t active = 0;
};

struct HoldFadeTint {
  enum Mode : int32_t { kOff = 0, kHold = 1, kFading = 2 };
  int32_t mode = kOff;
  float fadeDuration = 0.0f;
  vrk::Vector4 colour;
  float elapsed = 0.0f;
};

// The player's four tint records, in order: every shot, the biomod
// activation flash, the biomod-on tint, the melee hit.
struct PlayerTintRecords {
  ColourPulse shotPulse;
  ColourPulse biomodFlash;
  HoldFadeTint biomodTint;
  ColourPulse meleePulse;
  // The sum last applied to the model.
  vrk::Vector4 tintColour;
};

// A negative duration counts as 0 (the pulse shows nothing).
void StartColourPulse(ColourPulse& pulse, float duration, const vrk::Vector4& colour);
void UpdateColourPulse(ColourPulse& pulse, float dt);
vrk::Vector4 ColourPulseValue(const ColourPulse& pulse);
void HoldTint(HoldFadeTint& tint, const vrk::Vector4& colour);
void FadeTint(HoldFadeTint& tint, float duration);
void UpdateHoldFade(HoldFadeTint& tint, float dt);
vrk::Vector4 HoldFadeValue(const HoldFadeTint& tint);
// Advances the four records and sums them, each channel clamped into
// [0, 2]; true when the sum differs from tintColour (which then takes it).
bool UpdateTintRecords(PlayerTintRecords& tint, float dt);

}  // namespace game
