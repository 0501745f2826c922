// The camera manager: the world's cameras (the game camera among them),
// stepped twice a frame, and the view the frame is drawn through. The game
// keeps its camera in a small holder; cinematic cameras are a resource type.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class PS2RenderDevice;

namespace vrk {

class CameraManager : public Singleton<CameraManager> {
 public:
  static constexpr MemCategory kCategory = kMemGame;

  // The first step: the game's time step, scaled inside by time group 0;
  // 0 while world gate bit 3 is set.
  static void Update(float dt);
  // The second step, with the scaled step.
  static void Update2(float dt);
  // Sets the frame's view on the device (the identity view without a
  // camera).
  static void SetView(PS2RenderDevice* device);

  float GetTime() const { return time_; }

 private:
  float time_ = 0.0f;
};

inline void CreateCameraManager() { CameraManager::Create(); }
inline void DestroyCameraManager() { CameraManager::Destroy(); }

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

class CinematicCameraType : public Singleton<CinematicCameraType> {
 public:
  static constexpr MemCategory kCategory = kMemCinematic;
};

inline void CreateCinematicCameraType() { CinematicCameraType::Create(); }
inline void DestroyCinematicCameraType() { CinematicCameraType::Destroy(); }

}  // namespace vrk
