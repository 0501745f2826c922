#include "cinematics/CameraManager.h"

#include "render/RenderDevice.h"
#include "world/TimeGroups.h"

namespace vrk {

void CameraManager::Update(float dt) {
  if (CameraManager* manager = Get()) manager->time_ += dt * GetTimeGroupScale(0);
}

void CameraManager::Update2(float) {}

void CameraManager::SetView(PS2RenderDevice* device) {
  if (device) device->SetView(PS2RenderDevice::View());
}

}  // namespace vrk
