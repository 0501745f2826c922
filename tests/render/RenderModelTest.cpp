// Render models: images of every kind read in place, their DMA chains
// relocated to where the image lies (and walked as the DMA controller would),
// variants that share a source model's tables, texture tables, and images
// that are refused with one report.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderModel.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "tools/DmaChainWalker.h"
#include "tools/RenderModelWriter.h"

namespace {

using console::test::RunOnEe;
using tools::RenderModelChain;
using tools::RenderModelImage;
using tools::RenderModelVertex;
using vrk::RenderModel;

constexpr uint32_t kCnt = 1, kRef = 3, kRet = 6;
constexpr uint32_t kStcycl = 0x01, kMscal = 0x14, kMscnt = 0x17;
constexpr uint32_t kV3_32 = 0x68, kV3_16 = 0x69, kV3_8 = 0x6A, kV4_32 = 0x6C, kV4_16 = 0x6D, kV4_8 = 0x6E;

RenderModel* Build(const std::vector<uint8_t>& bytes, vrk::Texture* const* textures = nullptr,
                   const RenderModel* source = nullptr) {
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), textures, source);
}

// A strip of n vertices whose position x is its number.
RenderModelChain Strip(int n, bool referenced = false, uint16_t entry = 0) {
  RenderModelChain chain;
  chain.strips.emplace_back(n);
  for (int i = 0; i < n; ++i) chain.strips[0][i].q[0][0] = i;
  chain.referenced = referenced;
  chain.entry = entry;
  return chain;
}

uint32_t Addr(const void* p) { return console::ToAddr(p); }

// The chain at address start walked through the DMA controller's rules.
tools::ChainWalk Walk(uint32_t start) { return tools::WalkDmaChain(start, true); }

// A batch as a walked chain hands it to VU1: the header unpacked to
// quadword 0, each vertex's three quadwords from the unpacks to quadwords
// 1, 2 and 3 (their formats noted), and the program start that ends it.
struct SentBatch {
  std::array<uint32_t, 4> header{};
  std::vector<std::array<std::array<int32_t, 4>, 3>> vertices;
  std::vector<uint32_t> formats;
  uint32_t start = 0;
};
std::vector<SentBatch> SentBatches(const tools::ChainWalk& walk) {
  std::vector<SentBatch> out;
  SentBatch batch;
  for (const tools::VifCommand& c : walk.vif) {
    if (c.Cmd() == kMscal || c.Cmd() == kMscnt) {
      batch.start = c.code;
      out.push_back(batch);
      batch = SentBatch{};
      continue;
    }
    const uint32_t at = c.Imm() & 0x3FF;
    const std::vector<std::array<uint32_t, 4>> v = tools::UnpackedVectors(c);
    if (at == 0 && v.size() == 1) batch.header = v[0];
    if (at < 1 || at > 3 || v.empty()) continue;
    batch.formats.push_back(c.Cmd());
    if (batch.vertices.size() < v.size()) batch.vertices.resize(v.size());
    for (size_t k = 0; k < v.size(); ++k)
      for (int i = 0; i < 4; ++i) batch.vertices[k][at - 1][i] = static_cast<int32_t>(v[k][i]);
  }
  return out;
}

std::vector<uint32_t> BatchSizes(const tools::ChainWalk& walk) {
  std::vector<uint32_t> sizes;
  for (const SentBatch& b : SentBatches(walk)) sizes.push_back(b.header[0] & 0x7FFF);
  return sizes;
}

