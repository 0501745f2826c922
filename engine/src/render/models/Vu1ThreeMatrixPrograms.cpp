#include "render/models/Vu1ThreeMatrixPrograms.h"

#include <cstring>

#include "console/vu1/Programs.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"
#include "render/models/Vu1Lighting.h"

namespace {

using console::vu1::ProgramContext;
using namespace vu1three;

constexpr float kFixed = 1.0f / 4096.0f;

struct ThreeState {
  Vu1Matrix toClip;
  float normal[3][4];  // program 8: the instance's axes in view space x overlay, y negated
  float guard[4];      // program 8: guard-band half scale (x, y) and offset (z, w)
  uint32_t colour[4];
  float offset[2];     // program 7: texture offset in 4.12 units
  uint32_t flags;
  uint32_t gifHigh;
  Vu1ScreenTransform screen;
};
static_assert(sizeof(ThreeState) <= kVu1StateBytes);

template <bool Overlay>
void Setup(ProgramContext& ctx, uint32_t b, ThreeState& s) {
  s.flags = ctx.Words(b + kFlags)[0];
  s.gifHigh = ctx.Words(b + kFlags)[1];
  const Vu1Matrix inst = Vu1ReadMatrix(ctx, b + kInstanceMatrix);
  s.toClip = Vu1Multiply(Vu1ScaleRows(inst, ctx.Floats(b + kVertexScale)), Vu1ReadMatrix(ctx, vu1mem::kViewProjection));
  for (uint32_t j = 0; j < 16; ++j) std::memcpy(ctx.Words(kCurves + j), ctx.Words(b + kSamples + j), 16);
  std::memcpy(ctx.Words(kCurves + 16), ctx.Words(b + kSamples), 16);  // the last interval wraps to the first
  s.screen = Vu1LoadScreenTransform(ctx, false);
  if (!Overlay) {
    std::memcpy(s.colour, ctx.Words(b + kColour), 16);
    const uint32_t* offset = ctx.Words(b + kTexOffset);
    s.offset[0] = static_cast<float>(static_cast<int32_t>(offset[0]));
    s.offset[1] = static_cast<float>(static_cast<int32_t>(offset[1]));
    if (s.flags & vu1flag::kPointLights) Vu1LoadPointLights(ctx, b + kPointLights);
    return;
  }
  std::memcpy(s.colour, ctx.Words(b + kTexOffset), 16);
  const float overlay = ctx.Floats(b + kPointLights)[3];
  const Vu1Matrix view = Vu1ReadMatrix(ctx, vu1mem::kViewMatrix);
  for (int i = 0; i < 3; ++i) {
    Vu1TransformDirection(inst.r[i], view, s.normal[i]);
    for (int c = 0; c < 3; ++c) s.normal[i][c] = s.normal[i][c] * overlay;
    s.normal[i][1] = -s.normal[i][1];
  }
  std::memcpy(s.guard, ctx.Floats(vu1mem::kGuardBandScale), 8);
  std::memcpy(s.guard + 2, ctx.Floats(vu1mem::kGuardBandOffset), 8);
}

// Curve `curve` (0-2) at sample address `at` (0-15) blended toward the next
// sample by `fraction`.
float Curve(const ProgramContext& ctx, uint32_t curve, uint32_t at, float fraction) {
  const float a = ctx.Floats(kCurves + (at & 15))[curve];
  const float b = ctx.Floats(kCurves + (at & 15) + 1)[curve];
  return a + (b - a) * fraction;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

template <bool Overlay>
void Batch(ProgramContext& ctx, uint32_t b, const ThreeState& s) {
  const uint32_t flags = s.flags | ctx.Words(b)[3];
  const uint32_t n = Vu1BatchCount(ctx, b, kMaxVertices);
  Vu1StripBatch batch;
  batch.input = b;
  batch.output = b + kOutput;
  batch.flags = flags;
  Vu1BatchTag(ctx, b, n, s.gifHigh, Overlay, batch.gifTag);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t raw[kInputQwords][4];
    std::memcpy(raw, ctx.Words(b + 1 + kInputQwords * k), sizeof raw);
    float q[kInputQwords][4];
    for (uint32_t i = 0; i < kInputQwords; ++i)
      for (int c = 0; c < 4; ++c) q[i][c] = static_cast<float>(static_cast<int32_t>(raw[i][c]));
    const float kx = Curve(ctx, 0, raw[0][3], q[2][0] * kFixed);
    const float ky = Curve(ctx, 1, raw[1][3], q[2][1] * kFixed);
    const float kz = Curve(ctx, 2, raw[2][3], q[2][2] * kFixed);
    float pos[3];
    for (int c = 0; c < 3; ++c) pos[c] = Lerp(q[0][c], q[1][c], kx);
    const uint32_t* colourKey0 = raw[Overlay ? 3 : 4];
    const uint32_t* colourKey1 = raw[Overlay ? 4 : 5];
    uint32_t blended[4];
    for (int c = 0; c < 4; ++c) {
      const float k0 = static_cast<float>(static_cast<int32_t>(colourKey0[c]));
      const float k1 = static_cast<float>(static_cast<int32_t>(colourKey1[c]));
      blended[c] = static_cast<uint32_t>(Vu1Ftoi0(Lerp(k0, k1, kz)));
    }
    Vu1VertexOut v;
    Vu1TransformPoint(pos, s.toClip, v.clip);
    Vu1ModulateColour(blended, s.colour, v.rgba);
    v.fogW = v.clip[3];
    if (!Overlay) {
      v.stq[0] = (Lerp(q[3][0], q[3][2], ky) + s.offset[0]) * kFixed;
      v.stq[1] = (Lerp(q[3][1], q[3][3], ky) + s.offset[1]) * kFixed;
      v.stq[2] = 1.0f;
    } else {
      // The screen refraction of the overlay meshes, from the normal.
      Vu1Matrix rows{};
      for (int i = 0; i < 3; ++i) std::memcpy(rows.r[i], s.normal[i], 16);
      float n[4];
      Vu1TransformDirection(q[5], rows, n);
      const float* p = v.clip;
      v.stq[0] = s.guard[0] * p[0] + (s.guard[2] + n[0]) * p[3];
      v.stq[1] = s.guard[1] * p[1] + (s.guard[3] + n[1]) * p[3];
      v.stq[2] = p[3];
      v.fogW = 1.0f;
    }
    // Compacted in place: the strip output reads three quadwords a vertex,
    // the third with the winding and restart bits of the last key.
    batch.clipUnion |= Vu1EmitVertex(ctx, b, batch.output, k, v, s.screen);
    std::memcpy(ctx.Words(b + 3 + 3 * k), raw[5], 16);
  }
  Vu1StripOutput(ctx, batch);
}

template <bool Overlay>
void ThreeMatrixProgram(ProgramContext& ctx) {
  const uint32_t b = ctx.Top();
  ThreeState s{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    Setup<Overlay>(ctx, b, s);
    Vu1SaveState(ctx, &s, sizeof s);
  }
  Batch<Overlay>(ctx, b, s);
}

}  // namespace

Vu1ProgramFunction Vu1ThreeMatrixProgram(bool overlay) {
  return overlay ? ThreeMatrixProgram<true> : ThreeMatrixProgram<false>;
}

bool RegisterVu1ThreeMatrixPrograms() {
  using console::vu1::RegisterProgram;
  const bool ok = RegisterProgram(vu1code::kRigidProgramId + kVu1ThreeMatrixProgram, ThreeMatrixProgram<false>);
  return RegisterProgram(vu1code::kRigidProgramId + kVu1ThreeMatrixOverlayProgram, ThreeMatrixProgram<true>) && ok;
}
