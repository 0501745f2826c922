// Model set instances: render models read from their images, the parts'
// render instances, level of detail, render animations, markers, skeletons
// and the matrices handed to the renderer.
#include "world/models/ModelSetInst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/models/LodDistance.h"
#include "render/models/RenderModel.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"
#include "world/models/RenderAnimTrack.h"

namespace {

using console::test::RunOnEe;
using tools::RenderAnimMaterial;
using tools::RenderModelImage;
using vrk::AnimationInst;
using vrk::Matrix;
using vrk::Model;
using vrk::ModelSet;
using vrk::ModelSetInst;
using vrk::RefPtr;
using vrk::RenderInstance;
using vrk::RenderModel;
using vrk::Skeleton;
using vrk::Symbol;
using vrk::Vector3;
using vrk::Vector4;

// Textures of the models' texture tables, one of its own for every entry
// (so that a texture shown names its entry); freed after the models.
std::vector<vrk::Texture*> g_textures;

RenderModel* Build(const RenderModelImage& image) {
  const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
  std::vector<vrk::Texture*> textures;
  for (uint32_t i = 0; i < image.textureCount; ++i) {
    uint32_t size = 0;
    uint8_t* pixels = vrk::BuildDefaultTextureImage(&size);
    textures.push_back(vrk::CreateTexture(pixels, size, "table"));
    g_textures.push_back(textures.back());
  }
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), textures.data(), nullptr);
}

// The texture handle of entry i of the model's texture table.
uint32_t Entry(const RenderInstance* instance, int32_t i) { return instance->GetModel()->GetTextureHandle(i); }

// A rigid model with render animations {id, group, frames}.
RenderModel* Animated(const std::vector<RenderAnimMaterial>& anims) { return Build(tools::AnimatedRigidModel(anims)); }

// A skinned model whose model bone i uses skeleton matrix bones[i].
RenderModel* Skinned(const std::vector<uint32_t>& bones) {
  RenderModelImage image;
  image.kind = 2;
  image.meshes = {tools::CountedMesh(1)};
  image.bones = bones;
  return Build(image);
}

Model* Part(const char* name, RenderModel* renderModel, uint32_t pass = 0) {
  auto* model = new (vrk::kMemModel) Model(Symbol(name));
  model->SetRenderModel(renderModel);
  model->SetFlags(pass << Model::kPassShift);
  return model;
}

Matrix Placed(float x, float y, float z, float turnZ = 0.0f) {
  Matrix m;
  Matrix::FromEuler(m, Vector3(0, 0, turnZ));
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// Bones: 0 the root at (0, 0, 1), 1 its child at (0, 0, 3), 2 a root at
// (5, 0, 0); the references are the bone numbers.
Skeleton* ThreeBones() {
  const vrk::SkeletonNode nodes[] = {{Vector3(0, 0, 1), 0, 0, -1}, {Vector3(0, 0, 3), 1, 1, 0}, {Vector3(5, 0, 0), 2, 2, -1}};
  return Skeleton::Build(nodes, 3);
}

// A filter that holds fixed world matrices for some bones and claims every
// bone; the others follow their parents in the bind pose.
class FixedPose : public vrk::WorldFilter {
 public:
  FixedPose() : WorldFilter(nullptr, nullptr) {}
  int8_t GetBoneWeight(vrk::BoneRef) const override { return 10; }
};

void Pose(AnimationInst* inst, std::initializer_list<std::pair<int32_t, Matrix>> bones) {
  auto* pose = new FixedPose;
  for (const auto& [bone, matrix] : bones) pose->SetMatrix(bone, matrix);
  inst->GetFilterTable().Install(nullptr, pose);
  inst->InvalidateBones(-1);
}

class ModelSetTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([] {
      vrk::LodDistanceScale = 1.0f;
      vrk::SetLodCameraPosition(Vector3(0, 0, 0));
      vrk::ResetRenderAnimTime();
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      insts_.clear();
      sets_.clear();
      skeletons_.clear();
      for (vrk::Texture* texture : g_textures) delete texture;
      g_textures.clear();
    });
  }
  // Runs body on the EE; the instances, sets and skeletons it makes go
  // before the next test.
  template <class F>
  void Ee(F body) {
    RunOnEe([&] { body(); });
  }
  ModelSet* Set(std::initializer_list<std::initializer_list<Model*>> models) {
    sets_.emplace_back(new (vrk::kMemModel) ModelSet);
    for (const auto& parts : models) EXPECT_TRUE(sets_.back()->AddModel(parts));
    return sets_.back().Get();
  }
  ModelSetInst* Inst(const ModelSet* set, const Matrix& at = Matrix::kIdentity, const Skeleton* skeleton = nullptr,
                     const ModelSetInst::LodTable* tables = nullptr,
                     const ModelSetInst::PartOverrides* overrides = nullptr) {
    insts_.emplace_back(new ModelSetInst);
    insts_.back()->Init(at, set, skeleton, tables, overrides);
    return insts_.back().get();
  }
  Skeleton* Keep(Skeleton* s) {
    skeletons_.emplace_back(s);
    return s;
  }
  std::vector<std::unique_ptr<ModelSetInst>> insts_;
  std::vector<RefPtr<ModelSet>> sets_;
  std::vector<std::unique_ptr<Skeleton>> skeletons_;
};

