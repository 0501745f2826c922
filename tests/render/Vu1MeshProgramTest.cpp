// The rigid and skinned mesh programs run on the host VU1's data memory:
// per-draw input and batches written where the mesh packets unpack them,
// the output packets checked where their values are the point, and the GS
// pixels where a batch must be drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/models/MeshPacket.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/Vu1Library.h"
#include "render/models/Vu1RigidPrograms.h"
#include "render/models/Vu1SkinnedPrograms.h"
#include "support/EeRunner.h"
#include "ProgramDeviceScope.h"
#include "tools/RenderModelWriter.h"

namespace {

namespace cvu1 = console::vu1;
namespace gs = console::gs;

constexpr uint32_t kRigidB = 26, kRigidB2 = 26 + 441;  // the rigid programs' two buffers
constexpr uint32_t kSkinB = 240, kSkinB2 = 240 + 334;
constexpr uint32_t kGifHigh = 0x30004000u | 0x0Cu << 15;  // Gouraud strip, untextured
constexpr float kScale = 0.01f;                            // mesh units to world units

float* F(uint32_t qw) { return cvu1::Context().Floats(qw); }
uint32_t* W(uint32_t qw) { return cvu1::Context().Words(qw); }
void SetF(uint32_t qw, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(F(qw), v, 16);
}
void SetW(uint32_t qw, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  const uint32_t v[4] = {x, y, z, w};
  std::memcpy(W(qw), v, 16);
}
void SetMatrix(uint32_t qw, const Vu1Matrix& m) { Vu1WriteMatrix(cvu1::Context(), qw, m); }
Vu1Matrix Identity(float tx = 0, float ty = 0, float tz = 0) {
  return Vu1Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {tx, ty, tz, 1}}};
}

// One vertex: three quadwords of integers.
struct Vtx {
  int32_t q[3][4];
};
Vtx Make(int32_t x, int32_t y, int32_t z = 0) { return Vtx{{{x, y, z, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}}}; }

void Batch(uint32_t b, const std::vector<Vtx>& v, uint32_t headerFlags = 0) {
  SetW(b, static_cast<uint32_t>(v.size()) | 0x8000u, 0, 0x412, headerFlags);
  for (size_t k = 0; k < v.size(); ++k)
    for (int i = 0; i < 3; ++i) std::memcpy(W(b + 1 + 3 * k + i), v[k].q[i], 16);
}

void RunProgram(Vu1ProgramFunction fn, uint32_t top, bool continued = false, uint32_t entry = 0) {
  cvu1::ProgramContext& ctx = cvu1::Context();
  ctx.top = top;
  ctx.itop = 0;
  ctx.continued = continued;
  ctx.entry = entry;
  fn(ctx);
}

