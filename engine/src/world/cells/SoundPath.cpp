#include "world/cells/SoundPath.h"

#include <cmath>

#include "foundation/Matrix.h"
#include "world/cells/VolumeShape.h"

namespace vrk {

namespace {

constexpr float kPlaneEpsilon = 1e-3f;  // how near two planes must be to count as one
// The search expands volumes up to this depth from the start volume, so a
// path has at most three links.
constexpr int32_t kMaxDepth = 2;
// Walks back along predecessor links stop after this many steps (a search
// with negative costs may leave a loop of them).
constexpr int kMaxWalk = 64;
// The straightening test looks this far past a box's exit point for the
// next volume, since points on a box face are outside it.
constexpr float kExitStep = 0.01f;

uint32_t g_searchCounter = 0;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }
Vector3 Minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Along(const Vector3& a, const Vector3& d, float t) {
  return Vector3(a.x + d.x * t, a.y + d.y * t, a.z + d.z * t);
}
float Distance(const Vector3& a, const Vector3& b) { return Length(Minus(a, b)); }

// The unit vector of v; (0, 0, 1) for a zero or broken one.
Vector3 Unit(const Vector3& v) {
  const float len = Length(v);
  if (!(len > 0.0f) || !std::isfinite(len)) return Vector3(0.0f, 0.0f, 1.0f);
  return Vector3(v.x / len, v.y / len, v.z / len);
}

// 0..maximum; a broken cost counts as out of reach.
float Clamp(float cost, float maximum) {
  if (std::isnan(cost) || cost > maximum) return maximum;
  return cost < 0.0f ? 0.0f : cost;
}

float Side(const SoundLinkPlane& p, const Vector3& v) { return Dot(p.normal, v) + p.distance; }

bool Near(float a, float b) { return std::fabs(a - b) <= kPlaneEpsilon; }

// +1 when the normals are equal, -1 when opposite, 0 otherwise.
int Parallel(const Vector3& a, const Vector3& b) {
  if (Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z)) return 1;
  if (Near(a.x, -b.x) && Near(a.y, -b.y) && Near(a.z, -b.z)) return -1;
  return 0;
}

const BoxShape* Box(const SoundVolume* volume) {
  const VolumeShape* shape = volume->GetShape();
  return shape != nullptr && shape->GetKind() == VolumeShape::kBox ? static_cast<const BoxShape*>(shape) : nullptr;
}

// The six face planes of a box volume, normals pointing out; false for
// other shapes.
bool BoxFaces(const SoundVolume* volume, SoundLinkPlane faces[6]) {
  const BoxShape* box = Box(volume);
  if (box == nullptr) return false;
  Matrix placement;
  box->GetTransform(placement);
  const float hw = box->GetHalfWidth();
  const float hl = box->GetHalfLength();
  const float h = box->GetHeight();
  const struct {
    Vector3 normal;
    Vector3 point;
  } local[6] = {{{1, 0, 0}, {hw, 0, 0}},  {{-1, 0, 0}, {-hw, 0, 0}}, {{0, 1, 0}, {0, hl, 0}},
                {{0, -1, 0}, {0, -hl, 0}}, {{0, 0, 1}, {0, 0, h}},    {{0, 0, -1}, {0, 0, 0}}};
  for (int i = 0; i < 6; ++i) {
    Vector3 n, p;
    Matrix::RotateVector(n, placement, local[i].normal);
    Matrix::TransformPoint(p, placement, local[i].point);
    faces[i].normal = Vector3(n.x, n.y, n.z);
    faces[i].distance = -Dot(faces[i].normal, p);
  }
  return true;
}