// ---- Parts and their render instances ----

TEST_F(ModelSetTest, EachPartGetsARenderInstanceBoundToItsPass) {
  Ee([this] {
    RefPtr<Model> lit(Part("lit", Animated({{0, 0, 3}}), 2));
    RefPtr<Model> bare(Part("bare", nullptr));
    RefPtr<Model> glow(Part("glow", Animated({{0, 0, 3}}), 5));
    ModelSetInst* inst = Inst(Set({{lit.Get(), bare.Get(), glow.Get()}}));
    EXPECT_EQ(inst->GetPartCount(), 3);
    ASSERT_NE(inst->GetRenderInstance(0), nullptr);
    EXPECT_EQ(inst->GetRenderInstance(1), nullptr) << "a part without a render model draws nothing";
    EXPECT_EQ(inst->GetRenderInstance(0)->GetDisplacementIndex(), 16);
    EXPECT_EQ(inst->GetRenderInstance(2)->GetDisplacementIndex(), 40);
    EXPECT_EQ(inst->GetPart(2), glow.Get());
    EXPECT_EQ(inst->GetPart(3), nullptr);
    EXPECT_EQ(inst->GetPart(-1), nullptr);

    // The part option reaches the instances and those made later.
    inst->SetPartsOption(true);
    EXPECT_TRUE(inst->GetRenderInstance(0)->GetSharedLighting());
    inst->SelectModel(0);
    EXPECT_TRUE(inst->GetRenderInstance(2)->GetSharedLighting());
    inst->SetPartsOption(false);
    inst->SelectModel(0);
    EXPECT_FALSE(inst->GetRenderInstance(2)->GetSharedLighting());

    // The other part commands reach every part.
    inst->SetPartsValue(true);
    inst->SetPartsFlag(2);
    inst->SetPartsFloat(0.5f);
    for (int i : {0, 2}) {
      const RenderInstance* r = inst->GetRenderInstance(i);
      EXPECT_EQ(r->GetVuFlags() & RenderInstance::kReversedFacing, RenderInstance::kReversedFacing);
      EXPECT_EQ(r->GetDrawMode(), 6);
      EXPECT_EQ(r->GetOverlayParam(), 0.5f / 128.0f);
    }
  });
}

TEST_F(ModelSetTest, SelectingAModelRebuildsTheInstancesAndOverridesKeepTheIndex) {
  Ee([this] {
    RefPtr<Model> a(Part("a", Animated({{0, 0, 2}})));
    RefPtr<Model> b(Part("b", Animated({{0, 0, 2}})));
    RefPtr<Model> c(Part("c", Animated({{0, 0, 2}})));
    ModelSet* set = Set({{a.Get(), b.Get(), c.Get()}, {b.Get()}, {}});
    ModelSetInst* inst = Inst(set);
    inst->SetFixedLod(true, 2);
    EXPECT_EQ(inst->GetLod(), 2);

    inst->SelectModel(1);
    EXPECT_EQ(inst->GetModelIndex(), 1);
    EXPECT_EQ(inst->GetPartCount(), 1);
    EXPECT_EQ(inst->GetLod(), 0) << "an index beyond the parts is cleared";
    EXPECT_EQ(inst->GetPart(0), b.Get());

    // An outside model keeps the set's index, which comes back with null.
    ModelSet* outside = Set({{c.Get(), a.Get()}});
    inst->SetModelOverride(outside->GetModel(0), nullptr);
    EXPECT_EQ(inst->GetPart(0), c.Get());
    EXPECT_NE(inst->GetFlags() & ModelSetInst::kModelOverride, 0u);
    EXPECT_EQ(inst->GetModelIndex(), 1);
    inst->SetModelOverride(nullptr, nullptr);
    EXPECT_EQ(inst->GetPart(0), b.Get());
    EXPECT_EQ(inst->GetFlags() & ModelSetInst::kModelOverride, 0u);

    // A model without parts, and one the set does not have, draw nothing.
    for (int32_t index : {2, 5, -1}) {
      inst->SelectModel(index);
      EXPECT_EQ(inst->GetPartCount(), 0) << index;
      EXPECT_FALSE(inst->Update()) << index;
    }
    inst->ResetModel();
    EXPECT_EQ(inst->GetPart(1), b.Get());
    EXPECT_TRUE(inst->Update());
    inst->ReleaseRenderInstances();
    EXPECT_EQ(inst->GetRenderInstance(0), nullptr);
    EXPECT_FALSE(inst->Update()) << "the slots stay, empty";
    EXPECT_EQ(inst->GetPartCount(), 3);
  });
}