// Screen (320, 224) at clip (0, 0), 100 pixels per clip unit; view and
// view-projection the identity (clip w = 1).
class Vu1MeshProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    console::dma::ResetDmac();
    cvu1::PowerOn();
    gs::Reset();
    std::memset(gs::LocalMemory(), 0, gs::kLocalBytes);
    for (int p = 1; p <= 3; ++p) gs::GifResetPath(p);
    gs::WriteReg(gs::FRAME_1, 10ull << 16);
    gs::WriteReg(gs::ZBUF_1, 300 | (1ull << 32));
    gs::WriteReg(gs::SCISSOR_1, 639ull << 16 | 447ull << 48);
    gs::WriteReg(gs::XYOFFSET_1, 0);
    gs::WriteReg(gs::TEST_1, 1ull << 17);
    gs::WriteReg(gs::PRMODECONT, 1);
    SetF(vu1mem::kScreenScale, 100, 100, 1000, 0);
    SetF(vu1mem::kScreenOffset, 320, 224, 2000, 200);
    SetF(vu1mem::kGuardBandScale, 0.5f, -0.5f, 0, 0);
    SetF(vu1mem::kGuardBandOffset, 0.5f, 0.5f, 0, 0);
    SetF(vu1mem::kProjectionReciprocals, 1, 1, 1, 1);
    SetMatrix(vu1mem::kViewMatrix, Identity());
    SetMatrix(vu1mem::kProjectionMatrix, Identity());
    SetMatrix(vu1mem::kViewProjection, Identity());
  }

  // The per-draw quadwords of a rigid draw at b.
  static void RigidDraw(uint32_t b, const Vu1Matrix& instance, uint32_t flags, const uint32_t colour[4],
                        uint32_t offsetS = 0, uint32_t offsetT = 0) {
    SetMatrix(b + vu1rigid::kInstanceMatrix, instance);
    SetF(b + vu1rigid::kVertexScale, kScale, kScale, kScale, 0);
    SetW(b + vu1rigid::kFlags, flags, kGifHigh, 0, 0);
    SetF(b + vu1rigid::kFadeConstants, 1, 0, 0, 0);
    SetW(b + vu1rigid::kColour, colour[0], colour[1], colour[2], colour[3]);
    SetW(b + vu1rigid::kTexOffset, offsetS, offsetT, 0, 0);
  }
  static uint32_t Pixel(int x, int y) { return gs::ReadPixel(0, 10, gs::PSMCT32, x, y); }
  // Output packet values of vertex k.
  static const float* St(uint32_t out, uint32_t k) { return F(out + 1 + 3 * k); }
  static const uint32_t* Rgba(uint32_t out, uint32_t k) { return W(out + 2 + 3 * k); }
  static const uint32_t* Xyzf(uint32_t out, uint32_t k) { return W(out + 3 + 3 * k); }
  static const float* Clip(uint32_t b, uint32_t k) { return F(b + 1 + 3 * k); }
};

constexpr uint32_t kNeutral[4] = {0x80, 0x80, 0x80, 0x80};

// Screen (320, 224), (370, 224), (320, 274): a front-facing triangle.
std::vector<Vtx> Triangle(int32_t dx = 0, int32_t dy = 0) {
  return {Make(dx, dy), Make(dx + 50, dy), Make(dx, dy + 50)};
}

TEST_F(Vu1MeshProgramTest, RigidProgramZeroDrawsBatchesWithOneSetUpAndChunksKeepIt) {
  const uint32_t mesh[4] = {0x40, 0x80, 0x80, 0x80};
  const uint32_t out = kRigidB + vu1rigid::kOutput;
  RigidDraw(kRigidB, Identity(), 0, mesh, 0x800, 0);
  std::vector<Vtx> tri = Triangle();
  for (Vtx& v : tri) {
    v.q[1][0] = 4096;  // s = 1.0 in 4.12
    v.q[2][0] = 0x80;  // vertex colour (0x80, 0x41, 0x20, 0x80): winding bit in green
    v.q[2][1] = 0x41;
    v.q[2][2] = 0x20;
    v.q[2][3] = 0x80;
  }
  Batch(kRigidB, tri);
  RunProgram(Vu1RigidProgram(0), kRigidB);
  EXPECT_FLOAT_EQ(St(out, 0)[0], 1.5f);  // (4096 + 0x800) / 4096
  EXPECT_FLOAT_EQ(St(out, 0)[2], 1.0f);
  const uint32_t rgba[4] = {0x40, 0x41, 0x20, 0x80};  // vertex colour x mesh colour / 128
  EXPECT_EQ(std::memcmp(Rgba(out, 0), rgba, 16), 0);
  EXPECT_EQ(Xyzf(out, 1)[0], 370u * 16);
  EXPECT_EQ(W(out)[1], kGifHigh);
  EXPECT_FLOAT_EQ(Clip(kRigidB, 1)[0], 0.5f);  // written back for the strip output
  const uint32_t drawn = 0x40 | 0x41 << 8 | 0x20 << 16 | 0x80u << 24;
  EXPECT_EQ(Pixel(330, 235), drawn);

  // MSCNT: a batch in the other buffer, whose per-draw quadwords are empty.
  Batch(kRigidB2, Triangle(-60));
  for (uint32_t k = 0; k < 3; ++k) std::memcpy(W(kRigidB2 + 3 + 3 * k), tri[k].q[2], 16);
  RunProgram(Vu1RigidProgram(0), kRigidB2, true);
  EXPECT_EQ(Pixel(270, 235), drawn);

  // A chunk continuation at MSCAL keeps the matrix, colour and offset even
  // though its own per-draw quadwords say otherwise.
  RigidDraw(kRigidB, Identity(5, 5, 5), vu1flag::kChunkContinuation, kNeutral);
  Batch(kRigidB, Triangle(0, -50));
  for (uint32_t k = 0; k < 3; ++k) std::memcpy(W(kRigidB + 3 + 3 * k), tri[k].q[2], 16);
  RunProgram(Vu1RigidProgram(0), kRigidB);
  EXPECT_EQ(Xyzf(out, 0)[1], 174u * 16);
  EXPECT_EQ(Pixel(330, 180), drawn);
}

