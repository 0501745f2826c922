// The device side of shadows and projections: the shadow texture's clear
// and restore packets, caster and receiver packets read back quadword by
// quadword, and the projection stack (nesting, ends without a begin).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "console/gs/Gs.h"
#include "foundation/Scratchpad.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/RenderQueue.h"
#include "render/decals/Shadow.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1CodeImage.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "ProgramDeviceScope.h"

namespace {

using console::test::RunOnEe;
using Quad = std::array<uint32_t, 4>;
namespace gs = console::gs;

constexpr uint32_t kNext = 2, kCall = 5;

Quad At(uint32_t addr, uint32_t i) {
  const uint32_t* q = console::FromAddr<uint32_t>((addr & 0x0FFFFFFF) + 16 * i);
  return {q[0], q[1], q[2], q[3]};
}
uint32_t Id(const Quad& q) { return q[0] >> 28 & 7; }
uint32_t Qwc(const Quad& q) { return q[0] & 0xFFFF; }
uint64_t Low64(const Quad& q) { return q[0] | uint64_t{q[1]} << 32; }
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// A device inside a frame and a pass.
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
  const RenderQueueEntry& DepthEntry() const { return RenderQueue::BucketEntry(4, 0); }
  PS2RenderDevice* device;
  std::vector<vrk::RenderModel*> models;
  std::vector<vrk::RenderInstance*> instances;
};

vrk::ShadowDescription Light(int32_t casters = 0, vrk::RenderModel* const* models = nullptr,
                             const vrk::Matrix* const* matrices = nullptr) {
  vrk::ShadowDescription d;
  d.casterCount = casters;
  d.casterModels = models;
  d.casterMatrices = matrices;
  d.lightPosition = vrk::Vector4(0, 0, 0, 1);
  d.window[0] = vrk::Vector4(0.5f, -0.5f, -1, 1);
  d.window[1] = vrk::Vector4(0.5f, 0.5f, -1, 1);
  d.window[2] = vrk::Vector4(-0.5f, -0.5f, -1, 1);
  d.window[3] = vrk::Vector4(-0.5f, 0.5f, -1, 1);
  d.nearDistance = 1.0f;
  d.depth = 100.0f;
  d.darkness = 0.5f;
  d.width = 64;
  d.height = 32;
  return d;
}

TEST(ShadowPackets, AShadowWithoutCastersStillClearsItsTextureAndRestoresThePass) {
  RunOnEe([] {
    Pass pass;
    const uint32_t top = vrk::ScratchpadTop;
    vrk::ProjectorRecord* r = vrk::BeginShadow(*pass.device, Light());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(vrk::CurrentProjector(), r);
    EXPECT_EQ(r->keyWord, vrk::kProjectedShadowKey);
    ASSERT_TRUE(r->texture);
    EXPECT_EQ(r->texture->GetWidth(), 64u);
    EXPECT_EQ(r->texture->GetHeight(), 32u);

    const RenderQueueEntry& e = pass.DepthEntry();
    EXPECT_EQ(e.state, static_cast<RenderState*>(r->texture.get()));
    EXPECT_EQ(e.key, rstate::Key(0, vrk::kShadowCasterState));
    EXPECT_FLOAT_EQ(e.depth, vrk::kShadowPacketDepth);
    // The clear: a sprite over the texture, black with alpha 255, then the
    // darkness (0.5 x 255 truncated) as current colour and a one-pixel border.
    const Quad tag = At(e.start, 0);
    EXPECT_EQ(Id(tag), kNext);
    EXPECT_EQ(Qwc(tag), 6u);
    EXPECT_EQ(tag[3], 0x50000006u);  // DIRECT 6
    EXPECT_EQ(At(e.start, 1)[0], 0x8001u);  // NLOOP 1, end of packet
    EXPECT_EQ(At(e.start, 1)[1], 0x50000000u | 1u << 14 | 0x106u << 15);  // NREG 5, PRE, sprite
    EXPECT_EQ(At(e.start, 2), (Quad{0, 0, 0, 255}));
    EXPECT_EQ(At(e.start, 3), (Quad{2016 * 16, 2032 * 16, 0, 0}));
    EXPECT_EQ(At(e.start, 4), (Quad{2080 * 16, 2064 * 16, 0, 0}));
    EXPECT_EQ(At(e.start, 5), (Quad{127, 127, 127, 255}));
    EXPECT_EQ(Low64(At(e.start, 6)), 1u | 62ull << 16 | 1ull << 32 | 30ull << 48);
    EXPECT_EQ(At(e.start, 6)[2], uint32_t{gs::SCISSOR_1});
    // The restore follows: FLUSH, DIRECT 7, six A+D writes back to the pass.
    const uint32_t restore = e.start + 7 * 16;
    EXPECT_EQ(Qwc(At(restore, 0)), 7u);
    EXPECT_EQ(At(restore, 0)[2], 0x11000000u);
    EXPECT_EQ(At(restore, 0)[3], 0x50000007u);
    const uint8_t regs[6] = {gs::TEX0_1, gs::TEX1_1, gs::FRAME_1, gs::ZBUF_1, gs::SCISSOR_1, gs::XYOFFSET_1};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(At(restore, 2 + i)[2], regs[i]) << i;
    EXPECT_EQ(Low64(At(restore, 3)), 0x221u);
    EXPECT_EQ(Low64(At(restore, 4)), pass.device->GetViewState().Frame());
    EXPECT_EQ(Low64(At(restore, 7)), pass.device->GetViewState().XyOffset());

    vrk::EndProjection();
    EXPECT_EQ(vrk::CurrentProjector(), nullptr);
    EXPECT_EQ(vrk::ScratchpadTop, top);
  });
}

