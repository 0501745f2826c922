// Mesh packets: what a visible render instance writes into the frame for
// each kind of model and how the packets are filed in the render queue (the
// program, the state and the bucket), read back quadword by quadword.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "console/core/Address.h"
#include "render/device/RenderDevice.h"
#include "render/screen/BuiltinPasses.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/device/RenderQueue.h"
#include "render/textures/Texture.h"
#include "render/device/Vu1CodeImage.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"

namespace {

using console::test::RunOnEe;
using tools::RenderModelImage;
using vrk::Matrix;
using vrk::RenderInstance;
using vrk::RenderModel;
using Quad = std::array<uint32_t, 4>;

constexpr uint32_t kCnt = 1, kNext = 2, kRef = 3, kCall = 5;

uint32_t Id(const Quad& q) { return q[0] >> 28 & 7; }
uint32_t Qwc(const Quad& q) { return q[0] & 0xFFFF; }

// A device inside a frame, its pass looking down -z from the origin, with
// one texture of its own per model texture entry.
struct Scene {
  Scene() {
    device = CreateRenderDevice(false, 0x8000);
    EXPECT_EQ(device->BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord record;
    record.fov = 1.0471976f;
    record.nearClip = 1.0f;
    record.farClip = 1000.0f;
    device->SetView(record);
    device->IncrementFrameNumber();
  }
  ~Scene() {
    for (RenderInstance* i : instances) i->Release();
    for (RenderModel* m : models) delete m;
    for (vrk::Texture* t : textures) delete t;
    DestroyRenderDevice();
  }
  RenderInstance* Instance(const RenderModelImage& image) {
    std::vector<vrk::Texture*> own;
    for (uint32_t i = 0; i < image.textureCount; ++i) {
      uint32_t size = 0;
      uint8_t* pixels = vrk::BuildDefaultTextureImage(&size);
      own.push_back(vrk::CreateTexture(pixels, size, "entry"));
      textures.push_back(own.back());
    }
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
    models.push_back(vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), own.data(), nullptr));
    EXPECT_NE(models.back(), nullptr);
    instances.push_back(vrk::CreateRenderInstance(models.back()));
    return instances.back();
  }
  // The queue's entries of the pass (bucket 0's head left out).
  std::vector<RenderQueueEntry> Entries() const {
    std::vector<RenderQueueEntry> out;
    for (int b = 0; b < 5; ++b) {
      for (uint32_t i = b == 0 ? 1 : 0; i < RenderQueue::BucketCount(*device->BuildingFrame(), b); ++i) {
        out.push_back(RenderQueue::BucketEntry(b, i));
      }
    }
    return out;
  }
  PS2RenderDevice* device;
  std::vector<vrk::Texture*> textures;
  std::vector<RenderModel*> models;
  std::vector<RenderInstance*> instances;
};

// The packet at start, up to and including its next tag.
std::vector<Quad> Packet(uint32_t start) {
  std::vector<Quad> out;
  const uint32_t* q = console::FromAddr<uint32_t>(start & 0x0FFFFFFF);
  for (int i = 0; i < 200; ++i, q += 4) {
    out.push_back({q[0], q[1], q[2], q[3]});
    if (Id(out.back()) == kNext) break;
    if (Id(out.back()) == kCnt || Id(out.back()) == kCall) {
      for (uint32_t k = 0; k < Qwc(out.back()); ++k) {
        q += 4;
        out.push_back({q[0], q[1], q[2], q[3]});
      }
    }
  }
  return out;
}

uint32_t Program(const RenderQueueEntry& e) { return static_cast<uint32_t>(e.key >> 32); }
uint32_t Rigid(int i) { return console::ToAddr(&VU1RigidPrograms()[i]); }
uint32_t Skinned(int i) { return console::ToAddr(&VU1SkinnedPrograms()[i]); }