TEST(RenderModelTest, RigidChainsAreRelocatedInPlaceAndWalkAsTheyAreSent) {
  RunOnEe([] {
    RenderModelImage image;
    image.meshes.resize(3);
    image.meshes[0].chains = {Strip(4)};
    image.meshes[1].chains = {Strip(60, true)};  // two batches, sent by reference
    image.meshes[2].flags = 0x20;                // shares the first mesh's chain
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(image, &offsets);
    ASSERT_EQ(offsets.size(), 2u);
    RenderModel* model = Build(bytes);
    ASSERT_NE(model, nullptr);
    const uint32_t base = Addr(model->GetImage());
    EXPECT_EQ(base % 16, 0u);
    EXPECT_EQ(model->GetMesh(0).chain, base + offsets[0]);
    EXPECT_EQ(model->GetMesh(1).chain, base + offsets[1]);
    EXPECT_EQ(model->GetMesh(2).chain, base) << "a shared chain word is its offset plus the base";

    // One in-line packet, then the ret tag.
    const tools::ChainWalk first = Walk(model->GetMesh(0).chain);
    ASSERT_TRUE(first.ended) << first.error;
    ASSERT_EQ(first.tags.size(), 2u);
    EXPECT_EQ(first.tags[0].id, kCnt);
    EXPECT_EQ(first.tags[1].id, kRet);
    EXPECT_EQ(first.tags[1].qwc, 0u);
    EXPECT_EQ(first.tags[1].at + 16, base + offsets[1]) << "the next chain starts after the ret tag";
    // A rigid chain brings the model's vertex scale to the quadword after the
    // instance matrix ahead of its batches.
    const tools::VifCommand* scale = nullptr;
    for (const tools::VifCommand& c : first.vif)
      if (c.Cmd() >= 0x60 && (c.Imm() & 0x3FF) == 179) scale = &c;
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->Cmd(), kV4_32);
    ASSERT_EQ(scale->data.size(), 4u);
    EXPECT_EQ(std::memcmp(scale->data.data(), model->GetHeader().vertexScale, 16), 0);
    EXPECT_EQ(BatchSizes(first), std::vector<uint32_t>({4}));

    const tools::ChainWalk second = Walk(model->GetMesh(1).chain);
    ASSERT_TRUE(second.ended) << second.error;
    std::vector<uint32_t> ids, codes;
    for (const tools::ChainTag& tag : second.tags) ids.push_back(tag.id);
    for (const tools::VifCommand& c : second.vif) {
      if (c.Cmd() == kStcycl) codes.push_back(kStcycl << 16 | c.Imm());
      else if (c.Cmd() >= 0x60) codes.push_back(c.Cmd() << 16 | (c.Imm() & 0x3FF));
      else if (c.Cmd() != 0) codes.push_back(c.Cmd() << 16 | c.Imm());
    }
    EXPECT_EQ(ids, std::vector<uint32_t>({kCnt, kRef, kRef, kRet})) << "the scale in line, each batch by reference";
    for (const tools::ChainTag& tag : second.tags) {
      if (tag.id == kRef) {
        EXPECT_GE(tag.addr, base);
        EXPECT_LT(tag.addr, base + model->GetImageSize());
      }
    }
    EXPECT_EQ(BatchSizes(second), std::vector<uint32_t>({58, 4})) << "60 vertices: 58, then 2 repeated and 2 new";
    // The vertex scale first; per batch the header with a 1,1 cycle, the
    // three streams to quadwords 1, 2 and 3 with a 3,1 cycle, the start (the
    // first batch calls the entry, the next continues); the ret tag sets the
    // 1,1 cycle again.
    const uint32_t kCycle11 = kStcycl << 16 | 0x0101, kCycle31 = kStcycl << 16 | 0x0103;
    const std::vector<uint32_t> batch = {kCycle11, kV4_32 << 16, kCycle31, kV3_16 << 16 | 1, kV3_16 << 16 | 2,
                                         kV4_8 << 16 | 3};
    std::vector<uint32_t> expected = {kCycle11, kV4_32 << 16 | 179};
    expected.insert(expected.end(), batch.begin(), batch.end());
    expected.push_back(kMscal << 16);
    expected.insert(expected.end(), batch.begin(), batch.end());
    expected.insert(expected.end(), {kMscnt << 16, kCycle11});
    EXPECT_EQ(codes, expected);
    model->Release();
  });
}

