// The shadow-caster and projected-texture programs on the host VU1: caster
// strips straight into a target (restart vertices with ADC, one bone per
// vertex), and receivers that take their texture values from a projector,
// send nothing for a batch outside it, drop triangles facing away from it
// and cut those crossing its near plane.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/models/MeshPacket.h"
#include "render/decals/Projector.h"
#include "render/device/Vu1Library.h"
#include "render/decals/Vu1ShadowPrograms.h"

namespace {

namespace cvu1 = console::vu1;
namespace gs = console::gs;

constexpr uint32_t kRigidB = 26, kSkinB = 240;
constexpr uint32_t kAdc = 0x8000;
constexpr float kScale = 0.01f;
constexpr float kCameraEye = -10.0f;  // the clip-space facing test's eye z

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
Vu1Matrix Identity(float tx = 0, float ty = 0, float tz = 0) {
  return Vu1Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {tx, ty, tz, 1}}};
}
Vu1Matrix FromMatrix(const vrk::Matrix& m) {
  Vu1Matrix out;
  std::memcpy(out.r, m.m, 64);
  return out;
}

struct Vtx {
  int32_t q[3][4];
};
// Winding bit set (front-facing as the strip output counts it), restart as asked.
Vtx Make(int32_t x, int32_t y, int32_t z = 0, bool restart = false, uint32_t bone = 0) {
  return Vtx{{{x, y, z, 0}, {0, 0, 0, 0}, {0, 1, restart ? 1 : 0, static_cast<int32_t>(bone)}}};
}
void Batch(uint32_t b, const std::vector<Vtx>& v) {
  SetW(b, static_cast<uint32_t>(v.size()) | 0x8000u, 0, 0x412, 0);
  for (size_t k = 0; k < v.size(); ++k)
    for (int i = 0; i < 3; ++i) std::memcpy(W(b + 1 + 3 * k + i), v[k].q[i], 16);
}
void RunProgram(Vu1ProgramFunction fn, uint32_t top, uint32_t entry = 0) {
  cvu1::ProgramContext& ctx = cvu1::Context();
  ctx.top = top;
  ctx.itop = 0;
  ctx.continued = false;
  ctx.entry = entry;
  fn(ctx);
}
// A GIF tag template: NLOOP 0, end of packet, PRE with `prim`, the registers.
void Template(uint32_t qw, uint32_t prim, uint32_t nreg, uint32_t regs, uint32_t w = 0) {
  gs::GifTag t;
  t.eop = true;
  t.pre = true;
  t.prim = static_cast<uint16_t>(prim);
  t.nreg = nreg;
  t.regs = regs;
  gs::EncodeGifTag(t, W(qw));
  W(qw)[3] |= w;
}

class ShadowProgramTest : public testing::Test {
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
    // Screen (320, 224) at clip (0, 0), 100 pixels per clip unit; clip z is
    // a twentieth of world z so that depth stays inside the volume.
    SetF(vu1mem::kScreenScale, 100, 100, 1000, 0);
    SetF(vu1mem::kScreenOffset, 320, 224, 2000, 200);
    Vu1Matrix vp = Identity();
    vp.r[2][2] = 0.05f;
    Vu1WriteMatrix(cvu1::Context(), vu1mem::kViewMatrix, Identity());
    Vu1WriteMatrix(cvu1::Context(), vu1mem::kProjectionMatrix, Identity());
    Vu1WriteMatrix(cvu1::Context(), vu1mem::kViewProjection, vp);
  }
  static uint32_t Pixel(int x, int y) { return gs::ReadPixel(0, 10, gs::PSMCT32, x, y); }
};

TEST_F(ShadowProgramTest, RigidCasterDrawsStraightIntoTheTargetAndRestartVerticesKickNothing) {
  gs::WriteReg(gs::RGBAQ, 0x80404040u);  // the darkness the shadow clear left as current colour
  Template(kRigidB + vu1caster::kRigidTemplate, 4, 1, 0x5);
  SetF(kRigidB + vu1caster::kRigidVertexScale, 0.5f, 0.5f, 0.5f, 0);
  Vu1WriteMatrix(cvu1::Context(), kRigidB + vu1caster::kRigidView, Identity(100, 100, 0));
  Vu1WriteMatrix(cvu1::Context(), kRigidB + vu1caster::kRigidModel, Identity(4, 0, 0));
  // A strip: (0,1,2) drawn; vertex 3 restarts, so (1,2,3) is not.
  Batch(kRigidB, {Make(0, 0, 0, true), Make(32, 0, 0, true), Make(0, 32, 8), Make(32, 32, 0, true)});
  RunProgram(Vu1RigidCasterProgram(), kRigidB);

  const uint32_t out = kRigidB + vu1caster::kRigidOutput;
  const gs::GifTag tag = gs::DecodeGifTag(W(out));
  EXPECT_EQ(tag.nloop, 4u);
  EXPECT_TRUE(tag.eop);
  EXPECT_EQ(tag.prim, 4u);
  const uint32_t expect[4][4] = {{104 * 16, 100 * 16, 0, kAdc},
                                 {120 * 16, 100 * 16, 0, kAdc},
                                 {104 * 16, 116 * 16, 4 * 16, 0},
                                 {120 * 16, 116 * 16, 0, kAdc}};
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(W(out + 1 + k), expect[k], 16), 0) << k;
  EXPECT_EQ(Pixel(106, 102), 0x80404040u);
  EXPECT_EQ(Pixel(118, 114), 0u);
}