Matrix At(float x, float y, float z) {
  Matrix m = Matrix::kIdentity;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

RenderModelImage TwoRigidMeshes() {
  RenderModelImage image = tools::AnimatedRigidModel({{0, 0, 1}, {1, 0, 1}});
  image.meshes[0].flags = 1;      // program kind 1
  image.meshes[1].flags = 0x08;   // program kind 0, no lighting
  image.meshes[1].gsState = 0x06;
  image.meshes[0].chains = {tools::RenderModelChain{}};
  return image;
}

TEST(MeshPacketTest, ARigidMeshCarriesItsValuesAndCallsItsChain) {
  RunOnEe([] {
    Scene scene;
    RenderInstance* r = scene.Instance(TwoRigidMeshes());
    r->SetMaterialColour(1, 0, 1.0f, 0.5f, 1.0f, 1.0f);
    const Matrix at = At(0, 0, -20);
    r->Draw(&at);
    const std::vector<RenderQueueEntry> entries = scene.Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const RenderQueueEntry& e : entries) {
      const std::vector<Quad> p = Packet(e.start);
      ASSERT_FALSE(p.empty());
      EXPECT_EQ(Id(p.back()), kNext);
      EXPECT_EQ(e.tailSlot & 0x0FFFFFFF, (e.start & 0x0FFFFFFF) + 16 * (p.size() - 1) + 4) << "the next tag's ADDR word";
      const bool lit = Program(e) == Rigid(1);
      EXPECT_EQ(Program(e), lit ? Rigid(1) : Rigid(0));
      EXPECT_EQ(e.key & 0xFFFF, lit ? 0u : 6u) << "the mesh's GS state";
      // Lighting reference (lit mesh only), then the call of the chain with
      // matrix, flags, offset and colour.
      size_t at = 0;
      if (lit) {
        EXPECT_EQ(Id(p[0]), kRef);
        EXPECT_EQ(Qwc(p[0]), 13u);
        EXPECT_EQ(p[0][3] & 0x3FF, 0xBCu);
        at = 1;
      }
      ASSERT_EQ(Id(p[at]), kCall);
      EXPECT_EQ(Qwc(p[at]), 6u);
      EXPECT_EQ(p[at][1], scene.models[0]->GetMesh(lit ? 0 : 1).chain & 0x0FFFFFFF);
      EXPECT_EQ(p[at][3] & 0x3FF, 0xAFu);
      EXPECT_EQ(p[at + 4][2], 0xC1A00000u) << "translation z -20";
      const Quad& flags = p[at + 5];
      EXPECT_EQ(flags[2], 0x302E4000u);
      // Fully inside: the fast path, except for the mesh whose colour changed.
      EXPECT_EQ(flags[1] & 0x0008, lit ? 0x0008u : 0u);
      EXPECT_EQ(p[at + 6][3], lit ? 0x80808080u : 0x80808040u);
    }
  });
}

TEST(MeshPacketTest, DistanceRangesDropFarMeshesAndMarkNearOnes) {
  RunOnEe([] {
    Scene scene;
    RenderModelImage image = TwoRigidMeshes();
    image.flags = 0x40;
    image.meshes[0].flags |= 0x0400;
    image.meshes[0].nearDistance = 0.0f;
    image.meshes[0].farDistance = 10.0f;  // ends before the instance
    image.meshes[1].flags |= 0x0400;
    image.meshes[1].nearDistance = 19.0f;
    image.meshes[1].farDistance = 100.0f;
    RenderInstance* r = scene.Instance(image);
    const Matrix at = At(0, 0, -20);
    r->Draw(&at);
    const std::vector<RenderQueueEntry> entries = scene.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::vector<Quad> p = Packet(entries[0].start);
    EXPECT_EQ(p[5][1] & 0x0800, 0x0800u) << "the near end lies inside the instance's depth range";
  });
}

