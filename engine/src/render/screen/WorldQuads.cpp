#include "render/screen/WorldQuads.h"

namespace vrk {

namespace {

constexpr uint32_t kQuadsPerBatch = 16;
// Flat quads are seen from either side: which way a quad turns to the
// camera is the caller's business.
constexpr uint32_t kQuadFlags = PS2RenderDevice::kImmQuads | PS2RenderDevice::kImmDoubleSided;
// A quad goes round its corners; the immediate quads take them as a strip,
// so the last two change places.
constexpr uint32_t kStripCorner[4] = {0, 1, 3, 2};

uint32_t ToGs(uint32_t c) { return (c & 0xFF) * 128 / 255; }

template <class Draw>
void DrawBatches(const QuadVertex* vertices, uint32_t quads, Draw draw) {
  if (vertices == nullptr) return;
  PS2RenderDevice::ImmediateVertex batch[4 * kQuadsPerBatch];
  for (uint32_t first = 0; first < quads; first += kQuadsPerBatch) {
    const uint32_t n = quads - first < kQuadsPerBatch ? quads - first : kQuadsPerBatch;
    for (uint32_t i = 0; i < 4 * n; ++i) {
      const QuadVertex& q = vertices[4 * static_cast<size_t>(first) + i];
      PS2RenderDevice::ImmediateVertex& v = batch[(i & ~3u) | kStripCorner[i & 3]];
      v = PS2RenderDevice::ImmediateVertex{};
      v.position[0] = q.x;
      v.position[1] = q.y;
      v.position[2] = q.z;
      v.u = q.u;
      v.v = q.v;
      v.colour = QuadColourToGs(q.colour);
    }
    draw(batch, n);
  }
}

}  // namespace

uint32_t QuadColourToGs(uint32_t argb) {
  return ToGs(argb >> 16) | ToGs(argb >> 8) << 8 | ToGs(argb) << 16 | ToGs(argb >> 24) << 24;
}

void DrawWorldQuads(PS2RenderDevice& device, Texture* texture, const QuadVertex* vertices, uint32_t quads,
                    uint32_t mode, float depth) {
  DrawBatches(vertices, quads, [&](const PS2RenderDevice::ImmediateVertex* batch, uint32_t n) {
    device.DrawTriangles3D(texture, batch, n, mode | kQuadFlags, depth);
  });
}

void DrawScreenQuads(PS2RenderDevice& device, Texture* texture, const QuadVertex* vertices, uint32_t quads,
                     uint32_t mode, float depth) {
  DrawBatches(vertices, quads, [&](const PS2RenderDevice::ImmediateVertex* batch, uint32_t n) {
    device.DrawTriangles2D(texture, batch, n, mode | kQuadFlags, depth);
  });
}

}  // namespace vrk
