// The game's camera manager: the engine's, with the override camera in
// mode 1 (vehicle seats and the player's states make it current), the last
// view of that camera kept when it is released so that the view does not
// jump, and the game input's on-foot scheme following the camera mode.
#pragma once
#include <cstdint>

#include "cinematics/CameraManager.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {
class Creature;
}

namespace game {

// Sent to the override camera when mode 1 is selected: the creature it
// follows (the player).
struct CameraFollow {
  static constexpr uint32_t kId = 0x50000;
  vrk::Creature* creature = nullptr;
};

// A camera's view: position, orientation angles, field of view (degrees).
struct CameraViewState {
  vrk::Vector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  vrk::Vector4 orientation{0.0f, 0.0f, 0.0f, 0.0f};
  float fieldOfView = 75.0f;
};

// The camera creature's view; its field of view is its answer to the field
// of view query, else the camera system's default.
CameraViewState ReadCameraView(const vrk::Creature& camera);

class GameCameraSystem : public vrk::CameraManager {
 public:
  static constexpr int32_t kOverrideMode = 1;
  // Switches the game input's on-foot scheme on or off; the program
  // installs it (none: the camera leaves the input alone).
  using OnFootSchemeFn = void (*)(bool on);
  static void SetOnFootScheme(OnFootSchemeFn scheme);

  // The game's camera manager when it is the installed one, else null.
  static GameCameraSystem* Get();

  // The mode's camera becomes current (mode 0's when it has none). The
  // on-foot scheme is on for modes 0, 3 and 4 and off for the others;
  // the new camera's pad input goes off in modes 1, 2 and 5, and in mode 1
  // the override camera is told to follow the player. 0 for a negative
  // mode.
  uint8_t SelectCamera(int32_t mode) override;
  uint8_t SetMode(int32_t mode) { return SelectCamera(mode); }
  // Mode 1 gives the override camera, other modes the engine's.
  vrk::Creature* GetCamera(int32_t mode) override;
  vrk::Creature* GetModeCamera(int32_t mode) { return GetCamera(mode); }

  // The camera of mode 1 (null: none). Releasing one keeps its last view;
  // when mode 1 is current the new camera is current at once (without one
  // the manager falls back to mode 0, as for any mode without a camera).
  void SetOverrideCamera(vrk::Creature* camera);
  vrk::Creature* GetOverrideCamera() const;
  // The override camera's view, else the view kept from the last one.
  CameraViewState GetCurrentView() const;

 private:
  vrk::WeakRef override_;
  CameraViewState stored_;
};

// The camera system with the game's camera manager, and the camera-shake
// manager (in place of the engine's CreateCameraManager).
void CreateGameCameraSystem();

}  // namespace game
