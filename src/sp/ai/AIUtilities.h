// Small routines the AI behaviours share: a creature's position, name and
// presence, the distance between points, the nearest planner node, turning
// a creature towards a point, finding a free place to stand near a point,
// switching a creature's collision on and off, giving a body a simple
// sphere collision for ballistic flight, and spreading periodic work over
// time.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
class ProbeAccelerator;
}
class PlanNodeDatabase;

namespace sp {

class SenseResult;

// The creature's position (x, y, z of its world position).
vrk::Vector3 PositionOf(const vrk::Creature* creature);
// The squared and the plain distance between two points (x, y, z).
float SquaredDistance(const vrk::Vector3& a, const vrk::Vector3& b);
float Distance(const vrk::Vector3& a, const vrk::Vector3& b);

// The creature's name for the log; none's text for no creature.
const char* NameOf(const vrk::Creature* creature, const char* none = "?");
// The creature is there to deal with: not null, born, in the world, not on
// its way out, none of the state bits 0x1C.
bool Live(const vrk::Creature* creature);

// The node of the body kind nearest to the point within radius, reserved
// or not; -1 when there is none.
int16_t NearestNode(const PlanNodeDatabase& db, const vrk::Vector3& at, int32_t bodyKind, float radius);

// Turns the creature's heading towards the point by at most rate x step;
// the absolute angle turned.
float TurnTowardsPoint(vrk::Creature* creature, const vrk::Vector3& point, float step, float rate);

// Tries to find a place near position where the standing-room query
// succeeds (flags 0x1040): the position itself, else rings of 15 to 75
// units around the ground below it (8 directions each) that a line from
// that ground point reaches unobstructed. The position moves there; false
// (the position left at the last candidate tried) when none is free.
bool FindStandingSpot(SenseResult& result, const vrk::Creature* creature, vrk::ProbeAccelerator* probe,
                      vrk::Vector3& position, int32_t shapeKind);

// The creature's collision words: the category 0x180022 and, of the mask,
// only the bits 0x200800; enabling also sets 0x1040.
void EnableCreatureCollision(vrk::Creature* creature);
void DisableCreatureCollision(vrk::Creature* creature);

// The bone spheres of a ballistic body: a bone name and two spheres
// {radius, point} bound to it.
struct BallisticSpheres {
  const char* bone = nullptr;
  float radiusA = 0.0f;
  vrk::Vector3 pointA;
  float radiusB = 0.0f;
  vrk::Vector3 pointB;
};
// Gives the creature a simple collision of spheres (radius 15 at height 25,
// and the record's two when its skeleton has the bone), built once and
// kept with the creature, in place of its collision.
void SetUpBallisticCollision(vrk::Creature* creature, const BallisticSpheres& spheres);

// A randomised period: between 0.5 and 1.49 times period.
float JitterTime(float period);

}  // namespace sp
