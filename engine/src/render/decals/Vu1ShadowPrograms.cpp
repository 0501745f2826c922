#include "render/decals/Vu1ShadowPrograms.h"

#include <cstring>

#include "console/vu1/Programs.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1CodeImage.h"
#include "render/device/Vu1Library.h"

namespace {

using console::vu1::ProgramContext;

constexpr uint32_t kNloopMask = 0x7FFFu;
constexpr uint32_t kEndOfPacket = 0x8000u;
constexpr uint32_t kAdcWord = 2048u * 16u;  // XYZF2 fourth word with ADC set
constexpr uint32_t kRigidMaxVertices = vu1rigid::kMaxVertices;
constexpr uint32_t kSkinMaxVertices = vu1skin::kMaxVertices;

bool RestartBit(const ProgramContext& ctx, uint32_t vertexQw0) { return (ctx.Words(vertexQw0 + 2)[2] & 1u) != 0; }
bool WindingBit(const ProgramContext& ctx, uint32_t vertexQw0) { return (ctx.Words(vertexQw0 + 2)[1] & 1u) != 0; }

// The GIF tag of a batch: the template with the batch's vertex count.
void TagWithCount(const uint32_t tmpl[4], uint32_t n, uint32_t tag[4]) {
  std::memcpy(tag, tmpl, 16);
  tag[0] = (tmpl[0] & ~kNloopMask) | n;
}

// --- Shadow casters ---------------------------------------------------------

struct CasterState {
  Vu1Matrix toTarget;  // rigid: model (integer units) to the shadow target
  uint32_t tag[4];     // the GIF tag template
  float scale[4];      // skinned: the vertex scale for the bone set-up
  Vu1Matrix view;      // skinned: the projector view matrix
};
static_assert(sizeof(CasterState) <= kVu1StateBytes);

// One caster vertex: h = p x m, divided by its w, in 12.4 fixed point.
void CasterVertex(const float p[3], const Vu1Matrix& m, bool restart, uint32_t out[4]) {
  float h[4];
  Vu1TransformPoint(p, m, h);
  const float r = 1.0f / h[3];
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint32_t>(Vu1Ftoi4(h[c] * r));
  out[3] = restart ? kAdcWord : 0u;
}

// The batch at b drawn through the matrix `matrixOf` gives for each vertex.
template <typename MatrixOf>
void CasterBatch(ProgramContext& ctx, uint32_t b, uint32_t output, uint32_t maxVertices, const uint32_t tmpl[4],
                 MatrixOf matrixOf) {
  const uint32_t n = Vu1BatchCount(ctx, b, maxVertices);
  uint32_t tag[4];
  TagWithCount(tmpl, n, tag);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t v = b + 1 + 3 * k;
    float p[4];
    Vu1IntVector(ctx, v, p);
    CasterVertex(p, matrixOf(v), RestartBit(ctx, v), ctx.Words(output + 1 + k));
  }
  std::memcpy(ctx.Words(output), tag, 16);
  ctx.Xgkick(output);
}

void RigidCaster(ProgramContext& ctx) {
  using namespace vu1caster;
  const uint32_t b = ctx.Top();
  CasterState s{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    const float* scale = ctx.Floats(b + kRigidVertexScale);
    const Vu1Matrix model = Vu1ScaleRows(Vu1ReadMatrix(ctx, b + kRigidModel), scale);
    s.toTarget = Vu1Multiply(model, Vu1ReadMatrix(ctx, b + kRigidView));
    std::memcpy(s.tag, ctx.Words(b + kRigidTemplate), 16);
    Vu1SaveState(ctx, &s, sizeof s);
  }
  CasterBatch(ctx, b, b + kRigidOutput, kRigidMaxVertices, s.tag, [&](uint32_t) { return s.toTarget; });
}

