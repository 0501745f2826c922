#include "render/decals/Projector.h"

#include <cmath>
#include <cstring>

#include "console/core/Memory.h"
#include "foundation/DebugOutput.h"
#include "foundation/Scratchpad.h"

namespace vrk {

namespace {

struct V3 {
  float x, y, z;
};
V3 Of(const Vector4& v) { return {v.x, v.y, v.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalised(V3 a) { return Scale(a, 1.0f / std::sqrt(Dot(a, a))); }

// Plane i (0-7) of the block: normal n and distance d.
void SetPlane(ProjectorRecord& r, int i, V3 n, float d) {
  Matrix& block = r.planes[i / 4];
  const int c = i % 4;
  block.m[0][c] = n.x;
  block.m[1][c] = n.y;
  block.m[2][c] = n.z;
  block.m[3][c] = d;
}

// The matrix whose columns give p . a + off for each of the four (a, off).
void SetColumns(Matrix& m, const V3 axes[4], const float offsets[4]) {
  for (int c = 0; c < 4; ++c) {
    m.m[0][c] = axes[c].x;
    m.m[1][c] = axes[c].y;
    m.m[2][c] = axes[c].z;
    m.m[3][c] = offsets[c];
  }
}

constexpr int kUsedPlanes[6] = {0, 1, 2, 4, 5, 6};
constexpr uint32_t kRecordBytes = sizeof(ProjectorRecord);

// Bits of the planes x = w, x = -w, y = w, y = -w, z = w, z = -w that the
// clip-space point lies beyond.
uint32_t BeyondPlanes(const Vector4& p) {
  uint32_t bits = 0;
  const float c[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    if (c[a] > p.w) bits |= 1u << (2 * a);
    if (c[a] < -p.w) bits |= 2u << (2 * a);
  }
  return bits;
}

Vector4 Transform(const Matrix& m, float x, float y, float z) {
  Vector4 out;
  Matrix::TransformVector4(out, m, Vector4(x, y, z, 1.0f));
  return out;
}

}  // namespace

void BuildProjector(ProjectorRecord& r, const Vector4& eye, const Vector4 corners[4], float nearDistance,
                    float farDistance) {
  const V3 e = Of(eye), c0 = Of(corners[0]), c1 = Of(corners[1]), c2 = Of(corners[2]), c3 = Of(corners[3]);
  const V3 w = Cross(Sub(c2, c0), Sub(c1, c0));
  const float size = std::sqrt(Dot(w, w));
  const V3 n = Scale(w, 1.0f / size);
  const float toFar = farDistance / nearDistance;
  for (int i = 0; i < 4; ++i) {
    r.window[i] = corners[i];
    const V3 f = Add(e, Scale(Sub(Of(corners[i]), e), toFar));
    r.farCorners[i] = Vector4(f.x, f.y, f.z, corners[i].w);
  }
  r.planes[0] = Matrix::kZero;
  r.planes[1] = Matrix::kZero;
  const V3 edge[4][3] = {{c1, c0, c0}, {c3, c1, c1}, {c2, c3, c3}, {c0, c2, c2}};
  const int slot[4] = {0, 1, 2, 4};
  for (int i = 0; i < 4; ++i) {
    const V3 normal = Normalised(Cross(Sub(edge[i][0], edge[i][1]), Sub(edge[i][2], e)));
    SetPlane(r, slot[i], normal, Dot(normal, edge[i][2]));
  }
  SetPlane(r, 5, n, Dot(c0, n));
  SetPlane(r, 6, Scale(n, -1.0f), -Dot(Of(r.farCorners[0]), n));

  const V3 x = Scale(Cross(Sub(c0, e), Sub(c2, c0)), 1.0f / size);
  const V3 y = Scale(Cross(Sub(c1, c0), Sub(c0, e)), 1.0f / size);
  const V3 z = n;
  const float ex = -Dot(e, x), ey = -Dot(e, y), ez = -Dot(e, z);
  const float depth = -128.0f / farDistance;
  const V3 texAxes[4] = {x, y, z, Scale(z, depth)};
  const float texOffsets[4] = {ex, ey, ez, 129.0f + ez * depth};
  SetColumns(r.textureMatrix, texAxes, texOffsets);

  const float a = (farDistance + nearDistance) / (farDistance - nearDistance);
  const float b = -2.0f * farDistance * nearDistance / (farDistance - nearDistance);
  const V3 clipAxes[4] = {Sub(Scale(x, 2.0f), z), Sub(Scale(y, 2.0f), z), Scale(z, a), z};
  const float clipOffsets[4] = {2.0f * ex - ez, 2.0f * ey - ez, a * ez + b, ez};
  SetColumns(r.clipMatrix, clipAxes, clipOffsets);
  r.nearDistance = nearDistance;
}

ProjectorRecord* PushProjector(const Vector4& eye, const Vector4 corners[4], float nearDistance, float farDistance) {
  const uint32_t top = ScratchpadTop;
  if (top > kScratchpadSize || kRecordBytes > kScratchpadSize - top) {
    ReportError("projection refused: no room for its record in the scratchpad (top %u)\n", top);
    return nullptr;
  }
  auto* record = reinterpret_cast<ProjectorRecord*>(console::Scratchpad() + top);
  std::memset(static_cast<void*>(record), 0, kRecordBytes);
  ScratchpadTop = top + kRecordBytes;
  record->savedOffset = top;
  BuildProjector(*record, eye, corners, nearDistance, farDistance);
  return record;
}

void PopProjector(const ProjectorRecord& record) { ScratchpadTop = record.savedOffset; }

int SphereOutsideProjection(const ProjectorRecord& r, bool perspectivePass, const Matrix& matrix,
                            const Vector3& centre, float radius) {
  if (!perspectivePass) return 0;
  Vector3 c;
  Matrix::TransformPoint(c, matrix, centre);
  for (int i : kUsedPlanes) {
    const Matrix& block = r.planes[i / 4];
    const int k = i % 4;
    const float distance = Dot({block.m[0][k], block.m[1][k], block.m[2][k]}, {c.x, c.y, c.z}) - block.m[3][k];
    if (distance < -radius) return 1;
  }
  return 0;
}

int BoxOutsideProjection(const ProjectorRecord& r, const Matrix& matrix, const Vector3& min, const Vector3& max) {
  // The box's corners in the projector's clip space, all beyond one plane.
  uint32_t common = 0x3F;
  for (int i = 0; i < 8; ++i) {
    const float px = (i & 1) ? max.x : min.x, py = (i & 2) ? max.y : min.y, pz = (i & 4) ? max.z : min.z;
    const Vector4 world = Transform(matrix, px, py, pz);
    const Vector4 clip = Transform(r.clipMatrix, world.x, world.y, world.z);
    common &= BeyondPlanes(clip);
  }
  if (common) return 1;
  // The volume's corners in the box's frame, scaled so that 1 is two box
  // sizes from its centre: all beyond one side of that region.
  const V3 t = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
  const V3 centre = Scale(Add(Of(Vector4(min.x, min.y, min.z, 0)), Of(Vector4(max.x, max.y, max.z, 0))), 0.5f);
  const float scale[3] = {-0.5f / (max.x - min.x), -0.5f / (max.y - min.y), -0.5f / (max.z - min.z)};
  uint32_t sides = 0x3F;
  for (int i = 0; i < 8; ++i) {
    const V3 d = Sub(Of(i < 4 ? r.window[i] : r.farCorners[i - 4]), t);
    const float local[3] = {Dot(d, {matrix.m[0][0], matrix.m[0][1], matrix.m[0][2]}) - centre.x,
                            Dot(d, {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]}) - centre.y,
                            Dot(d, {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]}) - centre.z};
    uint32_t bits = 0;
    for (int a = 0; a < 3; ++a) {
      const float q = local[a] * scale[a];
      if (q > 1.0f) bits |= 1u << (2 * a);
      if (q < -1.0f) bits |= 2u << (2 * a);
    }
    sides &= bits;
  }
  return sides ? 1 : 0;
}

}  // namespace vrk
