// The narrow phase: when, during a motion, a moving sphere (or a segment,
// radius 0) first touches the faces and spheres of one collision model.
// Everything is in the model's local frame. Times are in the units of the
// caller's best time: the world queries pass the whole motion with best 1
// (times are fractions), a pair test passes a velocity with best = the time
// left (times are seconds).
#pragma once
#include <cstdint>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Vector.h"

namespace vrk {

// What a query looks for and how many answers it wants.
struct CollisionQuery {
  static constexpr uint32_t kAnyHit = 0;      // stop at the first hit found
  static constexpr uint32_t kNearestHit = 1;  // the earliest hit, in the first record
  static constexpr uint32_t kAllHits = 2;     // every hit appended
  // Class flags.
  static constexpr uint32_t kSolid = 0x2;       // impacts with class bit 0
  static constexpr uint32_t kTouchClasses = 0x4;  // touches with class bits 1 to 3
  static constexpr uint32_t kNoSpheres = 0x10;  // the model's spheres are skipped

  uint32_t classFlags = 0;
  uint32_t mode = kAnyHit;
  uint8_t classCheck = 0;  // classes come from the query's flags, not the mode word
};

// One contact: its time, its normal (from the feature towards the moving
// sphere), and on each side the feature touched.
struct CollisionHit {
  // Contact kinds.
  static constexpr uint32_t kSegmentFace = 0;
  static constexpr uint32_t kSphereFace = 1;  // also at a face's edges and corners
  static constexpr uint32_t kSphereSphere = 4;
  static constexpr uint32_t kResting = 5;
  // Feature kinds.
  static constexpr uint32_t kFace = 0;
  static constexpr uint32_t kSphere = 1;

  float t = 3.4028235e38f;
  console::Ptr32<CollisionInstance> a;
  console::Ptr32<CollisionInstance> b;
  Vector3 normal;
  uint32_t contactKind = 0;
  uint32_t featureKindA = 0;
  console::Ptr32<const void> featureA;
  uint32_t featureKindB = 0;
  console::Ptr32<const void> featureB;  // the tested model's face or sphere
  float coefficientA = 0.0f;
  float coefficientB = 0.0f;
};

// One sweep through one model.
struct SweepRecord {
  Vector3 start;
  Vector3 displacement;  // per unit of best time
  float radius = 0.0f;   // 0: a segment
  uint32_t modeWord = 0;  // the moving side's classes
  CollisionQuery query;
  uint32_t faceClass = 0;  // of the tested model
};

// The traversal stack's size: trees deeper than this are cut off there
// (reported).
inline constexpr int32_t kNarrowPhaseStackSize = 1000;

// Sweeps the record through a model's tree (root, may be null) and spheres.
// Impacts in mode kAllHits are appended to hits; in the other modes they
// shorten best and overwrite hits' first record (added when hits is empty),
// and kAnyHit stops at the first. Touches are appended to contacts in every
// mode. True when an impact was recorded.
bool SweepModel(const SweepRecord& record, const CollisionNode* root, const CollisionContact* spheres,
                int32_t sphereCount, Array<CollisionHit>& hits, Array<CollisionHit>& contacts, float& best);

// A sphere of radius r from start along displacement x best against a
// sphere: the hit (kind kSphereSphere, time in best's units) when it enters
// it within best, or starts inside it by less than 0.1 (time 0).
bool SweepSphereSphere(const Vector3& start, const Vector3& displacement, float radius,
                       const CollisionContact& sphere, float best, CollisionHit& hit);

// Two instances that may meet within the remaining time T (seconds): the
// earliest impact of a's spheres against b's model and of b's spheres
// against a's faces, with the instances, features and normal named in the
// caller's order (the normal points towards a) and both sides' response
// coefficients. Touches are appended to contacts. Times are seconds,
// 0 .. T. A pair where neither side rotates is swept once; otherwise the
// time is refined by sweeping shorter spans, and a pair that keeps hitting
// earlier after five of them is reported as a resting contact at time 0.
bool TestPair(CollisionInstance& a, CollisionInstance& b, CollisionHit& hit, Array<CollisionHit>& contacts,
              const CollisionQuery& query, float T);
// One sweep of the pair over T, as TestPair without the refinement.
bool SweepPair(CollisionInstance& a, CollisionInstance& b, CollisionHit& hit, Array<CollisionHit>& contacts,
               const CollisionQuery& query, float T);

// Whether a sphere of radius r (0: a segment) moved from start by delta,
// both in the model's frame, strikes the model's faces or spheres of the
// query's classes (flags as for the world sweeps; 2 is solid). A null
// model is never struck.
bool SweepSphereAgainstModel(const CollisionModel* model, const Vector3& start, const Vector3& delta, float radius,
                             uint32_t flags = CollisionQuery::kSolid);

// Where the segment start..end enters a sphere: the entry point, or the
// start when it lies inside by less than 0.1. False when it misses or
// starts deeper inside.
bool IntersectSegmentSphere(const Vector3& start, const Vector3& end, const Vector3& centre, float radius,
                            Vector3& point);

}  // namespace vrk