// Bone b's matrix to the shadow target at VU1 quadword 4b.
void SetupCasterBones(ProgramContext& ctx, uint32_t b, const CasterState& s) {
  using namespace vu1caster;
  uint32_t count = ctx.Words(b + kSkinBoneCount)[3];
  if (count > kSkinMaxBones) count = kSkinMaxBones;  // more would run into the buffers
  for (uint32_t i = 0; i < count; ++i) {
    const Vu1Matrix bone = Vu1ReadMatrix(ctx, b + kSkinBones + 4 * i);
    Vu1WriteMatrix(ctx, 4 * i, Vu1Multiply(Vu1ScaleRows(bone, s.scale), s.view));
  }
}

void SkinnedCaster(ProgramContext& ctx) {
  using namespace vu1caster;
  const uint32_t b = ctx.Top();
  CasterState s{};
  if (ctx.continued) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    if (ctx.entry == 0) {
      std::memcpy(s.tag, ctx.Words(b + kSkinTemplate), 16);
      std::memcpy(s.scale, ctx.Floats(b + kSkinVertexScale), 16);
      s.view = Vu1ReadMatrix(ctx, b + kSkinView);
      Vu1SaveState(ctx, &s, sizeof s);
    } else {
      Vu1LoadState(ctx, &s, sizeof s);
    }
    SetupCasterBones(ctx, b, s);
  }
  // One bone per vertex: its matrix's VU1 address in the w of quadword 2.
  CasterBatch(ctx, b, b + kSkinOutput, kSkinMaxVertices, s.tag,
              [&](uint32_t v) { return Vu1ReadMatrix(ctx, ctx.Words(v + 2)[3]); });
}

// --- Projected-texture receivers ---------------------------------------------

struct ReceiverState {
  Vu1Matrix toClip;      // world (integer units) to the camera's clip space, depth-biased
  Vu1Matrix toTexture;   // world to the projector's texture values
  uint32_t tag[4];       // the GIF tag template
  float nearDistance;    // the projector's near distance (texture z)
  Vu1ScreenTransform screen;
};
static_assert(sizeof(ReceiverState) <= kVu1StateBytes);

constexpr uint32_t kChunkContinuationBit = 0x10;

void ReceiverSetup(ProgramContext& ctx, uint32_t b, ReceiverState& s) {
  using namespace vu1receiver;
  const uint32_t empty[4] = {kEndOfPacket, 0, 0, 0};
  std::memcpy(ctx.Words(kEmptyPacket), empty, 16);
  std::memcpy(s.tag, ctx.Words(b + kTemplate), 16);
  s.tag[3] &= ~kChunkContinuationBit;
  const float* scale = ctx.Floats(b + kVertexScale);
  s.nearDistance = scale[3];
  const Vu1Matrix world = Vu1ScaleRows(Vu1ReadMatrix(ctx, b + kWorld), scale);
  s.toTexture = Vu1Multiply(world, Vu1ReadMatrix(ctx, b + kTextureMatrix));
  Vu1WriteMatrix(ctx, kProjectorClip, Vu1Multiply(world, Vu1ReadMatrix(ctx, b + kClipMatrix)));
  // Every clip z moves by -0.0002 w: the projection wins the depth test
  // against the receiver's own pixels.
  Vu1Matrix viewProjection = Vu1ReadMatrix(ctx, vu1mem::kViewProjection);
  for (auto& row : viewProjection.r) {
    const float bias = kDepthBias * row[3];
    row[2] = row[2] - bias;
  }
  s.toClip = Vu1Multiply(world, viewProjection);
  s.screen = Vu1LoadScreenTransform(ctx, false);
}

// What the triangle tests need of one vertex.
struct ReceiverVertex {
  float projector[4];  // projector clip position
  float texture[4];    // s, t, q (texture z), r
  uint32_t code;       // projector clip code
};

// Projector clip codes of the batch; true when some triangle that is drawn
// is not wholly beyond one plane of the projector's volume.
bool BatchTouchesProjector(const ProgramContext& ctx, uint32_t b, uint32_t n, ReceiverVertex* v) {
  const Vu1Matrix projector = Vu1ReadMatrix(ctx, vu1receiver::kProjectorClip);
  bool touches = false;
  for (uint32_t k = 0; k < n; ++k) {
    float p[4];
    Vu1IntVector(ctx, b + 1 + 3 * k, p);
    Vu1TransformPoint(p, projector, v[k].projector);
    v[k].code = Vu1ClipCode(v[k].projector);
    ctx.Words(b + 2 + 3 * k)[3] = v[k].code;
    if (k >= 2 && !RestartBit(ctx, b + 1 + 3 * k) && (v[k - 2].code & v[k - 1].code & v[k].code) == 0)
      touches = true;
  }
  return touches;
}

