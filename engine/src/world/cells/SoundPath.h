// Sound travel between points: the links between sound volumes (the plane
// sound passes through and the cost from one centre to the other) and the
// measurement of how far sound travels from one point to another through
// linked volumes. Every volume weighs the length travelled inside it by its
// factor and adds its offset. The search keeps its state in the volumes, so
// only one measurement may run at a time.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Vector.h"
#include "world/cells/SimVolume.h"

namespace vrk {

// The weighted cost of the segment from start (in startVolume) to end (in
// endVolume) through the plane: each volume weighs the part on its side and
// adds half its offset; both points on one side cost as the start volume.
float SoundSegmentCost(const Vector3& start, const SoundVolume* startVolume, const Vector3& end,
                       const SoundVolume* endVolume, const SoundLinkPlane& plane);

// Fills a link from the near to the far volume: its plane (between two box
// volumes the one face they share, else halfway between the one pair of
// parallel faces that separates their centres, else a plane built from the
// faces the line between the centres crosses, placed halfway between the
// boxes) and the cost between the centres. False (link untouched) for a
// missing volume or when memory is short.
bool BuildSoundLink(SoundLink* link, SoundVolume* near, SoundVolume* far);

// The link's cost: from the far volume's centre to the near one's through
// its plane.
void UpdateSoundLinkCost(SoundLink* link, const SoundVolume* near, const SoundVolume* far);

// After a volume's offset or factor changed: its own links and every link
// of the volumes it opens onto that leads back to it get their cost again.
void RecomputeSoundLinks(SoundVolume* volume);

// The world box of the volume's shape; false when the shape has none.
bool GetSoundVolumeBox(const SoundVolume* volume, Vector3& min, Vector3& max);

// The travel cost from point a (in volumeA) to point b (in volumeB),
// clamped to 0..maximum: maximum when b cannot be reached within three
// links. Without either volume, the plain distance (not clamped); with only
// one, it holds both points. direction (when given) receives a unit vector
// pointing from b back along the path towards a. points (when given) is
// emptied and, when b was reached, receives the path from b to a: b, the
// centres of the volumes passed, a; a path whose straight line stays inside
// the volumes it passes is given as b, a and costed along that line.
float MeasureSoundPath(const Vector3& a, SoundVolume* volumeA, const Vector3& b, SoundVolume* volumeB,
                       Vector3* direction, Array<Vector3>* points, float maximum);

}  // namespace vrk