TEST_F(ModelSetTest, PartOverridesReplaceTheRenderModelOfTheirPart) {
  Ee([this] {
    RenderModel* own = Animated({{0, 0, 2}});
    RefPtr<Model> a(Part("a", own));
    RefPtr<Model> b(Part("b", nullptr));
    ModelSet* set = Set({{a.Get(), b.Get()}, {a.Get()}});
    const std::vector<uint8_t> image = tools::WriteRenderModel(tools::AnimatedRigidModel({{0, 0, 9}}));
    const std::vector<uint8_t> bad(image.begin(), image.begin() + 40);

    ModelSetInst::PartOverrides overrides(vrk::kMemRenderInst);
    overrides.Add({nullptr, 0, nullptr});  // keeps the part's own
    overrides.Add({image.data(), static_cast<uint32_t>(image.size()), nullptr});
    overrides.Add({bad.data(), static_cast<uint32_t>(bad.size()), nullptr});
    for (ModelSetInst::PartOverride& o : overrides) {
      testing::internal::CaptureStderr();
      vrk::EnsurePartRenderModel(nullptr, o);
      testing::internal::GetCapturedStderr();
    }
    ASSERT_NE(overrides[1].renderModel, nullptr);
    EXPECT_EQ(overrides[2].renderModel, nullptr) << "a bad image makes no model";
    RenderModel* made = overrides[1].renderModel;
    vrk::EnsurePartRenderModel(nullptr, overrides[1]);
    EXPECT_EQ(overrides[1].renderModel, made) << "made once";

    ModelSetInst* inst = Inst(set, Matrix::kIdentity, nullptr, nullptr, &overrides);
    EXPECT_EQ(inst->GetRenderInstance(0)->GetModel(), own);
    EXPECT_EQ(inst->GetRenderInstance(1)->GetModel(), made);
    EXPECT_EQ(inst->GetRenderAnimLength(0, 0), 2);
    // Selecting a model drops the overrides.
    inst->SelectModel(0);
    EXPECT_EQ(inst->GetRenderInstance(1), nullptr);
    insts_.clear();
    made->Release();
  });
}

TEST_F(ModelSetTest, APartOverrideBuiltAgainstItsPartDrawsWithThePartsTextures) {
  Ee([] {
    RenderModel* own = Animated({{0, 0, 2}});
    RenderModelImage variant = tools::AnimatedRigidModel({{0, 0, 2}});
    variant.variant = true;
    const std::vector<uint8_t> image = tools::WriteRenderModel(variant);
    ModelSetInst::PartOverride override{image.data(), static_cast<uint32_t>(image.size()), nullptr};
    vrk::EnsurePartRenderModel(own, override);
    ASSERT_NE(override.renderModel, nullptr);
    ASSERT_EQ(override.renderModel->GetTextureCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_NE(own->GetTextureHandle(i), own->GetTextureHandle(-1)) << "the part's own texture " << i;
      EXPECT_EQ(override.renderModel->GetTextureHandle(i), own->GetTextureHandle(i)) << i;
    }
    override.renderModel->Release();
    own->Release();
  });
}

// ---- Material pairs ----

// A group-0 material with pairing flags m and its group-1 partner: the
// partner's colour is set first, then the first material's, which combines
// the two.
TEST_F(ModelSetTest, PairedMaterialsCombineTheirColours) {
  Ee([] {
    struct Case {
      uint32_t m;
      uint32_t alphaP, alphaQ;
      uint32_t colourBP, colourBQ;  // expected colours sent
      bool hiddenP, hiddenQ;
      uint16_t blendP, blendQ;  // mesh flags bits 6-7 after the change (0xFF: not checked)
    };
    const uint32_t rgbP = 0x00030201, rgbQ = 0x00332211;
    const Case cases[] = {
        {0x31, 0x80, 0x40, rgbQ | 0x40u << 24, rgbQ | 0x40u << 24, false, false, 0xFF, 0xFF},
        {0x31, 0x80, 0x00, rgbQ, rgbQ, true, true, 0xFF, 0xFF},
        {0x201, 0x80, 0x40, rgbP | 0x80u << 24, rgbQ | 0x40u << 24, false, false, 0xFF, 0xFF},
        {0x21, 0x40, 0x80, rgbP | 0x40u << 24, rgbQ | 0x80u << 24, false, true, 0xC0, 0xFF},
        {0x21, 0x80, 0x60, rgbP | 0x60u << 24, rgbQ | 0x60u << 24, false, false, 0x00, 0x40},
        {0x01, 0x40, 0x80, rgbP | 0x40u << 24, rgbQ | 0x40u << 24, false, false, 0xC0, 0xC0},
        {0x01, 0x80, 0x80, rgbP | 0x80u << 24, rgbQ | 0x80u << 24, false, false, 0x00, 0x40},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.m << " " << c.alphaP << " " << c.alphaQ);
      RenderModel* model = Animated({{0, 0, 1, c.m}, {0, 1, 1}});
      RenderInstance* r = vrk::CreateRenderInstance(model);
      auto byte = [](uint32_t colour, int shift) { return static_cast<float>(colour >> shift & 0xFF) / 128.0f; };
      r->SetMaterialColour(0, 1, byte(c.alphaQ, 0), byte(rgbQ, 0), byte(rgbQ, 8), byte(rgbQ, 16));
      r->SetMaterialColour(0, 0, byte(c.alphaP, 0), byte(rgbP, 0), byte(rgbP, 8), byte(rgbP, 16));
      const RenderInstance::Override& p = *r->GetOverride(0);
      const RenderInstance::Override& q = *r->GetOverride(1);
      EXPECT_EQ(p.colourB, c.colourBP);
      EXPECT_EQ(q.colourB, c.colourBQ);
      EXPECT_EQ((p.meshFlags & RenderInstance::kHidden) != 0, c.hiddenP);
      EXPECT_EQ((q.meshFlags & RenderInstance::kHidden) != 0, c.hiddenQ);
      if (c.blendP != 0xFF) {
        EXPECT_EQ(p.meshFlags & 0xC0, c.blendP);
      }
      if (c.blendQ != 0xFF) {
        EXPECT_EQ(q.meshFlags & 0xC0, c.blendQ);
      }
      // The same colour again changes nothing.
      const RenderInstance::Override before = q;
      r->SetMaterialColour(0, 0, byte(c.alphaP, 0), byte(rgbP, 0), byte(rgbP, 8), byte(rgbP, 16));
      EXPECT_EQ(r->GetOverride(1)->colourB, before.colourB);
      r->Release();
      model->Release();
    }
  });
}