// The lowest and highest projection of a box volume's eight corners on n.
void ProjectCorners(const BoxShape& box, const Vector3& n, float& lo, float& hi) {
  Matrix placement;
  box.GetTransform(placement);
  for (int mask = 0; mask < 8; ++mask) {
    const Vector3 local((mask & 1) ? box.GetHalfWidth() : -box.GetHalfWidth(),
                        (mask & 2) ? box.GetHalfLength() : -box.GetHalfLength(), (mask & 4) ? box.GetHeight() : 0.0f);
    Vector3 corner;
    Matrix::TransformPoint(corner, placement, local);
    const float d = Dot(n, corner);
    if (mask == 0 || d < lo) lo = d;
    if (mask == 0 || d > hi) hi = d;
  }
}

// The plane of a link between two box volumes: the one face they share
// between their centres (kind 0), else halfway between the one pair of
// parallel faces that both separate the centres (kind 1). False when
// neither is unique.
bool FacePlane(const SoundLinkPlane nearFaces[6], const SoundLinkPlane farFaces[6], const Vector3& a,
               const Vector3& b, SoundLinkPlane& out, int32_t& kind) {
  int shared = 0, parallel = 0;
  SoundLinkPlane sharedPlane, midPlane;
  for (int i = 0; i < 6; ++i) {
    const SoundLinkPlane& fn = nearFaces[i];
    if (Side(fn, a) * Side(fn, b) >= 0.0f) continue;  // does not separate the centres
    for (int j = 0; j < 6; ++j) {
      const SoundLinkPlane& ff = farFaces[j];
      const int sign = Parallel(fn.normal, ff.normal);
      if (sign == 0) continue;
      const float farDistance = ff.distance * static_cast<float>(sign);
      if (Near(fn.distance, farDistance)) {
        ++shared;
        sharedPlane = fn;
      } else if (Side(ff, a) * Side(ff, b) < 0.0f) {
        ++parallel;
        midPlane.normal = fn.normal;
        midPlane.distance = (fn.distance + farDistance) * 0.5f;
      }
    }
  }
  if (shared == 1) {
    out = sharedPlane;
    kind = SoundLink::kSharedFace;
    return true;
  }
  if (shared == 0 && parallel == 1) {
    out = midPlane;
    kind = SoundLink::kMidPlane;
    return true;
  }
  return false;
}

// The plane between two box volumes that share no face: its normal sums the
// normals of the faces the line from a (near centre) to b (far centre)
// crosses, each weighted by how far the other centre lies beyond it (the
// far volume's faces, which point back at the near one, count negated); it
// lies halfway between the two boxes' facing extremes along that normal.
// False when the line crosses no face (overlapping boxes).
bool CrossingPlane(const BoxShape& nearBox, const SoundLinkPlane nearFaces[6], const BoxShape& farBox,
                   const SoundLinkPlane farFaces[6], const Vector3& a, const Vector3& b, SoundLinkPlane& out) {
  Vector3 sum;
  for (int i = 0; i < 6; ++i) {
    const float beyond = Side(nearFaces[i], b);
    if (Side(nearFaces[i], a) < 0.0f && beyond > 0.0f) sum = Along(sum, nearFaces[i].normal, beyond);
    const float before = Side(farFaces[i], a);
    if (Side(farFaces[i], b) < 0.0f && before > 0.0f) sum = Along(sum, farFaces[i].normal, -before);
  }
  const float len = Length(sum);
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  out.normal = Vector3(sum.x / len, sum.y / len, sum.z / len);
  float nearLo = 0.0f, nearHi = 0.0f, farLo = 0.0f, farHi = 0.0f;
  ProjectCorners(nearBox, out.normal, nearLo, nearHi);
  ProjectCorners(farBox, out.normal, farLo, farHi);
  // The normal points from the near box towards the far one, so the facing
  // extremes are the near box's highest and the far box's lowest.
  out.distance = -(nearHi + farLo) * 0.5f;
  return true;
}

// The plane halfway along the segment from a to b, facing b.
SoundLinkPlane MidwayPlane(const Vector3& a, const Vector3& b) {
  SoundLinkPlane plane;
  plane.normal = Unit(Minus(b, a));
  const Vector3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  plane.distance = -Dot(plane.normal, mid);
  return plane;
}