TEST(RenderModelTest, AStripCutAtABatchEndGoesOnWithItsLastTwoVerticesAsARestart) {
  RunOnEe([] {
    RenderModelImage image;
    image.meshes.resize(1);
    RenderModelChain chain = Strip(61);
    chain.strips.emplace_back(3);  // a second strip in the last batch
    chain.batchFlags = 0x0400;
    image.meshes[0].chains = {chain};
    RenderModel* model = Build(tools::WriteRenderModel(image));
    ASSERT_NE(model, nullptr);
    const tools::ChainWalk walk = Walk(model->GetMesh(0).chain);
    ASSERT_TRUE(walk.ended) << walk.error;
    const std::vector<SentBatch> batches = SentBatches(walk);
    ASSERT_EQ(batches.size(), 2u);
    // Batch header: NLOOP with EOP, the strip's tag high word, ST RGBAQ XYZF2, the flags.
    EXPECT_EQ(batches[0].header, (std::array<uint32_t, 4>{58u | 0x8000, 0x302E4000u, 0x412, 0x0400}));
    EXPECT_EQ(batches[1].header[0] & 0x7FFF, 2u + 3 + 3);
    EXPECT_EQ(batches[0].start, 0x14000000u);
    EXPECT_EQ(batches[1].start, 0x17000000u);
    struct Expect {
      int batch, vertex, x, winding, restart;
    };
    const Expect cases[] = {
        {0, 0, 0, 0, 1}, {0, 1, 1, 1, 1}, {0, 2, 2, 0, 0}, {0, 57, 57, 1, 0},  // first strip
        {1, 0, 56, 0, 1}, {1, 1, 57, 1, 1}, {1, 2, 58, 0, 0}, {1, 4, 60, 0, 0},  // cut: 56, 57 repeated
        {1, 5, 0, 0, 1}, {1, 6, 0, 1, 1}, {1, 7, 0, 0, 0},                       // second strip
    };
    for (const Expect& c : cases) {
      const auto& v = batches[c.batch].vertices.at(c.vertex);
      EXPECT_EQ(v[0][0], c.x) << c.batch << "/" << c.vertex;
      EXPECT_EQ(v[2][1] & 1, c.winding) << c.batch << "/" << c.vertex;
      EXPECT_EQ(v[2][2] & 1, c.restart) << c.batch << "/" << c.vertex;
    }
    model->Release();
  });
}

// Each stream goes in the smallest format that gives VU1 its quadwords
// exactly; the third quadword as bytes whenever its values allow.
TEST(RenderModelTest, EachStreamTakesTheSmallestFormatThatKeepsItsValues) {
  RunOnEe([] {
    struct Set {
      int q, component;
      int32_t value;
    };
    struct Case {
      const char* what;
      std::vector<Set> sets;  // into every vertex
      std::vector<uint32_t> formats;
    };
    const Case cases[] = {
        {"small values", {}, {kV3_16, kV3_16, kV4_8}},
        {"a position beyond 16 bits", {{0, 1, 70000}}, {kV3_32, kV3_16, kV4_8}},
        {"a position's w", {{0, 3, -300}}, {kV4_16, kV3_16, kV4_8}},
        {"a position's w beyond 16 bits", {{0, 3, 1 << 20}}, {kV4_32, kV3_16, kV4_8}},
        {"a texture value beyond 16 bits", {{1, 0, -40000}}, {kV3_16, kV3_32, kV4_8}},
        {"a texture w", {{1, 3, 4}}, {kV3_16, kV4_16, kV4_8}},
        {"a negative normal", {{2, 0, -100}}, {kV3_16, kV3_16, kV3_8}},
        {"a negative normal and a w", {{2, 0, -100}, {2, 3, 8}}, {kV3_16, kV3_16, kV4_16}},
        {"a value beyond a byte", {{2, 2, 300}}, {kV3_16, kV3_16, kV3_16}},
    };
    for (const Case& c : cases) {
      RenderModelImage image;
      image.meshes.resize(1);
      RenderModelChain chain = Strip(4);
      for (auto& v : chain.strips[0]) {
        v.q[1][1] = 7;
        for (const Set& set : c.sets) v.q[set.q][set.component] = set.value;
      }
      image.meshes[0].chains = {chain};
      RenderModel* model = Build(tools::WriteRenderModel(image));
      ASSERT_NE(model, nullptr) << c.what;
      const std::vector<SentBatch> batches = SentBatches(Walk(model->GetMesh(0).chain));
      ASSERT_EQ(batches.size(), 1u) << c.what;
      EXPECT_EQ(batches[0].formats, c.formats) << c.what;
      ASSERT_EQ(batches[0].vertices.size(), 4u) << c.what;
      for (size_t k = 0; k < 4; ++k) {
        int32_t want[3][4];
        std::memcpy(want, chain.strips[0][k].q, sizeof want);
        want[2][1] = (want[2][1] & ~1) | static_cast<int32_t>(k & 1);  // winding
        want[2][2] = (want[2][2] & ~1) | (k < 2 ? 1 : 0);              // restart
        for (int q = 0; q < 3; ++q)
          for (int i = 0; i < 4; ++i) EXPECT_EQ(batches[0].vertices[k][q][i], want[q][i]) << c.what << " " << k << "/" << q;
      }
      model->Release();
    }
  });
}

