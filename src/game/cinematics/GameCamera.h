// The game's camera (category "Camera"), kept in the game-camera holder.
#pragma once
#include <cstdint>

#include "cinematics/CameraManager.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class GameCamera : public vrk::GameCameraBase, public vrk::CategoryAllocated<GameCamera> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCamera;
};