TEST(ShadowPackets, ProjectionsNestAndAnEndWithoutABeginIsReported) {
  RunOnEe([] {
    Pass pass;
    const uint32_t top = vrk::ScratchpadTop;
    vrk::TextureProjectionDescription cookie;
    cookie.texture = pass.device->GetWhiteTexture();
    cookie.lightPosition = vrk::Vector4(0, 0, 0, 1);
    for (int i = 0; i < 4; ++i) cookie.window[i] = Light().window[i];
    vrk::ProjectorRecord* outer = vrk::BeginTextureProjection(*pass.device, cookie);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->keyWord, vrk::kProjectedTextureKey);
    EXPECT_EQ(outer->texture.get(), cookie.texture);
    vrk::ProjectorRecord* inner = vrk::BeginShadow(*pass.device, Light());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(vrk::CurrentProjector(), inner);
    vrk::EndProjection();
    EXPECT_EQ(vrk::CurrentProjector(), outer);  // the outer one is current again
    EXPECT_EQ(vrk::ScratchpadTop, top + sizeof(vrk::ProjectorRecord));
    vrk::EndTextureProjection();
    EXPECT_EQ(vrk::ScratchpadTop, top);

    testing::internal::CaptureStderr();
    vrk::EndProjection();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("without an open projection"), std::string::npos) << err;
    EXPECT_EQ(vrk::ScratchpadTop, top);
  });
}

