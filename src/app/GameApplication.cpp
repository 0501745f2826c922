#include "app/GameApplication.h"

#include "app/ObjectListRecord.h"
#include "world/creatures/StateStream.h"
#include "app/LoadingScreenFrames.h"
#include "app/PowerOffHandler.h"
#include "app/ProgramParts.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "game/support/BlobShadowManager.h"
#include "platform/PS2System.h"
#include "game/core/MovieQueue.h"  // movie option
#include "render/device/RenderDevice.h"
#include "render/textures/TextMacros.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"

namespace {

program::SessionSystems& Session() { return *program::Installed().session; }
program::MapState& Map() { return *program::Installed().mapState; }
program::PlayStates* ProgramPlayStates() { return program::Installed().playStates; }

}  // namespace

uint32_t g_frameCounter = 2;
float g_gameClock = 0.0f;
float g_lastTimeStep = 0.0f;

// ---------------------------------------------------------------------------
// Option "b" and the time step.

bool IsOptionBSet() {
  // Read each time (a few calls per run): a remembered answer would outlive
  // the command line it came from.
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol("b"), 0) != 0;
}

float FrameStepper::Start() {
  timer_.Lap();
  return GameApplication::kMaxTimeStep;
}

float FrameStepper::Next() {
  const float measured = vrk::CyclesToSeconds(timer_.Lap());
  return measured < GameApplication::kMaxTimeStep ? measured : GameApplication::kMaxTimeStep;
}

// ---------------------------------------------------------------------------
// Construction.

GameApplicationBase::GameApplicationBase()
    : defaultAssets_(kListCategory), scriptDefaults_(kListCategory) {}

GameApplication::GameApplication() = default;

GameApplication::~GameApplication() { ReleaseMap(); }

GameApplication* GetGameApplication() { return static_cast<GameApplication*>(GetApplication()); }

Application* CreateGameApplication() {
  GameApplication* app = new (GameApplication::kCategory) GameApplication();
  if (app) app->SetMode(GameApplication::kMode);
  return app;
}

int RunGameProgram(int argc, char** argv) {
  program::Installed();  // a program without its parts ends here, before the boot
  SetApplicationFactory(&CreateGameApplication);
  return EngineMain(argc, argv);
}

// ---------------------------------------------------------------------------
// Run and the frame loop.

int GameApplication::Run() {
  Init();
  FrameLoop();
  WaitForDiscBeforeExec();
  Shutdown();
  return 0;
}

void GameApplication::Suspend() {
  if (IsOptionBSet()) return;
  Application::Suspend();
}

bool GameApplication::IsMapRunning() const {
  if (const program::PlayStates* states = ProgramPlayStates()) return states->IsMapRunning();
  return playState_ == kPlayStateMap;
}

int32_t GameApplication::GetPlayState() const {
  if (const program::PlayStates* states = ProgramPlayStates()) return states->GetPlayState();
  return playState_;
}

void GameApplication::FrameLoop() {
  if (IsOptionBSet()) return;
  FrameStepper stepper;
  float dt = stepper.Start();
  const program::PlayStates* states = ProgramPlayStates();
  while (IsRunning() && (states != nullptr ? !states->IsLeaving() : playState_ != kPlayStateLeave)) {
    if (IsActive()) {
      Tick(dt);
      dt = stepper.Next();
      ++g_frameCounter;
    }
    if (PS2System* system = GetPS2System()) system->Update();
  }
}

// --- movie option
// The movie named by option "movie" joins the game's movie queue once, at
// the first tick of the front end or the map; the queue plays it with its
// pad poll for skipping.
namespace {
void PlayOptionMovie() {
  static bool played = false;
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  game::MovieQueue* queue = game::MovieQueue::Get();
  if (played || !options || !queue) return;
  played = true;
  const vrk::Symbol name = options->GetSymbol(vrk::Symbol("movie"), vrk::Symbol());
  if (!name.IsEmpty()) queue->Add(name.GetText());
}
}  // namespace
// --- end of movie option

void GameApplication::RunGameLevelStep() {
  PlayOptionMovie();  // movie option
  if (game::MovieQueue* queue = game::MovieQueue::Get()) queue->Tick();  // the movie queue
  BlobShadowManager::Update();
}