TEST_F(Vu1MeshProgramTest, RigidProgramsBuildTheirTextureValuesAndColours) {
  struct Case {
    uint32_t program;
    int32_t normal[3];
    Vu1Matrix instance;
    float stq[3];      // texture values before the division by w
    uint32_t rgba[4];  // RGBAQ output
  };
  const uint32_t mesh[4] = {0x80, 0x40, 0x20, 0x60};
  const Case cases[] = {
      // A normal straight at the camera: the middle of the map plus the offset (0.25).
      {2, {0, 0, 256}, Identity(), {0.75f, 0.75f, 1}, {0x80, 0x40, 0x20, 0x60}},
      // Program 4 lights it too: L12 = (0.5, 0.5, 0.5, 1) times the mesh colour.
      {4, {0, 0, 128}, Identity(), {0.75f, 0.75f, 1}, {0x40, 0x20, 0x10, 0x60}},
      // Looking straight at a surface facing the eye: r = (0, 0, 1), map (1/3, 1/3) after the GS divides by q.
      {3, {0, 0, 127}, Identity(0, 0, -10), {0.5f, 0.5f, 1.5f}, {0x80, 0x40, 0x20, 0x60}},
      {6, {0, 0, 127}, Identity(), {0.25f, 0.25f, 1}, {0x80, 0x40, 0x20, 0x60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SetUp();
    RigidDraw(kRigidB, c.instance, 0, mesh, 0x400, 0x400);
    for (uint32_t q = 0; q < 13; ++q) SetF(kRigidB + vu1rigid::kLighting + q, 0, 0, 0, 0);
    SetF(kRigidB + vu1rigid::kLighting + 12, 0.5f, 0.5f, 0.5f, 1.0f);
    std::vector<Vtx> tri = Triangle();
    for (Vtx& v : tri) std::memcpy(v.q[2], c.normal, 12);
    Batch(kRigidB, tri);
    RunProgram(Vu1RigidProgram(c.program), kRigidB);
    const uint32_t out = kRigidB + vu1rigid::kOutput;
    const float w = Clip(kRigidB, 0)[3];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(St(out, 0)[i] * w, c.stq[i], 1e-5f) << i;
    EXPECT_EQ(std::memcmp(Rgba(out, 0), c.rgba, 16), 0);
  }
}

TEST_F(Vu1MeshProgramTest, RigidProgramOneLightsTheNormalAndProgramFiveSamplesBehindTheVertex) {
  const uint32_t out = kRigidB + vu1rigid::kOutput;
  RigidDraw(kRigidB, Identity(), 0, kNeutral);
  for (uint32_t q = 0; q < 13; ++q) SetF(kRigidB + vu1rigid::kLighting + q, 0, 0, 0, 0);
  SetF(kRigidB + vu1rigid::kLighting + 0, 0.25f, 0.25f, 0.25f, 0);  // nx^2 term
  SetF(kRigidB + vu1rigid::kLighting + 12, 0.5f, 0.5f, 0.5f, 1.0f);
  std::vector<Vtx> tri = Triangle();
  tri[0].q[2][0] = 127;  // along x: 0.5 + 0.25
  Batch(kRigidB, tri);
  RunProgram(Vu1RigidProgram(1), kRigidB);
  EXPECT_EQ(Rgba(out, 0)[0], 96u);
  EXPECT_EQ(Rgba(out, 1)[0], 64u);  // normal (0, 1, 0): the y terms are 0
  EXPECT_EQ(Rgba(out, 0)[3], 128u);

  // Overlay parameter 0: the draw buffer right behind each vertex; fog as at w = 1.
  SetUp();
  RigidDraw(kRigidB, Identity(), 0, kNeutral);
  F(kRigidB + vu1rigid::kTexOffset)[3] = 0.0f;
  SetF(vu1mem::kScreenScale, 100, 100, 1000, 3);
  std::vector<Vtx> far = {Make(20, 10, 0), Make(70, 10, 0), Make(20, 60, 0)};
  for (Vtx& v : far) v.q[2][2] = 127;
  Batch(kRigidB, far);
  SetW(kRigidB, 3 | 0x8000u, kGifHigh, 0x412, 0);  // program 5 takes the header's whole tag
  RunProgram(Vu1RigidProgram(5), kRigidB);
  const float* p = Clip(kRigidB, 0);
  EXPECT_FLOAT_EQ(St(out, 0)[0], 0.5f * p[0] / p[3] + 0.5f);
  EXPECT_FLOAT_EQ(St(out, 0)[1], -0.5f * p[1] / p[3] + 0.5f);
  EXPECT_EQ(Xyzf(out, 0)[3], 203u * 16);  // F = fog offset + fog scale
}

TEST_F(Vu1MeshProgramTest, FarDepthFlagAndDisplacement) {
  const uint32_t out = kRigidB + vu1rigid::kOutput;
  RigidDraw(kRigidB, Identity(), vu1flag::kConstantFarDepth, kNeutral);
  Batch(kRigidB, {Make(0, 0, -30), Make(50, 0, 20), Make(0, 50, 90)});
  RunProgram(Vu1RigidProgram(0), kRigidB);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Xyzf(out, k)[2], 3000u * 16) << k;

  // Displacement vector 3 is 0.32 world units along x: 32 mesh units.
  SetUp();
  RigidDraw(kRigidB, Identity(), vu1flag::kDisplaced, kNeutral);
  for (uint32_t i = 0; i < 8; ++i) SetF(kRigidB + vu1rigid::kDisplacement + i, 0, 0, 0, 0);
  SetF(kRigidB + vu1rigid::kDisplacement + 3, 0.32f, 0, 0, 0);
  std::vector<Vtx> v = {Make(10, 0), Make(10, 0), Make(10, 0)};
  v[0].q[0][3] = 0;          // weight 0
  v[1].q[0][3] = 16384 | 3;  // weight 0.5 (and a little), vector 3
  v[2].q[0][3] = 32767 & ~7; // weight almost 1, vector 0: 0
  Batch(kRigidB, v);
  RunProgram(Vu1RigidProgram(0), kRigidB);
  EXPECT_NEAR(Clip(kRigidB, 0)[0], 0.10f, 1e-5f);
  EXPECT_NEAR(Clip(kRigidB, 1)[0], 0.10f + 0.16f * (16387.0f / 16384.0f), 1e-5f);
  EXPECT_NEAR(Clip(kRigidB, 2)[0], 0.10f, 1e-5f);
}

// The point-light block and the fade constants come with the draw: the set-up
// copies them to 1001-1006 and 1000 for the strip output's passes.
TEST_F(Vu1MeshProgramTest, RigidDrawsBringTheirPointLightsAndFadeConstants) {
  const uint32_t out = kRigidB + vu1rigid::kOutput;
  const uint32_t dark[4] = {0x10, 0x10, 0x10, 0x80};
  struct Case {
    uint32_t program;
    uint32_t flags;
    uint32_t rgba0[4];  // vertex 0, at the light
  };
  const Case cases[] = {
      {6, vu1flag::kPointLight1, {0x10 + 0x40, 0x10, 0x10, 0x80}},  // light 1: red x 0x40
      {6, vu1flag::kPointLight0, {0x10, 0x10, 0x10, 0x80}},         // light 0 is far away
      {0, vu1flag::kDistanceFade, {0x10, 0x10, 0x10, 0}},           // fade (0, 0): alpha 0
      {6, 0, {0x10, 0x10, 0x10, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " flags " << c.flags);
    SetUp();
    RigidDraw(kRigidB, Identity(), c.flags, dark);
    SetF(kRigidB + vu1rigid::kFadeConstants, 0, 0, 0, 0);
    SetF(kRigidB + vu1rigid::kPointLights + 0, 100, 100, 100, 1);  // light 0 far off, radius 1
    SetF(kRigidB + vu1rigid::kPointLights + 1, 0x40, 0x40, 0x40, 1);
    SetF(kRigidB + vu1rigid::kPointLights + 2, 0, 0, 0, 0.5f);     // light 1 at the origin, radius 0.5
    SetF(kRigidB + vu1rigid::kPointLights + 3, 0x40, 0, 0, 2);
    std::vector<Vtx> tri = Triangle();
    for (Vtx& v : tri) v.q[2][0] = v.q[2][1] = v.q[2][2] = v.q[2][3] = 0x80;  // program 0's vertex colour
    Batch(kRigidB, tri);
    RunProgram(Vu1RigidProgram(c.program), kRigidB);
    EXPECT_EQ(std::vector<uint32_t>(Rgba(out, 0), Rgba(out, 0) + 4), std::vector<uint32_t>(c.rgba0, c.rgba0 + 4));
    EXPECT_EQ(Rgba(out, 1)[0], 0x10u) << "vertex 1 lies at the light's radius";
  }
}

// Bone b's matrix in a group at b: rows X, Y, Z, T.
void SetBone(uint32_t b, uint32_t index, const Vu1Matrix& m) { SetMatrix(b + vu1skin::kBoneMatrices + 4 * index, m); }

void SkinDraw(uint32_t b, uint32_t flags, const uint32_t colour[4], uint32_t bones) {
  SetF(b + vu1skin::kVertexScale, kScale, kScale, kScale, 0);
  SetW(b + vu1skin::kFlags, flags, kGifHigh, 0, 0);
  SetW(b + vu1skin::kBoneCount, bones, bones, bones, bones);
  SetW(b + vu1skin::kColour, colour[0], colour[1], colour[2], colour[3]);
  SetW(b + vu1skin::kTexOffset, 0x800, 0, 0, 0);
  SetF(b + vu1skin::kFadeConstants, 1, 0, 0, 0);
}

TEST_F(Vu1MeshProgramTest, SkinnedVerticesBlendTwoBonesAndANewGroupKeepsTheDraw) {
  const uint32_t mesh[4] = {0x40, 0x80, 0x80, 0x80};
  SkinDraw(kSkinB, 0, mesh, 2);
  SetBone(kSkinB, 0, Identity());
  SetBone(kSkinB, 1, Identity(0.4f, 0, 0));
  // Program 0: first bone in the w of quadword 1, second in quadword 0's w.
  std::vector<Vtx> v = {Make(10, 0), Make(10, 0), Make(10, 0)};
  v[0].q[0][3] = 0;  // second bone 0, weight 0
  v[1].q[0][3] = 16384 | 4;  // second bone 1 (address 4), weight 0.5
  v[2].q[0][3] = 4;
  v[2].q[1][3] = 4;  // both bones 1
  for (Vtx& x : v) x.q[2][0] = x.q[2][1] = x.q[2][2] = x.q[2][3] = 0x80;
  Batch(kSkinB, v);
  RunProgram(Vu1SkinnedProgram(0), kSkinB);
  EXPECT_NEAR(Clip(kSkinB, 0)[0], 0.1f, 1e-6f);
  EXPECT_NEAR(Clip(kSkinB, 1)[0], 0.1f + 0.4f * (16388.0f / 32768.0f), 1e-6f);
  EXPECT_NEAR(Clip(kSkinB, 2)[0], 0.5f, 1e-6f);
  const uint32_t out = kSkinB + vu1skin::kOutput;
  EXPECT_FLOAT_EQ(St(out, 0)[0], 0.5f);  // offset 0x800
  EXPECT_EQ(Rgba(out, 0)[0], 0x40u);

  // MSCAL 2 in the other buffer: a new group (bone 0 moved), no header.
  SetW(kSkinB2 + vu1skin::kBoneCount, 1, 1, 1, 1);
  SetBone(kSkinB2, 0, Identity(0, 0.2f, 0));
  std::vector<Vtx> v2 = {Make(10, 0), Make(10, 0), Make(10, 0)};
  for (Vtx& x : v2) x.q[2][0] = x.q[2][1] = x.q[2][2] = x.q[2][3] = 0x80;
  Batch(kSkinB2, v2);
  RunProgram(Vu1SkinnedProgram(0), kSkinB2, false, 24);
  EXPECT_NEAR(Clip(kSkinB2, 0)[1], 0.2f, 1e-6f);
  const uint32_t out2 = kSkinB2 + vu1skin::kOutput;
  EXPECT_FLOAT_EQ(St(out2, 0)[0], 0.5f);  // the draw's offset and colour
  EXPECT_EQ(Rgba(out2, 0)[0], 0x40u);
  EXPECT_EQ(W(out2)[1], kGifHigh);
}

// The writer's two-bone strip as the unlit skinned program reads it: the
// top row follows bone 1 and the rows below bone 0, and every vertex keeps
// its opaque colour.
TEST_F(Vu1MeshProgramTest, TheTwoBoneStripsTopRowFollowsTheSecondBoneAndStaysOpaque) {
  const tools::RenderModelImage image = tools::TwoBoneStripModel(1.0f, 0.25f);
  ASSERT_EQ(image.meshes.size(), 1u);
  const std::vector<tools::RenderModelVertex>& strip = image.meshes[0].chains[0].strips[0];
  ASSERT_EQ(strip.size(), 6u);
  std::vector<Vtx> v;
  for (const tools::RenderModelVertex& x : strip) {
    Vtx vertex;
    std::memcpy(vertex.q, x.q, sizeof vertex.q);
    v.push_back(vertex);
  }
  SkinDraw(kSkinB, 0, kNeutral, 2);
  SetBone(kSkinB, 0, Identity());
  SetBone(kSkinB, 1, Identity(0.5f, 0, 0));
  Batch(kSkinB, v);
  RunProgram(Vu1SkinnedProgram(0), kSkinB);
  const uint32_t out = kSkinB + vu1skin::kOutput;
  for (uint32_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const float moved = k >= 4 ? 0.5f : 0.0f;
    EXPECT_NEAR(Clip(kSkinB, k)[0], static_cast<float>(strip[k].q[0][0]) * kScale + moved, 1e-5f);
    EXPECT_EQ(Rgba(out, k)[3], 0x80u);
  }
}

TEST_F(Vu1MeshProgramTest, SkinnedNormalsFollowTheFirstBoneAndGroupsStopAtThirtyBones) {
  // 31 bones (the last one reaching into the header, written after them).
  const Vu1Matrix turned{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  for (uint32_t i = 0; i < 31; ++i) SetBone(kSkinB, i, i == 1 ? turned : Identity());
  // Lighting: colour = nx x 0.5 + 0.5 (L3 linear term, L12 ambient).
  SkinDraw(kSkinB, 0, kNeutral, 31);
  for (uint32_t q = 0; q < 13; ++q) SetF(kSkinB + vu1skin::kLighting + q, 0, 0, 0, 0);
  SetF(kSkinB + vu1skin::kLighting + 3, 0.5f, 0.5f, 0.5f, 0);
  SetF(kSkinB + vu1skin::kLighting + 12, 0.5f, 0.5f, 0.5f, 1.0f);
  std::vector<Vtx> v = {Make(10, 0), Make(10, 0), Make(10, 0)};
  for (Vtx& x : v) x.q[2][0] = 128;  // normal along x
  v[0].q[2][3] = 0;                  // first bone 0, second bone 1 at weight 0.5
  v[0].q[0][3] = 16384 | 4;
  v[1].q[2][3] = 4;  // first bone 1 (turned), second bone 0
  v[1].q[0][3] = 16384;
  Batch(kSkinB, v);
  // The group's 31st bone would overwrite the batch header at 240.
  const std::vector<uint32_t> header(W(kSkinB), W(kSkinB) + 4);
  RunProgram(Vu1SkinnedProgram(1), kSkinB);
  EXPECT_EQ(std::vector<uint32_t>(W(kSkinB), W(kSkinB) + 4), header);
  const uint32_t out = kSkinB + vu1skin::kOutput;
  EXPECT_EQ(Rgba(out, 0)[0], 128u);  // bone 0's normal, not the blend
  EXPECT_EQ(Rgba(out, 1)[0], 0u);    // bone 1 turned it away
  EXPECT_EQ(std::memcmp(F(4 * 29), F(0), 16), 0) << "bone 29's clip matrix";
  EXPECT_FLOAT_EQ(F(vu1skin::kNormalMatrices + 4 * 29)[0], 1.0f);  // its normal matrix, ending at 239
}

// Program 3 keeps four rows per bone from 120: a group of 14 bones reaches
// quadword 175. The draw's vertex scale must survive it for later groups.
TEST_F(Vu1MeshProgramTest, SkinnedReflectionGroupsOfFourteenBonesKeepTheVertexScale) {
  for (uint32_t i = 0; i < 14; ++i) SetBone(kSkinB, i, Identity());
  SkinDraw(kSkinB, 0, kNeutral, 14);
  Batch(kSkinB, {Make(10, 0), Make(10, 0), Make(10, 0)});
  RunProgram(Vu1SkinnedProgram(3), kSkinB);
  EXPECT_NEAR(Clip(kSkinB, 0)[0], 0.1f, 1e-6f);

  SetW(kSkinB2 + vu1skin::kBoneCount, 1, 1, 1, 1);
  SetBone(kSkinB2, 0, Identity());
  Batch(kSkinB2, {Make(10, 0), Make(10, 0), Make(10, 0)});
  RunProgram(Vu1SkinnedProgram(3), kSkinB2, false, 13);
  EXPECT_NEAR(Clip(kSkinB2, 0)[0], 0.1f, 1e-6f);
}

// A skinned draw through the frame chain: the header and a bone group
// unpacked by VIF1 and started with MSCAL 0, then a second group in the
// other buffer started at the second entry (MSCAL 2) through the program
// cache's jump table; both triangles reach the draw buffer.
TEST(Vu1MeshProgramPath, SkinnedGroupsRunThroughVif1AndTheSecondEntry) {
  namespace cdma = console::dma;
  console::test::RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    vrk::ViewRecord flat;  // orthographic 512 x 448: world x = pixel - 256, y = 224 - pixel
    flat.orthoWidth = 512;
    flat.orthoHeight = 448;
    scope.Frame(flat, [](PS2RenderDevice& d) {
      RenderFrame& frame = *d.BuildingFrame();
      std::vector<uint32_t> w = {0, 0, cdma::VifCode(cdma::kVifStcycl, 0, 0x101), 0};
      auto unpack = [&](cdma::UnpackFormat f, uint32_t n, uint32_t addr, std::vector<uint32_t> data, bool usn = false) {
        w.push_back(cdma::UnpackCode(f, n, addr, false, cdma::kUnpackFlg | (usn ? cdma::kUnpackUsn : 0u)));
        w.insert(w.end(), data.begin(), data.end());
      };
      auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
      };
      auto group = [&](float tx) {
        unpack(cdma::kV4_32, 4, vu1skin::kBoneMatrices,
               {f(1), 0, 0, 0, 0, f(1), 0, 0, 0, 0, f(1), 0, f(tx), 0, 0, f(1)});
        unpack(cdma::kS32, 1, vu1skin::kBoneCount, {1});
        std::vector<uint32_t> batch = {3 | 0x8000u, 0, 0x412, 0};
        const int32_t xy[3][2] = {{-50, 50}, {0, 50}, {-50, 0}};
        for (const auto& p : xy) {
          const uint32_t v[12] = {static_cast<uint32_t>(p[0]), static_cast<uint32_t>(p[1]), static_cast<uint32_t>(-10), 0,
                                  0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80};
          batch.insert(batch.end(), v, v + 12);
        }
        unpack(cdma::kV4_32, 10, 0, batch);
      };
      unpack(cdma::kV4_32, 1, vu1skin::kVertexScale, {f(1), f(1), f(1), 0});
      unpack(cdma::kV4_8, 1, vu1skin::kColour, {0x80808080u}, true);
      unpack(cdma::kV2_16, 1, vu1skin::kTexOffset, {0}, true);
      unpack(cdma::kV3_32, 1, vu1skin::kFlags, {vu1flag::kDoubleSided, 0x30004000u | 0x0Cu << 15, 0});
      group(0);
      w.push_back(cdma::VifCode(cdma::kVifMscal, 0, 0));
      group(100);
      w.push_back(cdma::VifCode(cdma::kVifMscal, 0, 2));
      while (w.size() & 3) w.push_back(0);
      auto* q = frame.AllocQwords<uint32_t>(static_cast<uint32_t>(w.size() / 4));
      ASSERT_NE(q, nullptr);
      w[0] = rchain::TagWord(rchain::kNext, static_cast<uint32_t>(w.size() / 4 - 1));
      std::memcpy(q, w.data(), w.size() * 4);
      const uint32_t at = RenderFrame::AddrOf(q);
      RenderQueue::AddTextured(frame, at, at + 4, d.GetWhiteTexture(),
                               rstate::Key(console::ToAddr(VU1SkinnedPrograms()), 0), 0, 0.0f, 0.0f);
    });
    auto pixel = [](int x, int y) {
      return console::gs::ReadPixel((PS2RenderDevice::kDrawBuffer >> 11) * 32, 8, console::gs::PSMCT32, x, y);
    };
    EXPECT_EQ(pixel(215, 185) & 0xFFFFFF, 0x808080u) << "the first group's triangle";
    EXPECT_EQ(pixel(315, 185) & 0xFFFFFF, 0x808080u) << "the second group's, moved by its bone";
    EXPECT_EQ(pixel(280, 185) & 0xFFFFFF, 0u);
  });
}

}  // namespace