TEST(ShadowPackets, CastersAreDrawnDirectAndReceiversOnceWithTheProjector) {
  RunOnEe([] {
    Pass pass;
    tools::RenderModelImage image = tools::TexturedBoxModel(5, 5, 5);
    vrk::RenderInstance* crate = pass.Instance(image);
    vrk::RenderModel* casters[1] = {crate->GetModel()};
    vrk::Matrix crateAt = vrk::Matrix::kIdentity;
    crateAt.m[3][2] = -30;
    const vrk::Matrix* crateMatrices[1] = {&crateAt};
    vrk::ProjectorRecord* r = vrk::BeginShadow(*pass.device, Light(1, casters, crateMatrices));
    ASSERT_NE(r, nullptr);
    // The caster follows the clear: call 9 into the mesh chain, unpacked to
    // 201 on: a strip template, the caster view, the model matrix.
    const uint32_t caster = pass.DepthEntry().start + 7 * 16;
    const Quad call = At(caster, 0);
    EXPECT_EQ(Id(call), kCall);
    EXPECT_EQ(Qwc(call), 9u);
    EXPECT_EQ(call[1], crate->GetModel()->GetMesh(0).chain & 0x0FFFFFFF);
    EXPECT_EQ(call[3], 0x6C098000u | 201u);  // UNPACK V4-32 x 9 to 201, double-buffered
    EXPECT_EQ(At(caster, 1)[0], 0x8000u);
    EXPECT_EQ(At(caster, 6), (Quad{Bits(1), 0, 0, 0}));      // model row X
    EXPECT_EQ(At(caster, 9)[2], Bits(-30));                   // model row T
    EXPECT_EQ(Id(At(caster, 10)), kNext);
    // The view takes the projector's clip space onto the texture around 2048.
    vrk::Vector4 centre;
    vrk::Matrix view;
    std::memcpy(view.m, console::FromAddr<uint32_t>((caster & 0x0FFFFFFF) + 32), 64);
    vrk::Matrix::TransformVector4(centre, view, vrk::Vector4(0, 0, -30, 1));
    EXPECT_FLOAT_EQ(centre.x / centre.w, 2048.0f);
    EXPECT_FLOAT_EQ(centre.y / centre.w, 2048.0f);
    EXPECT_FLOAT_EQ(centre.z, 0.0f);

    // The floor: one receiver packet, its meshes flagged not to receive left out.
    tools::RenderModelImage floorImage = tools::TexturedBoxModel(50, 50, 1);
    vrk::RenderInstance* floor = pass.Instance(floorImage);
    vrk::Matrix floorAt = vrk::Matrix::kIdentity;
    floorAt.m[3][2] = -60;
    const uint32_t before = pass.device->BuildingFrame()->cursor;
    floor->DrawProjected(floorAt);
    EXPECT_EQ(floor->GetDrawnFrame(), pass.device->GetFrameNumber());
    const uint32_t receiver = before;
    EXPECT_EQ(Id(At(receiver, 0)), kCall);
    EXPECT_EQ(Qwc(At(receiver, 0)), 14u);
    EXPECT_EQ(At(receiver, 1)[1], 0x302E4000u);
    EXPECT_EQ(At(receiver, 1)[2], 0x412u);
    EXPECT_EQ(At(receiver, 2)[3], Bits(r->nearDistance));
    EXPECT_EQ(At(receiver, 6)[2], Bits(-60));
    EXPECT_EQ(At(receiver, 7)[0], Bits(r->textureMatrix.m[0][0]));
    EXPECT_EQ(At(receiver, 11)[3], Bits(r->clipMatrix.m[0][3]));
    EXPECT_EQ(Id(At(receiver, 15)), kNext);
    vrk::EndProjection();
  });
}

// A skinned two-bone strip whose vertices name their bone's matrix for the
// caster program (the w of their third quadword), bones 0 and 1 taken from
// skeleton matrices boneTable = {2, 0}.
tools::RenderModelImage SkinnedCaster() {
  tools::RenderModelImage image = tools::TwoBoneStripModel(5, 5);
  for (auto& v : image.meshes[0].chains[0].strips[0]) v.q[2][3] = v.q[1][3];
  image.bones = {2, 0};
  return image;
}

TEST(ShadowPackets, SkinnedCastersSendTheirBonesAndEachSubBlocksBoneCount) {
  RunOnEe([] {
    Pass pass;
    vrk::RenderInstance* arm = pass.Instance(SkinnedCaster());
    vrk::RenderModel* casters[1] = {arm->GetModel()};
    vrk::Matrix skeleton[3] = {vrk::Matrix::kIdentity, vrk::Matrix::kIdentity, vrk::Matrix::kIdentity};
    for (int i = 0; i < 3; ++i) skeleton[i].m[3][0] = static_cast<float>(10 * i);
    const vrk::Matrix* matrices[1] = {skeleton};
    const int32_t counts[1] = {3};
    vrk::ShadowDescription d = Light(1, casters, matrices);
    d.casterMatrixCounts = counts;
    ASSERT_NE(vrk::BeginShadow(*pass.device, d), nullptr);
    // After the clear: the palette (model bone i = skeleton matrix
    // boneTable[i]), then one packet: the header unpacked to 160 on (the
    // template, the vertex scale, the caster view), a reference of the
    // sub-block's run of bones to 40, the call of its chain with the bone
    // count to 166.
    const uint32_t palette = pass.DepthEntry().start + 7 * 16;
    EXPECT_EQ(At(palette, 3)[0], Bits(20));  // bone 0: skeleton matrix 2
    EXPECT_EQ(At(palette, 7)[0], Bits(0));   // bone 1: skeleton matrix 0
    const uint32_t packet = palette + 2 * 64;
    const Quad header = At(packet, 0);
    EXPECT_EQ(header[0], 0x10000006u);       // cnt, 6 quadwords
    EXPECT_EQ(header[3], 0x6C068000u | 160u);
    EXPECT_EQ(At(packet, 1)[0], 0x8000u);    // the template: end of packet
    EXPECT_EQ(At(packet, 2)[0], Bits(arm->GetModel()->GetHeader().vertexScale[0]));
    const Quad bones = At(packet, 7);
    EXPECT_EQ(bones[0], 0x30000008u);         // ref, two matrices
    EXPECT_EQ(bones[1], palette & 0x0FFFFFFF);
    EXPECT_EQ(bones[3], 0x6C088000u | 40u);
    const Quad call = At(packet, 8);
    EXPECT_EQ(Id(call), kCall);
    EXPECT_EQ(call[1], arm->GetModel()->GetSubBlocks()[0].chain & 0x0FFFFFFF);
    EXPECT_EQ(call[2], 0x60018000u | 166u);  // S-32 to 166: the bone count
    EXPECT_EQ(call[3], 2u);
    EXPECT_EQ(Id(At(packet, 9)), kNext);
    vrk::EndProjection();
  });
}

