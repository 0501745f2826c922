#include "world/environment/WorldEffectsService.h"

#include "render/effects/EffectManager.h"
#include "world/creatures/CreatureEffects.h"
#include "world/models/Model.h"
#include "world/services/WorldState.h"

namespace vrk {

void CreateWorldEffectsService() {
  WorldEffectsService::Create();
  AttachmentList::Create();
  InstallEffectWorldHooks();
}

void DestroyWorldEffectsService() {
  if (AttachmentList* list = AttachmentList::Get()) list->Clear();
  AttachmentList::Destroy();
  WorldEffectsService::Destroy();
}

void InstallEffectWorldHooks() {
  EffectManager* manager = EffectManager::Get();
  if (manager == nullptr) return;
  EffectWorldHooks hooks;
  hooks.renderModelOf = [](RefObject* object) -> RenderModel* {
    const auto* model = dynamic_cast<Model*>(object);
    return model != nullptr ? model->GetRenderModel() : nullptr;
  };
  manager->SetWorldHooks(hooks);
}

void UpdateWorldEffectsService(float dt) {
  if (GetWorldGateBit(0) && GetWorldGateBit(2)) return;
  if (WorldEffectsService* service = WorldEffectsService::Get()) service->time_ += dt;
}

void DrawWorldEffectsService(PS2RenderDevice*) {}

uint8_t GetWorldEffectsLateView() {
  const WorldEffectsService* service = WorldEffectsService::Get();
  return service ? service->GetLateView() : 0;
}

}  // namespace vrk