// ---- Level of detail ----

TEST_F(ModelSetTest, TheLevelOfDetailFollowsTheScaledSquaredCameraDistance) {
  Ee([this] {
    RefPtr<Model> parts[3] = {RefPtr<Model>(Part("near", Animated({{0, 0, 2}}))),
                              RefPtr<Model>(Part("mid", Animated({{0, 0, 2}}))),
                              RefPtr<Model>(Part("far", Animated({{0, 0, 2}})))};
    const float table[] = {0.0f, 900.0f, 6400.5f};
    const ModelSetInst::LodTable tables[] = {table};
    ModelSetInst* inst = Inst(Set({{parts[0].Get(), parts[1].Get(), parts[2].Get()}}), Matrix::kIdentity, nullptr, tables);
    struct Case {
      float distance, scale;
      int32_t part;
    };
    for (const Case& c : {Case{50, 1, 1}, Case{100, 1, 2}, Case{10, 1, 0}, Case{30, 1, 0} /* equal: not beyond */, Case{25, 4, 1},
                          Case{0, 1, 0}, Case{80.01f, 1, 2}, Case{80, 1, 1}}) {
      vrk::LodDistanceScale = c.scale;
      vrk::SetLodCameraPosition(Vector3(1, 2, 3));
      inst->SetTransform(Placed(1, 2 + c.distance, 3));
      const uint32_t before = inst->GetRenderInstance(c.part)->GetDrawCount();
      ASSERT_TRUE(inst->Update());
      EXPECT_EQ(inst->GetLod(), c.part) << c.distance << " x" << c.scale;
      EXPECT_EQ(inst->GetRenderInstance(c.part)->GetDrawCount(), before + 1) << c.distance;
    }
    // A fixed level beyond the parts draws the last one.
    inst->SetFixedLod(true, 5);
    ASSERT_TRUE(inst->Update());
    EXPECT_EQ(inst->GetLod(), 2);
    // A part without a render instance is not drawn.
    RefPtr<Model> none(Part("none", nullptr));
    ModelSetInst* holes = Inst(Set({{parts[0].Get(), none.Get()}}), Matrix::kIdentity, nullptr, tables);
    holes->SetFixedLod(true, 1);
    EXPECT_FALSE(holes->Update());
  });
}

TEST_F(ModelSetTest, ASinglePartOrNoTableNeverConsultsTheDistance) {
  Ee([this] {
    RefPtr<Model> a(Part("a", Animated({{0, 0, 2}})));
    RefPtr<Model> b(Part("b", Animated({{0, 0, 2}})));
    const float table[] = {-1.0f, -1.0f};
    const ModelSetInst::LodTable tables[] = {table};
    ModelSetInst* single = Inst(Set({{a.Get()}}), Placed(500, 0, 0), nullptr, tables);
    ModelSetInst* untabled = Inst(Set({{a.Get(), b.Get()}}), Placed(500, 0, 0));
    for (ModelSetInst* inst : {single, untabled}) {
      inst->SetFixedLod(true, 1);
      ASSERT_TRUE(inst->Update());
      EXPECT_EQ(inst->GetLod(), 0);
      EXPECT_EQ(inst->GetRenderInstance(0)->GetDrawCount(), 1u);
    }
  });
}

// ---- Render animations ----

