// Projected decals: geometry captured from a receiver's mesh chain as the
// model writer lays it out (positions unpacked to quadword 1, byte
// attributes with the winding and restart bits), only what faces the
// projection's eye and lies inside its volume, cut at its planes; the
// packets that keep it, and the decal program drawing them through VIF1 onto
// the GS with the receiver's winding, seen from the projector's side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/gs/Gs.h"
#include "console/vu1/Programs.h"
#include "console/vu1/Vu1.h"
#include "foundation/Scratchpad.h"
#include "render/decals/Decal.h"
#include "render/models/MeshPacket.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/RenderQueue.h"
#include "render/device/Vu1CodeImage.h"
#include "render/decals/Vu1DecalPrograms.h"
#include "render/device/Vu1Library.h"
#include "support/EeRunner.h"
#include "tools/DmaChainWalker.h"
#include "tools/RenderModelWriter.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
namespace gs = console::gs;
namespace cvu1 = console::vu1;

// A device inside a frame and a pass, with receivers made from images.
struct Pass {
  Pass() {
    device = CreateRenderDevice(false, 0x8000);
    EXPECT_EQ(device->BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord record;
    record.fov = 1.0471976f;
    record.nearClip = 1.0f;
    record.farClip = 1000.0f;
    device->SetView(record);
    device->IncrementFrameNumber();
  }
  ~Pass() {
    for (vrk::RenderInstance* i : instances) i->Release();
    for (vrk::RenderModel* m : models) m->Release();
    DestroyRenderDevice();
  }
  vrk::RenderInstance* Instance(const tools::RenderModelImage& image) {
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
    models.push_back(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
    EXPECT_NE(models.back(), nullptr);
    instances.push_back(vrk::CreateRenderInstance(models.back()));
    return instances.back();
  }
  PS2RenderDevice* device;
  std::vector<vrk::RenderModel*> models;
  std::vector<vrk::RenderInstance*> instances;
};

// Projected straight down from (0, 0, 10): at z = 1 the volume spans
// -4.5 to 4.5 in x and y, at z = -1 -5.5 to 5.5.
vrk::DecalDescription Projection() {
  vrk::DecalDescription d;
  d.lightPosition = vrk::Vector4(0, 0, 10, 1);
  d.window[0] = vrk::Vector4(0.5f, -0.5f, 9, 1);
  d.window[1] = vrk::Vector4(0.5f, 0.5f, 9, 1);
  d.window[2] = vrk::Vector4(-0.5f, -0.5f, 9, 1);
  d.window[3] = vrk::Vector4(-0.5f, 0.5f, 9, 1);
  d.nearDistance = 1.0f;
  d.farDistance = 20.0f;
  return d;
}

// What a decal packet carries, read back from its unpacks.
struct CapturedVertex {
  float world[3];
  float tex[3];
  uint32_t colour;
};
struct Captured {
  std::vector<std::vector<CapturedVertex>> packets;
  bool endsWithRet = false;
};

Captured Read(const vrk::Decal& decal) {
  Captured c;
  uint32_t at = decal.GetPackets();
  for (int guard = 0; at != 0 && guard < 100; ++guard) {
    const uint32_t* q = console::FromAddr<uint32_t>(at);
    const uint32_t n = q[4] & 0x7FFF;
    EXPECT_EQ(q[0] & 0xFFFF, (7 * n + 15) / 4 - 1);
    EXPECT_EQ(q[5], 0x303E4000u);
    const uint32_t* w = q + 8;
    EXPECT_EQ(w[0], 0x68008001u | n << 16);
    const float* world = reinterpret_cast<const float*>(w + 1);
    const uint32_t* tex = w + 1 + 3 * n;
    EXPECT_EQ(tex[0], 0x68008002u | n << 16);
    const uint32_t* colours = tex + 1 + 3 * n;
    EXPECT_EQ(colours[0], 0x6E00C003u | n << 16);
    std::vector<CapturedVertex> vertices(n);
    for (uint32_t k = 0; k < n; ++k) {
      std::memcpy(vertices[k].world, world + 3 * k, 12);
      std::memcpy(vertices[k].tex, tex + 1 + 3 * k, 12);
      vertices[k].colour = colours[1 + k];
    }
    EXPECT_EQ(colours[1 + n], c.packets.empty() ? 0x14000000u : 0x17000000u);
    c.packets.push_back(vertices);
    const uint32_t id = q[0] >> 28 & 7;
    c.endsWithRet = id == 6;
    at = id == 6 ? 0 : q[1];
  }
  return c;
}

tools::RenderModelVertex Vertex(int32_t x, int32_t y, int32_t z) {
  tools::RenderModelVertex v;
  v.q[0][0] = x;
  v.q[0][1] = y;
  v.q[0][2] = z;
  return v;
}

// One rigid mesh of the given strips (positions in hundredths).
tools::RenderModelImage StripModel(const std::vector<std::vector<tools::RenderModelVertex>>& strips,
                                   uint16_t flags = 0) {
  tools::RenderModelImage image;
  image.kind = 1;
  for (float& s : image.vertexScale) s = 0.01f;
  tools::RenderModelMesh mesh;
  mesh.flags = flags;
  tools::RenderModelChain chain;
  chain.strips = strips;
  mesh.chains.push_back(chain);
  image.meshes.push_back(mesh);
  return image;
}

vrk::Decal* CaptureOne(Pass& pass, vrk::RenderInstance* receiver) {
  EXPECT_TRUE(vrk::BeginDecal(*pass.device, Projection()));
  receiver->Capture(vrk::Matrix::kIdentity);
  return vrk::EndDecal();
}

TEST(Decal, CapturesTheFacingSideCutToTheVolume) {
  RunOnEe([] {
    Pass pass;
    const uint32_t top = vrk::ScratchpadTop;
    // A slab wider than the volume: its top face faces the projection, the
    // bottom one turns away, the sides lie outside.
    vrk::Decal* decal = CaptureOne(pass, pass.Instance(tools::TexturedBoxModel(8, 8, 1)));
    EXPECT_EQ(vrk::ScratchpadTop, top);  // work area and record given back
    EXPECT_FALSE(vrk::DecalCaptureOpen());
    ASSERT_NE(decal, nullptr);
    const Captured c = Read(*decal);
    EXPECT_TRUE(c.endsWithRet);
    ASSERT_EQ(c.packets.size(), 1u);
    float minX = 1e9f, maxX = -1e9f;
    for (const CapturedVertex& v : c.packets[0]) {
      EXPECT_NEAR(v.world[2], 1.0f, 1e-5f);  // only the top face
      EXPECT_LE(std::fabs(v.world[0]), 4.5f + 1e-4f);
      EXPECT_LE(std::fabs(v.world[1]), 4.5f + 1e-4f);
      minX = std::fmin(minX, v.world[0]);
      maxX = std::fmax(maxX, v.world[0]);
      // Texture values from the projector: s / q and t / q within 0-1.
      EXPECT_GE(v.tex[0] / v.tex[2], -1e-4f);
      EXPECT_LE(v.tex[0] / v.tex[2], 1.0f + 1e-4f);
      EXPECT_NEAR(v.tex[2], 9.0f, 1e-4f);
      EXPECT_EQ(v.colour >> 24, 0x80u);  // inside the depth range
      EXPECT_EQ(v.colour & 0xFEFEFFu, 0x808080u);
    }
    EXPECT_NEAR(minX, -4.5f, 1e-4f);
    EXPECT_NEAR(maxX, 4.5f, 1e-4f);
    // Both triangles of the face cross every side plane: each becomes its
    // own strip that starts without a kick.
    EXPECT_EQ(c.packets[0][0].colour & vrk::kDecalNoKick, vrk::kDecalNoKick);
    EXPECT_EQ(c.packets[0][1].colour & vrk::kDecalNoKick, vrk::kDecalNoKick);
    EXPECT_EQ(c.packets[0][2].colour & vrk::kDecalNoKick, 0u);
    vrk::Vector4 centre;
    float radius = 0;
    decal->GetSphere(&centre, &radius);
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 1.0f, 1e-5f);
    EXPECT_NEAR(radius, 4.5f * std::sqrt(2.0f), 1e-3f);
    delete decal;
  });
}

// A strip of n vertices in the plane z = 1, two rows along x (x0 + step
// per pair), whose triangles turn counter-clockwise seen from above (the
// projection's eye) when up, clockwise otherwise.
std::vector<tools::RenderModelVertex> FlatStrip(int n, int32_t x0, int32_t step, bool up) {
  std::vector<tools::RenderModelVertex> strip;
  for (int j = 0; j < n; ++j) strip.push_back(Vertex(x0 + step * (j / 2), 100 * ((j % 2) == (up ? 0 : 1)), 100));
  return strip;
}

TEST(Decal, OnlyTrianglesTurnedToTheEyeForTheirWindingAreCaptured) {
  RunOnEe([] {
    Pass pass;
    // A strip that folds back over itself: its second triangle turns away
    // from the eye for its winding bit.
    std::vector<tools::RenderModelVertex> folded = FlatStrip(3, 0, 100, true);
    folded.push_back(Vertex(-100, 50, 100));
    struct Case {
      const char* what;
      std::vector<tools::RenderModelVertex> strip;
      size_t vertices;  // captured; 0: no decal
    };
    const Case cases[] = {
        {"turned to the eye", FlatStrip(4, 0, 100, true), 4},
        {"turned away", FlatStrip(4, 0, 100, false), 0},
        {"folded", folded, 3},
    };
    for (const Case& c : cases) {
      vrk::Decal* decal = CaptureOne(pass, pass.Instance(StripModel({c.strip})));
      if (c.vertices == 0) {
        EXPECT_EQ(decal, nullptr) << c.what;
        continue;
      }
      ASSERT_NE(decal, nullptr) << c.what;
      const Captured got = Read(*decal);
      ASSERT_EQ(got.packets.size(), 1u) << c.what;
      EXPECT_EQ(got.packets[0].size(), c.vertices) << c.what;
      delete decal;
    }
  });
}

TEST(Decal, StripsInsideGoOnAndTrianglesCrossingOneSideBecomeFourVertices) {
  RunOnEe([] {
    Pass pass;
    // Five vertices of one strip wholly inside: three triangles, five vertices.
    vrk::Decal* decal = CaptureOne(pass, pass.Instance(StripModel({FlatStrip(5, 0, 100, true)})));
    ASSERT_NE(decal, nullptr);
    Captured c = Read(*decal);
    ASSERT_EQ(c.packets.size(), 1u);
    ASSERT_EQ(c.packets[0].size(), 5u);
    const uint32_t flags[5] = {vrk::kDecalNoKick, vrk::kDecalNoKick, 0, vrk::kDecalWinding, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(c.packets[0][k].colour & 0x10100u, flags[k]) << k;
    delete decal;

    // One triangle with one vertex beyond x = 4.5: v3, v0, v2, v1.
    const std::vector<tools::RenderModelVertex> tri = {Vertex(0, 0, 100), Vertex(600, 0, 100), Vertex(0, 100, 100)};
    decal = CaptureOne(pass, pass.Instance(StripModel({tri})));
    ASSERT_NE(decal, nullptr);
    c = Read(*decal);
    ASSERT_EQ(c.packets.size(), 1u);
    ASSERT_EQ(c.packets[0].size(), 4u);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(c.packets[0][k].colour & 0x10000u, k < 2 ? vrk::kDecalNoKick : 0u) << k;
    EXPECT_EQ(c.packets[0][2].colour & vrk::kDecalWinding, 0u);
    EXPECT_EQ(c.packets[0][3].colour & vrk::kDecalWinding, vrk::kDecalWinding);
    // Two of the four are the cuts at x = 4.5; none lies beyond it.
    int cuts = 0;
    for (const CapturedVertex& v : c.packets[0]) {
      EXPECT_LE(v.world[0], 4.5f + 1e-4f);
      cuts += std::fabs(v.world[0] - 4.5f) < 1e-4f ? 1 : 0;
    }
    EXPECT_EQ(cuts, 2);
    delete decal;
  });
}

TEST(Decal, AStripBeyondOnePacketGoesOnInTheNextWithItsLastTwoVertices) {
  RunOnEe([] {
    Pass pass;
    // 80 vertices inside: the model chain sends them in two batches (the
    // second repeating two as a restart), 82 in all; the packet fills at 72.
    vrk::Decal* decal = CaptureOne(pass, pass.Instance(StripModel({FlatStrip(80, -200, 10, true)})));
    ASSERT_NE(decal, nullptr);
    const Captured c = Read(*decal);
    EXPECT_TRUE(c.endsWithRet);
    ASSERT_EQ(c.packets.size(), 2u);
    ASSERT_EQ(c.packets[0].size(), 72u);
    ASSERT_EQ(c.packets[1].size(), 12u);
    // The second packet starts the strip again from the last drawn edge.
    EXPECT_EQ(c.packets[1][0].colour & 0x10000u, vrk::kDecalNoKick);
    EXPECT_EQ(c.packets[1][1].colour & 0x10000u, vrk::kDecalNoKick);
    EXPECT_EQ(c.packets[1][2].colour & 0x10000u, 0u);
    EXPECT_EQ(std::memcmp(c.packets[1][0].world, c.packets[0][70].world, 12), 0);
    EXPECT_EQ(std::memcmp(c.packets[1][1].world, c.packets[0][71].world, 12), 0);
    delete decal;
  });
}

// The capture reads every format the writer gives the streams: positions in
// 16 or 32 bits, with or without w, attributes as unsigned or signed bytes;
// the same strip in each gives the same decal.
TEST(Decal, PositionsAndAttributesAreReadInTheFormatsTheyAreSentIn) {
  RunOnEe([] {
    Pass pass;
    struct Case {
      const char* what;
      int32_t scale;        // positions times this, the vertex scale divided by it
      int32_t positionW;    // w of every position
      int32_t normalX;      // x of every third quadword
    };
    const Case cases[] = {{"V3-16 positions, V4-8 attributes", 1, 0, 0},
                          {"V3-32 positions", 1000, 0, 0},
                          {"V4-16 positions", 1, 7, 0},
                          {"V4-32 positions", 1000, 7, 0},
                          {"V3-8 attributes", 1, 0, -90}};
    std::vector<std::vector<CapturedVertex>> results;
    for (const Case& k : cases) {
      std::vector<tools::RenderModelVertex> strip = FlatStrip(5, -100, 100, true);
      for (tools::RenderModelVertex& v : strip) {
        for (int a = 0; a < 3; ++a) v.q[0][a] *= k.scale;
        v.q[0][3] = k.positionW;
        v.q[2][0] = k.normalX;
      }
      tools::RenderModelImage image = StripModel({strip});
      for (float& s : image.vertexScale) s = 0.01f / static_cast<float>(k.scale);
      vrk::Decal* decal = CaptureOne(pass, pass.Instance(image));
      ASSERT_NE(decal, nullptr) << k.what;
      const Captured c = Read(*decal);
      ASSERT_EQ(c.packets.size(), 1u) << k.what;
      results.push_back(c.packets[0]);
      delete decal;
    }
    ASSERT_EQ(results[0].size(), 5u);
    for (size_t i = 1; i < results.size(); ++i) {
      ASSERT_EQ(results[i].size(), results[0].size()) << cases[i].what;
      for (size_t v = 0; v < results[0].size(); ++v) {
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(results[i][v].world[a], results[0][v].world[a], 1e-4f) << cases[i].what;
        EXPECT_EQ(results[i][v].colour, results[0][v].colour) << cases[i].what;
      }
    }
  });
}

TEST(Decal, DrawQueuesACallOfItsPacketsWithTheColourAndAFallbackTexture) {
  RunOnEe([] {
    Pass pass;
    vrk::Decal* decal = CaptureOne(pass, pass.Instance(tools::TexturedBoxModel(8, 8, 1)));
    ASSERT_NE(decal, nullptr);
    decal->Draw(0, 0x80FF4020u, nullptr);
    const uint32_t descriptor = console::ToAddr(VU1DecalProgram());
    const RenderQueueEntry* found = nullptr;
    for (int b = 0; b < 5 && found == nullptr; ++b)
      for (uint32_t i = 0; i < RenderQueue::BucketCount(*pass.device->BuildingFrame(), b); ++i)
        if ((RenderQueue::BucketEntry(b, i).key >> 32) == descriptor) found = &RenderQueue::BucketEntry(b, i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->state, static_cast<RenderState*>(pass.device->GetWhiteTexture()));
    const uint32_t* q = console::FromAddr<uint32_t>(found->start);
    EXPECT_EQ(q[0], 0x50000001u);  // call, one quadword
    EXPECT_EQ(q[1], decal->GetPackets() & 0x0FFFFFFFu);
    EXPECT_EQ(q[2], 0x01000101u);
    EXPECT_EQ(q[3], 0x6E01C0D9u);
    EXPECT_EQ(q[4], 0x4010207Fu);  // halved, red first
    EXPECT_EQ(q[8] >> 28, 2u);     // the next tag the list returns to
    EXPECT_EQ(found->tailSlot & 0x0FFFFFFFu, found->start + 32 + 4);
    delete decal;
  });
}

TEST(Decal, NothingIsCapturedFromExcludedMeshesOrGeometryElsewhere) {
  RunOnEe([] {
    Pass pass;
    struct Case {
      const char* what;
      int32_t x;
      uint16_t flags;
    };
    const Case cases[] = {{"mesh flagged 0x0200", 0, 0x0200},
                          {"mesh flagged 0x4000", 0, 0x4000},
                          {"strip beside the volume", 2000, 0}};
    for (const Case& k : cases) {
      EXPECT_EQ(CaptureOne(pass, pass.Instance(StripModel({FlatStrip(4, k.x, 100, true)}, k.flags))), nullptr)
          << k.what;
    }
  });
}

// Chains whose VIF codes the capture cannot use give no decal: what is
// damaged is reported, a chain without positions at quadword 1 or with its
// batches out of line simply gives nothing.
TEST(Decal, ChainsWithoutUsablePositionsGiveNothing) {
  RunOnEe([] {
    Pass pass;
    struct Case {
      const char* what;
      bool referenced;
      uint32_t (*patch)(const tools::VifCommand& positions, uint32_t* code);  // the new code; 0: unchanged
      const char* report;                                                       // null: none
    };
    const Case cases[] = {
        {"an unknown VIF code", false, [](const tools::VifCommand&, uint32_t*) { return 0x5A000000u; },
         "unknown VIF code 0x5a000000"},
        {"positions to quadword 4", false,
         [](const tools::VifCommand& p, uint32_t*) { return (p.code & ~0x3FFu) | 4; }, nullptr},
        {"an unpack past its packet", false,
         [](const tools::VifCommand& p, uint32_t*) { return (p.code & 0xF000FFFFu) | 0x0CFF0000u; }, "runs past its packet"},
        {"batches sent by reference", true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
      tools::RenderModelImage image = StripModel({FlatStrip(4, 0, 100, true)});
      image.meshes[0].chains[0].referenced = c.referenced;
      vrk::RenderInstance* receiver = pass.Instance(image);
      const tools::ChainWalk walk = tools::WalkDmaChain(pass.models.back()->GetMesh(0).chain, true);
      const tools::VifCommand* positions = nullptr;
      for (const tools::VifCommand& v : walk.vif)
        if (v.Cmd() >= 0x60 && (v.Imm() & 0x3FF) == 1) positions = &v;
      ASSERT_NE(positions, nullptr) << c.what;
      if (c.patch != nullptr) {
        uint32_t* code = console::FromAddr<uint32_t>(positions->at);
        *code = c.patch(*positions, code);
      }
      testing::internal::CaptureStderr();
      EXPECT_EQ(CaptureOne(pass, receiver), nullptr) << c.what;
      const std::string err = testing::internal::GetCapturedStderr();
      if (c.report != nullptr) EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
      else EXPECT_EQ(err, "") << c.what;
    }
  });
}

// A packet whose count runs past the model's image is not read beyond it,
// though the memory after it is the console's.
TEST(Decal, APacketRunningPastItsModelIsNotRead) {
  RunOnEe([] {
    Pass pass;
    vrk::RenderInstance* receiver = pass.Instance(StripModel({FlatStrip(4, 0, 100, true)}));
    const vrk::RenderModel& model = *pass.models.back();
    uint32_t* tag = console::FromAddr<uint32_t>(model.GetMesh(0).chain);
    const uint32_t end = console::ToAddr(model.GetImage()) + model.GetImageSize();
    const uint32_t qwc = (end - model.GetMesh(0).chain) / 16;  // one quadword too many
    *tag = (*tag & ~0xFFFFu) | qwc;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CaptureOne(pass, receiver), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("outside its model"), std::string::npos) << err;
  });
}

TEST(Decal, RefusedWhenNoProjectorRecordIsFree) {
  RunOnEe([] {
    Pass pass;
    vrk::RenderInstance* receiver = pass.Instance(tools::TexturedBoxModel(8, 8, 1));
    const vrk::DecalDescription d = Projection();
    std::vector<vrk::ProjectorRecord*> taken;
    while (vrk::ProjectorRecord* r = vrk::PushProjector(d.lightPosition, d.window, 1.0f, 20.0f)) taken.push_back(r);
    const uint32_t full = vrk::ScratchpadTop;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vrk::BeginDecal(*pass.device, d));
    EXPECT_FALSE(vrk::DecalCaptureOpen());
    receiver->Capture(vrk::Matrix::kIdentity);  // no capture: nothing happens
    EXPECT_EQ(vrk::EndDecal(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("decal refused"), std::string::npos) << err;
    EXPECT_NE(err.find("EndDecal without an open capture"), std::string::npos) << err;
    EXPECT_EQ(vrk::ScratchpadTop, full);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) vrk::PopProjector(**it);

    // A second Begin while one is open is refused and leaves the first.
    ASSERT_TRUE(vrk::BeginDecal(*pass.device, d));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vrk::BeginDecal(*pass.device, d));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already open"), std::string::npos);
    receiver->Capture(vrk::Matrix::kIdentity);
    vrk::Decal* decal = vrk::EndDecal();
    EXPECT_NE(decal, nullptr);
    delete decal;
  });
}