TEST(MeshPacketTest, ASkinnedSubBlockSendsRunsOfItsBonesFromThePalette) {
  RunOnEe([] {
    Scene scene;
    RenderModelImage image;
    image.kind = 2;
    image.meshes = {tools::CountedMesh(1)};
    image.meshes[0].subBlockBones = {{3, 4, 5, 9}};
    image.bones = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    image.textureCount = 1;
    RenderInstance* r = scene.Instance(image);
    std::vector<Matrix> bones(10, At(0, 0, -20));
    r->Draw(bones.data(), 10);
    const std::vector<RenderQueueEntry> entries = scene.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Program(entries[0]), Skinned(0));
    const std::vector<Quad> p = Packet(entries[0].start);
    // Lighting, then the header (vertex scale, colour, offset, flags).
    ASSERT_EQ(Id(p[0]), kRef);
    EXPECT_EQ(p[0][3] & 0x3FF, 0x91u);
    ASSERT_EQ(Id(p[1]), kCnt);
    EXPECT_EQ(Qwc(p[1]), 3u);
    // Bones 3-5 to 0x16, bone 9 to 0x22, then the chain told of 4 bones.
    ASSERT_EQ(Id(p[5]), kRef);
    EXPECT_EQ(Qwc(p[5]), 12u);
    EXPECT_EQ(p[5][3] & 0x3FF, 0x16u);
    ASSERT_EQ(Id(p[6]), kRef);
    EXPECT_EQ(Qwc(p[6]), 4u);
    EXPECT_EQ(p[6][3] & 0x3FF, 0x22u);
    EXPECT_EQ(p[6][1] - p[5][1], 64u * 6) << "bone 9 lies six matrices after bone 3";
    ASSERT_EQ(Id(p[7]), kCall);
    EXPECT_EQ(Qwc(p[7]), 0u);
    EXPECT_EQ(p[7][1], scene.models[0]->GetSubBlocks()[0].chain & 0x0FFFFFFF);
    EXPECT_EQ(p[7][2] & 0x3FF, 0x90u);
    EXPECT_EQ(p[7][3], 4u);
    EXPECT_EQ(Id(p[8]), kNext);

    // A second part of the same skeleton in the same frame reuses the palette.
    RenderInstance* other = scene.Instance(image);
    other->Draw(bones.data(), 10);
    const std::vector<RenderQueueEntry> both = scene.Entries();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(Packet(both[1].start)[5][1], p[5][1]);
  });
}

TEST(MeshPacketTest, ChunkedMeshesSendOneFullCallAndAQuadwordPerFurtherChunk) {
  RunOnEe([] {
    Scene scene;
    RenderModelImage image;
    image.kind = 4;
    image.textureCount = 1;
    image.meshes = {tools::CountedMesh(4)};
    image.meshes[0].chunkBoxes = {{{-1, -1, -1, 1, 1, 1}}, {{-1, -1, 40, 1, 1, 42}},  // the second behind the eye
                                  {{2, -1, -1, 4, 1, 1}}, {{-4, -1, -1, -2, 1, 1}}};
    RenderInstance* r = scene.Instance(image);
    const Matrix at = At(0, 0, -20);
    r->Draw(&at);
    std::vector<RenderQueueEntry> entries = scene.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::vector<Quad> p = Packet(entries[0].start);
    // Lighting, the first chunk's call of 7 quadwords, two one-quadword calls.
    ASSERT_EQ(p.size(), 1u + 8u + 2u + 1u);
    EXPECT_EQ(Qwc(p[1]), 7u);
    const RenderModel* model = scene.models[0];
    EXPECT_EQ(p[1][1], model->GetChunks()[0].chain & 0x0FFFFFFF);
    for (int k : {0, 1}) {
      const Quad& call = p[9 + k];
      EXPECT_EQ(Id(call), kCall);
      EXPECT_EQ(Qwc(call), 0u);
      EXPECT_EQ(call[1], model->GetChunks()[2 + k].chain & 0x0FFFFFFF);
      EXPECT_EQ(call[3] & 0x0010, 0x0010u) << "a continuation";
    }
    const int32_t frame = scene.device->GetFrameNumber();
    EXPECT_EQ(r->GetChunkStamps()[0], frame);
    EXPECT_EQ(r->GetChunkStamps()[1], 0);
    EXPECT_EQ(r->GetDrawnFrame(), 0) << "the oldest stamp";
    // Drawn again this frame: every visible chunk is done, nothing is sent.
    r->Draw(&at);
    EXPECT_EQ(scene.Entries().size(), 1u);
  });
}

TEST(MeshPacketTest, DrawModeTwoUsesTheWhiteTextureAndTheSetColour) {
  RunOnEe([] {
    Scene scene;
    RenderModelImage image = TwoRigidMeshes();
    image.materials[0].flags = 0x01;  // a pair: colour B differs from colour A
    RenderInstance* r = scene.Instance(image);
    r->SetMaterialColour(0, 0, 0.5f, 1.0f, 1.0f, 1.0f);
    r->SetDrawMode(2);
    const Matrix at = At(0, 0, -20);
    r->Draw(&at);
    const std::vector<RenderQueueEntry> entries = scene.Entries();
    ASSERT_FALSE(entries.empty());
    const uint32_t white = console::ToAddr(scene.device->GetWhiteTexture()->GetHandle());
    for (const RenderQueueEntry& e : entries) {
      EXPECT_EQ(console::ToAddr(&e.state->handle), white);
      EXPECT_EQ(e.key & 0xE, 0u) << "no blend mode";
    }
    const std::vector<Quad> p = Packet(entries[0].start);
    EXPECT_EQ(p.back()[0] >> 28 & 7, kNext);
    EXPECT_EQ(p[p.size() - 2][3], 0x40808080u) << "colour A, alpha 0x40";
  });
}

