// Render groups: drawn through the whole path they give the pixels their
// instances give when drawn one by one; an instance two groups hold is drawn
// once a pass, a group drawn twice in one pass draws nothing more, and the
// extra passes draw again only what the view drew, once each.
#include "render/models/RenderGroup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ProgramDeviceScope.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"
#include "tools/RenderModelWriter.h"

namespace {

using console::test::RunOnEe;
using vrk::Matrix;
using vrk::RenderGroup;
using vrk::RenderInstance;
using vrk::RenderModel;

RenderModel* BoxModel(float half) {
  const std::vector<uint8_t> bytes = tools::WriteRenderModel(tools::TexturedBoxModel(half, half, half));
  return vrk::CreateRenderModel(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
}

Matrix At(float x, float y, float z) {
  Matrix m = Matrix::kIdentity;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The draw buffer of the game's display mode, 512 x 448.
std::vector<uint32_t> DrawBuffer() {
  std::vector<uint32_t> pixels;
  pixels.reserve(512 * 448);
  for (int y = 0; y < 448; ++y) {
    for (int x = 0; x < 512; ++x) {
      pixels.push_back(console::gs::ReadPixel((PS2RenderDevice::kDrawBuffer >> 11) * 32, 8, console::gs::PSMCT32, x, y));
    }
  }
  return pixels;
}

TEST(RenderGroupTest, AGroupDrawsThePixelsOfItsInstancesDrawnOneByOne) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    RenderModel* model = BoxModel(10);
    ASSERT_NE(model, nullptr);
    // Three boxes on screen (one partly off its left edge) and one behind
    // the eye.
    const Matrix places[] = {At(-250, 0, -40), At(0, 0, -40), At(60, 80, -60), At(0, 0, 40)};
    std::vector<RenderInstance*> instances;
    for (size_t i = 0; i < 4; ++i) instances.push_back(vrk::CreateRenderInstance(model));
    RenderGroup* group = vrk::CreateRenderGroup();
    ASSERT_TRUE(group->Reserve(4));
    for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(group->Add(instances[i], places[i]));
    group->Close();

    vrk::ViewRecord flat;  // orthographic 512 x 448: world x = pixel - 256, y = 224 - pixel
    flat.orthoWidth = 512;
    flat.orthoHeight = 448;
    scope.Frame(flat, [&](PS2RenderDevice&) {
      for (size_t i = 0; i < 4; ++i) instances[i]->Draw(&places[i]);
    });
    const std::vector<uint32_t> oneByOne = DrawBuffer();
    scope.Frame(flat, [&](PS2RenderDevice& device) {
      device.IncrementFrameNumber();
      group->Draw();
    });
    const std::vector<uint32_t> grouped = DrawBuffer();
    EXPECT_TRUE(oneByOne == grouped) << "the group draws other pixels";
    EXPECT_NE(grouped[224 * 512 + 256] & 0xFFFFFF, 0u) << "the middle box is drawn";
    int32_t drawn = 0, second = 0;
    group->Report(drawn, second);
    EXPECT_EQ(drawn, 3) << "the box behind is culled";
    EXPECT_EQ(instances[3]->GetDrawCount(), 0u) << "culled one by one too";

    group->Release();
    for (RenderInstance* instance : instances) instance->Release();
    model->Release();
  });
}

TEST(RenderGroupTest, EachInstanceIsDrawnOnceAPassAndTheExtraPassesDrawWhatTheViewDrew) {
  RunOnEe([] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    vrk::ViewRecord record;  // looks down -z from the origin
    record.fov = 1.0471976f;
    record.nearClip = 1.0f;
    record.farClip = 1000.0f;
    device->GetViewState().Set(record, PS2RenderDevice::kDrawBuffer, false, 0.0f, 0.0f);
    RenderModel* model = BoxModel(1);
    RenderInstance* own = vrk::CreateRenderInstance(model);
    RenderInstance* shared = vrk::CreateRenderInstance(model);
    RenderInstance* other = vrk::CreateRenderInstance(model);
    RenderInstance* behind = vrk::CreateRenderInstance(model);
    RenderGroup* first = vrk::CreateRenderGroup();
    RenderGroup* second = vrk::CreateRenderGroup();
    ASSERT_TRUE(first->Reserve(3));
    ASSERT_TRUE(second->Reserve(2));
    first->Add(own, At(0, 0, -20));
    first->Add(shared, At(3, 0, -20));
    first->Add(behind, At(0, 0, 20));
    second->Add(other, At(-3, 0, -20));
    second->Add(shared, At(3, 0, -20));
    EXPECT_FALSE(second->Add(own, At(0, 0, -5))) << "the group is full";
    second->Close();
    EXPECT_FALSE(second->Reserve(4)) << "a closed group keeps its instances";
    EXPECT_EQ(second->GetCount(), 2);

    const int32_t view = device->IncrementFrameNumber();
    first->Draw();
    second->Draw();
    int32_t drawn = 0, extra = 0;
    first->Report(drawn, extra);
    EXPECT_EQ(drawn, 2);
    second->Report(drawn, extra);
    EXPECT_EQ(drawn, 1) << "the shared instance was drawn by the first group";
    first->Draw();
    first->Report(drawn, extra);
    EXPECT_EQ(drawn, 0) << "a second draw in the pass adds nothing";
    for (RenderInstance* i : {own, shared, other}) EXPECT_EQ(i->GetDrawCount(), 1u);
    EXPECT_EQ(behind->GetDrawCount(), 0u);

    // An extra pass after the view: what the view drew, once.
    device->IncrementFrameNumber();
    EXPECT_EQ(second->SecondPass(view), 2);
    EXPECT_EQ(first->SecondPass(view), 1) << "only the instance the pass has not drawn yet";
    first->Report(drawn, extra);
    EXPECT_EQ(extra, 1);
    for (RenderInstance* i : {own, shared, other}) EXPECT_EQ(i->GetDrawCount(), 2u);
    // The first extra pass draws receivers of the open projection: with
    // none open, nothing.
    device->IncrementFrameNumber();
    EXPECT_EQ(first->FirstPass(view), 0);
    for (RenderInstance* i : {own, shared, other}) EXPECT_EQ(i->GetDrawCount(), 2u);

    first->Release();
    second->Release();
    for (RenderInstance* i : {own, shared, other, behind}) i->Release();
    model->Release();
    DestroyRenderDevice();
  });
}

}  // namespace
