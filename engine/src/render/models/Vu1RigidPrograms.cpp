#include "render/models/Vu1RigidPrograms.h"

#include <cstring>

#include "console/vu1/Programs.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"
#include "render/models/Vu1Lighting.h"

namespace {

using console::vu1::ProgramContext;
using namespace vu1rigid;

constexpr float kFixed = 1.0f / 4096.0f;  // 4.12 texture values
constexpr uint32_t kFastPathMask = 0x09CC;  // fast path, displacement, point lights, fade

// The set-up of a draw, kept in the VU1 registers across MSCNT batches.
struct RigidState {
  Vu1Matrix toClip;     // model (integer units) to clip
  float rows[3][4];     // the instance's axes X, Y, Z
  float normal[3][4];   // the program's normal transform (programs 2-5)
  float eye[4];         // program 3: the eye-to-origin vector in model axes
  float guard[4];       // program 5: guard-band half scale (x, y) and offset (z, w)
  float scale[4];       // vertex scale (divided by 4096 with displacement)
  uint32_t colour[4];   // mesh colour
  float offset[2];      // texture offset in 4.12 units
  uint32_t flags;       // the packet's flag word
  uint32_t gifHigh;     // the GIF tag high word of the packet
  Vu1ScreenTransform screen;
};
static_assert(sizeof(RigidState) <= kVu1StateBytes);

constexpr bool CopiesFade(uint32_t p) { return p == 0 || p == 1 || p == 6; }

// D_i: the displacement table's world vectors in the mesh's integer units.
void SetupDisplacement(ProgramContext& ctx, uint32_t b, const Vu1Matrix& inst, const float scale[3]) {
  const float* t = inst.r[3];
  float origin[3];
  for (int a = 0; a < 3; ++a) origin[a] = Vu1Dot3(inst.r[a], t) / scale[a];
  for (uint32_t i = 0; i < kDisplacementCount; ++i) {
    float v[4];
    std::memcpy(v, ctx.Floats(b + kDisplacement + i), 16);
    float d[4] = {0, 0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      float moved = Vu1Dot3(inst.r[a], v) / scale[a];
      float shift = v[3] * origin[a];
      d[a] = moved - shift;
    }
    std::memcpy(ctx.Floats(kDisplacementVectors + i), d, 16);
  }
}

// The rows of `m` (3 x 3) times the rotation part of `view`.
void RotateRows(const float m[3][4], const Vu1Matrix& view, float out[3][4]) {
  for (int i = 0; i < 3; ++i) Vu1TransformDirection(m[i], view, out[i]);
}

template <uint32_t P>
void Setup(ProgramContext& ctx, uint32_t b, uint32_t flags, RigidState& s) {
  s.flags = ctx.Words(b + kFlags)[0];
  s.gifHigh = ctx.Words(b + kFlags)[1];
  const Vu1Matrix inst = Vu1ReadMatrix(ctx, b + kInstanceMatrix);
  for (int i = 0; i < 3; ++i) std::memcpy(s.rows[i], inst.r[i], 16);
  std::memcpy(s.scale, ctx.Floats(b + kVertexScale), 16);
  std::memcpy(s.colour, ctx.Words(b + kColour), 16);
  const uint32_t* offset = ctx.Words(b + kTexOffset);
  s.offset[0] = static_cast<float>(offset[0]);
  s.offset[1] = static_cast<float>(offset[1]);
  if (P != 5 && (flags & vu1flag::kDisplaced)) {
    SetupDisplacement(ctx, b, inst, s.scale);
    for (int a = 0; a < 3; ++a) s.scale[a] = s.scale[a] * kFixed;
  }
  s.toClip = Vu1Multiply(Vu1ScaleRows(inst, s.scale), Vu1ReadMatrix(ctx, vu1mem::kViewProjection));
  if (CopiesFade(P)) std::memcpy(ctx.Floats(vu1mem::kFadeConstants), ctx.Floats(b + kFadeConstants), 16);
  if (flags & vu1flag::kPointLights) Vu1LoadPointLights(ctx, b + kPointLights);
  s.screen = Vu1LoadScreenTransform(ctx, CopiesFade(P) && (flags & vu1flag::kConstantFarDepth));

  const Vu1Matrix view = Vu1ReadMatrix(ctx, vu1mem::kViewMatrix);
  if (P == 1 || P == 4) Vu1ScaleLightingBlock(ctx, b + kLighting, kLightProducts, 1, s.colour);
  if (P == 2 || P == 3) RotateRows(s.rows, view, s.normal);
  if (P == 3) {
    float t[4];
    Vu1TransformPoint(inst.r[3], view, t);
    for (int a = 0; a < 3; ++a) s.eye[a] = Vu1Dot3(t, s.normal[a]);
  }
  if (P == 4)
    for (int i = 0; i < 3; ++i) std::memcpy(s.normal[i], view.r[i], 16);
  if (P == 5) {
    const float overlay = ctx.Floats(b + kTexOffset)[3];
    RotateRows(s.rows, view, s.normal);
    for (auto& row : s.normal) {
      for (int c = 0; c < 3; ++c) row[c] = row[c] * overlay;
      row[1] = -row[1];
    }
    std::memcpy(s.guard, ctx.Floats(vu1mem::kGuardBandScale), 8);
    std::memcpy(s.guard + 2, ctx.Floats(vu1mem::kGuardBandOffset), 8);
  }
}

// Texture values from the vertex's 4.12 (s, t) plus the offset, q = 1.
void OffsetTexture(const float st[2], const RigidState& s, float stq[3]) {
  stq[0] = (st[0] + s.offset[0]) * kFixed;
  stq[1] = (st[1] + s.offset[1]) * kFixed;
  stq[2] = 1.0f;
}

// n (3 floats) times the 3 x 3 rows.
void Rotate3(const float n[3], const float rows[3][4], float out[3]) {
  Vu1Matrix m{};
  for (int i = 0; i < 3; ++i) std::memcpy(m.r[i], rows[i], 16);
  float o[4];
  Vu1TransformDirection(n, m, o);
  std::memcpy(out, o, 12);
}

void Scale3(float v[3], float f) {
  for (int c = 0; c < 3; ++c) v[c] = v[c] * f;
}

template <uint32_t P>
void Shade(ProgramContext& ctx, const RigidState& s, const float pos[3], const float q1[4], const float q2[4],
           const uint32_t* colourWords, uint32_t flags, Vu1VertexOut& v) {
  const bool fast = P == 0 && (flags & kFastPathMask) == vu1flag::kFastPath;
  v.fogW = v.clip[3];
  std::memcpy(v.rgba, s.colour, 16);
  float n[3];
  switch (P) {
    case 0:
      OffsetTexture(q1, s, v.stq);
      if (fast)
        std::memcpy(v.rgba, colourWords, 16);
      else
        Vu1ModulateColour(colourWords, s.colour, v.rgba);
      break;
    case 1:
      OffsetTexture(q1, s, v.stq);
      Rotate3(q2, s.rows, n);
      Scale3(n, 1.0f / 127.0f);
      Vu1Irradiance(ctx, kLightProducts, 1, n, v.rgba);
      break;
    case 2:
      Rotate3(q2, s.normal, n);
      v.stq[0] = (n[0] * (1.0f / 256.0f) + 0.5f) + s.offset[0] * kFixed;
      v.stq[1] = (n[1] * (1.0f / 256.0f) + 0.5f) + s.offset[1] * kFixed;
      v.stq[2] = 1.0f;
      break;
    case 3: {
      float eyeToVertex[3], h[3], r[3];
      for (int c = 0; c < 3; ++c) eyeToVertex[c] = pos[c] * s.scale[c] + s.eye[c];
      std::memcpy(n, q2, 12);
      Scale3(n, 1.0f / 127.0f);
      Vu1HalfReflection(eyeToVertex, n, h);
      Rotate3(h, s.normal, r);
      v.stq[0] = r[0] + 0.5f;
      v.stq[1] = r[1] + 0.5f;
      v.stq[2] = r[2] + 1.0f;
      break;
    }
    case 4: {
      float view[3];
      Rotate3(q2, s.rows, n);
      Scale3(n, 1.0f / 128.0f);
      Vu1Irradiance(ctx, kLightProducts, 1, n, v.rgba);
      Rotate3(n, s.normal, view);
      v.stq[0] = (view[0] * 0.5f + 0.5f) + s.offset[0] * kFixed;
      v.stq[1] = (view[1] * 0.5f + 0.5f) + s.offset[1] * kFixed;
      v.stq[2] = 1.0f;
      break;
    }
    case 5: {
      Rotate3(q2, s.normal, n);
      const float* p = v.clip;
      v.stq[0] = s.guard[0] * p[0] + (s.guard[2] + n[0]) * p[3];
      v.stq[1] = s.guard[1] * p[1] + (s.guard[3] + n[1]) * p[3];
      v.stq[2] = p[3];
      v.fogW = 1.0f;  // F = fog scale + fog offset whatever the distance
      if (flags & vu1flag::kOverlayModulation) Vu1ModulateColour(colourWords, s.colour, v.rgba);
      break;
    }
    case 6:
      OffsetTexture(q1, s, v.stq);
      break;
  }
}

template <uint32_t P>
void Batch(ProgramContext& ctx, uint32_t b, const RigidState& s) {
  const uint32_t flags = s.flags | ctx.Words(b)[3];
  const uint32_t n = Vu1BatchCount(ctx, b, kMaxVertices);
  Vu1StripBatch batch;
  batch.input = b;
  batch.output = b + kOutput;
  batch.flags = flags;
  Vu1BatchTag(ctx, b, n, s.gifHigh, P == 5, batch.gifTag);
  const bool fast = P == 0 && (flags & kFastPathMask) == vu1flag::kFastPath;
  const bool displaced = P != 5 && (flags & vu1flag::kDisplaced);
  for (uint32_t k = 0; k < n; ++k) {
    float q0[4], q1[4], q2[4];
    Vu1IntVector(ctx, b + 1 + 3 * k, q0);
    Vu1IntVector(ctx, b + 2 + 3 * k, q1);
    Vu1IntVector(ctx, b + 3 + 3 * k, q2);
    uint32_t colourWords[4];
    std::memcpy(colourWords, ctx.Words(b + (P == 5 ? 2 : 3) + 3 * k), 16);
    if (displaced) {
      const int32_t w = static_cast<int32_t>(ctx.Words(b + 1 + 3 * k)[3]);
      const float weight = static_cast<float>(w) * (1.0f / 32768.0f);
      const float* d = ctx.Floats(kDisplacementVectors + (static_cast<uint32_t>(w) & 7u));
      for (int c = 0; c < 3; ++c) {
        float moved = d[c] * weight;
        q0[c] = static_cast<float>(Vu1Ftoi0((q0[c] + moved) * 4096.0f));
      }
    }
    Vu1VertexOut v;
    Vu1TransformPoint(q0, s.toClip, v.clip);
    Shade<P>(ctx, s, q0, q1, q2, colourWords, flags, v);
    batch.clipUnion |= Vu1EmitVertex(ctx, b, batch.output, k, v, s.screen);
  }
  // The fast path is for meshes known to lie inside: no clip work at all.
  if (fast) batch.clipUnion = 0;
  Vu1StripOutput(ctx, batch);
}

template <uint32_t P>
void RigidProgram(ProgramContext& ctx) {
  const uint32_t b = ctx.Top();
  RigidState s{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    const uint32_t flags = ctx.Words(b + kFlags)[0] | ctx.Words(b)[3];
    if (flags & vu1flag::kChunkContinuation) {
      // The previous chunk's matrix, colour and offset; this chunk's flags.
      Vu1LoadState(ctx, &s, sizeof s);
      s.flags = ctx.Words(b + kFlags)[0];
    } else {
      Setup<P>(ctx, b, flags, s);
    }
    Vu1SaveState(ctx, &s, sizeof s);
  }
  Batch<P>(ctx, b, s);
}

constexpr Vu1ProgramFunction kPrograms[kVu1RigidMeshPrograms] = {
    RigidProgram<0>, RigidProgram<1>, RigidProgram<2>, RigidProgram<3>,
    RigidProgram<4>, RigidProgram<5>, RigidProgram<6>,
};

}  // namespace

Vu1ProgramFunction Vu1RigidProgram(uint32_t index) {
  return index < kVu1RigidMeshPrograms ? kPrograms[index] : nullptr;
}

bool RegisterVu1RigidPrograms() {
  bool ok = true;
  for (uint32_t i = 0; i < kVu1RigidMeshPrograms; ++i)
    ok = console::vu1::RegisterProgram(vu1code::kRigidProgramId + i, kPrograms[i]) && ok;
  return ok;
}