TEST_F(ShadowProgramTest, SkinnedCasterTakesEachVertexThroughItsOwnBone) {
  Template(kSkinB + vu1caster::kSkinTemplate, 4, 1, 0x5);
  SetF(kSkinB + vu1caster::kSkinVertexScale, 1, 1, 1, 0);
  Vu1WriteMatrix(cvu1::Context(), kSkinB + vu1caster::kSkinView, Identity(100, 50, 0));
  Vu1WriteMatrix(cvu1::Context(), kSkinB + vu1caster::kSkinBones, Identity());
  Vu1WriteMatrix(cvu1::Context(), kSkinB + vu1caster::kSkinBones + 4, Identity(10, 20, 0));
  SetW(kSkinB + vu1caster::kSkinBoneCount, 0, 0, 0, 2);
  Batch(kSkinB, {Make(1, 2, 0, true, 0), Make(1, 2, 0, true, 4), Make(3, 4, 0, false, 4)});
  RunProgram(Vu1SkinnedCasterProgram(), kSkinB);
  const uint32_t out = kSkinB + vu1caster::kSkinOutput;
  EXPECT_EQ(gs::DecodeGifTag(W(out)).nloop, 3u);
  EXPECT_EQ(W(out + 1)[0], 101u * 16);
  EXPECT_EQ(W(out + 1)[1], 52u * 16);
  EXPECT_EQ(W(out + 2)[0], 111u * 16);
  EXPECT_EQ(W(out + 2)[1], 72u * 16);
  EXPECT_EQ(W(out + 3)[0], 113u * 16);
  EXPECT_EQ(W(out + 3)[3], 0u);

  // MSCAL 2: the bone set-up alone, with the header kept from before.
  Vu1WriteMatrix(cvu1::Context(), kSkinB + vu1caster::kSkinBones + 4, Identity(30, 0, 0));
  Vu1WriteMatrix(cvu1::Context(), kSkinB + vu1caster::kSkinView, Identity());  // not read again
  Batch(kSkinB, {Make(1, 2, 0, true, 4)});
  RunProgram(Vu1SkinnedCasterProgram(), kSkinB, 8);
  EXPECT_EQ(W(out + 1)[0], 131u * 16);
  EXPECT_EQ(W(out + 1)[1], 52u * 16);
}

// Receivers: camera clip = world (z scaled), a projector at (0, 0, -10)
// looking along +z whose volume is 1 wide at z = 0 (the eye looking
// along -z from +10 for `fromBehind`).
class ReceiverTest : public ShadowProgramTest {
 protected:
  void Projector(bool fromBehind = false) {
    const float s = fromBehind ? -1.0f : 1.0f;
    const vrk::Vector4 eye(0, 0, -10 * s, 1);
    const vrk::Vector4 window[4] = {{-0.05f, -0.05f * s, -9 * s, 1},
                                    {-0.05f, 0.05f * s, -9 * s, 1},
                                    {0.05f, -0.05f * s, -9 * s, 1},
                                    {0.05f, 0.05f * s, -9 * s, 1}};
    vrk::BuildProjector(record_, eye, window, 1.0f, 20.0f);
    // Untextured Gouraud strip so the pixels show the colour and alpha.
    Template(kRigidB + vu1receiver::kTemplate, 0x0C, 3, 0x412);
    SetF(kRigidB + vu1receiver::kVertexScale, kScale, kScale, kScale, record_.nearDistance);
    Vu1WriteMatrix(cvu1::Context(), kRigidB + vu1receiver::kWorld, Identity());
    Vu1WriteMatrix(cvu1::Context(), kRigidB + vu1receiver::kTextureMatrix, FromMatrix(record_.textureMatrix));
    Vu1WriteMatrix(cvu1::Context(), kRigidB + vu1receiver::kClipMatrix, FromMatrix(record_.clipMatrix));
  }
  // Alpha of a receiver pixel at world depth z: 129 - 128 (z + 10) / 20.
  static uint32_t Grey(uint32_t alpha) { return 0x808080u | alpha << 24; }
  vrk::ProjectorRecord record_{};
};