// A rigid model as the model writer lays it out, drawn by its instance
// through the whole path (packet, queue, VIF1, rigid program, GS): the box
// covers its own size on screen, not a single point at its origin.
TEST(Vu1MeshProgramPath, ARigidModelInstanceDrawsItsBoxAtItsSize) {
  console::test::RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(10, 10, 10));
    vrk::RenderModel* model = vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    vrk::RenderInstance* box = vrk::CreateRenderInstance(model);
    vrk::ViewRecord flat;  // orthographic 512 x 448: world x = pixel - 256, y = 224 - pixel
    flat.orthoWidth = 512;
    flat.orthoHeight = 448;
    scope.Frame(flat, [&](PS2RenderDevice&) {
      vrk::Matrix at = vrk::Matrix::kIdentity;
      at.m[3][2] = -40.0f;
      box->Draw(&at);
    });
    auto pixel = [](int x, int y) {
      return console::gs::ReadPixel((PS2RenderDevice::kDrawBuffer >> 11) * 32, 8, console::gs::PSMCT32, x, y);
    };
    for (const auto& p : {std::pair{256, 224}, std::pair{248, 216}, std::pair{264, 232}}) {
      EXPECT_NE(pixel(p.first, p.second) & 0xFFFFFF, 0u) << "inside the box at " << p.first << "," << p.second;
    }
    for (const auto& p : {std::pair{236, 224}, std::pair{276, 224}, std::pair{256, 204}}) {
      EXPECT_EQ(pixel(p.first, p.second) & 0xFFFFFF, 0u) << "outside the box at " << p.first << "," << p.second;
    }
    box->Release();
    model->Release();
  });
}
