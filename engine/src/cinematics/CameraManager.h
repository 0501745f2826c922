// The camera manager: owns the main view, picks the current camera by a
// small index, places the main view from that camera's frame (with camera
// shake) every frame, keeps the effect manager and the sound listener at the
// camera, and draws the world through the main view. A camera is a creature
// whose behaviour answers the camera messages below; the engine's own is the
// fly camera. The game derives its manager from this one.
//
// Angles are radians in a vector (x roll, y pitch, z yaw), engine axes x
// forward and z up.
#pragma once
#include <cstdint>

#include "cinematics/CinematicCamera.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

class PS2RenderDevice;

namespace vrk {

class CameraView;
class Creature;
class Scene;
class SoundListener;

// ---- camera messages (class 1), sent synchronously to a camera creature ----
inline constexpr uint32_t kMsgCameraInput = 0x10000;           // CameraInputPayload
inline constexpr uint32_t kMsgCameraSetFrame = 0x10001;        // CameraFramePayload
inline constexpr uint32_t kMsgCameraGetFieldOfView = 0x10002;  // CameraFieldOfViewPayload
inline constexpr uint32_t kMsgCameraSetFieldOfView = 0x10003;  // CameraFieldOfViewPayload
inline constexpr uint32_t kMsgCameraGetKind = 0x10004;         // CameraKindPayload

struct CameraInputPayload {
  uint8_t on = 0;  // 1: the camera's pad input on
};
struct CameraFramePayload {
  Vector4 position;
  Vector4 angles;
};
// Degrees. A query starts at -1 and is read only when it was handled.
struct CameraFieldOfViewPayload {
  float degrees = -1.0f;
};
struct CameraKindPayload {
  int32_t kind = 0;
};

// The position and angles that place a view at frame (a rigid frame looking
// along minus its z axis): the inverse of CameraView::SetPositionAndAngles.
void FrameToCameraAngles(const Matrix& frame, Vector3& position, Vector3& angles);

class CameraManager {
 public:
  static constexpr MemCategory kCategory = kMemCamera;
  // The views' lens: 75 degrees, 4:3, near 4, far 4000.
  static constexpr float kFieldOfView = 1.3089969f;
  static constexpr float kAspect = 1.3333334f;
  static constexpr float kNear = 4.0f;
  static constexpr float kFar = 4000.0f;
  // Camera indexes: the fly camera, the game's player camera, the
  // cinematic camera slot.
  static constexpr int32_t kFlyCamera = 0;
  static constexpr int32_t kPlayerCamera = 1;
  static constexpr int32_t kCinematicCamera = 4;
  static constexpr const char* kFlyCameraName = "flythrough_camera";
  static constexpr const char* kDebugFlyCameraName = "debugfly_camera";

  // Creates both views, the fly cameras (when their class is loaded), the
  // sound listener; selects the fly camera with its input on.
  CameraManager();
  virtual ~CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  // 0 for a negative index; otherwise the camera of the index becomes
  // current (index 0 when it has none) and the fly cameras' input follows.
  virtual uint8_t SelectCamera(int32_t index);
  // The player's view (else the fly camera) for 0, the fly camera for 2,
  // camera slot 4 for 4, else null.
  virtual Creature* GetCamera(int32_t index);
  // The world's player seat: the creature the local player looks through
  // (its view anchor), held through a handle; null empties it. While it
  // holds one, index 0 is the player's view instead of the fly camera (the
  // debug fly camera, index 2, stays); a current index 0 takes it at once.
  void SetPlayerCamera(Creature* camera);
  Creature* GetPlayerCamera() const;
  // Puts an outside camera (the cinematic camera) into slot 4, through a
  // handle: the slot reads null once the creature is gone. Null empties it.
  void SetCameraSlot4(Creature* camera);

  // Places the main view from the current camera, tells the effect manager
  // and the sound listener where it is.
  void Update(float dt);
  // Draws the world through the main view into the scene.
  void Draw(PS2RenderDevice* device);
  // Where a world point lands on the screen: u, v in 0 ... 1 from the top
  // left; 0 when it is behind the camera.
  uint8_t ProjectToScreen(const Vector3& point, float& u, float& v) const;
  // The same in 640 x 480 pixels.
  uint8_t ProjectToScreenPixels(const Vector3& point, float& x, float& y) const;

  Creature* GetCurrentCamera() const;
  int32_t GetCurrentIndex() const { return currentIndex_; }
  float GetFieldOfView() const { return fieldOfView_; }  // radians
  const CameraView* GetMainView() const { return mainView_.Get(); }
  Scene* GetScene() const { return scene_; }
  SoundListener* GetListener() const { return listener_; }
  Creature* GetFlyCamera() const;
  Creature* GetDebugFlyCamera() const;

  // The manager stored in the camera system, or null.
  static CameraManager* Get();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  // What GetCamera returns for index 4 (null in the base manager).
  WeakRef cameraSlot4_;

 private:
  static void SendInput(Creature* camera, uint8_t on);

  RefPtr<CameraView> mainView_;
  Scene* scene_ = nullptr;
  RefPtr<CameraView> secondView_;
  WeakRef flyCamera_;
  WeakRef debugFlyCamera_;
  WeakRef playerCamera_;
  WeakRef current_;
  int32_t currentIndex_ = 0;
  float fieldOfView_ = kFieldOfView;
  SoundListener* listener_ = nullptr;
};

// The camera behaviours' factories, registered in the behaviour registry
// under "flythrough_camera" and "cinematiccamera" (call after the engine's
// types and before the creature classes are read). Returns how many were
// registered.
int RegisterCameraBehaviors();

// ---- the application's start-up and frame ----

// The camera system with the engine's camera manager, and the camera-shake
// manager with its table.
void CreateCameraManager();
void DestroyCameraManager();

// A camera of the game (the game's camera class derives from it).
class GameCameraBase {
 public:
  virtual ~GameCameraBase() = default;
};

// The holder of the game's camera: owns the camera it is given.
class GameCameraHolder : public Singleton<GameCameraHolder> {
 public:
  static constexpr MemCategory kCategory = kMemCamera;
  ~GameCameraHolder() { delete camera_; }

  void SetCamera(GameCameraBase* camera) {
    delete camera_;
    camera_ = camera;
  }
  GameCameraBase* GetCamera() const { return camera_; }

 private:
  GameCameraBase* camera_ = nullptr;
};

inline void CreateGameCameraHolder() { GameCameraHolder::Create(); }
// Deletes the holder with its camera.
inline void DestroyGameCamera() { GameCameraHolder::Destroy(); }

}  // namespace vrk
