// What the two programs do differently around the frame loop. The shared
// application calls these interfaces; each program's library implements them
// (skirmish's in src/mp, campaign's in src/sp) and the program's composition
// root (src/programs/<name>) installs them at start-up, before the
// application is made.
#pragma once
#include <cstdint>
#include <span>

#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "game/cinematics/GameCinematicHost.h"  // cinematic mission

class GameApplication;
struct InGameScreenSetDesc;

namespace program {

// The network session and the online front end. Start-up makes the network
// singleton, then (after the map state) the front end's flow; shutdown takes
// the flow down, then the network.
class SessionSystems {
 public:
  virtual ~SessionSystems() = default;

  // The network singleton, with the front-end flag.
  virtual void CreateNetwork(bool frontEnd) = 0;
  virtual void CreateFrontEnd() = 0;
  virtual void Destroy() = 0;

  // Whether the network singleton was created with its front-end flag.
  virtual bool HasFrontEnd() const = 0;
  // The online front end: start it (first step), return to its menus after a
  // match, step it, and whether it has a joined match ready.
  virtual void StartFrontEnd(bool lan) = 0;
  virtual void ReturnToFrontEnd() = 0;
  virtual void UpdateFrontEnd(float dt) = 0;
  virtual bool IsMatchReady() const = 0;
  // Loads the front end's user interface and unloads it again.
  virtual void LoadAndUnloadFrontEndUI() = 0;

  // The network singleton's frame step and whether a session is running.
  virtual void UpdateNetwork(float dt) = 0;
  virtual bool InSession() const = 0;
  // The networked objects' frame step and the refresh of their duplicas by
  // dt, each only while a session runs; their end of frame, likewise.
  virtual void UpdateNetObjects(float dt) = 0;
  virtual void EndNetObjectsFrame() = 0;
  // What the network draws over the frame.
  virtual void DrawNetworkOverlay() = 0;
};

// The program's own game around the shared systems: its rules (set up last
// in the game's set-up), the spawn-point chooser and player tags, and the
// profile store on the memory card.
class GameRules {
 public:
  using CardCallback = void (*)(int32_t port);

  virtual ~GameRules() = default;

  // The spawn set-up, then the game's rules; Shutdown takes both down.
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // The profile store and the file system's card-removed callback that
  // tells it of a card going away (null: none).
  virtual void CreateProfileStore() = 0;
  virtual void DestroyProfileStore() = 0;
  virtual CardCallback GetCardRemovedCallback() const = 0;
  // The spawn-point chooser and the player tags.
  virtual void CreatePlayerTags() = 0;
  virtual void DestroyPlayerTags() = 0;
  virtual void UpdatePlayerTags(float dt) = 0;
};

// The map state: the map being played and the player's block.
class MapState {
 public:
  // What Update reports.
  enum Step : int { kNoMap = 0, kRunning = 1, kFinished = 2 };

  virtual ~MapState() = default;

  virtual void Create() = 0;
  // The player's block (the map unloaded first), then the map state itself.
  virtual void Destroy() = 0;

  virtual void CreatePlayerState() = 0;
  virtual void OnFrame(float dt) = 0;
  virtual int Update(float dt) = 0;
  virtual void LoadMap(const vrk::Symbol& name) = 0;
  virtual void CycleMapList(const vrk::Symbol& name) = 0;
  virtual void UnloadMap() = 0;
  // The player's life has ended: the program brings it back (skirmish's
  // running map respawns it, campaign's game flow restarts the map).
  virtual void RequestRespawn() = 0;
};

// The play states of a program that brings its own (campaign's title, load
// prompt and game flow). Without them the application runs the multiplayer
// program's: front end, map, leave.
class PlayStates {
 public:
  virtual ~PlayStates() = default;
  // The first step, at the end of start-up.
  virtual void FirstStep(GameApplication& app) = 0;
  // One frame.
  virtual void Tick(GameApplication& app, float dt) = 0;
  virtual bool IsMapRunning() const = 0;
  // The frame loop ends once this is true.
  virtual bool IsLeaving() const = 0;
  virtual int32_t GetPlayState() const = 0;
  // Before another program runs: closes the UI and shows the disc-removed
  // message until the disc is back.
  virtual void WaitForDiscBeforeExec(GameApplication& app) = 0;
};

// One program's parts.
struct Parts {
  const char* name;  // "skirmish", "campaign"
  // The named bigfiles of game code and of the HUD that start-up loads
  // ("MPCode" and "MPHUD", "Code" and "HUD").
  const char* codeBigFile;
  const char* hudBigFile;
  // The memory categories the program names besides the game's own.
  std::span<const vrk::MemCategoryOwner> memCategories;
  SessionSystems* session;
  MapState* mapState;
  GameRules* rules;
  // What cinematics may ask of the program's mission.
  CinematicMission* cinematicMission;
  // Registers the behaviour names only this program has, before the
  // game's table (a name keeps its first factory, so the program's classes
  // win over the table's stand-ins); how many it registered. Null: none.
  int (*registerProgramBehaviors)() = nullptr;
  // The player HUD's segment description ("hudsegment", or "hudsegment_mp"
  // with the multiplayer segment).
  const char* playerHUDRecord = "hudsegment";
  // The program's own play states (null: the multiplayer program's).
  PlayStates* playStates = nullptr;
  // The memory-card ports mounted right after the file system (0: none).
  int32_t memoryCardPorts = 0;
  // The program's gameplay services of the frame, run with the scaled step
  // while the world is not paused (null: none).
  void (*gameplayUpdate)(float scaledDt) = nullptr;
  // Registers the program's own UI event handlers after the shared ones
  // (null: none).
  void (*registerUIEvents)() = nullptr;
  // The program's in-game screen set (null: the multiplayer program's).
  const InGameScreenSetDesc* inGameScreens = nullptr;
  // Registers the HUD types only this program has (its screens); how many
  // it registered. Null: none.
  int (*registerProgramHUDTypes)() = nullptr;
  // The program's HUD modes (front end, pause menu), stepped right before
  // each frame's HUD update. Null: none.
  void (*hudModeStep)(float dt) = nullptr;
};

// Installs the program's parts (they outlive the application).
void Install(const Parts& parts);
// The installed parts; a program that starts without them ends at once.
const Parts& Installed();

}  // namespace program
