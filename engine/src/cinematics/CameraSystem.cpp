#include "cinematics/CameraSystem.h"

#include <cmath>
#include <cstring>

#include "cinematics/CameraManager.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"

namespace vrk {

CameraSystem::CameraSystem() {
  TuneDataType* type = GetTuneDataType();
  record_ = type ? FindTuneData(type, Symbol(kTuneName)) : nullptr;
  if (!record_ || record_->GetSize() < sizeof(float)) return;
  float degrees;
  std::memcpy(&degrees, record_->GetData(), sizeof degrees);
  if (std::isfinite(degrees) && degrees > 0.0f && degrees < 180.0f) {
    defaultFieldOfView_ = degrees;
  } else {
    ReportError("Cameras: \"%s\" gives a field of view of %g degrees; %g is used\n", kTuneName, degrees,
                kFallbackFieldOfView);
  }
}

CameraSystem::~CameraSystem() { delete manager_; }

void CameraSystem::SetManager(CameraManager* manager) {
  if (manager == manager_) return;
  delete manager_;
  manager_ = manager;
}

void CameraSystem::Update(float dt) {
  firstUpdate_ = 0;
  if (manager_) manager_->Update(dt);
}

void CameraSystem::Draw(PS2RenderDevice* device) {
  if (manager_) manager_->Draw(device);
}

float CameraSystem::GetDefaultFieldOfView() {
  const CameraSystem* system = Get();
  return system ? system->defaultFieldOfView_ : kFallbackFieldOfView;
}

CameraSystem* CreateCameraSystem() { return CameraSystem::Create(); }

void DestroyCameraSystem() { CameraSystem::Destroy(); }

}  // namespace vrk
