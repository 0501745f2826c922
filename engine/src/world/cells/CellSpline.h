// Splines placed in cell groups: cubic Bezier segments between control
// points (each with an in-handle and an out-handle), sampled into a
// polyline with its span lengths and the cumulative distance of every
// sample as a fraction of the whole. The world keeps the splines of every
// group read in one global list, which game code clears when a map ends.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

struct SplineRecord;

class Spline : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  // Per segment and axis (x, y, z) the coefficients c0 to c3 of
  // c0 + t (c1 + t (c2 + t c3)).
  struct Segment {
    float c[3][4];
  };
  // The step from one sample to the next.
  struct Span {
    Vector3 vector;
    float squaredLength = 0.0f;
    float length = 0.0f;
  };

  // Copies the record's points and handles, builds the segments and
  // samples the curve once per segment (the control points themselves).
  // The record holds at least one point.
  explicit Spline(const SplineRecord& record);

  const Symbol& GetName() const { return name_; }
  const Array<Vector3>& GetPoints() const { return points_; }
  int GetSegmentCount() const { return segments_.GetCount(); }
  // The point of a segment at t in 0..1; (0, 0, 0) for a segment the
  // spline does not have.
  Vector3 Evaluate(int segment, float t) const;

  // Rebuilds the polyline with samplesPerSegment samples per segment (at
  // least 1).
  void Resample(int32_t samplesPerSegment);
  int32_t GetSamplesPerSegment() const { return samplesPerSegment_; }
  const Array<Vector3>& GetSamples() const { return samples_; }
  // Span i leads from sample i to sample i + 1.
  const Array<Span>& GetSpans() const { return spans_; }
  // Per sample, its distance along the polyline over the total length (0
  // for every sample when the total is 0).
  const Array<float>& GetDistances() const { return distances_; }
  float GetTotalLength() const { return totalLength_; }

 private:
  void BuildSegments();

  Array<Vector3> points_{kCategory};
  Array<Vector3> inHandles_{kCategory};
  Array<Vector3> outHandles_{kCategory};
  Array<Segment> segments_{kCategory};
  Array<Vector3> samples_{kCategory};
  Array<Span> spans_{kCategory};
  Array<float> distances_{kCategory};
  float totalLength_ = 0.0f;
  Symbol name_;
  int32_t samplesPerSegment_ = 1;
};

// The world's splines, held by value. Created at start-up, destroyed at
// shutdown.
class SplineList : public Singleton<SplineList> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  // Copies the spline in; false when memory is short.
  bool Add(const Spline& spline);
  void Clear() { splines_.Clear(); }
  int GetCount() const { return splines_.GetCount(); }
  const Spline& At(int i) const { return splines_[i]; }

 private:
  Array<Spline> splines_{kCategory};
};

}  // namespace vrk
