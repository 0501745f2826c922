// The game application: the one object EngineMain creates and runs. Run
// starts every system (Init), runs the frame loop, waits for the disc when
// another program is to be executed, and shuts everything down.
#pragma once
#include <cstdint>

#include "cinematics/CinematicPlayer.h"
#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Timer.h"
#include "game/core/LevelInfo.h"
#include "platform/EngineMain.h"
#include "script/ScriptVM.h"
#include "world/services/WorldState.h"

class GameCinematicHost;  // the game's cinematic host
class ObjectListRecord;   // the map being played

// Play states of the multiplayer program.
enum PlayState : int32_t {
  kPlayStateStart = 0,     // before the first play-state step
  kPlayStateFrontEnd = 1,  // the online front end
  kPlayStateMap = 2,       // a map running
  kPlayStateLeave = 3,     // leave the program
};

class GameApplicationBase : public Application {
 public:
  static constexpr vrk::MemCategory kListCategory = vrk::kMemQuillMark;
  using ResourceList = vrk::Array<vrk::RefPtr<vrk::RefObject>>;

  GameApplicationBase();

  ResourceList& DefaultAssets() { return defaultAssets_; }
  ResourceList& ScriptDefaults() { return scriptDefaults_; }
  const vrk::String& GetIniPath() const { return iniPath_; }
  void SetIniPath(const vrk::String& path) { iniPath_ = path; }

 private:
  ResourceList defaultAssets_;
  ResourceList scriptDefaults_;
  vrk::String iniPath_;
};

class GameAppInterface : public GameApplicationBase {
 public:
  virtual bool IsMapRunning() const = 0;
};

class GameApplication : public GameAppInterface {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkApp;
  static constexpr int32_t kMode = 2;
  // The first time step, and the cap on every measured one (seconds).
  static constexpr float kMaxTimeStep = 0.1f;

  GameApplication();
  ~GameApplication() override;

  // Init, FrameLoop, WaitForDiscBeforeExec, Shutdown; returns 0.
  int Run() override;
  // Nothing at all with option "b"; otherwise the engine's Suspend.
  void Suspend() override;
  bool IsMapRunning() const override;

  // Start-up and shutdown of every system; Init returns 1.
  int Init();
  void Shutdown();

  void FrameLoop();
  // One frame of the game; runs only in play states 1 and 2 (a program with
  // play states of its own runs its frame instead).
  void Tick(float dt);
  // The game-level step that begins a frame: the option's movie, the movie
  // queue and the blob shadows.
  void RunGameLevelStep();
  void StepPlayState();
  // Called at the end of Init: the map state's player block, then the first
  // play-state step.
  void RunFirstStep();
  void WaitForDiscBeforeExec();
  // Asks PS2System for the disc-removed message and keeps its text id in
  // holder; true when there is one.
  bool GetDiscRemovedMessage(vrk::Symbol& holder);

  // The per-frame update (with the world gate bits of the frame) and the
  // draw pass (nothing without a render device).
  void Update(float dt);
  void Render(float dt);
  // Update's steps with the given gate bits (bit i: gate bit i): a step held
  // back by a set of gate bits is skipped while all of them are set.
  void RunUpdateSteps(float dt, uint32_t gates);

  int32_t GetPlayState() const;
  void SetPlayState(int32_t state) { playState_ = state; }
  LevelDescription& GetLevel() { return level_; }
  // The map being played (null outside a map), and its unload.
  ObjectListRecord* GetMapRecord() const { return mapRecord_; }
  void ReleaseMap();
  // The script manager (the global script VM), held from start-up to
  // shutdown.
  vrk::ScriptVM* GetScriptVM() const { return scriptVM_.Get(); }

 private:
  // Runs frames of Update and Render (no play-state step) until no dialog
  // and no UI event handler is active.
  void RunDialogFrames();

  GameCinematicHost* cinematicHost_ = nullptr;  // the game's cinematic host, handed to the player
  vrk::WorldStateListener* worldStateListener_ = nullptr;
  LevelDescription level_;
  ObjectListRecord* mapRecord_ = nullptr;
  int32_t playState_ = kPlayStateStart;
  vrk::RefPtr<vrk::ScriptVM> scriptVM_;
};

// The factory of the game application (mode 2).
Application* CreateGameApplication();
// A program's start after its composition root has installed its parts: the
// engine's main with the game application's factory.
int RunGameProgram(int argc, char** argv);

// The running game application, or null.
GameApplication* GetGameApplication();

// Whether the integer option "b" is non-zero; read once and kept.
bool IsOptionBSet();

// The frame loop's time step: 0.1 s for the first step, then the time
// measured since the previous step with the cycle timer, capped at 0.1 s.
class FrameStepper {
 public:
  // Restarts the timer; returns the first step.
  float Start();
  // The time since the last Start or Next, capped; the timer restarts.
  float Next();

 private:
  vrk::Timer timer_;
};

// Written every frame: the frame counter (starts at 2, counts ticked frames),
// the game clock (the sum of the steps given to Update) and the last step.
extern uint32_t g_frameCounter;
extern float g_gameClock;
extern float g_lastTimeStep;