// The box's faces are drawn from outside: each strip's first triangle (the
// winding bit clear) turns counter-clockwise seen from outside, its normal
// (p1 - p0) x (p2 - p1) pointing away from the box's centre.
TEST(RenderModelTest, TheBoxModelsFacesTurnOutwards) {
  RunOnEe([] {
    RenderModel* model = Build(tools::WriteRenderModel(tools::TexturedBoxModel(1, 2, 3)));
    ASSERT_NE(model, nullptr);
    const std::vector<SentBatch> batches = SentBatches(Walk(model->GetMesh(0).chain));
    ASSERT_EQ(batches.size(), 1u);
    const auto& v = batches[0].vertices;
    ASSERT_EQ(v.size(), 24u);
    for (size_t face = 0; face < 6; ++face) {
      const auto& p0 = v[4 * face][0];
      const auto& p1 = v[4 * face + 1][0];
      const auto& p2 = v[4 * face + 2][0];
      EXPECT_EQ(v[4 * face + 2][2][1] & 1, 0) << "the first triangle's winding bit, face " << face;
      const double a[3] = {double(p1[0] - p0[0]), double(p1[1] - p0[1]), double(p1[2] - p0[2])};
      const double b[3] = {double(p2[0] - p1[0]), double(p2[1] - p1[1]), double(p2[2] - p1[2])};
      const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      double centre[3] = {};
      for (size_t k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) centre[i] += v[4 * face + k][0][i] / 4.0;
      EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0) << "face " << face;
    }
    model->Release();
  });
}

// A box built off the origin (a ladder's board, its face behind the
// origin) is the centred box moved by its centre, vertex for vertex, and
// its bounds and bounding sphere move and grow with it.
TEST(RenderModelTest, ABoxBuiltOffTheOriginIsTheCentredBoxMoved) {
  RunOnEe([] {
    const float centre[3] = {-15.5f, 0.0f, 26.0f};
    const tools::RenderModelImage moved = tools::TexturedBoxModelAt(centre, 0.5f, 3.0f, 28.0f);
    EXPECT_FLOAT_EQ(moved.boundsMin[0], -16.0f);
    EXPECT_FLOAT_EQ(moved.boundsMax[0], -15.0f);
    EXPECT_FLOAT_EQ(moved.boundsMin[2], -2.0f);
    EXPECT_FLOAT_EQ(moved.boundsMax[2], 54.0f);
    EXPECT_NEAR(moved.radius, std::sqrt(16.0f * 16.0f + 3.0f * 3.0f + 54.0f * 54.0f), 1e-4f);
    RenderModel* box = Build(tools::WriteRenderModel(tools::TexturedBoxModel(0.5f, 3.0f, 28.0f)));
    RenderModel* away = Build(tools::WriteRenderModel(moved));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(away, nullptr);
    const auto a = SentBatches(Walk(box->GetMesh(0).chain));
    const auto b = SentBatches(Walk(away->GetMesh(0).chain));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a[0].vertices.size(), b[0].vertices.size());
    for (size_t i = 0; i < a[0].vertices.size(); ++i)
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(b[0].vertices[i][0][axis] - a[0].vertices[i][0][axis], static_cast<int32_t>(centre[axis] * 64))
            << "vertex " << i << ", axis " << axis;
    box->Release();
    away->Release();
  });
}

