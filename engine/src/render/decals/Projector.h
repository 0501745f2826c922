// Projectors: the record of one open texture projection or shadow. Records
// live in the EE scratchpad as a stack on its work area, so the packet
// builders and the volume tests read them at cache speed; Begin and End
// nest, each End popping what its Begin pushed.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

namespace vrk {

class Texture;

// Low words of the receiver sort key.
inline constexpr uint32_t kProjectedTextureKey = 0x27;
inline constexpr uint32_t kProjectedShadowKey = 0x29;

struct alignas(16) ProjectorRecord {
  // World to projector texture space: x = (p - E).X, y = (p - E).Y,
  // z = (p - E).Z, w = 129 - 128 z / far; x / z and y / z run 0-1 across
  // the window.
  Matrix textureMatrix;
  // World to projector clip space: (2x - z, 2y - z, a z + b, z), depth -1
  // at near and 1 at far after the divide.
  Matrix clipMatrix;
  // Rows nx, ny, nz, d of planes 0-3 and 4-7: edges C0-C1, C1-C3, C3-C2,
  // (unused), C2-C0, window, far, (unused).
  Matrix planes[2];
  Vector4 window[4];      // C0-C3 from the caller (C0 and C3 opposite)
  Vector4 farCorners[4];  // E + (Ci - E) far / near
  console::Ptr32<Texture> texture;
  uint32_t keyWord;
  float nearDistance;
  uint32_t savedOffset;  // the scratchpad work area's top before this record
};
static_assert(sizeof(ProjectorRecord) == 400);

// Takes a record from the scratchpad work area and builds it from the eye,
// the window corners and near and far. Null, with a report, when no further
// record fits (nothing is taken then).
ProjectorRecord* PushProjector(const Vector4& eye, const Vector4 corners[4], float nearDistance, float farDistance);
// Gives the record's bytes back: the work area's top is what it was before.
void PopProjector(const ProjectorRecord& record);

// Builds the record's matrices, planes and corners (the stack fields stay).
void BuildProjector(ProjectorRecord& record, const Vector4& eye, const Vector4 corners[4], float nearDistance,
                    float farDistance);

// 1 when the centre placed with the matrix lies farther than radius beyond
// one of the projector's six planes; 0 inside it and outside a perspective
// pass.
int SphereOutsideProjection(const ProjectorRecord& record, bool perspectivePass, const Matrix& matrix,
                            const Vector3& centre, float radius);
// 1 when the box placed with the matrix is separated from the projection
// volume (all its corners beyond one clip plane of the projector, or all the
// volume's corners beyond one side of a region around the box).
int BoxOutsideProjection(const ProjectorRecord& record, const Matrix& matrix, const Vector3& min, const Vector3& max);

}  // namespace vrk
