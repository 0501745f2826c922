// Static overlap tests: whether a sphere placed somewhere already reaches
// into a face, a sphere, a model or a collision instance, and whether two
// placed models overlap. They answer "is it inside" where the sweeps of
// the narrow phase answer "where does it stop". Two geometry helpers for
// other code sit beside them.
#pragma once
#include <cstdint>

#include "collision/CollisionModel.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

class Collideable;
class CollisionInstance;
class ProbeAccelerator;

// A face placed in the world: its corners and unit normal in world space,
// the face record and the owner of the instance it belongs to.
struct WorldFace {
  Vector3 corner[3];
  Vector3 normal;
  console::Ptr32<const CFace> face;
  console::Ptr32<Collideable> owner;
};

// The face's corners and the unit normal of (p1 - p0) x (p2 - p0), all
// placed by matrix.
void MakeWorldFace(WorldFace& out, const CFace& face, const Matrix& matrix, Collideable* owner);

// The distance from c to the infinite line through a and b (|c - a| when
// a and b are the same point).
float PointLineDistance(const Vector3& c, const Vector3& a, const Vector3& b);
// Whether the sphere (c, r) reaches the segment a..b (touching counts).
bool SphereOverlapsSegment(const Vector3& c, const Vector3& a, const Vector3& b, float r);
// Whether the sphere (c, r) reaches the triangle p0 p1 p2 of unit normal n
// and plane constant d (n . p + d = 0 on the plane).
bool SphereOverlapsFace(const Vector3& c, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                        const Vector3& n, float r, float d);
// Whether the sphere (c, r) reaches strictly into the sphere record.
bool SphereOverlapsSphere(const Vector3& c, float r, const CollisionContact& sphere);

// Whether the sphere (c, r), given in the model's frame, overlaps a face
// or a sphere of the model (null: nothing).
bool SphereOverlapsModel(const Vector3& c, const CollisionModel* model, float r);
// Whether the point c, given in the model's frame, lies inside the closed
// surface of the model's faces (an odd number of crossings along a ray).
bool PointInsideModel(const Vector3& c, const CollisionModel* model);
// Whether the sphere (c, r) in world space overlaps the instance's model.
// With faces, every overlapping face is appended to it as a world face
// (a sphere overlap answers true and appends nothing).
bool SphereOverlapsInstance(const Vector3& c, const CollisionInstance& instance, float r,
                            Array<WorldFace>* faces = nullptr);
// Whether model A placed by matrix overlaps instance B: A's spheres against
// B's spheres and faces, and B's spheres against A's faces. Faces are never
// tested against faces.
bool ModelOverlapsInstance(const Matrix& matrix, const CollisionModel* model, const CollisionInstance& instance);

// The world embedding queries. ignore, probe and mask mean what they mean
// for the world sweeps (collision/WorldSweep.h); only instances whose model
// is solid (class union bit 0) count, and nothing without a collision
// system.
//
// Whether the sphere overlaps any candidate: the probe's broadphase pairs,
// then the static trees.
bool IsSphereEmbeddedInWorld(const Vector3& centre, float radius, const Collideable* ignore, ProbeAccelerator* probe,
                             uint32_t mask);
// As above, testing every candidate and appending every overlapping face.
bool IsSphereEmbeddedInWorldCollect(const Vector3& centre, Array<WorldFace>& faces, const Collideable* ignore,
                                    ProbeAccelerator* probe, uint32_t mask, float radius);
// Whether a solid sphere of the model (the first of its chain), placed by
// matrix, is embedded in the world.
bool IsModelEmbeddedInWorld(const Matrix& matrix, const CollisionModel* model, const Collideable* ignore,
                            ProbeAccelerator* probe, uint32_t mask);
// Whether the placed model overlaps a candidate of the broadphase (the
// static trees are not consulted). With owners, every overlapping owner is
// added once.
bool QueryObjectAgainstWorld(const Matrix& matrix, const CollisionModel* model, const Collideable* ignore,
                             ProbeAccelerator* probe, uint32_t mask, Array<console::Ptr32<Collideable>>* owners = nullptr);
// Whether an instance of a and an instance of b whose words meet overlap.
bool ObjectsOverlap(const Collideable* a, const Collideable* b);

// The nearest solid world surface within radius of centre: the closest
// point of the nearest face and that face's unit normal. ignore and mask
// mean what they mean for the embedding queries; false (out untouched)
// when no face lies within the radius.
struct NearestSurface {
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
  console::Ptr32<Collideable> owner;
};
bool FindNearestWorldSurface(const Vector3& centre, float radius, NearestSurface& out, const Collideable* ignore,
                             uint32_t mask);

// The point of the triangle p0 p1 p2 closest to p.
Vector3& ClosestPointOnTriangle(Vector3& out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                const Vector3& p);
// The point of the segment a..b closest to p.
Vector3& ClosestPointOnSegment(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p);
// Where the line from q (inside the box, not checked) towards e leaves the
// box min..max; the point may lie beyond e. Always true.
bool SegmentExitFromBox(const Vector3& e, const Vector3& q, const Vector3& min, const Vector3& max, Vector3& out);

}  // namespace vrk
