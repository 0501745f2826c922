#include "world/WorldEffectsService.h"

#include "world/WorldState.h"

namespace vrk {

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