float Alpha(float r) { return r < 0.0f ? 0.0f : (r > 128.0f ? 128.0f : r); }

// 1 when the triangle's V (projector x, y and texture z) turns negatively.
bool FacesAwayNegative(const ReceiverVertex& a, const ReceiverVertex& b, const ReceiverVertex& c) {
  float va[3] = {a.projector[0], a.projector[1], a.texture[2]};
  float vb[3] = {b.projector[0], b.projector[1], b.texture[2]};
  float vc[3] = {c.projector[0], c.projector[1], c.texture[2]};
  float d0[3], d1[3];
  for (int i = 0; i < 3; ++i) {
    d0[i] = va[i] - vc[i];
    d1[i] = vb[i] - vc[i];
  }
  const float cross[3] = {d0[1] * d1[2] - d0[2] * d1[1], d0[2] * d1[0] - d0[0] * d1[2],
                          d0[0] * d1[1] - d0[1] * d1[0]};
  return Vu1Dot3(vb, cross) < 0.0f;
}

// A corner for the clipper from vertex k (its clip position in the input).
Vu1ClipVertex Corner(const ProgramContext& ctx, uint32_t b, uint32_t k, const ReceiverVertex& v, float alpha) {
  Vu1ClipVertex c{};
  std::memcpy(c.position, ctx.Floats(b + 1 + 3 * k), 16);
  std::memcpy(c.texture, v.texture, 12);
  c.colour[0] = c.colour[1] = c.colour[2] = 128.0f;
  c.colour[3] = alpha;
  return c;
}

// A triangle crossing the projector's near plane: when it faces the camera,
// the part beyond texture z = near goes through the clipper as a fan.
void DrawNearTriangle(ProgramContext& ctx, uint32_t b, uint32_t k, const ReceiverVertex* v, const ReceiverState& s,
                      const uint32_t tag[4], Vu1ClipAreas& areas) {
  const float* p[3];
  for (uint32_t i = 0; i < 3; ++i) p[i] = ctx.Floats(b + 1 + 3 * (k - 2 + i));
  const float m32 = ctx.Floats(vu1mem::kProjectionMatrix + 3)[2];
  if (Vu1ClipSpaceNegative(p[0], p[1], p[2], m32) != WindingBit(ctx, b + 1 + 3 * k)) return;
  Vu1ClipVertex poly[4];
  uint32_t m = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t ia = k - 2 + i, ib = k - 2 + (i + 1) % 3;
    const float za = v[ia].texture[2], zb = v[ib].texture[2];
    if (za > s.nearDistance) poly[m++] = Corner(ctx, b, ia, v[ia], Alpha(v[ia].texture[3]));
    if ((za > s.nearDistance) == (zb > s.nearDistance) || m >= 4) continue;
    const float t = (s.nearDistance - za) / (zb - za);
    const Vu1ClipVertex a = Corner(ctx, b, ia, v[ia], 0), c = Corner(ctx, b, ib, v[ib], 0);
    Vu1ClipVertex cut = a;
    for (int j = 0; j < 4; ++j) cut.position[j] = a.position[j] + (c.position[j] - a.position[j]) * t;
    for (int j = 0; j < 3; ++j) cut.texture[j] = a.texture[j] + (c.texture[j] - a.texture[j]) * t;
    const float r = v[ia].texture[3] + (v[ib].texture[3] - v[ia].texture[3]) * t;
    cut.colour[3] = r < 0.0f ? 0.0f : r;
    poly[m++] = cut;
  }
  for (uint32_t i = 2; i < m; ++i) {
    const Vu1ClipVertex tri[3] = {poly[0], poly[i - 1], poly[i]};
    Vu1ClipTriangle(ctx, tri, tag, areas);
  }
}

