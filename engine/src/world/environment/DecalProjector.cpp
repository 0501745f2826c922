#include "world/environment/DecalProjector.h"

#include "render/models/RenderInstance.h"
#include "world/cells/Cell.h"
#include "world/cells/CellModelInstance.h"
#include "world/environment/Scene.h"

namespace vrk {

bool DecalProjector::Request(const DecalDescription& desc, ReadyFn ready, void* context) {
  if (ready_ != nullptr || ready == nullptr) return false;
  desc_ = desc;
  ready_ = ready;
  context_ = context;
  return true;
}

void DecalProjector::Run(PS2RenderDevice& device, ReceiversFn receivers, void* receiversContext) {
  if (ready_ == nullptr) return;
  // The request is cleared before calling back, so the completion may ask
  // for the next one.
  const ReadyFn ready = ready_;
  void* const context = context_;
  ready_ = nullptr;
  Decal* mesh = nullptr;
  if (BeginDecal(device, desc_)) {
    if (receivers != nullptr) receivers(receiversContext);
    mesh = EndDecal();
  }
  ready(context, mesh);
}

void CaptureVisibleCells(void*) {
  Scene* scene = Scene::Get();
  if (scene == nullptr) return;
  for (CellRef& ref : scene->GetVisibleCells()) {
    Cell* cell = ref.Resolve();
    if (cell == nullptr) continue;
    for (CellModelInstance* instance : cell->GetInstances()) {
      if (RenderInstance* render = instance->GetRenderInstance()) render->Capture(instance->GetTransform());
    }
  }
}

}  // namespace vrk
