#include "game/player/PlayerTint.h"

#include <algorithm>

namespace game {

namespace {

vrk::Vector4 Scaled(const vrk::Vector4& c, float k) { return vrk::Vector4(c.x * k, c.y * k, c.z * k, c.w * k); }

}  // namespace

void StartColourPulse(ColourPulse& pulse, float duration, const vrk::Vector4& colour) {
  pulse.duration = std::max(duration, 0.0f);
  pulse.colour = colour;
  pulse.elapsed = 0.0f;
  pulse.active = 1;
}

void UpdateColourPulse(ColourPulse& pulse, float dt) {
  if (!pulse.active) return;
  pulse.elapsed += dt;
  if (pulse.elapsed > pulse.duration) pulse.active = 0;
}

vrk::Vector4 ColourPulseValue(const ColourPulse& pulse) {
  if (!pulse.active || pulse.duration == 0.0f) return vrk::Vector4();
  return Scaled(pulse.colour, 1.0f - pulse.elapsed / pulse.duration);
}

void HoldTint(HoldFadeTint& tint, const vrk::Vector4& colour) {
  tint.mode = HoldFadeTint::kHold;
  tint.colour = colour;
}

void FadeTint(HoldFadeTint& tint, float duration) {
  tint.mode = HoldFadeTint::kFading;
  tint.fadeDuration = duration;
  tint.elapsed = 0.0f;
}

void UpdateHoldFade(HoldFadeTint& tint, float dt) {
  if (tint.mode != HoldFadeTint::kFading) return;
  tint.elapsed += dt;
  if (tint.elapsed > tint.fadeDuration) tint.mode = HoldFadeTint::kOff;
}

vrk::Vector4 HoldFadeValue(const HoldFadeTint& tint) {
  if (tint.mode == HoldFadeTint::kHold) return tint.colour;
  if (tint.mode == HoldFadeTint::kFading && tint.fadeDuration != 0.0f) {
    return Scaled(tint.colour, 1.0f - tint.elapsed / tint.fadeDuration);
  }
  return vrk::Vector4();
}

bool UpdateTintRecords(PlayerTintRecords& tint, float dt) {
  UpdateColourPulse(tint.shotPulse, dt);
  UpdateColourPulse(tint.biomodFlash, dt);
  UpdateHoldFade(tint.biomodTint, dt);
  UpdateColourPulse(tint.meleePulse, dt);
  const vrk::Vector4 parts[] = {ColourPulseValue(tint.shotPulse), ColourPulseValue(tint.biomodFlash),
                                HoldFadeValue(tint.biomodTint), ColourPulseValue(tint.meleePulse)};
  vrk::Vector4 sum;
  for (const vrk::Vector4& p : parts) sum = vrk::Vector4(sum.x + p.x, sum.y + p.y, sum.z + p.z, sum.w + p.w);
  sum = vrk::Vector4(std::clamp(sum.x, 0.0f, 2.0f), std::clamp(sum.y, 0.0f, 2.0f), std::clamp(sum.z, 0.0f, 2.0f),
                     std::clamp(sum.w, 0.0f, 2.0f));
  const vrk::Vector4& old = tint.tintColour;
  if (sum.x == old.x && sum.y == old.y && sum.z == old.z && sum.w == old.w) return false;
  tint.tintColour = sum;
  return true;
}

}  // namespace game