TEST(RenderModelTest, SkinnedAndChunkedRecordsGetTheirChainsInRecordOrder) {
  RunOnEe([] {
    RenderModelImage skinned;
    skinned.kind = 2;
    skinned.meshes = {tools::CountedMesh(2), tools::CountedMesh(1, 0x20), tools::CountedMesh(1)};
    skinned.meshes[0].chains = {Strip(3, false, 0), Strip(5, true, 2)};
    skinned.meshes[0].subBlockBones = {{0, 1, 2}, {2}};
    skinned.bones = {7, 3, 9};
    skinned.materials = {{0x11223344, 3, 2, 0x85, 0x21}};
    skinned.textureCount = 5;
    skinned.flags = 0x40;
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> bytes = tools::WriteRenderModel(skinned, &offsets);
    RenderModel* s = Build(bytes);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetRecordCount(), 3) << "the shared mesh has no records";
    ASSERT_EQ(offsets.size(), 3u);
    const uint32_t base = Addr(s->GetImage());
    for (int r = 0; r < 3; ++r) EXPECT_EQ(s->GetSubBlocks()[r].chain, base + offsets[r]) << r;
    EXPECT_EQ(s->GetSubBlocks()[0].bones[3], 0xFFFF);
    const tools::ChainWalk second = Walk(s->GetSubBlocks()[1].chain);
    ASSERT_TRUE(second.ended) << second.error;
    const std::vector<SentBatch> sent = SentBatches(second);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].start, 0x14000002u) << "MSCAL of the sub-block's entry";
    EXPECT_EQ(s->GetBoneCount(), 3);
    EXPECT_EQ(s->GetBoneIndex(2), 9u);
    EXPECT_EQ(s->GetBoneIndex(3), 0u);
    ASSERT_EQ(s->GetMaterialCount(), 3);
    EXPECT_EQ(s->GetMaterial(0).colour, 0x11223344u);
    EXPECT_EQ(s->GetMaterial(0).animId & 0xFF, 0x85u);
    EXPECT_EQ(s->GetDistanceRange(2)->farDistance, 1000.0f);
    EXPECT_EQ(s->GetCaps(), 16u | 9u);

    RenderModelImage chunked;
    chunked.kind = 4;
    chunked.flags = 0x40;  // no distance ranges for this kind
    chunked.meshes = {tools::CountedMesh(2), tools::CountedMesh(1)};
    chunked.meshes[0].chunkBoxes = {{{-4, -3, -2, 1, 2, 3}}};
    chunked.meshes[1].chains = {Strip(3, true)};
    offsets.clear();
    RenderModel* c = Build(tools::WriteRenderModel(chunked, &offsets));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetRecordCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(c->GetChunks()[r].chain, Addr(c->GetImage()) + offsets[r]) << r;
    EXPECT_EQ(c->GetChunks()[0].boxMin[0], -4);
    EXPECT_EQ(c->GetChunks()[0].boxMax[2], 3);
    EXPECT_EQ(c->GetDistanceRange(0), nullptr);
    EXPECT_EQ(offsets[1], offsets[0] + 16) << "an empty chain is one ret tag";
    EXPECT_TRUE(Walk(c->GetChunks()[2].chain).ended);
    for (RenderModel* m : {s, c}) m->Release();
  });
}

