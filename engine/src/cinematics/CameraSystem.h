// The camera system: the program-wide holder of the camera manager and of
// the camera tune data ("cameradata", whose first value is the default
// field of view in degrees). The application creates it at start-up, stores
// its camera manager in it, updates it once a frame after the creatures have
// moved and draws through it at the start of the draw pass.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"

class PS2RenderDevice;

namespace vrk {

class CameraManager;
class TuneData;

class CameraSystem : public Singleton<CameraSystem> {
 public:
  static constexpr MemCategory kCategory = kMemCamera;
  static constexpr const char* kTuneName = "cameradata";
  // Without a usable "cameradata": the views' own 75 degrees.
  static constexpr float kFallbackFieldOfView = 75.0f;

  // Takes the default field of view from "cameradata" when it is loaded
  // (a value that is not a lens angle is reported and ignored).
  CameraSystem();
  // Deletes the manager.
  ~CameraSystem();

  // Takes ownership (a previous manager is deleted).
  void SetManager(CameraManager* manager);
  CameraManager* GetManager() const { return manager_; }
  // With the time-scaled frame time.
  void Update(float dt);
  void Draw(PS2RenderDevice* device);
  bool IsFirstUpdate() const { return firstUpdate_ != 0; }

  // The system's default field of view in degrees (the fallback without a
  // system).
  static float GetDefaultFieldOfView();

 private:
  CameraManager* manager_ = nullptr;
  RefPtr<TuneData> record_;
  float defaultFieldOfView_ = kFallbackFieldOfView;
  uint8_t firstUpdate_ = 1;
};

CameraSystem* CreateCameraSystem();
void DestroyCameraSystem();

}  // namespace vrk