// The next search stamp; -1 marks volumes never searched, so it is skipped.
int32_t NextStamp() {
  if (++g_searchCounter == 0xFFFFFFFFu) ++g_searchCounter;
  return static_cast<int32_t>(g_searchCounter);
}

// The parameter along from + t (to - from) at which the segment leaves the
// volume's box (its own frame for a box shape, else its world box); false
// when the volume has no box.
bool ExitParameter(const SoundVolume* volume, const Vector3& from, const Vector3& to, float& t) {
  const VolumeShape* shape = volume->GetShape();
  if (shape == nullptr) return false;
  Vector3 p = from, q = to, lo, hi;
  if (const BoxShape* box = Box(volume)) {
    Matrix::TransformPoint(p, shape->GetInverseTransform(), from);
    Matrix::TransformPoint(q, shape->GetInverseTransform(), to);
    lo = Vector3(-box->GetHalfWidth(), -box->GetHalfLength(), 0.0f);
    hi = Vector3(box->GetHalfWidth(), box->GetHalfLength(), box->GetHeight());
  } else if (!GetSoundVolumeBox(volume, lo, hi)) {
    return false;
  }
  const float ps[3] = {p.x, p.y, p.z}, ds[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
  const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  t = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    if (ds[axis] > 0.0f) t = std::fmin(t, (his[axis] - ps[axis]) / ds[axis]);
    if (ds[axis] < 0.0f) t = std::fmin(t, (los[axis] - ps[axis]) / ds[axis]);
  }
  if (!(t >= 0.0f)) t = 0.0f;
  return true;
}

// Part of a straight path: the length inside one volume.
struct StraightPart {
  const SoundVolume* volume;
  float length;
};

// Walks from volume b back through the predecessor links to volume a,
// collecting b, the centres of the volumes passed and a. Meanwhile tests
// whether the straight line from b to a runs through the same volumes: each
// volume passed that does not hold a must be left where the next one
// begins. Returns whether it does, with the straight line's parts.
bool WalkBack(const Vector3& a, const SoundVolume* volumeA, const Vector3& b, const SoundVolume* volumeB,
              Array<Vector3>& points, Array<StraightPart>& parts) {
  points.Add(b);
  const Vector3 line = Minus(a, b);
  const float lineLength = Length(line);
  bool straight = lineLength > 0.0f && std::isfinite(lineLength);
  bool lineDone = false;  // the line has reached a volume that holds a
  float enteredAt = 0.0f;
  const SoundVolume* volume = volumeB;
  for (int steps = 0; volume != volumeA; ++steps) {
    const SoundLink* link = volume->predecessor;
    if (link == nullptr || link->near == nullptr || steps >= kMaxWalk) {
      // A broken chain: the path is only its two ends.
      points.Clear();
      points.Add(b);
      straight = false;
      break;
    }
    const SoundVolume* next = link->near;
    if (straight && !lineDone) {
      if (volume->Contains(a)) {
        lineDone = true;
      } else {
        float t = 0.0f;
        if (!ExitParameter(volume, b, a, t) || !next->Contains(Along(b, line, t + kExitStep / lineLength))) {
          straight = false;
        } else {
          parts.Add(StraightPart{volume, (t - enteredAt) * lineLength});
          enteredAt = t;
        }
      }
      if (lineDone) parts.Add(StraightPart{volume, (1.0f - enteredAt) * lineLength});
    }
    if (next != volumeA) points.Add(next->GetCentre());
    volume = next;
  }
  if (straight && !lineDone) parts.Add(StraightPart{volume, (1.0f - enteredAt) * lineLength});
  points.Add(a);
  return straight;
}