TEST(RenderModelTest, AVariantSharesItsSourcesTablesAndAddressesItsImage) {
  RunOnEe([] {
    RenderModelImage source;
    source.kind = 3;
    source.meshes.resize(2);
    source.meshes[0].chains = {Strip(3, true)};
    source.materials = {{0x10203040, 1, 1, 0x02, 0}, {0x50607080, 0, 2, 0x81, 0}};
    source.textureCount = 2;
    source.flags = 0x40;
    std::vector<uint32_t> sourceOffsets;
    const std::vector<uint8_t> sourceBytes = tools::WriteRenderModel(source, &sourceOffsets);
    uint32_t size = 0;
    uint8_t* pixels = vrk::BuildDefaultTextureImage(&size);
    vrk::Texture* texture = vrk::CreateTexture(pixels, size, "t");
    ASSERT_NE(texture, nullptr);
    vrk::Texture* textures[2] = {nullptr, texture};
    RenderModel* src = Build(sourceBytes, textures);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->GetTextureHandle(1), Addr(texture->GetHandle()));
    EXPECT_EQ(src->GetTextureHandle(0), 0u) << "null: the white texture, none without a device";

    RenderModelImage variant = source;
    variant.variant = true;
    variant.meshes[0].chains = {Strip(4)};
    variant.meshes[1].flags = 0x20;
    variant.meshes[1].sharedOffset = sourceOffsets[0];  // the source's first chain
    RenderModel* v = Build(tools::WriteRenderModel(variant), nullptr, src);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetBase(), src->GetImage());
    EXPECT_EQ(&v->GetMaterial(1), &src->GetMaterial(1));
    EXPECT_EQ(v->GetTextureHandle(1), Addr(texture->GetHandle()));
    EXPECT_EQ(v->GetDistanceRange(1), src->GetDistanceRange(1));
    EXPECT_EQ(v->GetMesh(1).chain, src->GetMesh(0).chain) << "relative to the source's image";
    const tools::ChainWalk own = Walk(v->GetMesh(0).chain);
    ASSERT_TRUE(own.ended) << own.error;
    EXPECT_EQ(own.tags[0].at, Addr(v->GetImage()) + ((64 + 2 * 12 + 15) / 16 * 16)) << "right after the mesh table";

    // A variant whose kind or mesh count does not fit its source is refused.
    variant.kind = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Build(tools::WriteRenderModel(variant), nullptr, src), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("RenderModel"), std::string::npos);
    v->Release();
    src->Release();
    delete texture;
  });
}

TEST(RenderModelTest, TheHeaderAnswersAndOtherKindsConstructEmpty) {
  RunOnEe([] {
    RenderModelImage image = tools::AnimatedRigidModel({{0, 0, 4}, {1, 1, 2}});
    image.flags = 0x02 | 0x08;
    image.headerValue = 2.5f;
    image.boundsMin[0] = -3.0f;
    image.boundsMax[2] = 5.0f;
    image.radius = 4.0f;
    RenderModel* r = Build(tools::WriteRenderModel(image));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetRenderAnimCount(), 2);
    EXPECT_EQ(r->GetCaps(), 2u) << "unlit and displaced";
    EXPECT_EQ(r->GetHeaderValue(), 2.5f);
    vrk::Vector3 centre;
    float radius = 0;
    EXPECT_EQ(r->GetBoundingSphere(centre, radius), 1);
    EXPECT_EQ(centre.x, -1.0f);
    EXPECT_EQ(centre.z, 2.0f);
    EXPECT_EQ(radius, 4.0f);
    EXPECT_EQ(r->GetTextureCount(), 6);
    EXPECT_GE(r->MemorySize(), r->GetImageSize() + sizeof(RenderModel));
    r->Release();

    for (uint8_t kind : {0, 5, 6, 255}) {
      RenderModelImage empty;
      empty.kind = kind;
      empty.meshes.resize(3);
      RenderModel* e = Build(tools::WriteRenderModel(empty));
      ASSERT_NE(e, nullptr) << int{kind};
      EXPECT_EQ(e->GetMeshCount(), 0);
      EXPECT_EQ(e->GetMaterialCount(), 0);
      EXPECT_EQ(e->GetCaps(), 9u);
      e->Release();
    }
  });
}

