// The three-matrix programs on the host VU1: each vertex blends its keys by
// three curves read from the instance's matrices (wrapping from the last
// sample to the first), and the batch is compacted for the strip output.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "render/models/MeshPacket.h"
#include "render/device/Vu1Library.h"
#include "render/models/Vu1ThreeMatrixPrograms.h"

namespace {

namespace cvu1 = console::vu1;
namespace gs = console::gs;

constexpr uint32_t kB = 18;  // the programs' first buffer
constexpr uint32_t kGifHigh = 0x30004000u | 0x0Cu << 15;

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
Vu1Matrix Identity() { return Vu1Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

class ThreeMatrixProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    console::dma::ResetDmac();
    cvu1::PowerOn();
    gs::Reset();
    for (int p = 1; p <= 3; ++p) gs::GifResetPath(p);
    SetF(vu1mem::kScreenScale, 100, 100, 1000, 0);
    SetF(vu1mem::kScreenOffset, 320, 224, 2000, 200);
    Vu1WriteMatrix(cvu1::Context(), vu1mem::kViewMatrix, Identity());
    Vu1WriteMatrix(cvu1::Context(), vu1mem::kViewProjection, Identity());
    // Curve j of sample i: i + 1 for curve 0, (i + 1) / 16 for curve 1, 1 - i / 16 for curve 2.
    for (uint32_t i = 0; i < 16; ++i)
      SetF(kB + vu1three::kSamples + i, static_cast<float>(i + 1) / 16.0f, static_cast<float>(i + 1) / 32.0f,
           1.0f - static_cast<float>(i) / 16.0f, 0);
    Vu1WriteMatrix(cvu1::Context(), kB + vu1three::kInstanceMatrix, Identity());
    SetF(kB + vu1three::kVertexScale, 0.01f, 0.01f, 0.01f, 0);
    SetW(kB + vu1three::kFlags, vu1flag::kDoubleSided, kGifHigh, 0, 0);
    SetW(kB + vu1three::kColour, 128, 128, 128, 128);
    SetW(kB + vu1three::kTexOffset, 0, 0, 0, 0);
  }
};

// One vertex: keys A and B, sample addresses, fractions (4.12), texture keys, colour keys.
void Vertex(uint32_t k, uint32_t address, int32_t fraction) {
  const uint32_t v = kB + 1 + vu1three::kInputQwords * k;
  SetW(v + 0, 0, 0, 0, address);                             // key A at the origin
  SetW(v + 1, 100, static_cast<uint32_t>(-200), 0, address);  // key B
  SetW(v + 2, static_cast<uint32_t>(fraction), static_cast<uint32_t>(fraction), static_cast<uint32_t>(fraction),
       address);
  SetW(v + 3, 0, 4096, 4096, 0);  // (s0, t0) = (0, 1), (s1, t1) = (1, 0)
  SetW(v + 4, 0, 0, 0, 128);      // colour key 0
  SetW(v + 5, 128, 129, 64, 128);  // colour key 1, winding bit in green
}

TEST_F(ThreeMatrixProgramTest, CurvesBlendTheKeysAndWrapFromTheLastSampleToTheFirst) {
  struct Case {
    uint32_t address;
    int32_t fraction;     // 4.12
    float k[3];           // the expected curve values
  };
  const Case cases[] = {
      {0, 0, {1.0f / 16, 1.0f / 32, 1.0f}},                       // the first element of each
      {15, 2048, {(1.0f + 1.0f / 16) / 2, (0.5f + 1.0f / 32) / 2, (1.0f / 16 + 1.0f) / 2}},  // 15 halfway to 0
      {3, 1024, {4.25f / 16, 4.25f / 32, 1.0f - 3.25f / 16}},
  };
  for (const Case& c : cases) {
    SetW(kB, 3 | 0x8000u, 0, 0x412, 0);
    for (uint32_t k = 0; k < 3; ++k) Vertex(k, c.address, c.fraction);
    cvu1::ProgramContext& ctx = cvu1::Context();
    ctx.top = kB;
    ctx.continued = false;
    ctx.entry = 0;
    Vu1ThreeMatrixProgram(false)(ctx);
    // Compacted: clip position, texture values, colour key 1 for each vertex.
    const float* clip = F(kB + 1);
    EXPECT_FLOAT_EQ(clip[0], 1.0f * c.k[0]) << c.address;
    EXPECT_FLOAT_EQ(clip[1], -2.0f * c.k[0]) << c.address;
    const float* stq = F(kB + 2);
    EXPECT_FLOAT_EQ(stq[0], c.k[1]) << c.address;
    EXPECT_FLOAT_EQ(stq[1], 1.0f - c.k[1]) << c.address;
    EXPECT_EQ(W(kB + 3)[1], 129u);  // the strip output's winding bit
    const uint32_t* rgba = W(kB + vu1three::kOutput + 2);
    EXPECT_EQ(rgba[0], static_cast<uint32_t>(128.0f * c.k[2])) << c.address;
    EXPECT_EQ(rgba[3], 128u);
    EXPECT_EQ(gs::DecodeGifTag(W(kB + vu1three::kOutput)).nloop, 3u);
  }
}

TEST_F(ThreeMatrixProgramTest, CurvesAtZeroDrawTheFirstKeys) {
  for (uint32_t i = 0; i < 16; ++i) SetF(kB + vu1three::kSamples + i, 0, 0, 0, 0);
  SetW(kB, 3 | 0x8000u, 0, 0x412, 0);
  for (uint32_t k = 0; k < 3; ++k) Vertex(k, 7, 3000);
  cvu1::ProgramContext& ctx = cvu1::Context();
  ctx.top = kB;
  ctx.continued = false;
  Vu1ThreeMatrixProgram(false)(ctx);
  EXPECT_FLOAT_EQ(F(kB + 1)[0], 0.0f);
  EXPECT_FLOAT_EQ(F(kB + 1)[1], 0.0f);
  EXPECT_FLOAT_EQ(F(kB + 2)[0], 0.0f);
  EXPECT_FLOAT_EQ(F(kB + 2)[1], 1.0f);
  const uint32_t key0[4] = {0, 0, 0, 128};
  EXPECT_EQ(std::memcmp(W(kB + vu1three::kOutput + 2), key0, 16), 0);
}

}  // namespace
