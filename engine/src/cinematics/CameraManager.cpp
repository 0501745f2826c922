#include "cinematics/CameraManager.h"

#include "render/RenderDevice.h"
#include "world/TimeGroups.h"
#include "world/WorldState.h"

namespace vrk {

void CameraManager::Update(float dt) {
  // The cameras stand still while gate bit 3 is set.
  const float scaled = GetWorldGateBit(3) ? 0.0f : dt * GetTimeGroupScale(0);
  if (CameraManager* manager = Get()) manager->time_ += scaled;
}

void CameraManager::Update2(float) {}

void CameraManager::SetView(PS2RenderDevice* device) {
  if (device) device->SetView(PS2RenderDevice::View());
}

}  // namespace vrk
