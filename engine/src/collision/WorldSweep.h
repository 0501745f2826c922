// World sweep queries: a sphere (or a point, radius 0) moved along a
// straight displacement through the collision world, reporting where it
// first touches something or every place it touches. The static instance
// trees are walked first, then the pairs the broadphase keeps for a probe;
// each candidate instance is swept by the narrow phase in its own frame.
// Results come back as collision summaries in world space.
//
// Common arguments: ignore skips the instances owned by that collideable
// (null skips none); probe may be null (the system's default probe is
// used); mask is ANDed with an instance's category (zero skips it); flags
// are the query's class flags (2 solid, 4 and 8 further classes; 0 finds
// nothing). The queries find nothing without a collision system and are
// not re-entrant (they share a walk stack and move the probe).
#pragma once
#include <cstdint>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/NarrowPhase.h"
#include "collision/Overlap.h"
#include "collision/SweepAndPrune.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

class ProbeAccelerator;

// What a query struck, in world space.
struct CollisionSummary {
  // Feature kinds.
  static constexpr uint32_t kFace = 0;
  static constexpr uint32_t kSphere = 1;
  static constexpr uint32_t kOther = 2;

  console::Ptr32<Collideable> owner;  // of the instance hit; null for a miss
  Matrix matrix;                      // of the instance hit
  uint16_t boneId = 0;
  uint16_t secondId = 0;
  Vector3 normal;
  float t = 0.0f;
  uint32_t featureKind = kOther;
  WorldFace face;             // a face contact
  CollisionContact contact;   // a sphere contact: world centre, radius, tag
  uint32_t classFlags = 0;    // the sphere's flags, else the model's class union
  console::Ptr32<const CollisionMaterial> material;
  console::Ptr32<const CollisionPartProperties> properties;

  // Fills the summary from one side of a hit (side B when side is not 0);
  // with addMotion the instance's linear velocity times t moves the
  // feature.
  void Fill(const CollisionHit& hit, int side, bool addMotion);
  // Fills this summary and the next one from one hit: this one for side B
  // when side is 1, else side A; the next for the other side.
  void FillPair(const CollisionHit& hit, int side);
};

// Two summaries of one contact or impact: the owner's side first, then the
// other side.
struct CollisionSummaryPair {
  CollisionSummary summary[2];

  const CollisionSummary& Own() const { return summary[0]; }
  const CollisionSummary& Other() const { return summary[1]; }
};

// The box around the segment a..b grown by r (at least 0.01).
AxisBox SweepBox(const Vector3& a, const Vector3& b, float r);

// Sweeps the sphere (radius, 0 for a point) from start along displacement
// x t through one instance's model, in its frame. In modes 0 and 1 hits'
// first record holds the best hit so far and is replaced by an earlier
// one; in mode 2 the instance's hits are appended. Entries written here
// name the instance as side B and carry world normals. True when the
// instance was hit or touched.
bool SweepInstance(const Vector3& start, const Vector3& displacement, uint32_t modeWord, CollisionInstance& instance,
                   Array<CollisionHit>& hits, const CollisionQuery& query, float radius, float t);

// The query core behind the world sweeps: the static trees, then the
// probe's broadphase pairs. Modes 0 and 1 fill the summary (when given)
// from the best hit, or set its owner to null on a miss; mode 2 appends a
// summary per hit to results and sorts the whole array by t. On a hit end
// becomes start + displacement x t (t stays 1 in mode 2).
bool QueryCollisionWorld(const Vector3& start, const Vector3& displacement, Vector3& end, const Collideable* ignore,
                         ProbeAccelerator* probe, CollisionSummary* summary, uint32_t mask, const CollisionQuery& query,
                         Array<CollisionSummary>* results, float radius);

// The nearest hit of a sphere moved from start to end; on a hit end moves
// to where it stops, on a miss end stays and the summary's owner is null.
bool CollideSphereAndWorld(const Vector3& start, Vector3& end, float radius, const Collideable* ignore,
                           ProbeAccelerator* probe, CollisionSummary* summary, uint32_t mask, uint32_t flags);
// As above with the displacement given; result is written only on a hit.
bool CollideSphereAndWorld(const Vector3& start, const Vector3& displacement, Vector3& result, float radius,
                           const Collideable* ignore, ProbeAccelerator* probe, CollisionSummary* summary,
                           uint32_t mask, uint32_t flags);
// Every hit appended to results, then the whole array sorted by t; on a hit
// end is rewritten as start + displacement.
bool CollideSphereAndWorld(const Vector3& start, Vector3& end, float radius, const Collideable* ignore,
                           ProbeAccelerator* probe, Array<CollisionSummary>& results, uint32_t mask, uint32_t flags);
// The nearest hit of a point (radius 0) moved from start to end; end and
// the summary as for the sphere.
bool CollideLineSegmentAndWorld(const Vector3& start, Vector3& end, const Collideable* ignore, ProbeAccelerator* probe,
                                CollisionSummary* summary, uint32_t mask, uint32_t flags);
// A point (radius 0) with the displacement given.
bool CollideLineSegmentAndWorld(const Vector3& start, const Vector3& displacement, Vector3& result,
                                const Collideable* ignore, ProbeAccelerator* probe, CollisionSummary* summary,
                                uint32_t mask, uint32_t flags);
// Any hit of the segment start..end: the first one found, which need not
// be the nearest; end moves there.
bool IntersectLineSegmentAndWorld(const Vector3& start, Vector3& end, ProbeAccelerator* probe, uint32_t mask,
                                  uint32_t flags);
// The nearest hit of the sphere against every instance of one collideable
// (solid geometry).
bool CollideSphereAndCollideable(const Vector3& start, Vector3& end, float radius, Collideable* collideable,
                                 CollisionSummary* summary);
// Every sphere of the model (the first of its chain), turned by the Euler
// angles and placed at offset, swept along displacement through solid
// world geometry; move receives the motion of the sphere that moved least
// and the summary (when given) its hit.
bool CollideModelAndWorld(const Vector3& offset, const Vector3& displacement, Vector3& move, const Vector3& orientation,
                          const CollisionModel* model, const Collideable* ignore, ProbeAccelerator* probe,
                          CollisionSummary* summary, uint32_t mask);
// Every sphere of the model placed by matrix at start, moved to end,
// against the instances of one collideable whose category meets mask; end
// moves to where the first model stops.
bool CollideModelAndObject(const Vector3& start, Vector3& end, const Matrix& matrix, const CollisionModel* model,
                           Collideable* collideable, uint32_t mask);

}  // namespace vrk
