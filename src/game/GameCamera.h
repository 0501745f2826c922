// The game's camera (category "Camera"), kept in the game-camera holder,
// and the game's cinematic event handler, which the application owns.
#pragma once
#include <cstdint>

#include "cinematics/CameraManager.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class GameCamera : public vrk::GameCameraBase, public vrk::CategoryAllocated<GameCamera> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCamera;
};

class GameCinematicEventHandler : public vrk::CinematicEventHandler,
                                  public vrk::CategoryAllocated<GameCinematicEventHandler> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCinematic;
  void OnCinematicStarted() override { ++started_; }
  void OnCinematicEnded() override { ++ended_; }
  uint32_t GetStartedCount() const { return started_; }
  uint32_t GetEndedCount() const { return ended_; }

 private:
  uint32_t started_ = 0;
  uint32_t ended_ = 0;
};