TEST_F(ModelSetTest, RenderAnimationLengthsComeFromTheFirstPart) {
  Ee([this] {
    struct Case {
      std::vector<uint16_t> lengths;
      int32_t anim;
      int32_t expected;
    };
    const Case cases[] = {
        {{0, 12, 7}, -1, 7},  {{0, 10000, 12000}, -1, 0}, {{}, -1, 0}, {{5, 9}, 1, 9},
        {{5, 9}, 2, 0},       {{5, 9, 0}, 2, 0},          {{3}, -5, 3},
    };
    for (const Case& c : cases) {
      std::vector<RenderAnimMaterial> anims;
      for (size_t i = 0; i < c.lengths.size(); ++i) anims.push_back({static_cast<uint8_t>(i), 0, c.lengths[i]});
      RefPtr<Model> part(Part("p", Animated(anims)));
      ModelSetInst* inst = Inst(Set({{part.Get()}}));
      EXPECT_EQ(inst->GetRenderAnimLength(c.anim, 0), c.expected) << c.lengths.size() << " anim " << c.anim;
      EXPECT_EQ(inst->GetRenderAnimCount(), static_cast<int32_t>(c.lengths.size()));
    }
    ModelSetInst bare;
    EXPECT_EQ(bare.GetRenderAnimLength(0, 0), 0);
    EXPECT_EQ(bare.GetRenderAnimCount(), 0);
    EXPECT_FALSE(bare.IsRenderAnimPlaying(0));
  });
}

TEST_F(ModelSetTest, PlayingShowsAFrameBelowTheLengthOnEveryPartThatHasTheAnimation) {
  Ee([this] {
    // Part 0: anim 0 (8 frames in group 0, 3 in group 1) and anim 1; part 1: anim 0 only.
    RefPtr<Model> a(Part("a", Animated({{0, 0, 8}, {0, 1, 3}, {1, 0, 4, 2}})));
    RefPtr<Model> b(Part("b", Animated({{0, 0, 8}})));
    ModelSetInst* inst = Inst(Set({{a.Get(), b.Get()}}));
    RenderInstance* ra = inst->GetRenderInstance(0);
    RenderInstance* rb = inst->GetRenderInstance(1);
    inst->PlayRenderAnim(0, 5, 0);
    EXPECT_EQ(ra->GetOverride(0)->texture, Entry(ra, 5));
    EXPECT_EQ(rb->GetOverride(0)->texture, Entry(rb, 5));
    inst->PlayRenderAnim(0, 8, 0);  // a frame equal to the length: nothing
    EXPECT_EQ(ra->GetOverride(0)->texture, Entry(ra, 5));
    inst->PlayRenderAnim(0, 2, 1);  // group 1 of part 0; part 1 has no such frames
    EXPECT_EQ(ra->GetOverride(1)->texture, Entry(ra, 8 + 2));
    EXPECT_EQ(ra->GetOverride(0)->texture, Entry(ra, 5));
    inst->PlayRenderAnim(1, 3, 0);  // part 1 does not have animation 1
    EXPECT_EQ(ra->GetOverride(2)->texture, Entry(ra, 11 + 3));
    EXPECT_EQ(rb->GetOverride(0)->texture, Entry(rb, 5));

    inst->PlayRenderAnimBlend(0, 0, 0.25f, 1.25f);
    float u = 0, v = 0;
    ra->GetMaterialUVOffset(0, u, v, 0);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.25f) << "12 bits wrap";
    EXPECT_TRUE(inst->IsRenderAnimPlaying(1)) << "pairing kind 2";
    EXPECT_FALSE(inst->IsRenderAnimPlaying(0));
    EXPECT_FALSE(inst->IsRenderAnimPlaying(2));

    inst->SetRenderAnimParams(0, false, true);
    EXPECT_EQ(ra->GetOverride(0)->gsState & 0x300, 0x100);
    EXPECT_EQ(ra->GetOverride(1)->gsState & 0x300, 0) << "group 1 is not selected by id 0";
    inst->SetRenderAnimMode(-1, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ra->GetOverride(i)->gsState & 0x400, 0x400) << i;
  });
}

TEST_F(ModelSetTest, ColoursAreClampedAndModeOneSparesExemptParts) {
  Ee([this] {
    const std::vector<RenderAnimMaterial> anims = {{0, 0, 1}, {0, 1, 1}};
    RefPtr<Model> parts[3] = {RefPtr<Model>(Part("p0", Animated(anims))), RefPtr<Model>(Part("p1", Animated(anims))),
                              RefPtr<Model>(Part("p2", Animated(anims)))};
    const float table[] = {0.0f, 900.0f, 6400.5f};
    const ModelSetInst::LodTable tables[] = {table};
    ModelSetInst* inst = Inst(Set({{parts[0].Get(), parts[1].Get(), parts[2].Get()}}), Matrix::kIdentity, nullptr, tables);
    // The exempt part starts with colour zero in group 1, hidden.
    const RenderInstance* exempt = inst->GetRenderInstance(2);
    EXPECT_EQ(exempt->GetOverride(1)->colourA, 0u);
    EXPECT_NE(exempt->GetOverride(1)->meshFlags & RenderInstance::kHidden, 0);
    EXPECT_EQ(exempt->GetOverride(0)->colourA, 0x80808080u) << "group 0 untouched";
    EXPECT_EQ(inst->GetRenderInstance(0)->GetOverride(1), nullptr) << "no overrides until needed";

    inst->SetRenderAnimColor(0, Vector4(-1.0f, 3.0f, 0.5f, 1.0f), 1);
    const uint32_t clamped = 0u | 254u << 8 | 64u << 16 | 128u << 24;
    for (int i : {0, 1}) EXPECT_EQ(inst->GetRenderInstance(i)->GetOverride(1)->colourA, clamped) << i;
    EXPECT_EQ(exempt->GetOverride(1)->colourA, 0u);
    inst->SetRenderAnimColor(-1, Vector4(0.0f, 0.0f, 1.0f, 0.5f), 0);
    EXPECT_EQ(exempt->GetOverride(0)->colourA, 128u << 16 | 64u << 24);
    EXPECT_EQ(exempt->GetOverride(1)->colourA, 0u) << "mode 0 is group 0";
    EXPECT_EQ(exempt->GetOverride(0)->meshFlags & 0xC0, 0xC0) << "translucent: sorted last";
  });
}

