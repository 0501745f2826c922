// Aim assist and the crosshair target. With the player's first-person
// camera active the view gently follows a hostile creature near the middle
// of the view while the player steers; the crosshair target is what lies
// under the crosshair, classified by the selected weapon and told four
// times a second that it is being aimed at.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

class PlayerBehavior;
class PlayerTune;

// The cone and stickiness of the assist (radians, factors).
struct AimAssistCone {
  float halfAngle = 0.0f;
  float upper = 0.0f;
  float lower = 0.0f;
  float inner = 0.0f;
  float stickinessH = 1.0f;
  float stickinessV = 1.0f;
};
AimAssistCone ReadAimAssistCone(const PlayerTune& tune);

// The correction (yaw, pitch) for a target at offsets (h, v) that appeared
// to move by delta (old offsets - new): none at or beyond the cone's edge,
// the most at or inside the inner angle.
vrk::Vector3 AimAssistCorrection(const AimAssistCone& cone, float h, float v, const vrk::Vector3& delta);

// The point to aim at on a creature: its aim point when it has sense
// points, else its position raised by 40.
vrk::Vector3 AimPointOf(const vrk::Creature& creature);
// The point's horizontal (towards the view's second axis) and vertical
// angular offsets from the view's forward axis.
vrk::Vector3 MeasureAimOffset(const vrk::Matrix& view, const vrk::Vector3& point);

// Process step: chooses the aim target.
void UpdateAimTarget(PlayerBehavior& player);
// End of tick: turns the view after the target.
void ApplyAimAssist(PlayerBehavior& player);
// Process step, after the use target.
void UpdateCrosshairTarget(PlayerBehavior& player);

// The selected weapon's classification of a creature under the crosshair
// (the weapons install it); false when it gives none.
using CrosshairClassifier = bool (*)(PlayerBehavior& player, vrk::Creature* candidate, int32_t& kind);
void SetCrosshairClassifier(CrosshairClassifier classifier);
CrosshairClassifier GetCrosshairClassifier();

}  // namespace game