TEST(RenderModelTest, TexturesMissingFromTheTableAreTheDevicesWhiteTexture) {
  RunOnEe([] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    ASSERT_NE(device, nullptr);
    const uint32_t white = Addr(device->GetWhiteTexture()->GetHandle());
    RenderModelImage image = tools::AnimatedRigidModel({{0, 0, 3}});
    RenderModel* none = Build(tools::WriteRenderModel(image));
    ASSERT_NE(none, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(none->GetTextureHandle(i), white) << i;
    EXPECT_EQ(none->GetTextureHandle(3), white) << "an entry beyond the table";
    image.textureCount = 0;
    RenderModel* empty = Build(tools::WriteRenderModel(image));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetTextureCount(), 0);
    // Released models wait on the device's list until no frame uses them.
    const uint32_t waiting = device->ReleaseList().Count();
    none->Release();
    empty->Release();
    EXPECT_EQ(device->ReleaseList().Count(), waiting + 2);
    DestroyRenderDevice();
  });
}

// Writes v at byte at of the image.
void Poke(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST(RenderModelTest, ImagesThatAreNotValidAreRefusedWithOneReport) {
  RunOnEe([] {
    RenderModelImage rigid;
    rigid.meshes.resize(2);
    rigid.meshes[0].chains = {Strip(3, true)};
    rigid.meshes[1].chains = {Strip(3)};
    rigid.textureCount = 2;
    std::vector<uint32_t> rigidChains;
    const std::vector<uint8_t> good = tools::WriteRenderModel(rigid, &rigidChains);
    RenderModelImage skinned;
    skinned.kind = 2;
    skinned.meshes = {tools::CountedMesh(1)};
    skinned.meshes[0].subBlockBones = {{0, 1}};
    skinned.bones = {0, 1};
    const std::vector<uint8_t> goodSkinned = tools::WriteRenderModel(skinned);
    const size_t skinnedRecord = 64 + 12;

    struct Case {
      const char* what;
      std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, const std::vector<uint8_t>& from, size_t at, uint32_t v) {
      std::vector<uint8_t> b = from;
      Poke(b, at, v);
      cases.push_back({what, b});
    };
    // The first chain's ref tag follows the packet of its vertex scale.
    uint32_t scaleTag = 0;
    std::memcpy(&scaleTag, &good[rigidChains[0]], 4);
    ASSERT_EQ(scaleTag >> 28, kCnt);
    const size_t firstTag = rigidChains[0] + 16 * ((scaleTag & 0xFFFF) + 1), secondTag = rigidChains[1];
    ASSERT_EQ(good[firstTag + 3] >> 4, kRef);
    with("a next tag in a chain", good, secondTag, 0x20000000);
    with("a tag with its interrupt bit", good, secondTag, 0x90000000 | 10);
    with("a cnt running past the end", good, secondTag, 0x10000000 | 0x7FFF);
    with("a reference outside the image", good, firstTag + 4, static_cast<uint32_t>(good.size()));
    with("a reference not on a quadword", good, firstTag + 4, 8);
    with("a shared chain outside the image", [&] {
      std::vector<uint8_t> b = good;
      b[64 + 12] = 0x20;  // mesh 1 shared
      return b;
    }(), 64 + 12 + 8, 0x100000);
    with("a sub-block naming a bone the model lacks", goodSkinned, skinnedRecord + 4, 2);
    with("a shared skinned mesh with no sub-blocks before it", goodSkinned, 64, 0x20);
    with("chunk counts beyond the image", [&] {
      std::vector<uint8_t> b = good;
      b[0] = 4;
      return b;
    }(), 64 + 8, 0xFFFFFFFF);
    for (size_t cut : {size_t{0}, size_t{63}, size_t{70}, size_t{64 + 24 + 16}, good.size() - 1}) {
      cases.push_back({"a cut image", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    }
    for (const Case& c : cases) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(Build(c.bytes), nullptr) << c.what;
      const std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("RenderModel"), std::string::npos) << c.what;
      EXPECT_EQ(report.find('\n'), report.size() - 1) << c.what << ": one line\n" << report;
    }
    EXPECT_EQ(vrk::CreateRenderModel(nullptr, 100, nullptr, nullptr), nullptr);
    // The untouched images load.
    for (const std::vector<uint8_t>* b : {&good, &goodSkinned}) {
      RenderModel* m = Build(*b);
      ASSERT_NE(m, nullptr);
      m->Release();
    }
  });
}

}  // namespace