void GameApplication::Tick(float dt) {
  if (program::PlayStates* states = ProgramPlayStates()) {
    states->Tick(*this, dt);
    return;
  }
  if (playState_ != kPlayStateFrontEnd && playState_ != kPlayStateMap) return;
  RunGameLevelStep();
  Update(dt);
  Session().UpdateFrontEnd(dt);
  if (playState_ == kPlayStateMap) Map().OnFrame(dt);
  if (GetRenderDevice()) Render(dt);
  PollPowerOff();
  if (playState_ == kPlayStateFrontEnd && Session().IsMatchReady()) {
    playState_ = kPlayStateMap;
    Map().Update(0.0f);
  }
  if (playState_ == kPlayStateMap) {
    if (Map().Update(dt) == program::MapState::kFinished) StepPlayState();
  }
}

void GameApplication::StepPlayState() {
  const int32_t previous = playState_;
  if (previous == kPlayStateMap) {
    Map().UnloadMap();
    if (HUDManager* hud = HUDManager::Get()) hud->Reset();
    ReleaseMap();
  }

  const bool optionB = IsOptionBSet();
  if (Session().HasFrontEnd() && !optionB) {
    playState_ = kPlayStateFrontEnd;
    if (previous == kPlayStateStart) {
      const vrk::CommandLine* options = vrk::CommandLine::s_instance;
      const bool lan = options ? options->GetInt(vrk::Symbol("lan"), 1) != 0 : true;
      Session().StartFrontEnd(lan);
    } else {
      Session().ReturnToFrontEnd();
    }
    return;
  }

  if (level_.name.IsEmpty()) {
    // Without a front end there is nothing to play: unless option "b" asked
    // for a start-up alone, say so, as the run ends.
    if (!optionB)
      vrk::ReportError("%s: no level named, nothing to play (name one after the console flags)\n", program::Installed().name);
    playState_ = kPlayStateLeave;
    return;
  }
  const bool mapList = level_.kind == LevelDescription::kMapList;
  if ((mapList && !optionB) || (level_.kind != LevelDescription::kMap && !mapList)) {
    playState_ = kPlayStateLeave;
    return;
  }

  if (optionB) Session().LoadAndUnloadFrontEndUI();
  playState_ = kPlayStateMap;
  if (mapList) {
    Map().CycleMapList(level_.name);
    playState_ = kPlayStateLeave;
  } else {
    // Behind the loading screen; the map then fades in from black, after
    // its intro cinematic when it has one.
    ReleaseMap();
    mapRecord_ = new ObjectListRecord(level_.name);
    SetCurrentMapRecord(mapRecord_);
    mapRecord_->Load(vrk::StateReader::Empty());
    Map().LoadMap(level_.name);
  }
}

void GameApplication::ReleaseMap() {
  if (mapRecord_ == nullptr) return;
  if (GetCurrentMapRecord() == mapRecord_) SetCurrentMapRecord(nullptr);
  delete mapRecord_;  // unloads its regions
  mapRecord_ = nullptr;
}

void GameApplication::RunFirstStep() {
  Map().CreatePlayerState();
  if (program::PlayStates* states = ProgramPlayStates()) {
    states->FirstStep(*this);
    return;
  }
  StepPlayState();
}

// ---------------------------------------------------------------------------
// The wait for the disc before another program runs.

bool GameApplication::GetDiscRemovedMessage(vrk::Symbol& holder) {
  PS2System* system = GetPS2System();
  holder = system ? system->GetDiscRemovedMessage() : vrk::Symbol();
  return !holder.IsEmpty();
}

void GameApplication::RunDialogFrames() {
  FrameStepper stepper;
  float dt = stepper.Start();
  do {
    Update(dt);
    if (GetRenderDevice()) Render(dt);
    PollPowerOff();
    dt = stepper.Next();
  } while (UIDialogs::IsDialogActive() || UIEventRegistry::GetActiveEvent() != 0);
}

void GameApplication::WaitForDiscBeforeExec() {
  if (program::PlayStates* states = ProgramPlayStates()) {
    states->WaitForDiscBeforeExec(*this);
    return;
  }
  PS2System* system = GetPS2System();
  if (!system || !system->IsExecPending()) return;

  UIEventRegistry::ClearAll();
  while (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();

  vrk::Symbol message;
  while (GetDiscRemovedMessage(message)) {
    UIDialogs::SetMessageText(vrk::UTF8String(ExpandTextEscapes(LookupUIText(message.GetText()))));
    UIDialogs::ShowDialog(UIDialogs::kDialogOk);
    if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(HUDFader::Unpack(UIDialogs::kMessageFadeColour), 0.0f);
    RunDialogFrames();
  }
}
