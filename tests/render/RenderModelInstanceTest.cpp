// Render instances and instance lists: the override block and what lives in
// it per kind, material selection by animation id and group, the flag word,
// bounds of skinned instances, the box test against the pass's view, and
// instance lists that draw each instance at most once a frame.
#include <gtest/gtest.h>

#include <vector>

#include "console/core/Address.h"
#include "render/models/InstanceList.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/textures/Texture.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"

namespace {

using console::test::RunOnEe;
using tools::RenderModelImage;
using vrk::InstanceList;
using vrk::Matrix;
using vrk::RenderInstance;
using vrk::RenderModel;
using vrk::Vector3;

RenderModel* Build(const RenderModelImage& image) {
  const std::vector<uint8_t> bytes = tools::WriteRenderModel(image);
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
}

Matrix At(float x, float y, float z) {
  Matrix m = Matrix::kIdentity;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// A device whose pass looks down -z from the origin (60 degrees, 1 to 1000).
struct ViewScope {
  ViewScope() {
    device = CreateRenderDevice(false, 0x4000);
    vrk::ViewRecord record;
    record.fov = 1.0471976f;
    record.nearClip = 1.0f;
    record.farClip = 1000.0f;
    device->GetViewState().Set(record, PS2RenderDevice::kDrawBuffer, false, 0.0f, 0.0f);
  }
  ~ViewScope() { DestroyRenderDevice(); }
  PS2RenderDevice* device;
};

TEST(RenderInstanceTest, TheOverrideBlockIsLazyButThreeMatrixAndChunkedModelsStartWithIt) {
  RunOnEe([] {
    RenderModel* rigid = Build(tools::AnimatedRigidModel({{0, 0, 2}, {1, 0, 1}}));
    RenderModelImage three;
    three.kind = 3;
    three.meshes.resize(2);
    RenderModelImage chunked;
    chunked.kind = 4;
    chunked.meshes = {tools::CountedMesh(2), tools::CountedMesh(3)};
    RenderModel* t = Build(three);
    RenderModel* c = Build(chunked);
    ASSERT_TRUE(rigid && t && c);

    RenderInstance* r = vrk::CreateRenderInstance(rigid);
    EXPECT_EQ(r->GetOverride(0), nullptr);
    const uint32_t lean = r->MemorySize();
    r->SetMaterialSortOffset(1, 2.0f);
    ASSERT_NE(r->GetOverride(1), nullptr);
    EXPECT_EQ(r->GetOverride(1)->sortOffset, 2.0f);
    EXPECT_EQ(r->GetOverride(0)->colourA, 0x80808080u);
    EXPECT_EQ(r->GetOverride(0)->texture, rigid->GetTextureHandle(0));
    EXPECT_GT(r->MemorySize(), lean);
    EXPECT_EQ(r->GetChunkStamps(), nullptr);
    EXPECT_EQ(r->GetExtraMatrix(0), nullptr);

    RenderInstance* ti = vrk::CreateRenderInstance(t);
    ASSERT_NE(ti->GetOverride(1), nullptr);
    ASSERT_NE(ti->GetExtraMatrix(2), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ti->GetExtraMatrix(0)) % 16, 0u);
    ti->SetMatrix1(At(1, 2, 3));
    EXPECT_EQ(ti->GetExtraMatrix(1)->m[3][1], 2.0f);
    EXPECT_EQ(ti->GetExtraMatrix(0)->m[3][1], 0.0f) << "zero-filled";
    EXPECT_EQ(ti->GetExtraMatrix(3), nullptr);

    RenderInstance* ci = vrk::CreateRenderInstance(c);
    ASSERT_NE(ci->GetChunkStamps(), nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ci->GetChunkStamps()[i], 0) << i;
    for (RenderInstance* i : {r, ti, ci}) i->Release();
    for (RenderModel* m : {rigid, t, c}) m->Release();
  });
}

TEST(RenderInstanceTest, MaterialsAreSelectedByIdAndGroup) {
  RunOnEe([] {
    // Materials: id 1 group 0, id 1 group 1, id 2 group 0, id 2 group 1.
    RenderModel* model = Build(tools::AnimatedRigidModel({{1, 0, 3}, {1, 1, 1}, {2, 0, 2, 0x232}, {2, 1, 1}}));
    ASSERT_NE(model, nullptr);
    RenderInstance* r = vrk::CreateRenderInstance(model);
    r->SetMaterialExtraPass(-1, true, 1);
    r->SetMaterialExtraPassOnly(2, true, 0);
    const uint16_t extra[4] = {0, 0x1000, 0x4000, 0x1000};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->GetOverride(i)->meshFlags & 0x5000, extra[i]) << i;

    r->SetMaterialUVOffset(1, 0, 1.25f, -0.5f);
    EXPECT_EQ(r->GetOverride(0)->uvOffset, 0x800u << 16 | 0x400u) << "12 bits wrap";
    EXPECT_EQ(r->GetOverride(1)->uvOffset, 0u);
    float u = 0, v = 0;
    r->GetMaterialUVOffset(1, u, v, 0);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.5f);

    r->SetMaterialFrame(1, 2, 0);
    EXPECT_EQ(r->GetOverride(0)->texture, model->GetTextureHandle(2));
    r->SetMaterialFrame(1, 3, 0);  // the material has three frames
    EXPECT_EQ(r->GetOverride(0)->texture, model->GetTextureHandle(2));
    uint32_t size = 0;
    uint8_t* pixels = vrk::BuildDefaultTextureImage(&size);
    vrk::Texture* texture = vrk::CreateTexture(pixels, size, "t");
    ASSERT_NE(texture, nullptr);
    r->SetMaterialTexture(2, texture, 1);
    EXPECT_EQ(r->GetOverride(3)->texture, console::ToAddr(texture->GetHandle()));
    r->SetMaterialTexture(2, nullptr, 1);
    EXPECT_EQ(r->GetOverride(3)->texture, 0u);

    EXPECT_EQ(r->GetRenderAnimFrameCount(1, 0), 3);
    EXPECT_EQ(r->GetRenderAnimFrameCount(2, 1), 1);
    EXPECT_EQ(r->GetRenderAnimFrameCount(3, 0), 0);
    EXPECT_EQ(r->GetRenderAnimFlags(2), 0x232);
    EXPECT_EQ(r->GetRenderAnimFlags(9), RenderInstance::kNoAnimFlags);

    // An id that names nothing changes nothing.
    const RenderInstance::Override before = *r->GetOverride(0);
    r->SetMaterialColour(9, 0, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(r->GetOverride(0)->colourA, before.colourA);
    r->Release();
    model->Release();
    delete texture;
  });
}

