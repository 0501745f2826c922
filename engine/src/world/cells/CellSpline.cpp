#include "world/cells/CellSpline.h"

#include <cmath>

#include "world/cells/CellGroupFile.h"

namespace vrk {

namespace {

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

}  // namespace

Spline::Spline(const SplineRecord& record)
    : points_(record.points), inHandles_(record.inHandles), outHandles_(record.outHandles), name_(record.name) {
  BuildSegments();
  Resample(1);
}

// The Bezier curve P0, H0, H1, P3 as a polynomial in t.
void Spline::BuildSegments() {
  segments_.Clear();
  const int n = points_.GetCount();
  if (n < 2 || inHandles_.GetCount() < n || outHandles_.GetCount() < n) return;
  segments_.Reserve(n - 1);
  for (int i = 0; i + 1 < n; ++i) {
    Segment segment;
    for (int a = 0; a < 3; ++a) {
      const float p0 = Axis(points_[i], a);
      const float p3 = Axis(points_[i + 1], a);
      const float h0 = Axis(outHandles_[i], a);
      const float h1 = Axis(inHandles_[i + 1], a);
      const float c1 = 3.0f * (h0 - p0);
      segment.c[a][0] = p0;
      segment.c[a][1] = c1;
      segment.c[a][2] = 3.0f * (p3 - p0) - 2.0f * c1 - 3.0f * (p3 - h1);
      segment.c[a][3] = 2.0f * (p0 - p3) + c1 + 3.0f * (p3 - h1);
    }
    segments_.Add(segment);
  }
}

Vector3 Spline::Evaluate(int segment, float t) const {
  if (segment < 0 || segment >= segments_.GetCount()) return Vector3();
  const Segment& s = segments_[segment];
  float v[3];
  for (int a = 0; a < 3; ++a) v[a] = s.c[a][0] + t * (s.c[a][1] + t * (s.c[a][2] + t * s.c[a][3]));
  return Vector3(v[0], v[1], v[2]);
}

void Spline::Resample(int32_t samplesPerSegment) {
  samplesPerSegment_ = samplesPerSegment < 1 ? 1 : samplesPerSegment;
  samples_.Clear();
  spans_.Clear();
  distances_.Clear();
  totalLength_ = 0.0f;
  if (points_.GetCount() == 0) return;
  const float step = 1.0f / static_cast<float>(samplesPerSegment_);
  for (int i = 0; i < segments_.GetCount(); ++i) {
    samples_.Add(points_[i]);
    float t = step;
    for (int32_t k = 1; k < samplesPerSegment_; ++k) {
      samples_.Add(Evaluate(i, t));
      t += step;
    }
  }
  samples_.Add(points_.Back());
  distances_.Add(0.0f);
  for (int i = 1; i < samples_.GetCount(); ++i) {
    Span span;
    const Vector3& a = samples_[i - 1];
    const Vector3& b = samples_[i];
    span.vector = Vector3(b.x - a.x, b.y - a.y, b.z - a.z);
    span.squaredLength = span.vector.x * span.vector.x + span.vector.y * span.vector.y + span.vector.z * span.vector.z;
    span.length = std::sqrt(span.squaredLength);
    totalLength_ += span.length;
    spans_.Add(span);
    distances_.Add(totalLength_);
  }
  if (totalLength_ > 0.0f) {
    for (float& d : distances_) d /= totalLength_;
  }
}

bool SplineList::Add(const Spline& spline) {
  const int count = splines_.GetCount();
  return splines_.Add(spline) > count;
}

}  // namespace vrk