// The decal program on VU1 fed by VIF1, drawing into a 640 x 448 frame.
class DecalDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    console::dma::ResetDmac();
    console::dma::WriteVif1(console::dma::Vif1Reg::FBRST, console::dma::kVifFbrstRst);
    cvu1::PowerOn();
    render_test::ResetGs();
    RegisterVu1DecalProgram();
    cvu1::MicroMemory()[0] = cvu1::ProgramIdentifier(vu1code::kDecalProgramId);
    gs::WriteReg(gs::FRAME_1, 10ull << 16);
    gs::WriteReg(gs::ZBUF_1, 300 | (1ull << 32));
    gs::WriteReg(gs::SCISSOR_1, 639ull << 16 | 447ull << 48);
    gs::WriteReg(gs::XYOFFSET_1, 0);
    gs::WriteReg(gs::TEST_1, 1ull << 17);
    gs::WriteReg(gs::PRMODECONT, 1);
    // A white 4 x 4 texture at block 12800, modulated.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) gs::WritePixel(12800, 1, gs::PSMCT32, x, y, 0xFFFFFFFFu);
    gs::WriteReg(gs::TEX0_1, 12800ull | 1ull << 14 | 2ull << 26 | 2ull << 30 | 1ull << 34);
    SetF(vu1mem::kScreenScale, 100, 100, 1000, 0);
    SetF(vu1mem::kScreenOffset, 320, 224, 2000, 255);  // F 255: no fog
  }
  static void SetF(uint32_t qw, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    std::memcpy(cvu1::Context().Floats(qw), v, 16);
  }
  // World x, y times 0.1 and z times 0.05, seen from above (the screen's y
  // runs down, so world x runs left to keep the picture unmirrored) or from
  // below (world x runs right).
  static void View(bool fromAbove) {
    const Vu1Matrix vp{{{fromAbove ? -0.1f : 0.1f, 0, 0, 0}, {0, 0.1f, 0, 0}, {0, 0, 0.05f, 0}, {0, 0, 0, 1}}};
    Vu1WriteMatrix(cvu1::Context(), vu1mem::kViewProjection, vp);
  }
  // VIF1: BASE and OFFSET of the decal program, then what Draw sends: a
  // call of the packet list after the colour's unpack.
  static void Run(const vrk::Decal& decal, uint32_t colourWord) {
    render_test::EeBuffer chain(80);
    uint32_t* q = reinterpret_cast<uint32_t*>(chain.p);
    const uint32_t head[12] = {0x10000000u, 0, 0x03000002u, 0x02000000u | 453,
                               0x50000001u, decal.GetPackets(), 0x01000101u, 0x6E01C0D9u,
                               colourWord, 0, 0, 0};
    std::memcpy(q, head, sizeof head);
    render_test::RunVif1Chain(chain.p, chain.p + 4, chain.p + 48);
  }
  static uint32_t Pixel(int x, int y) { return gs::ReadPixel(0, 10, gs::PSMCT32, x, y); }
};

TEST_F(DecalDrawTest, DrawnWithTheReceiversWindingAndItsColour) {
  RunOnEe([this] {
    vrk::Decal* decal = nullptr;
    {
      Pass pass;
      decal = CaptureOne(pass, pass.Instance(tools::TexturedBoxModel(8, 8, 1)));
    }
    ASSERT_NE(decal, nullptr);
    // The slab's top face was captured from the projection's eye above it.
    for (bool fromAbove : {false, true}) {
      SetUp();
      View(fromAbove);
      Run(*decal, 0x40404040u);  // half of the full colour
      // The face spans 320 +- 45, 224 +- 45 on screen.
      if (!fromAbove) {
        EXPECT_EQ(Pixel(320, 224), 0u);  // seen from behind: not drawn
      } else {
        EXPECT_NE(Pixel(320, 224) & 0xFFFFFFu, 0u);
        EXPECT_NE(Pixel(360, 260) & 0xFFFFFFu, 0u);
        EXPECT_EQ(Pixel(370, 224), 0u);  // beyond the captured part
        EXPECT_EQ(Pixel(320, 275), 0u);
      }
    }
    delete decal;
  });
}

}  // namespace