// The weighted length of a straight path: each part costs its length by its
// volume's factor plus its offset, half the offset for the two end volumes,
// as the links' segment costs count them.
float StraightCost(const Array<StraightPart>& parts) {
  float cost = 0.0f;
  for (int i = 0; i < parts.GetCount(); ++i) {
    const SoundVolume* v = parts[i].volume;
    const bool end = i == 0 || i == parts.GetCount() - 1;
    cost += parts[i].length * v->GetFactor() + v->GetOffset() * (end ? 0.5f : 1.0f);
  }
  return cost;
}

struct QueueEntry {
  SoundVolume* volume;
  int32_t depth;
};

// The breadth-first search of MeasureSoundPath from volumeA; returns the
// best cost found for volumeB (maximum when it was not reached).
float Search(const Vector3& a, SoundVolume* volumeA, const Vector3& b, SoundVolume* volumeB, int32_t stamp,
             Vector3* direction, float maximum) {
  float best = maximum;
  volumeA->bestCost = 0.0f;
  volumeA->predecessor = nullptr;
  volumeA->stamp = stamp;
  Array<QueueEntry> queue(8, kMemVrkScene);
  queue.Add(QueueEntry{volumeA, 0});
  for (int head = 0; head < queue.GetCount(); ++head) {
    const QueueEntry entry = queue[head];
    SoundVolume* s = entry.volume;
    if (best < s->bestCost) continue;
    const Vector3 centre = s->GetCentre();
    const Array<SoundVolume*>& opens = s->GetVolumes();
    const Array<SoundLink*>& links = s->GetLinks();
    for (int i = 0; i < opens.GetCount() && i < links.GetCount(); ++i) {
      SoundVolume* v = opens[i];
      SoundLink* link = links[i];
      if (v == s || v == nullptr || link == nullptr || link->plane == nullptr) continue;
      const bool isB = v == volumeB;
      const Vector3 entryPoint = isB ? b : v->GetCentre();
      float step = link->cost;
      if (isB) {
        step = SoundSegmentCost(centre, s, b, volumeB, *link->plane);
      } else if (s == volumeA) {
        step = SoundSegmentCost(a, volumeA, entryPoint, v, *link->plane);
      }
      const float cost = s->bestCost + step;
      const bool seen = v->stamp == stamp;
      if (!seen && cost + Distance(b, entryPoint) < best && entry.depth < kMaxDepth && cost < maximum) {
        queue.Add(QueueEntry{v, entry.depth + 1});
      }
      if (!seen || cost < v->bestCost) {
        v->bestCost = cost;
        v->predecessor = link;
        v->stamp = stamp;
        if (isB) {
          best = cost;
          if (direction != nullptr) *direction = Unit(Minus(centre, b));
        }
      }
    }
  }
  return best;
}

}  // namespace

float SoundSegmentCost(const Vector3& start, const SoundVolume* startVolume, const Vector3& end,
                       const SoundVolume* endVolume, const SoundLinkPlane& plane) {
  const float length = Distance(end, start);
  const float s1 = Side(plane, start);
  const float s2 = Side(plane, end);
  if (s1 * s2 > 0.0f) return length * startVolume->GetFactor() + startVolume->GetOffset();
  const float t = std::fabs(s1) + std::fabs(s2);
  if (t <= 0.0f) return 0.0f;
  return length * std::fabs(s1) / t * startVolume->GetFactor() + startVolume->GetOffset() * 0.5f +
         length * std::fabs(s2) / t * endVolume->GetFactor() + endVolume->GetOffset() * 0.5f;
}

bool BuildSoundLink(SoundLink* link, SoundVolume* near, SoundVolume* far) {
  if (link == nullptr || near == nullptr || far == nullptr) return false;
  auto* plane = new SoundLinkPlane;
  if (plane == nullptr) return false;
  const Vector3 a = near->GetCentre();
  const Vector3 b = far->GetCentre();
  SoundLinkPlane nearFaces[6], farFaces[6];
  int32_t kind = SoundLink::kConstructed;
  const bool boxes = BoxFaces(near, nearFaces) && BoxFaces(far, farFaces);
  if (!boxes || !FacePlane(nearFaces, farFaces, a, b, *plane, kind)) {
    kind = SoundLink::kConstructed;
    if (!boxes || !CrossingPlane(*Box(near), nearFaces, *Box(far), farFaces, a, b, *plane)) *plane = MidwayPlane(a, b);
  }
  link->near = near;
  link->far = far;
  link->plane = plane;
  link->planeKind = kind;
  UpdateSoundLinkCost(link, near, far);
  return true;
}

