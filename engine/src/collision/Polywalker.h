// The polywalker: a foot point that walks across the faces of static solid
// geometry the way a walking body would. It stands on a face, slides along
// it towards a direction, crosses into neighbouring faces, steps up or down
// small ledges, and stops at walls or where a body of its preset shape
// (collision/PresetShapes.h) would not fit. The path planner asks it
// whether a straight walk is possible; gameplay code moves objects along
// the ground with it. It never walks on spheres, and it never walks off a
// face without either finding the next ground or stopping there.
#pragma once
#include <cstdint>

#include "collision/Overlap.h"
#include "foundation/Containers.h"
#include "foundation/Vector.h"

namespace vrk {

class Collideable;
class ProbeAccelerator;

// One point of a walk.
struct Waypoint {
  static constexpr uint32_t kOrdinary = 0;
  static constexpr uint32_t kStep = 1;   // the walker stepped up or down to another face here
  static constexpr uint32_t kFinal = 2;

  Vector3 position;
  uint32_t kind = kOrdinary;
};

// A walk's waypoints in walking order.
using WalkPathList = List<Waypoint>;

// What a walker leaves out of and passes to its queries, what it collides
// with, and the body it carries.
struct PolywalkerParams {
  Collideable* ignore = nullptr;
  ProbeAccelerator* probe = nullptr;
  uint32_t mask = 0;
  int32_t shapeKind = 0;
};

// Face geometry. Corners are counter-clockwise about the face's normal, so
// edge k runs from corner k to corner k + 1 and (edge x normal) points out
// of the face; edge k's bit is 1 << k.
//
// Whether a face is tilted less than 35 degrees from horizontal.
bool IsWalkable(const WorldFace& face);
// Moves the point onto the face's plane and returns the edges it lies on or
// beyond (bits); a point beyond two edges goes to their shared corner, a
// point beyond one onto that edge's segment.
uint32_t ClampPointToFace(Vector3& point, const WorldFace& face);
// The end of a slide from start along unit direction d over distance,
// stopping at the first edge it reaches; edges receives where it ends (the
// start's edges when it pushes straight out through one of them).
Vector3 SlideOnFace(const Vector3& start, const Vector3& d, const WorldFace& face, float distance, uint32_t& edges);
// d along the plane of normal n, of unit length; false for a zero or
// non-finite d and for one too steep to the plane (|cos| > 0.99).
bool SlideDirection(const Vector3& d, const Vector3& n, Vector3& out);

class Polywalker {
 public:
  static constexpr uint8_t kNotOnGround = 0;
  static constexpr uint8_t kOnGround = 1;
  // Every ground search looks for static solid geometry only.
  static constexpr uint32_t kStaticMask = 0x10000000;
  // Ground is searched this far above and below a point.
  static constexpr float kGroundReach = 12.0f;
  // Steps of a walk, and face crossings of one step.
  static constexpr int32_t kMaxSteps = 31;

  // Step codes.
  static constexpr int32_t kStepDone = 0;
  static constexpr int32_t kStepEdgeBlocked = 1;  // no ground across an edge
  static constexpr int32_t kStepObstacle = 2;     // the look-ahead met something not walkable
  static constexpr int32_t kStepBodyBlocked = 3;  // the body would hit something
  static constexpr int32_t kStepStuck = 4;        // no way along the face, or too many crossings

  Polywalker() = default;
  ~Polywalker() { state_ = kNotOnGround; }

  void Reset() { state_ = kNotOnGround; }
  // Stands the walker on the ground below position: no static face within
  // kGroundReach above or below, a face too steep or a body that would be
  // embedded there leave it not on ground. Returns the state.
  uint8_t Place(const PolywalkerParams& params, const Vector3& position);
  void SetMask(uint32_t mask) { mask_ = mask; }
  void GetGroundNormal(Vector3& out) const { out = face_.normal; }

  // Walks from where the walker stands; out and the result are where it
  // ends. A walker not on ground stays.
  Vector3 Walk(Vector3& out, const Vector3& direction, float distance);
  // The same, recording the waypoints in path. With stop set the walk ends
  // at the first obstacle instead of turning along it.
  void WalkPath(Vector3& out, const Vector3& direction, WalkPathList& path, float distance, bool stop);

  // The face below position within kGroundReach: the face and the point
  // hit; false (nothing changed) when the segment meets no face.
  static bool FindGround(Vector3& position, WorldFace& face, const Collideable* ignore, ProbeAccelerator* probe,
                         uint32_t mask);

  uint8_t GetState() const { return state_; }
  const Vector3& GetPosition() const { return position_; }
  const WorldFace& GetFace() const { return face_; }

 private:
  int32_t Step(const Vector3& direction, float& remaining, Vector3& obstacle, WalkPathList& path);
  bool CrossEdge(uint32_t edge, const Vector3& d, Vector3& position, WorldFace& face) const;
  bool FindGroundBeyondEdge(uint32_t edges, const Vector3& d, Vector3& position, WorldFace& face) const;
  bool StepUpOrDown(int32_t code, const Vector3& obstacle, float& remaining);
  bool TurnAlongObstacles(Vector3& direction, const List<Vector3>& normals) const;

  uint8_t state_ = kNotOnGround;
  WorldFace face_;
  Vector3 position_;
  Collideable* ignore_ = nullptr;
  ProbeAccelerator* probe_ = nullptr;
  uint32_t mask_ = 0;
  uint32_t staticMask_ = kStaticMask;
  int32_t shapeKind_ = 0;
};

}  // namespace vrk