TEST(MeshPacketTest, OverlayMeshesGoBehindTheFrontPassMarker) {
  RunOnEe([] {
    Scene scene;
    RenderModelImage image = TwoRigidMeshes();
    image.meshes[0].flags = 5;  // an overlay mesh
    image.meshes[1].flags = 0x4000 | 5;  // an overlay mesh for the extra passes only: not drawn
    RenderInstance* r = scene.Instance(image);
    r->SetOverlayParam(0.5f);
    const Matrix at = At(0, 0, -20);
    r->Draw(&at);
    // The packet joins the marker's entry of the depth bucket under a key of its own.
    RenderState* marker = GetPassMarker(*scene.device->BuildingFrame(), true);
    const RenderQueueEntry* head = nullptr;
    for (uint32_t i = 0; i < RenderQueue::BucketCount(*scene.device->BuildingFrame(), 4); ++i) {
      if (RenderQueue::BucketEntry(4, i).state == marker) head = &RenderQueue::BucketEntry(4, i);
    }
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->next, 0u);
    const RenderQueueEntry* pool = &RenderQueue::BucketEntry(0, 0);  // the pass's first entry
    const RenderQueueEntry* entries = pool + (head->next - 1);
    EXPECT_EQ(entries[0].key, static_cast<uint64_t>(Rigid(5)) << 32 | 0x25);
    EXPECT_EQ(entries[0].next, 0u) << "the extra-pass-only overlay mesh is not drawn";
    const std::vector<Quad> p = Packet(entries[0].start);
    ASSERT_EQ(Id(p[0]), kCall);
    EXPECT_EQ(p[5][3], 0x3B800000u) << "0.5 / 128";
    EXPECT_EQ(p[6][1], 0u);
  });
}

TEST(MeshPacketTest, ThreeMatrixMeshesSendTheExtraMatricesInterleavedAndJoinThePassLists) {
  RunOnEe([] {
    Scene scene;
    RenderModelImage image;
    image.kind = 3;
    image.textureCount = 1;
    image.meshes.resize(3);
    image.meshes[0].flags = 0x1000 | 0x4000;  // glow list only
    image.meshes[1].flags = 0x2000;           // haze list and drawn
    RenderInstance* r = scene.Instance(image);
    for (int k = 0; k < 3; ++k) {
      Matrix m;
      for (int j = 0; j < 16; ++j) m.m[j / 4][j % 4] = static_cast<float>(100 * k + j);
      if (k == 0) r->SetMatrix0(m);
      if (k == 1) r->SetMatrix1(m);
      if (k == 2) r->SetMatrix2(m);
    }
    const Matrix at = At(0, 0, -20);
    r->Draw(&at);
    ScreenPasses& passes = *scene.device->GetScreenPasses();
    ASSERT_EQ(passes.glow.Meshes().Count(), 1u);
    ASSERT_EQ(passes.haze.Meshes().Count(), 1u);
    EXPECT_EQ(passes.glow.Meshes().Entry(0).key >> 32, static_cast<uint64_t>(Rigid(7)));
    EXPECT_EQ(passes.haze.Meshes().Entry(0).key >> 32, static_cast<uint64_t>(Rigid(7)));
    const std::vector<RenderQueueEntry> entries = scene.Entries();
    ASSERT_EQ(entries.size(), 1u) << "the haze mesh drawn normally too, merged with the plain mesh";
    EXPECT_EQ(Program(entries[0]), Rigid(7));
    const std::vector<Quad> p = Packet(entries[0].start);
    ASSERT_EQ(Id(p[0]), kRef);
    EXPECT_EQ(Qwc(p[0]), 12u);
    EXPECT_EQ(p[0][3] >> 16 & 0xFF, 16u) << "16 triples";
    EXPECT_EQ(p[0][3] & 0x3FF, 0xF9u);
    const float* triples = console::FromAddr<float>(p[0][1]);
    for (int j : {0, 5, 15}) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(triples[3 * j + k], static_cast<float>(100 * k + j)) << j << " " << k;
    }
    ASSERT_EQ(Id(p[1]), kCall);
    EXPECT_EQ(Qwc(p[1]), 7u);
    EXPECT_EQ(p[1][3] & 0x3FF, 0x109u);
  });
}

}  // namespace