void UpdateSoundLinkCost(SoundLink* link, const SoundVolume* near, const SoundVolume* far) {
  if (link == nullptr || link->plane == nullptr || near == nullptr || far == nullptr) return;
  link->cost = SoundSegmentCost(far->GetCentre(), far, near->GetCentre(), near, *link->plane);
}

void RecomputeSoundLinks(SoundVolume* volume) {
  if (volume == nullptr) return;
  const Array<SoundVolume*>& opens = volume->GetVolumes();
  const Array<SoundLink*>& links = volume->GetLinks();
  for (int i = 0; i < opens.GetCount() && i < links.GetCount(); ++i) {
    SoundVolume* other = opens[i];
    if (other == nullptr || other == volume) continue;
    UpdateSoundLinkCost(links[i], volume, other);
    const Array<SoundVolume*>& back = other->GetVolumes();
    const Array<SoundLink*>& backLinks = other->GetLinks();
    for (int j = 0; j < back.GetCount() && j < backLinks.GetCount(); ++j) {
      if (back[j] == volume) UpdateSoundLinkCost(backLinks[j], other, volume);
    }
  }
}

bool GetSoundVolumeBox(const SoundVolume* volume, Vector3& min, Vector3& max) {
  const VolumeShape* shape = volume != nullptr ? volume->GetShape() : nullptr;
  if (shape == nullptr || !shape->HasBox()) return false;
  min = shape->GetBoxMin();
  max = shape->GetBoxMax();
  return true;
}

float MeasureSoundPath(const Vector3& a, SoundVolume* volumeA, const Vector3& b, SoundVolume* volumeB,
                       Vector3* direction, Array<Vector3>* points, float maximum) {
  const int32_t stamp = NextStamp();
  if (direction != nullptr) *direction = Unit(Minus(a, b));
  if (points != nullptr) points->Clear();
  if (volumeA == nullptr && volumeB == nullptr) return Distance(a, b);
  if (volumeA == nullptr) volumeA = volumeB;
  if (volumeB == nullptr) volumeB = volumeA;

  const auto ends = [&] {
    if (points == nullptr) return;
    points->Add(b);
    points->Add(a);
  };
  if (volumeA == volumeB) {
    ends();
    return Clamp(Distance(a, b) * volumeA->GetFactor() + volumeA->GetOffset(), maximum);
  }
  const Array<SoundVolume*>& opens = volumeA->GetVolumes();
  const Array<SoundLink*>& links = volumeA->GetLinks();
  for (int i = 0; i < opens.GetCount() && i < links.GetCount(); ++i) {
    SoundLink* link = links[i];
    if (opens[i] != volumeB || link == nullptr || link->plane == nullptr) continue;
    volumeB->predecessor = link;
    volumeA->stamp = stamp;
    volumeB->stamp = stamp;
    ends();
    return Clamp(SoundSegmentCost(a, volumeA, b, volumeB, *link->plane), maximum);
  }

  float best = Search(a, volumeA, b, volumeB, stamp, direction, maximum);
  if (points != nullptr && volumeB->stamp == stamp) {
    Array<StraightPart> parts(4, kMemVrkScene);
    if (WalkBack(a, volumeA, b, volumeB, *points, parts)) {
      points->Clear();
      ends();
      if (direction != nullptr) *direction = Unit(Minus(a, b));
      best = StraightCost(parts);
    }
  }
  return Clamp(best, maximum);
}

}  // namespace vrk