TEST_F(ModelSetTest, UpdateRunsThePartsTracksAtTheRenderAnimationTime) {
  Ee([this] {
    RefPtr<Model> part(Part("p", Animated({{0, 0, 1}, {1, 0, 6}, {2, 1, 4}})));
    part->AddRenderSim({vrk::kTrackScroll << 28 | 1u << 16 | 0, 0.75f});        // v of layer 0
    part->AddRenderSim({vrk::kTrackFrames << 28 | 1, 10.0f});                   // layer 1
    part->AddRenderSim({vrk::kTrackFramesAlternate << 28 | 2, 2.0f});           // layer 2, group 1
    part->AddRenderSim({vrk::kTrackWave << 28 | 1, 100.0f});                    // not run here
    ModelSetInst* inst = Inst(Set({{part.Get()}}));
    vrk::AdvanceRenderAnimTime(2.5f);
    ASSERT_TRUE(inst->Update());
    const RenderInstance* r = inst->GetRenderInstance(0);
    float u = 0, v = 0;
    r->GetMaterialUVOffset(0, u, v, 0);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.875f);           // fraction of 1.875
    EXPECT_EQ(r->GetOverride(1)->texture, Entry(r, 1 + 25 % 6));
    EXPECT_EQ(r->GetOverride(2)->texture, Entry(r, 7 + 5 % 4));
  });
}

// ---- Markers ----

