// The cinematic player: plays the cinematics of a map, tells the game's
// cinematic event handler of their events, and draws them.
#pragma once
#include "foundation/MemCategory.h"

class PS2RenderDevice;

namespace vrk {

// The game's side of a cinematic: told when cinematics start and end.
class CinematicEventHandler {
 public:
  virtual ~CinematicEventHandler() = default;
  virtual void OnCinematicStarted() = 0;
  virtual void OnCinematicEnded() = 0;
};

class CinematicPlayer {
 public:
  // Installs the handler (null: none); the player does not own it.
  static void SetEventHandler(CinematicEventHandler* handler);
  static CinematicEventHandler* GetEventHandler();
  // Steps the running cinematic by the scaled step.
  static void Update(float dt);
  static void Draw(PS2RenderDevice* device);
  // Stops the running cinematic.
  static void Shutdown();
  // Whether a player exists: one is made when a cinematic starts.
  static bool Exists();
};

}  // namespace vrk
