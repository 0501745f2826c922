// How a moving instance answers an impact: every impact of the frame adds a
// constraint plane to the instance's slots, and its linear velocity becomes
// the velocity nearest to it that meets all of the frame's constraints. An
// instance wedged between opposing planes, or one that gathers more
// constraints than it has slots, stops.
//
// Also the walk across the faces of a collision model: the neighbour of a
// face across one of its edges.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {

class CollisionInstance;
class CollisionModel;
struct CFace;
struct CollisionConstraint;
struct CollisionSummary;
struct WorldFace;

// A velocity v meets the plane when v . normal + d >= 0.
struct VelocityPlane {
  Vector3 normal;
  float d = 0.0f;
};

// Where two planes meet: a point and a unit direction.
struct PlaneLine {
  Vector3 point;
  Vector3 direction;
};

// The most planes SolveVelocity looks at.
inline constexpr int32_t kMaxSolvedPlanes = 9;

// The speeds at which a and b approach each other along n; both 0 unless b
// moves, or when they draw apart or move the same way.
void ComputeApproachSpeeds(const CollisionInstance* a, const CollisionInstance* b, const Vector3& n, float& speedA,
                           float& speedB);
// a struck b along n: a's response to its approach speed.
void RespondToImpact(CollisionInstance* a, const CollisionInstance* b, const CollisionSummary& summary,
                     const Vector3& n);
// Both respond, a along n with valueA, and b (when it moves) along -n with
// valueB.
void RespondToImpactPair(CollisionInstance* a, CollisionInstance* b, const Vector3& n, float valueA, float valueB);
// Nothing for an instance at rest; an instance with a user word stops;
// any other takes the default response.
void ApplyResponse(CollisionInstance* x, const Vector3& n, float a, float b);
// Adds the constraint and resolves the instance's velocities against all
// of the frame's.
void DefaultResponse(CollisionInstance* x, const Vector3& n, float a, float b);
// The frame's constraint {n, a, b}: a slot with the same normal keeps the
// smaller a + b; false (the instance put to rest) when the slots are full.
bool AddConstraint(CollisionInstance* x, const Vector3& n, float a, float b);
// v and w resolved against count constraint slots.
void ResolveConstraints(Vector3& v, Vector3& w, const CollisionConstraint* slots, int32_t count);
// The velocity nearest v that meets every plane (of the first
// kMaxSolvedPlanes); zero when none does or two planes face each other.
Vector3 SolveVelocity(const Vector3& v, const VelocityPlane* planes, int32_t count);
// False for parallel planes.
bool PlaneIntersectionLine(const VelocityPlane& p, const VelocityPlane& q, PlaneLine& line);

// The face of model that shares edge (corner edge to corner edge + 1 mod 3)
// of face, the first in the model's order, and the index of that edge in
// it; null (outEdge -1) when there is none or face is not one of model's.
const CFace* FindAdjacentModelFace(const CollisionModel& model, const CFace* face, int32_t edge, int32_t& outEdge);
// The same walk in the world: the neighbour of a world face across its edge,
// found in the model of the owner's instance that holds the face (the
// primary first), placed by that instance's matrix. False (outEdge -1) when
// there is none or no instance of the owner holds the face.
bool FindAdjacentFace(const WorldFace& face, int32_t edge, WorldFace& out, int32_t& outEdge);

}  // namespace vrk
