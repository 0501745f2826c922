#include "render/models/Vu1SkinnedPrograms.h"

#include <cstring>

#include "console/vu1/Programs.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"
#include "render/models/Vu1Lighting.h"

namespace {

using console::vu1::ProgramContext;
using namespace vu1skin;

constexpr float kFixed = 1.0f / 4096.0f;

// The draw's header set-up, kept in the VU1 registers while bone groups and
// batches follow. The vertex scale stays here rather than in data memory,
// where a group's normal matrices may reach it.
struct SkinState {
  float scale[4];
  uint32_t colour[4];
  float offset[2];
  uint32_t flags;
  uint32_t gifHigh;
  float view[3][4];  // program 4: the view rotation
  float guard[4];    // program 5: guard-band half scale (x, y) and offset (z, w)
  Vu1ScreenTransform screen;
};
static_assert(sizeof(SkinState) <= kVu1StateBytes);

constexpr bool KeepsNormals(uint32_t p) { return p >= 1 && p <= 5; }

template <uint32_t P>
void SetupHeader(ProgramContext& ctx, uint32_t b, SkinState& s) {
  const uint32_t headerW = ctx.Words(b)[3];
  s.flags = P == 5 ? headerW : ctx.Words(b + kFlags)[0];
  s.gifHigh = ctx.Words(b + kFlags)[1];
  const uint32_t flags = s.flags | headerW;
  std::memcpy(s.scale, ctx.Floats(b + kVertexScale), 16);
  std::memcpy(s.colour, ctx.Words(b + kColour), 16);
  const uint32_t* offset = ctx.Words(b + kTexOffset);
  s.offset[0] = static_cast<float>(offset[0]);
  s.offset[1] = static_cast<float>(offset[1]);
  if (P == 0 || P == 1 || P == 6)
    std::memcpy(ctx.Floats(vu1mem::kFadeConstants), ctx.Floats(b + kFadeConstants), 16);
  if (flags & vu1flag::kPointLights) Vu1LoadPointLights(ctx, b + kPointLights);
  if (P == 1 || P == 4) Vu1ScaleLightingBlock(ctx, b + kLighting, kLightProducts, kLightStride, s.colour);
  s.screen = Vu1LoadScreenTransform(ctx, false);
  const Vu1Matrix view = Vu1ReadMatrix(ctx, vu1mem::kViewMatrix);
  if (P == 4)
    for (int i = 0; i < 3; ++i) std::memcpy(s.view[i], view.r[i], 16);
  if (P == 5) {
    std::memcpy(s.guard, ctx.Floats(vu1mem::kGuardBandScale), 8);
    std::memcpy(s.guard + 2, ctx.Floats(vu1mem::kGuardBandOffset), 8);
  }
}

// The program's normal matrix of one bone (rows at 120 + 4b).
template <uint32_t P>
void WriteNormalMatrix(ProgramContext& ctx, uint32_t at, const Vu1Matrix& bone, const Vu1Matrix& view,
                       float overlay) {
  Vu1Matrix m = bone;
  uint32_t rows = 3;
  switch (P) {
    case 1:
      break;
    case 2:
      for (int i = 0; i < 3; ++i) {
        Vu1TransformDirection(bone.r[i], view, m.r[i]);
        for (float& c : m.r[i]) c = c * (1.0f / 256.0f);
      }
      break;
    case 3:
      m = Vu1Multiply(bone, view);  // model points to view space
      rows = 4;
      break;
    case 4:
      for (int i = 0; i < 3; ++i)
        for (float& c : m.r[i]) c = c * (1.0f / 128.0f);
      break;
    case 5:
      for (int i = 0; i < 3; ++i) {
        Vu1TransformDirection(bone.r[i], view, m.r[i]);
        m.r[i][0] = m.r[i][0] * overlay;
        m.r[i][1] = m.r[i][1] * -overlay;
        m.r[i][2] = m.r[i][2] * overlay;
      }
      break;
  }
  for (uint32_t i = 0; i < rows; ++i) std::memcpy(ctx.Floats(at + i), m.r[i], 16);
}

// Clip matrices (and normal matrices) of the group's bones.
template <uint32_t P>
void SetupBones(ProgramContext& ctx, uint32_t b, const SkinState& s) {
  const uint32_t limit = KeepsNormals(P) ? kMaxNormalBones : kMaxBones;
  uint32_t count = ctx.Words(b + kBoneCount)[3];
  if (count > limit) count = limit;  // more would run into the normal matrices or the buffers
  const Vu1Matrix viewProjection = Vu1ReadMatrix(ctx, vu1mem::kViewProjection);
  const Vu1Matrix view = Vu1ReadMatrix(ctx, vu1mem::kViewMatrix);
  const float overlay = ctx.Floats(b + kTexOffset)[3];
  for (uint32_t i = 0; i < count; ++i) {
    const Vu1Matrix bone = Vu1ReadMatrix(ctx, b + kBoneMatrices + 4 * i);
    Vu1WriteMatrix(ctx, 4 * i, Vu1Multiply(Vu1ScaleRows(bone, s.scale), viewProjection));
    if (KeepsNormals(P)) WriteNormalMatrix<P>(ctx, kNormalMatrices + 4 * i, bone, view, overlay);
  }
}

struct Bones {
  uint32_t first;
  uint32_t second;
};

template <uint32_t P>
Bones BonesOf(const uint32_t q0[4], const uint32_t q1[4], const uint32_t q2[4]) {
  switch (P) {
    case 0:
      return {q1[3], q0[3] & 255u};
    case 4:
      return {q2[3], q2[3] & 124u};
    case 5:
      return {q2[3], q0[3] & 252u};
    case 6:
      return {q2[3], q0[3] & 255u};
    default:
      return {q2[3], q0[3] & 124u};
  }
}

// n (3 floats) times the three rows at `at`.
void RotateBy(ProgramContext& ctx, uint32_t at, const float n[3], float out[3]) {
  Vu1Matrix m{};
  for (int i = 0; i < 3; ++i) std::memcpy(m.r[i], ctx.Floats(at + i), 16);
  float o[4];
  Vu1TransformDirection(n, m, o);
  std::memcpy(out, o, 12);
}

void OffsetTexture(const float st[2], const SkinState& s, float stq[3]) {
  stq[0] = (st[0] + s.offset[0]) * kFixed;
  stq[1] = (st[1] + s.offset[1]) * kFixed;
  stq[2] = 1.0f;
}

template <uint32_t P>
void Shade(ProgramContext& ctx, const SkinState& s, uint32_t normals, const float pos[3], const float q1[4],
           const float q2[4], const uint32_t* q1Words, const uint32_t* q2Words, uint32_t flags, Vu1VertexOut& v) {
  v.fogW = v.clip[3];
  std::memcpy(v.rgba, s.colour, 16);
  float n[3];
  switch (P) {
    case 0:
      OffsetTexture(q1, s, v.stq);
      Vu1ModulateColour(q2Words, s.colour, v.rgba);
      break;
    case 1:
      OffsetTexture(q1, s, v.stq);
      RotateBy(ctx, normals, q2, n);
      for (float& c : n) c = c * (1.0f / 128.0f);
      Vu1Irradiance(ctx, kLightProducts, kLightStride, n, v.rgba);
      break;
    case 2:
      RotateBy(ctx, normals, q2, n);
      v.stq[0] = (n[0] + 0.5f) + s.offset[0] * kFixed;
      v.stq[1] = (n[1] + 0.5f) + s.offset[1] * kFixed;
      v.stq[2] = 1.0f;
      break;
    case 3: {
      const Vu1Matrix toView = Vu1ReadMatrix(ctx, normals);
      float scaled[3], eyeToVertex[4], h[3];
      for (int c = 0; c < 3; ++c) scaled[c] = pos[c] * s.scale[c];
      Vu1TransformPoint(scaled, toView, eyeToVertex);
      RotateBy(ctx, normals, q2, n);
      for (float& c : n) c = c * (1.0f / 128.0f);
      Vu1HalfReflection(eyeToVertex, n, h);
      v.stq[0] = h[0] + 0.5f;
      v.stq[1] = h[1] + 0.5f;
      v.stq[2] = 1.0f;
      break;
    }
    case 4: {
      float view[4];
      RotateBy(ctx, normals, q2, n);
      Vu1Irradiance(ctx, kLightProducts, kLightStride, n, v.rgba);
      Vu1Matrix m{};
      for (int i = 0; i < 3; ++i) std::memcpy(m.r[i], s.view[i], 16);
      Vu1TransformDirection(n, m, view);
      v.stq[0] = (view[0] * 0.5f + 0.5f) + s.offset[0] * kFixed;
      v.stq[1] = (view[1] * 0.5f + 0.5f) + s.offset[1] * kFixed;
      v.stq[2] = 1.0f;
      break;
    }
    case 5: {
      RotateBy(ctx, normals, q2, n);
      const float* p = v.clip;
      v.stq[0] = s.guard[0] * p[0] + (s.guard[2] + n[0]) * p[3];
      v.stq[1] = s.guard[1] * p[1] + (s.guard[3] + n[1]) * p[3];
      v.stq[2] = (1.0f + n[2]) * p[3];
      v.fogW = 1.0f;
      if (flags & vu1flag::kOverlayModulation) Vu1ModulateColour(q1Words, s.colour, v.rgba);
      break;
    }
    case 6:
      OffsetTexture(q1, s, v.stq);
      break;
  }
}

template <uint32_t P>
void Batch(ProgramContext& ctx, uint32_t b, const SkinState& s) {
  const uint32_t flags = s.flags | ctx.Words(b)[3];
  const uint32_t n = Vu1BatchCount(ctx, b, kMaxVertices);
  Vu1StripBatch batch;
  batch.input = b;
  batch.output = b + kOutput;
  batch.flags = flags;
  Vu1BatchTag(ctx, b, n, s.gifHigh, P == 5, batch.gifTag);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t w0[4], w1[4], w2[4];
    std::memcpy(w0, ctx.Words(b + 1 + 3 * k), 16);
    std::memcpy(w1, ctx.Words(b + 2 + 3 * k), 16);
    std::memcpy(w2, ctx.Words(b + 3 + 3 * k), 16);
    float q0[4], q1[4], q2[4];
    Vu1IntVector(ctx, b + 1 + 3 * k, q0);
    Vu1IntVector(ctx, b + 2 + 3 * k, q1);
    Vu1IntVector(ctx, b + 3 + 3 * k, q2);
    const Bones bones = BonesOf<P>(w0, w1, w2);
    const float t = static_cast<float>(static_cast<int32_t>(w0[3])) * (1.0f / 32768.0f);
    float a[4], c[4];
    Vu1TransformPoint(q0, Vu1ReadMatrix(ctx, bones.first), a);
    Vu1TransformPoint(q0, Vu1ReadMatrix(ctx, bones.second), c);
    Vu1VertexOut v;
    const float keep = 1.0f - t;
    for (int i = 0; i < 4; ++i) {
      float x = a[i] * keep;
      float y = c[i] * t;
      v.clip[i] = x + y;
    }
    Shade<P>(ctx, s, kNormalMatrices + bones.first, q0, q1, q2, w1, w2, flags, v);
    batch.clipUnion |= Vu1EmitVertex(ctx, b, batch.output, k, v, s.screen);
  }
  Vu1StripOutput(ctx, batch);
}

