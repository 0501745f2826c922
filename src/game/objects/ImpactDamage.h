// Damage from objects meeting at speed. Each side reports its impact class
// (message 0x70039); the closing speed, in miles per hour, decides what the
// impact does: vehicles crush breakables, hurt each other in proportion to
// the other side's mass and notify player avatars; rubble, physical objects
// and grenades can only break breakables. Each station hurts only what it
// owns.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
}

namespace game {

enum ImpactClass : int32_t {
  kImpactVehicle = 0,
  kImpactObject = 1,  // rubble and physical objects
  kImpactGrenade = 2,
  kImpactAvatar = 3,
  kImpactBreakable = 4,
  kImpactNoCreature = 5,
  kImpactNoAnswer = 6,
};

// 17.6 world units per second make one mile per hour.
float UnitsToMph(float speed);
float MphToUnits(float speed);

// The creature's answer to the impact class query (6 when it does not
// answer; 5 without a creature).
int32_t GetImpactClass(vrk::Creature* creature);
// The mass the creature answers to the physical properties query; the
// largest float (immovable) without a creature or an answer.
float GetObjectMass(vrk::Creature* creature);

// The damage of a meets b (a the moving object) at the closing speed, in
// world units per second, at the contact point.
void CollisionImpactDamage(vrk::Creature* a, vrk::Creature* b, const vrk::Vector3& point, float speed);
// Two vehicles or objects: each takes (share - 15) x 5 of the other side's
// share of the speed above 15 mph, when its owner is this station.
void VehicleImpact(vrk::Creature* a, vrk::Creature* b, const vrk::Vector3& point, float mph);

// The persona of this station that owners answer (message 0xA0001); the
// network game installs it. Without one this station is persona 0, which
// is also what an object without a network owner answers.
using LocalPersonaQuery = int32_t (*)();
void SetLocalPersonaQuery(LocalPersonaQuery query);
LocalPersonaQuery GetLocalPersonaQuery();

}  // namespace game