// Triangle tests from the third vertex on: the restart bit removes what
// misses the projector, faces away from it or crosses its near plane.
void ReceiverTriangles(ProgramContext& ctx, uint32_t b, uint32_t n, const ReceiverVertex* v, const ReceiverState& s,
                       const uint32_t tag[4]) {
  Vu1ClipAreas areas;
  for (uint32_t k = 2; k < n; ++k) {
    const uint32_t at = b + 1 + 3 * k;
    if (RestartBit(ctx, at)) continue;
    const bool outside = (v[k - 2].code & v[k - 1].code & v[k].code) != 0;
    const bool away = FacesAwayNegative(v[k - 2], v[k - 1], v[k]) != WindingBit(ctx, at);
    const bool nearCut = ((v[k - 2].code | v[k - 1].code | v[k].code) & kClipNegZ) != 0;
    if (!outside && !away && !nearCut) continue;
    ctx.Words(at + 2)[2] |= 1u;
    if (!outside && !away) DrawNearTriangle(ctx, b, k, v, s, tag, areas);
  }
}

void ReceiverBatch(ProgramContext& ctx, uint32_t b, const ReceiverState& s) {
  const uint32_t n = Vu1BatchCount(ctx, b, kRigidMaxVertices);
  ReceiverVertex v[kRigidMaxVertices];
  if (!BatchTouchesProjector(ctx, b, n, v)) {
    ctx.Xgkick(vu1receiver::kEmptyPacket);
    return;
  }
  Vu1StripBatch batch;
  batch.input = b;
  batch.output = b + vu1receiver::kOutput;
  batch.flags = 0;
  TagWithCount(s.tag, n, batch.gifTag);
  for (uint32_t k = 0; k < n; ++k) {
    float p[4];
    Vu1IntVector(ctx, b + 1 + 3 * k, p);
    Vu1TransformPoint(p, s.toTexture, v[k].texture);
    Vu1VertexOut out;
    Vu1TransformPoint(p, s.toClip, out.clip);
    std::memcpy(out.stq, v[k].texture, 12);
    const uint32_t rgba[4] = {128, 128, 128, static_cast<uint32_t>(Vu1Ftoi0(Alpha(v[k].texture[3])))};
    std::memcpy(out.rgba, rgba, 16);
    out.fogW = 1.0f;  // F = fog scale + fog offset: the template does not fog
    batch.clipUnion |= Vu1EmitVertex(ctx, b, batch.output, k, out, s.screen);
    ctx.Words(b + 2 + 3 * k)[3] = v[k].code;
  }
  ReceiverTriangles(ctx, b, n, v, s, batch.gifTag);
  ctx.Xgkick(vu1receiver::kEmptyPacket);
  Vu1StripOutput(ctx, batch);
}

void Receiver(ProgramContext& ctx) {
  const uint32_t b = ctx.Top();
  ReceiverState s{};
  const bool chunk = (ctx.Words(b + vu1receiver::kTemplate)[3] & kChunkContinuationBit) != 0;
  if (ctx.continued || chunk) {
    Vu1LoadState(ctx, &s, sizeof s);
  } else {
    ReceiverSetup(ctx, b, s);
    Vu1SaveState(ctx, &s, sizeof s);
  }
  ReceiverBatch(ctx, b, s);
}

}  // namespace

Vu1ProgramFunction Vu1RigidCasterProgram() { return RigidCaster; }
Vu1ProgramFunction Vu1SkinnedCasterProgram() { return SkinnedCaster; }
Vu1ProgramFunction Vu1ReceiverProgram() { return Receiver; }

bool RegisterVu1ShadowPrograms() {
  using console::vu1::RegisterProgram;
  bool ok = RegisterProgram(vu1code::kRigidProgramId + kVu1RigidCasterProgram, RigidCaster);
  ok = RegisterProgram(vu1code::kRigidProgramId + kVu1ReceiverProgram, Receiver) && ok;
  return RegisterProgram(vu1code::kSkinnedProgramId + kVu1SkinnedCasterProgram, SkinnedCaster) && ok;
}