template <uint32_t P>
void SkinnedProgram(ProgramContext& ctx) {
  const uint32_t b = ctx.Top();
  SkinState s{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    if (ctx.entry == 0) {
      SetupHeader<P>(ctx, b, s);
      Vu1SaveState(ctx, &s, sizeof s);
    } else {
      Vu1LoadState(ctx, &s, sizeof s);
    }
    SetupBones<P>(ctx, b, s);
  }
  Batch<P>(ctx, b, s);
}

constexpr Vu1ProgramFunction kPrograms[kVu1SkinnedMeshPrograms] = {
    SkinnedProgram<0>, SkinnedProgram<1>, SkinnedProgram<2>, SkinnedProgram<3>,
    SkinnedProgram<4>, SkinnedProgram<5>, SkinnedProgram<6>,
};

}  // namespace

Vu1ProgramFunction Vu1SkinnedProgram(uint32_t index) {
  return index < kVu1SkinnedMeshPrograms ? kPrograms[index] : nullptr;
}

bool RegisterVu1SkinnedPrograms() {
  bool ok = true;
  for (uint32_t i = 0; i < kVu1SkinnedMeshPrograms; ++i)
    ok = console::vu1::RegisterProgram(vu1code::kSkinnedProgramId + i, kPrograms[i]) && ok;
  return ok;
}