TEST_F(ModelSetTest, MarkersArePlacedByTheTransformOrTheirBone) {
  Ee([this] {
    RefPtr<Model> part(Part("p", Animated({{0, 0, 1}})));
    part->AddPoint({Vector3(1, 0, 0), Vector3(0, 0, 0.5f), 4, 0});
    part->AddPoint({Vector3(0, 0, 2), Vector3(0, 0, 0), 9, 1});
    part->AddPoint({Vector3(0, 0, 2), Vector3(0, 0, 0), 9, 2});  // the first of an id wins
    part->AddPoint({Vector3(1, 1, 1), Vector3(), 6, 0x1001});    // a bone id with extra bits
    const Matrix at = Placed(10, 0, 0, 1.5707964f);
    ModelSetInst* rigid = Inst(Set({{part.Get()}}), at);
    ModelSetInst::Marker m;
    ASSERT_TRUE(rigid->GetMarkerTransform(4, m));
    EXPECT_NEAR(m.position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(m.position.y, 1.0f, 1e-5f);
    EXPECT_NEAR(m.rotation.z, 2.0707964f, 1e-5f);
    EXPECT_EQ(m.id, 4);
    EXPECT_FALSE(rigid->GetMarkerTransform(5, m));
    ASSERT_TRUE(rigid->GetMarkerLocal(9, m));
    EXPECT_EQ(m.bone, 1);
    EXPECT_EQ(m.position.z, 2.0f) << "no skeleton: as stored";

    // With a skeleton the marker hangs from its bone.
    Skeleton* bones = Keep(ThreeBones());
    ModelSetInst* posed = Inst(Set({{part.Get()}}), Placed(10, 0, 0), bones);
    ASSERT_NE(posed->GetSkeletonInstance(), nullptr);
    EXPECT_EQ(posed->GetSkeleton(), bones);
    ASSERT_TRUE(posed->GetMarkerTransform(9, m));
    EXPECT_EQ(m.position.x, 10.0f);
    EXPECT_EQ(m.position.z, 2.0f) << "unposed, every bone stands where the root puts the model";
    Pose(posed->GetSkeletonInstance(), {{1, Placed(10, 0, 4)}});
    ASSERT_TRUE(posed->GetMarkerTransform(9, m));
    EXPECT_EQ(m.position.z, 2.0f + 4.0f) << "bone 1 raised by 4";
    ASSERT_TRUE(posed->GetMarkerTransform(6, m));
    EXPECT_EQ(m.position.z, 1.0f) << "an unmatched bone reference falls back to bone 0";
    ASSERT_TRUE(posed->GetMarkerLocal(9, m));
    EXPECT_EQ(m.position.z, 2.0f - 3.0f);
    Matrix turn;
    Matrix::FromEuler(turn, Vector3(0, 0.5f, 0));
    Pose(posed->GetSkeletonInstance(), {{1, turn}});
    ASSERT_TRUE(posed->GetMarkerTransform(9, m));
    EXPECT_NEAR(m.rotation.y, 0.5f, 1e-5f);

    // No part 0, or no transform: nothing.
    ModelSetInst bare;
    EXPECT_FALSE(bare.GetMarkerTransform(4, m));
    EXPECT_FALSE(bare.GetMarkerLocal(4, m));
    ModelSetInst* empty = Inst(Set({{}}));
    EXPECT_FALSE(empty->GetMarkerTransform(4, m));
  });
}

// ---- Skeletons and matrices ----

TEST_F(ModelSetTest, UpdateHandsTheRendererTheMatricesItsModelNeeds) {
  Ee([this] {
    Skeleton* bones = Keep(ThreeBones());
    RefPtr<Model> rigid(Part("rigid", Animated({{0, 0, 1}})));
    RefPtr<Model> skin(Part("skin", Skinned({1, 0, 2})));
    const Matrix at = Placed(4, 5, 6);

    // Rigid: the transform.
    ModelSetInst* a = Inst(Set({{rigid.Get()}}), at);
    ASSERT_TRUE(a->Update());
    EXPECT_EQ(a->GetRenderInstance(0)->GetDrawnMatrices(), a->GetTransform());

    // Skinned without a skeleton: the supplied buffer as it is, else the
    // transform in every bone's entry.
    ModelSetInst* b = Inst(Set({{skin.Get()}}), at);
    Matrix supplied[3] = {Matrix::kZero, Matrix::kZero, Matrix::kZero};
    b->SetBoneMatrices(supplied, 3, false);
    ASSERT_TRUE(b->Update());
    EXPECT_EQ(b->GetRenderInstance(0)->GetDrawnMatrices(), supplied);
    EXPECT_EQ(supplied[0].m[3][0], 0.0f);
    b->SetBoneMatrices(nullptr, 0, false);
    ASSERT_TRUE(b->Update());
    EXPECT_EQ(b->GetRenderInstance(0)->GetDrawnFirstMatrix().m[3][1], 5.0f);
    Matrix* owned = ModelSetInst::AllocBoneMatrices(2);  // fewer than the model's bones
    b->SetBoneMatrices(owned, 2, true);
    ASSERT_TRUE(b->Update());
    EXPECT_EQ(owned[1].m[3][2], 6.0f);

    // With a skeleton: the skeleton's matrices, copied into an owned buffer
    // at each model bone's index.
    ModelSetInst* c = Inst(Set({{skin.Get()}}), at, bones);
    Pose(c->GetSkeletonInstance(), {{1, Placed(4, 5, 9)}, {2, Placed(9, 5, 6)}});
    Matrix* copies = ModelSetInst::AllocBoneMatrices(3);
    c->SetBoneMatrices(copies, 3, true);
    ASSERT_TRUE(c->Update());
    EXPECT_EQ(c->GetRenderInstance(0)->GetDrawnMatrices(), c->GetSkeletonInstance()->GetMatrices());
    // Model bone j's matrix goes to its render index: bone 0 to 1, bone 1 to 0.
    EXPECT_EQ(copies[0].m[3][2], 6.0f + 3.0f);
    EXPECT_EQ(copies[1].m[3][2], 6.0f);
    EXPECT_EQ(copies[2].m[3][0], 4.0f + 5.0f);

    // Moving keeps the previous root on request.
    c->SetTransform(Placed(0, 0, 0), true);
    EXPECT_EQ(c->GetSkeletonInstance()->GetPreviousRootMatrix().m[3][0], 4.0f);
    EXPECT_EQ(c->GetTransform()->m[3][0], 0.0f);
  });
}

TEST_F(ModelSetTest, BoneMatricesForACallerComeFromTheChosenLevel) {
  Ee([this] {
    Skeleton* bones = Keep(ThreeBones());
    RefPtr<Model> skin(Part("skin", Skinned({2, 0, 1})));
    RefPtr<Model> rigid(Part("rigid", Animated({{0, 0, 1}})));
    const float table[] = {0.0f, 100.0f};
    const ModelSetInst::LodTable tables[] = {table};
    ModelSetInst* inst = Inst(Set({{skin.Get(), rigid.Get()}}), Placed(0, 0, 1), bones, tables);
    vrk::SetLodCameraPosition(Vector3(0, 0, 0));
    Pose(inst->GetSkeletonInstance(), {{1, Placed(0, 0, 4)}, {2, Placed(5, 0, 1)}});

    int32_t lod = -1, count = 0;
    Matrix* buffer = nullptr;
    inst->GetBoneMatrices(&lod, &count, &buffer);
    EXPECT_EQ(lod, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(count, 3);
    // Model bone j goes to its render index: bone 0 to 2, bone 1 to 0, bone 2 to 1.
    EXPECT_EQ(buffer[2].m[3][2], 1.0f);
    EXPECT_EQ(buffer[0].m[3][2], 1.0f + 3.0f);
    EXPECT_EQ(buffer[1].m[3][0], 5.0f);
    ModelSetInst::FreeBoneMatrices(buffer);

    // The rigid level: the transform in the first entry.
    vrk::SetLodCameraPosition(Vector3(0, 50, 0));
    lod = -1;
    buffer = nullptr;
    inst->GetBoneMatrices(&lod, &count, &buffer);
    EXPECT_EQ(lod, 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0].m[3][2], 1.0f);
    ModelSetInst::FreeBoneMatrices(buffer);
    EXPECT_EQ(inst->GetLod(), 0) << "the choice is not stored";
  });
}

TEST_F(ModelSetTest, TheSkeletonDrivesItsRenderAnimations) {
  Ee([this] {
    Skeleton* bones = Keep(ThreeBones());
    RefPtr<Model> part(Part("p", Animated({{0, 0, 5}, {0, 1, 3}, {1, 0, 4}})));
    ModelSetInst* inst = Inst(Set({{part.Get()}}), Matrix::kIdentity, bones);
    AnimationInst::RenderAnimChannels channels;
    channels.blend[0][0] = 0.5f;
    channels.time[0] = 9.7f;   // clamped to the last frame
    channels.time[1] = 1.9f;
    inst->GetSkeletonInstance()->SetRenderAnimChannels(0, channels);
    ASSERT_TRUE(inst->Update());
    const RenderInstance* r = inst->GetRenderInstance(0);
    EXPECT_EQ(r->GetOverride(0)->texture, Entry(r, 4));
    EXPECT_EQ(r->GetOverride(1)->texture, Entry(r, 5 + 1));
    EXPECT_EQ(r->GetOverride(0)->uvOffset, 0x800u);
    EXPECT_EQ(r->GetOverride(2)->texture, Entry(r, 8)) << "animation 1 is not driven";
  });
}

TEST_F(ModelSetTest, ACopyStartsOnModelZeroWithItsOwnSkeletonAndTheSameTransform) {
  Ee([this] {
    Skeleton* bones = Keep(ThreeBones());
    RefPtr<Model> a(Part("a", Animated({{0, 0, 2}})));
    RefPtr<Model> b(Part("b", Animated({{0, 0, 2}})));
    ModelSet* set = Set({{a.Get()}, {b.Get()}});
    ModelSetInst* posed = Inst(set, Placed(7, 0, 0), bones);
    posed->SelectModel(1);
    ModelSetInst copy(*posed);
    EXPECT_EQ(copy.GetModelSet(), set);
    EXPECT_EQ(copy.GetPart(0), a.Get());
    ASSERT_NE(copy.GetSkeletonInstance(), nullptr);
    EXPECT_NE(copy.GetSkeletonInstance(), posed->GetSkeletonInstance());
    EXPECT_EQ(copy.GetSkeleton(), bones);
    EXPECT_EQ(copy.GetTransform()->m[3][0], 7.0f);

    ModelSetInst* rigid = Inst(set, Placed(3, 0, 0));
    ModelSetInst rigidCopy(*rigid);
    EXPECT_EQ(rigidCopy.GetSkeletonInstance(), nullptr);
    EXPECT_NE(rigidCopy.GetTransform(), rigid->GetTransform());
    EXPECT_EQ(rigidCopy.GetTransform()->m[3][0], 3.0f);
    ModelSetInst bare;
    ModelSetInst bareCopy(bare);
    EXPECT_EQ(bareCopy.GetTransform()->m[0][0], 1.0f) << "identity";
  });
}

}  // namespace

