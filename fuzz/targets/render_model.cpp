// Render model images: the input is an image handed to the render device.
// A model that is built is drawn through a model set instance, rigid and
// with a skeleton, and every render animation is played, coloured and
// blended, so that the tables it read are used as the renderer uses them.
#include <memory>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "support/EeRunner.h"
#include "world/ModelSetInst.h"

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

}  // namespace

VX_FUZZ_TARGET(render_model) {
  console::test::RunOnEe([&] {
    // An exact-size copy: a read past the image is a sanitizer report.
    std::vector<uint8_t> image(data, data + size);
    vrk::RenderModel* model = vrk::CreateRenderModel(image.data(), static_cast<uint32_t>(size), nullptr);
    if (model == nullptr) return;
    vrk::RefPtr<vrk::Model> part(new (vrk::kMemModel) vrk::Model(vrk::Symbol("fuzzed")));
    part->SetRenderModel(model);
    vrk::RefPtr<vrk::ModelSet> set(new (vrk::kMemModel) vrk::ModelSet);
    set->AddModel({part.Get()});
    const vrk::SkeletonNode nodes[] = {{vrk::Vector3(0, 0, 1), 0, 0, -1}, {vrk::Vector3(0, 0, 2), 1, 1, 0}};
    std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes, 2));
    vrk::Skeleton& bones = *skeleton;
    {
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