TEST(ShadowPackets, AModelWhoseMeshesAreAllKeptOutSendsAnEmptyReceiverPacket) {
  RunOnEe([] {
    Pass pass;
    tools::RenderModelImage image = tools::TexturedBoxModel(50, 50, 1);
    for (auto& mesh : image.meshes) mesh.flags |= vrk::kMeshNoCapture;
    vrk::RenderInstance* floor = pass.Instance(image);
    ASSERT_NE(vrk::BeginShadow(*pass.device, Light()), nullptr);
    const uint32_t before = pass.device->BuildingFrame()->cursor;
    floor->DrawProjected(vrk::Matrix::kIdentity);
    EXPECT_EQ(Id(At(before, 0)), kNext);  // the packet is its next tag alone
    EXPECT_EQ(pass.device->BuildingFrame()->cursor, before + 16);
    vrk::EndProjection();
    // With no projection open nothing is written.
    floor->DrawProjected(vrk::Matrix::kIdentity);
    EXPECT_EQ(pass.device->BuildingFrame()->cursor, before + 16);
  });
}

}  // namespace

TEST(ShadowPackets, ChunkedReceiversSendTheChunksThatMeetTheProjector) {
  RunOnEe([] {
    Pass pass;
    tools::RenderModelImage image;
    image.kind = 4;
    image.textureCount = 1;
    image.meshes = {tools::CountedMesh(4)};
    // At z = -20 the volume reaches 10 to either side: the third chunk lies beyond it.
    image.meshes[0].chunkBoxes = {{{-1, -1, -1, 1, 1, 1}}, {{2, -1, -1, 4, 1, 1}}, {{30, -1, -1, 32, 1, 1}},
                                  {{-4, -1, -1, -2, 1, 1}}};
    vrk::RenderInstance* ground = pass.Instance(image);
    ASSERT_NE(vrk::BeginShadow(*pass.device, Light()), nullptr);
    vrk::Matrix at = vrk::Matrix::kIdentity;
    at.m[3][2] = -20;
    const uint32_t start = pass.device->BuildingFrame()->cursor;
    ground->DrawProjected(at);
    const vrk::ModelChunk* chunks = ground->GetModel()->GetChunks();
    EXPECT_EQ(Qwc(At(start, 0)), 14u);
    EXPECT_EQ(At(start, 0)[1], chunks[0].chain & 0x0FFFFFFF);
    for (uint32_t k = 0; k < 2; ++k) {
      const Quad call = At(start, 15 + k);
      EXPECT_EQ(Id(call), kCall);
      EXPECT_EQ(Qwc(call), 0u);
      EXPECT_EQ(call[1], chunks[k == 0 ? 1 : 3].chain & 0x0FFFFFFF);
      EXPECT_EQ(call[3], 0x10u) << "a continuation";
    }
    EXPECT_EQ(Id(At(start, 17)), kNext);
    vrk::EndProjection();
  });
}