TEST(RenderInstanceTest, TheFlagWordKeepsDrawModeSharedLightingAndFacingApart) {
  RunOnEe([] {
    RenderModelImage lit = tools::AnimatedRigidModel({{0, 0, 1}});
    RenderModelImage unlit = lit;
    unlit.flags = 0x02;
    RenderModel* models[2] = {Build(lit), Build(unlit)};
    struct Case {
      int mode;
      int lit, unlit;
    };
    for (const Case& c : {Case{1, 5, 0}, Case{2, 6, 6}, Case{0, 0, 0}, Case{3, 0, 0}, Case{-1, 0, 0}}) {
      for (int m = 0; m < 2; ++m) {
        RenderInstance* r = vrk::CreateRenderInstance(models[m]);
        r->SetSharedLighting(true);
        r->SetReversedFacing(true);
        r->SetDrawMode(c.mode);
        EXPECT_EQ(r->GetDrawMode(), m == 0 ? c.lit : c.unlit) << c.mode << " " << m;
        EXPECT_TRUE(r->GetSharedLighting());
        EXPECT_EQ(r->GetVuFlags(), RenderInstance::kReversedFacing);
        r->SetReversedFacing(false);
        r->SetSharedLighting(false);
        EXPECT_EQ(r->GetVuFlags(), 0);
        EXPECT_EQ(r->GetDrawMode(), m == 0 ? c.lit : c.unlit);
        r->Release();
      }
    }
    RenderInstance* r = vrk::CreateRenderInstance(models[0]);
    EXPECT_EQ(r->GetOverlayParam(), RenderInstance::kInitialOverlayParam);
    r->SetOverlayParam(0.05f);
    EXPECT_EQ(r->GetOverlayParam(), 0.05f / 128.0f);
    r->Release();
    for (RenderModel* m : models) m->Release();
  });
}

TEST(RenderInstanceTest, OnlySkinnedInstancesHaveBoundsOfTheirOwn) {
  RunOnEe([] {
    RenderModelImage skinned;
    skinned.kind = 2;
    skinned.meshes = {tools::CountedMesh(1)};
    skinned.bones = {0};
    skinned.boundsMin[0] = -2.0f;
    skinned.radius = 3.0f;
    RenderModel* s = Build(skinned);
    RenderModel* rigid = Build(tools::AnimatedRigidModel({{0, 0, 1}}));
    ASSERT_TRUE(s && rigid);
    RenderInstance* si = vrk::CreateRenderInstance(s);
    Vector3 lo, hi, centre;
    float radius = 0;
    si->GetBounds(lo, hi);
    EXPECT_EQ(lo.x, -2.0f) << "the model's box to start with";
    const Vector3 a(-10, -10, -10), b(10, 10, 20), c(0, 0, 5);
    si->SetBounds(&a, &b);
    si->SetSphere(&c, 17.0f);
    si->GetBounds(lo, hi);
    EXPECT_EQ(hi.z, 20.0f);
    EXPECT_EQ(si->GetSphere(centre, radius), 1);
    EXPECT_EQ(centre.z, 5.0f);
    EXPECT_EQ(radius, 17.0f);
    si->SetBounds(nullptr, nullptr);
    si->SetSphere(nullptr, 0.0f);
    si->GetBounds(lo, hi);
    si->GetSphere(centre, radius);
    EXPECT_EQ(lo.x, -2.0f);
    EXPECT_EQ(hi.z, 1.0f);
    EXPECT_EQ(radius, 3.0f);

    RenderInstance* ri = vrk::CreateRenderInstance(rigid);
    ri->SetBounds(&a, &b);
    ri->SetSphere(&c, 17.0f);
    ri->GetBounds(lo, hi);
    ri->GetSphere(centre, radius);
    EXPECT_EQ(hi.z, 1.0f) << "the model's box";
    EXPECT_EQ(radius, 1.7320508f);
    for (RenderInstance* i : {si, ri}) i->Release();
    for (RenderModel* m : {s, rigid}) m->Release();
  });
}