TEST_F(ReceiverTest, TextureValuesComeFromTheProjector) {
  Projector();
  Batch(kRigidB, {Make(0, 0), Make(40, 0), Make(0, 40)});
  RunProgram(Vu1ReceiverProgram(), kRigidB);
  const uint32_t out = kRigidB + vu1receiver::kOutput;
  EXPECT_EQ(gs::DecodeGifTag(W(out)).nloop, 3u);
  // The world origin is the middle of the window: s / q = t / q = 0.5.
  const float* st = F(out + 1);
  EXPECT_FLOAT_EQ(st[0] / st[2], 0.5f);
  EXPECT_FLOAT_EQ(st[1] / st[2], 0.5f);
  EXPECT_FLOAT_EQ(st[2], 10.0f);  // texture z: the distance from the eye (clip w is 1)
  const uint32_t rgba[4] = {128, 128, 128, 65};  // 129 - 128 x 10 / 20
  EXPECT_EQ(std::memcmp(W(out + 2), rgba, 16), 0);
  // Depth biased toward the viewer by 0.0002 w.
  EXPECT_FLOAT_EQ(F(kRigidB + 1)[2], -0.0002f);
  EXPECT_EQ(Pixel(325, 229), Grey(65));
}

TEST_F(ReceiverTest, BatchOutsideTheProjectorSendsOnlyTheEmptyPacket) {
  Projector();
  SetW(kRigidB + vu1receiver::kOutput, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD);
  // Wholly left of the volume (x < -0.5), though the camera sees most of it;
  // the restart triangle that reaches inside does not count.
  Batch(kRigidB, {Make(-120, 0), Make(-70, 0), Make(-120, 50), Make(0, 0, 0, true)});
  RunProgram(Vu1ReceiverProgram(), kRigidB);
  const gs::GifTag empty = gs::DecodeGifTag(W(vu1receiver::kEmptyPacket));
  EXPECT_EQ(empty.nloop, 0u);
  EXPECT_TRUE(empty.eop);
  EXPECT_EQ(W(kRigidB + vu1receiver::kOutput)[0], 0xDEADu);  // no output packet built
  EXPECT_EQ(Pixel(230, 230), 0u);
}

TEST_F(ReceiverTest, TrianglesFacingAwayFromTheProjectorAreDropped) {
  // The same camera-facing triangle, lit from the front, then from behind.
  for (bool behind : {false, true}) {
    SetUp();
    Projector(behind);
    Batch(kRigidB, {Make(0, 0), Make(40, 0), Make(0, 40)});
    RunProgram(Vu1ReceiverProgram(), kRigidB);
    EXPECT_EQ(W(kRigidB + 9)[2] & 1u, behind ? 1u : 0u) << behind;
    EXPECT_EQ(Pixel(325, 229), behind ? 0u : Grey(65)) << behind;
  }
}

TEST_F(ReceiverTest, TriangleCrossingTheNearPlaneIsCutThere) {
  Projector();
  // The camera's eye for the clip-space facing test, off the triangle's plane.
  Vu1Matrix projection = Identity();
  projection.r[3][2] = kCameraEye;
  Vu1WriteMatrix(cvu1::Context(), vu1mem::kProjectionMatrix, projection);
  // Vertex 2 lies at world z = -9.5, half a unit in front of the near plane
  // (z = -9); the part beyond it is drawn through the clipper.
  Batch(kRigidB, {Make(0, 0), Make(40, 0), Make(0, 40, -950)});
  RunProgram(Vu1ReceiverProgram(), kRigidB);
  EXPECT_EQ(W(kRigidB + 9)[2] & 1u, 1u);  // not drawn by the strip output
  EXPECT_NE(Pixel(322, 240), 0u);         // well inside the kept part
  EXPECT_EQ(Pixel(320, 263), 0u);         // the cut-off tip (the cut is at y 261.9)
  // Alpha from the projector's depth: 65 at z = 0, rising toward the cut.
  EXPECT_GE(Pixel(350, 226) >> 24, 65u);
  EXPECT_LT(Pixel(350, 226) >> 24, 80u);
  EXPECT_GT(Pixel(322, 258) >> 24, 100u);
}

}  // namespace

