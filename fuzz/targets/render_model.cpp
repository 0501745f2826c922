// Render model images: the input is an image handed to the render device,
// built alone and as a variant of itself. A model that is built is drawn
// into an open pass (mesh packets read its records and chains): from an
// instance list, as an instance of its own, and through a model set
// instance, rigid and with a skeleton, with every render animation played,
// coloured and blended, so that the tables it read are used as the
// renderer uses them.
#include <memory>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "render/models/InstanceList.h"
#include "render/device/RenderDevice.h"
#include "support/EeRunner.h"
#include "world/models/ModelSetInst.h"

namespace {

void Exercise(vrk::ModelSetInst& inst) {
  const int32_t anims = inst.GetRenderAnimCount();
  for (int32_t anim = -1; anim <= anims && anim < 130; ++anim) {
    for (int32_t channel : {0, 1}) {
      const int32_t length = inst.GetRenderAnimLength(anim, channel);
      inst.PlayRenderAnim(anim, length > 0 ? length - 1 : 0, channel);
      inst.PlayRenderAnimBlend(anim, channel, 0.5f, -0.25f);
      inst.SetRenderAnimColor(anim, vrk::Vector4(0.5f, 1.0f, 0.0f, static_cast<float>(channel) * 0.5f), channel);
    }
    inst.SetRenderAnimParams(anim, false, true);
    inst.SetRenderAnimMode(anim, false);
    inst.IsRenderAnimPlaying(anim);
    if (vrk::RenderInstance* r = inst.GetRenderInstance(0)) r->SetMaterialSortOffset(anim, 1.0f);
  }
  inst.SetPartsFlag(1);
  inst.Update();
  int32_t lod = -1, count = 0;
  vrk::Matrix* buffer = nullptr;
  inst.GetBoneMatrices(&lod, &count, &buffer);
  vrk::ModelSetInst::FreeBoneMatrices(buffer);
}

// A render device inside a frame with a pass open, looking down -z from
// the origin, so that drawing writes mesh packets; gone with the scope.
struct OpenPass {
  OpenPass() {
    PS2RenderDevice* device = CreateRenderDevice(false, 0x4000);
    device->BeginFrame(1.0f / 30);
    vrk::ViewRecord view;
    view.fov = 1.0f;
    device->SetView(view);
    device->IncrementFrameNumber();
  }
  ~OpenPass() { DestroyRenderDevice(); }
};

}  // namespace

VX_FUZZ_TARGET(render_model) {
  console::test::RunOnEe([&] {
    OpenPass pass;
    // An exact-size copy: a read past the image is a sanitizer report.
    std::vector<uint8_t> image(data, data + size);
    vrk::RenderModel* model = vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(size), nullptr, nullptr);
    if (model == nullptr) return;
    // Its instance in a list of static geometry, and variants built on it.
    vrk::RenderInstance* alone = vrk::CreateRenderInstance(model);
    vrk::InstanceList* list = vrk::CreateInstanceList();
    if (list->Init(2) && list->Add(alone, vrk::Matrix::kIdentity)) list->Draw();
    list->Release();
    alone->Release();
    if (vrk::RenderModel* variant =
            vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(size), nullptr, model)) {
      variant->Release();
    }
    vrk::RefPtr<vrk::Model> part(new (vrk::kMemModel) vrk::Model(vrk::Symbol("fuzzed")));
    part->SetRenderModel(model);
    vrk::RefPtr<vrk::ModelSet> set(new (vrk::kMemModel) vrk::ModelSet);
    set->AddModel({part.Get()});
    const vrk::SkeletonNode nodes[] = {{vrk::Vector3(0, 0, 1), 0, 0, -1}, {vrk::Vector3(0, 0, 2), 1, 1, 0}};
    std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes, 2));
    vrk::Skeleton& bones = *skeleton;
    {
      vrk::RenderInstance* moved = vrk::CreateRenderInstance(model);
      const vrk::Matrix ahead[2] = {vrk::Matrix::kIdentity, vrk::Matrix::kIdentity};
      moved->SetMaterialColour(-1, 0, 0.5f, 1.0f, 1.0f, 1.0f);
      moved->SetDrawMode(2);
      moved->Draw(ahead, 2);
      moved->Release();
      vrk::ModelSetInst rigid;
      rigid.Init(vrk::Matrix::kIdentity, set.Get(), nullptr, nullptr, nullptr);
      Exercise(rigid);
      rigid.SetBoneMatrices(vrk::ModelSetInst::AllocBoneMatrices(2), 2, true);
      rigid.Update();
      vrk::ModelSetInst posed;
      posed.Init(vrk::Matrix::kIdentity, set.Get(), &bones, nullptr, nullptr);
      posed.SetBoneMatrices(vrk::ModelSetInst::AllocBoneMatrices(2), 2, true);
      Exercise(posed);
    }
  });
}
