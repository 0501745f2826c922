// Impact effects of a hit: a damage type and a per-damage-type table turned
// into effects at the hit. The effects themselves are started by the
// impact-effect player the effect system installs; without one nothing
// plays (the choice of row and frame is still made, and reported to it).
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "game/objects/DamageTypes.h"

namespace vrk {
class Creature;
}

namespace game {

// Starts the effect words of an impact row.
class ImpactEffectPlayer {
 public:
  virtual ~ImpactEffectPlayer() = default;
  // List A: effects started at a world position.
  virtual void PlayAtPosition(const uint32_t* effects, int32_t count, const vrk::Vector3& position) = 0;
  // List B: effects started with a frame, attached to the creature.
  virtual void PlayWithFrame(const uint32_t* effects, int32_t count, const vrk::Matrix& frame,
                             vrk::Creature* creature) = 0;
};

// Installs the player (null removes it).
void SetImpactEffectPlayer(ImpactEffectPlayer* player);
ImpactEffectPlayer* GetImpactEffectPlayer();

namespace ImpactEffects {

// Selects the row and plays its list A at the creature's position.
void PlayForDamageType(vrk::Creature* creature, int32_t type, const DamageTypeTable* table, float a, float b);
// Selects the row and plays its list B with a frame turning +z towards the
// hit from an origin: the creature's node (node -1 takes one of the row's
// nodes at random), else the origin point given; neither plays nothing.
void PlayForDamageTypeAt(vrk::Creature* creature, int32_t type, int32_t node, const vrk::Vector3& hitPosition,
                         const vrk::Vector3* origin, const DamageTypeTable* table, float a, float b);

}  // namespace ImpactEffects

// The frame of a directed impact: the rotation turning +z onto the
// normalised direction origin -> hit (about the axis (-n.y, n.x, 0) by
// arccos(n.z); the identity when that axis is zero), translated to origin.
void ImpactFrame(vrk::Matrix& out, const vrk::Vector3& origin, const vrk::Vector3& hitPosition);

}  // namespace game