TEST(RenderInstanceTest, BoxesAreCulledInsideOrClippedAgainstThePassView) {
  RunOnEe([] {
    ViewScope view;
    struct Case {
      const char* what;
      Vector3 at;
      float half;
      int32_t expected;  // kCulled, kInside, or 0 for some clip bits
    };
    const Case cases[] = {
        {"ahead", {0, 0, -50}, 1.0f, vrk::kInside},
        {"behind", {0, 0, 50}, 1.0f, vrk::kCulled},
        {"beyond the far plane", {0, 0, -2000}, 1.0f, vrk::kCulled},
        {"far to the left", {-500, 0, -50}, 1.0f, vrk::kCulled},
        {"across the screen's top or bottom edge", {0, 28.9f, -50}, 1.0f, 0},
        {"left of the screen, inside the guard band", {-100, 0, -50}, 1.0f, 0x02},
        {"around the eye", {0, 0, 0}, 5.0f, 0},
    };
    for (const Case& c : cases) {
      const int32_t clip = vrk::CullBox(At(c.at.x, c.at.y, c.at.z), Vector3(-c.half, -c.half, -c.half),
                                        Vector3(c.half, c.half, c.half));
      if (c.expected == 0) {
        EXPECT_GT(clip, 0) << c.what;
        EXPECT_LT(clip, 0x40) << c.what;
      } else {
        EXPECT_EQ(clip, c.expected) << c.what;
      }
    }

    // Draw stamps a visible instance with the frame and hands it over.
    RenderModel* model = Build(tools::AnimatedRigidModel({{0, 0, 1}}));
    RenderInstance* r = vrk::CreateRenderInstance(model);
    view.device->IncrementFrameNumber();
    const int32_t frame = view.device->IncrementFrameNumber();
    const Matrix behind = At(0, 0, 50), ahead = At(0, 0, -50);
    r->Draw(&behind);
    EXPECT_EQ(r->GetDrawCount(), 0u);
    EXPECT_EQ(r->GetDrawnFrame(), 0);
    r->Draw(&ahead);
    EXPECT_EQ(r->GetDrawCount(), 1u);
    EXPECT_EQ(r->GetDrawnFrame(), frame);
    EXPECT_EQ(r->GetLastFrame(), frame);
    EXPECT_FALSE(r->GetDrawnNeedsClipping());
    EXPECT_EQ(r->GetDrawnFirstMatrix().m[3][2], -50.0f);
    r->Release();
    model->Release();
  });
}

TEST(RenderInstanceTest, AnInstanceListDrawsEachVisibleInstanceOnceAFrame) {
  RunOnEe([] {
    ViewScope view;
    RenderModel* model = Build(tools::AnimatedRigidModel({{0, 0, 1}}));
    ASSERT_NE(model, nullptr);
    RenderInstance* instances[3];
    for (RenderInstance*& i : instances) i = vrk::CreateRenderInstance(model);
    InstanceList* list = vrk::CreateInstanceList();
    ASSERT_TRUE(list->Init(3));
    EXPECT_TRUE(list->Add(instances[0], At(0, 0, -20)));
    EXPECT_TRUE(list->Add(instances[1], At(0, 0, 20)));  // behind the eye
    EXPECT_TRUE(list->Add(instances[2], At(5, 0, -30)));
    EXPECT_FALSE(list->Add(instances[0], At(0, 0, -5))) << "the list is full";
    int32_t count = 0, drawn = 0;
    list->GetCounts(count, drawn);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list->GetInstance(1), instances[1]);
    EXPECT_EQ(list->GetMatrix(2)->m[3][0], 5.0f);
    EXPECT_EQ(list->GetInstance(3), nullptr);
    EXPECT_GE(list->MemorySize(), 3 * sizeof(InstanceList::Entry));

    const int32_t frame = view.device->IncrementFrameNumber();
    const Matrix ahead = At(0, 0, -40);
    instances[2]->Draw(&ahead);  // drawn by another path this frame
    ASSERT_EQ(instances[2]->GetDrawCount(), 1u);
    list->Draw();
    list->GetCounts(count, drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(instances[0]->GetDrawnFrame(), frame);
    EXPECT_EQ(instances[0]->GetDrawnMatrices(), list->GetMatrix(0));
    EXPECT_EQ(instances[1]->GetDrawCount(), 0u);
    EXPECT_EQ(instances[2]->GetDrawCount(), 1u) << "skipped: already drawn";

    view.device->IncrementFrameNumber();
    list->Draw();
    list->GetCounts(count, drawn);
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(instances[2]->GetDrawnMatrices(), list->GetMatrix(2));
    list->Release();
    for (RenderInstance* i : instances) i->Release();
    model->Release();
  });
}

}  // namespace
