// Decal capture: the input is a render model image; a model that is built
// receives a decal, alone and from an instance list, so that the capture
// walks its meshes' DMA chains and VIF codes as they stand. A decal that
// results is drawn and deleted.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "render/decals/Decal.h"
#include "render/models/InstanceList.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "support/EeRunner.h"

namespace {

// A render device inside a frame with a pass open.
struct OpenPass {
  OpenPass() {
    device = CreateRenderDevice(false, 0x4000);
    device->BeginFrame(1.0f / 30);
    vrk::ViewRecord view;
    view.fov = 1.0f;
    device->SetView(view);
    device->IncrementFrameNumber();
  }
  ~OpenPass() { DestroyRenderDevice(); }
  PS2RenderDevice* device;
};

// Projected down -z from (0, 0, 10) over a wide window.
vrk::DecalDescription Projection() {
  vrk::DecalDescription d;
  d.lightPosition = vrk::Vector4(0, 0, 10, 1);
  d.window[0] = vrk::Vector4(2, -2, 9, 1);
  d.window[1] = vrk::Vector4(2, 2, 9, 1);
  d.window[2] = vrk::Vector4(-2, -2, 9, 1);
  d.window[3] = vrk::Vector4(-2, 2, 9, 1);
  d.nearDistance = 1.0f;
  d.farDistance = 40.0f;
  return d;
}

void DrawAndDelete(vrk::Decal* decal) {
  if (decal == nullptr) return;
  decal->Draw(0, 0x80FFFFFFu, nullptr);
  delete decal;
}

}  // namespace

VX_FUZZ_TARGET(decal_capture) {
  console::test::RunOnEe([&] {
    OpenPass pass;
    // An exact-size copy: a read past the image is a sanitizer report.
    std::vector<uint8_t> image(data, data + size);
    vrk::RenderModel* model = vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(size), nullptr, nullptr);
    if (model == nullptr) return;
    vrk::RenderInstance* instance = vrk::CreateRenderInstance(model);
    if (vrk::BeginDecal(*pass.device, Projection())) {
      instance->Capture(vrk::Matrix::kIdentity);
      DrawAndDelete(vrk::EndDecal());
    }
    vrk::InstanceList* list = vrk::CreateInstanceList();
    if (list->Init(1) && list->Add(instance, vrk::Matrix::kIdentity) && vrk::BeginDecal(*pass.device, Projection())) {
      list->Capture(0);
      DrawAndDelete(vrk::EndDecal());
    }
    list->Release();
    instance->Release();
    model->Release();
  });
}