// The whole path: a crate lit from straight above casts its shadow into the
// shadow texture, and the floor drawn again as a receiver is darker under it
// than beside it; the floor outside the projector keeps its colour.
TEST(ShadowPath, TheCratesShadowDarkensTheFloorUnderIt) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    std::vector<vrk::RenderModel*> models;
    std::vector<vrk::RenderInstance*> instances;
    for (const auto& image : {tools::TexturedBoxModel(100, 100, 1), tools::TexturedBoxModel(5, 5, 5)}) {
      const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
      models.push_back(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
      ASSERT_NE(models.back(), nullptr);
      instances.push_back(vrk::CreateRenderInstance(models.back()));
    }
    vrk::ViewRecord flat;  // orthographic 512 x 448: world x = pixel - 256, y = 224 - pixel
    flat.orthoWidth = 512;
    flat.orthoHeight = 448;
    vrk::Matrix floorAt = vrk::Matrix::kIdentity, crateAt = vrk::Matrix::kIdentity;
    floorAt.m[3][2] = -61;
    crateAt.m[3][2] = -30;
    vrk::RenderModel* casters[1] = {models[1]};
    scope.Frame(flat, [&](PS2RenderDevice& d) {
      instances[0]->Draw(&floorAt);
      d.IncrementFrameNumber();
      const vrk::Matrix* crateMatrices[1] = {&crateAt};
      ASSERT_NE(vrk::BeginShadow(d, Light(1, casters, crateMatrices)), nullptr);
      instances[0]->DrawProjected(floorAt);
      vrk::EndProjection();
    });
    auto pixel = [](int x, int y) {
      return gs::ReadPixel((PS2RenderDevice::kDrawBuffer >> 11) * 32, 8, gs::PSMCT32, x, y) & 0xFFFFFF;
    };
    const uint32_t under = pixel(256, 224), beside = pixel(256 + 22, 224), outside = pixel(256 + 60, 224);
    EXPECT_NE(outside, 0u) << "the floor is drawn";
    EXPECT_LT(under & 0xFF, beside & 0xFF) << std::hex << under << " " << beside;
    EXPECT_EQ(beside, outside) << "no shadow beside the crate";
    // The crate's top (z = -25, 5 to either side) throws a shadow about 12
    // to either side onto the floor 61 below the light.
    EXPECT_EQ(pixel(256 + 10, 224 - 10), under);
    EXPECT_EQ(pixel(256 - 16, 224), outside);
    for (vrk::RenderInstance* i : instances) i->Release();
    for (vrk::RenderModel* m : models) m->Release();
  });
}

// A skinned caster's shadow lies where its bones put it: the strip's
// shadow falls beside the crate's place when its bone matrices move it.
TEST(ShadowPath, ASkinnedCastersShadowFollowsItsBones) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    std::vector<vrk::RenderModel*> models;
    std::vector<vrk::RenderInstance*> instances;
    for (const auto& image : {tools::TexturedBoxModel(100, 100, 1), SkinnedCaster()}) {
      const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
      models.push_back(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
      ASSERT_NE(models.back(), nullptr);
      instances.push_back(vrk::CreateRenderInstance(models.back()));
    }
    vrk::ViewRecord flat;  // orthographic 512 x 448: world x = pixel - 256, y = 224 - pixel
    flat.orthoWidth = 512;
    flat.orthoHeight = 448;
    vrk::Matrix floorAt = vrk::Matrix::kIdentity;
    floorAt.m[3][2] = -61;
    // Both bones 30 below the light, the skeleton's matrices 0 and 2.
    vrk::Matrix skeleton[3] = {vrk::Matrix::kIdentity, vrk::Matrix::kIdentity, vrk::Matrix::kIdentity};
    for (vrk::Matrix& m : skeleton) m.m[3][2] = -30;
    const vrk::Matrix* matrices[1] = {skeleton};
    const int32_t counts[1] = {3};
    vrk::RenderModel* casters[1] = {models[1]};
    scope.Frame(flat, [&](PS2RenderDevice& d) {
      instances[0]->Draw(&floorAt);
      d.IncrementFrameNumber();
      vrk::ShadowDescription desc = Light(1, casters, matrices);
      desc.casterMatrixCounts = counts;
      ASSERT_NE(vrk::BeginShadow(d, desc), nullptr);
      instances[0]->DrawProjected(floorAt);
      vrk::EndProjection();
    });
    auto pixel = [](int x, int y) {
      return gs::ReadPixel((PS2RenderDevice::kDrawBuffer >> 11) * 32, 8, gs::PSMCT32, x, y) & 0xFFFFFF;
    };
    // The strip (x -5 to 5, y 0 to 10 at z = -30) throws a shadow about
    // twice its size onto the floor 61 below the light.
    const uint32_t under = pixel(256, 224 - 10), beside = pixel(256 + 15, 224 - 10), below = pixel(256, 224 + 8);
    EXPECT_LT(under & 0xFF, beside & 0xFF) << std::hex << under << " " << beside;
    EXPECT_EQ(beside, below) << "no shadow where the strip is not";
    for (vrk::RenderInstance* i : instances) i->Release();
    for (vrk::RenderModel* m : models) m->Release();
  });
}