namespace {

// ---- the glow pass of a render animation ----
TEST_F(ModelSetTest, TheGlowPassTakesTheAnimationsMaterialsOfItsGroupOnly) {
  Ee([this] {
    const std::vector<RenderAnimMaterial> anims = {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    RefPtr<Model> parts[2] = {RefPtr<Model>(Part("g0", Animated(anims))), RefPtr<Model>(Part("g1", Animated(anims)))};
    ModelSetInst* inst = Inst(Set({{parts[0].Get(), parts[1].Get()}}));
    inst->SetRenderAnimGlowPass(0, true, 1);
    for (int i : {0, 1}) {
      const RenderInstance* r = inst->GetRenderInstance(i);
      EXPECT_EQ(r->GetOverride(0)->meshFlags & RenderInstance::kExtraPass, 0) << "group 0: " << i;
      EXPECT_NE(r->GetOverride(1)->meshFlags & RenderInstance::kExtraPass, 0) << "animation 0, group 1: " << i;
      EXPECT_EQ(r->GetOverride(2)->meshFlags & RenderInstance::kExtraPass, 0) << "animation 1: " << i;
    }
    inst->SetRenderAnimGlowPass(0, false, 1);
    EXPECT_EQ(inst->GetRenderInstance(0)->GetOverride(1)->meshFlags & RenderInstance::kExtraPass, 0);
  });
}

}  // namespace
