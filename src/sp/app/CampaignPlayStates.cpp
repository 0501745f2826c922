#include "sp/app/CampaignPlayStates.h"

#include "app/GameApplication.h"
#include "app/LoaderRelaunch.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/UTF8String.h"
#include "game/core/GameOptions.h"
#include "platform/PS2System.h"
#include "render/device/RenderDevice.h"
#include "render/textures/TextMacros.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveManager.h"
#include "ui/HUDFader.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogs.h"
#include "ui/UIEventRegistry.h"

namespace sp {

namespace {

CampaignPlayStates* s_playStates = nullptr;
uint32_t s_mapLoadStats[MapState::kCounterCount] = {};

bool IntOptionSet(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol(name), 0) != 0;
}

vrk::DebugStream& Log() { return vrk::GetDebugStream(); }

}  // namespace

CampaignPlayStates* GetCampaignPlayStates() { return s_playStates; }
void SetCampaignPlayStates(CampaignPlayStates* states) { s_playStates = states; }

void CampaignPlayStates::ReadStartRequest() {
  // A new run of the program in the same process starts over.
  playState_ = kStateStartUp;
  resumePrompt_ = false;
  fromTitle_ = false;
  vrk::String why;
  if (!ParseStartRequest(request_, why)) RefuseStartRequest(why);
  PrepareStartRequest(request_, IsOptionBSet());
  // The loader names no level; a level word names one to play at once.
  if (!IntOptionSet("fromloader") && !CheckNamedLevel(request_, why)) RefuseStartRequest(why);
  Log().Printf("Start request: kind %d, \"%s\"%s\n", request_.kind, request_.name.GetText(),
               request_.resume ? ", resume a saved game" : "");
}

void CampaignPlayStates::HandOverLoaderOptions() {
  LoaderHandOver handOver;
  vrk::String why;
  if (!ParseLoaderHandOver(handOver, why)) RefuseStartRequest(why);
  SaveManager* saves = SaveManager::Get();
  if (saves == nullptr) return;
  ApplyLoaderHandOver(handOver, IntOptionSet("loadgame"), *saves);
  if (handOver.fromLoader)
    Log().Printf("Started by the loader: profile %d, slot %d\n", handOver.profile, handOver.slot);
  if (!handOver.options.IsEmpty()) ApplyOptionsText(handOver.options.CStr());
}

void CampaignPlayStates::ApplyOptionsText(const char* text) {
  vrk::String name;
  ProfileOptionRecord options;
  if (!ParseOptionsText(text, name, options)) {
    // The loader's options are a convenience: the game goes on with its own.
    vrk::ReportError("campaign: the options \"%s\" are malformed; the defaults stay\n", text);
    return;
  }
  GameOptions::LoadFromProfile(options);
  GameOptions::Apply();
  Log().Printf("The loader's options for \"%s\" applied\n", name.CStr());
}

void CampaignPlayStates::CreateFrontEnd() {
  if (frontEnd_ == nullptr) frontEnd_ = new FrontEndState();
}

void CampaignPlayStates::DestroyFrontEnd() {
  delete frontEnd_;  // unloads it
  frontEnd_ = nullptr;
}

void CampaignPlayStates::FirstStep(GameApplication& app) {
  StepPlayState(app);
  UpdateMapLoadStats();
}

void CampaignPlayStates::StartFlow(const FlowRequest& request) {
  playState_ = kStateFlowRunning;
  if (GameFlowManager* manager = GameFlowManager::Get()) manager->Start(request);
}

void CampaignPlayStates::StepPlayState(GameApplication& app) {
  bool fromStart = false;
  switch (playState_) {
    case kStateStartUp:
      fromStart = true;
      break;
    case kStateTitle:
      if (frontEnd_ != nullptr) frontEnd_->Unload();
      break;
    case kStatePromptToOpen:
    case kStatePromptOpen:
      fromStart = true;
      playState_ = kStateFlowRunning;
      if (SaveManager* saves = SaveManager::Get()) {
        if (!saves->IsSlotEmpty(saves->GetCurrentSlot())) {
          Log().Printf("The saved game of slot %d is restored\n", saves->GetCurrentSlot());
          saves->RestoreState();
          return;
        }
      }
      // A missing or empty slot starts at the first mission and map.
      request_.flow.flowMode = kStartFirst;
      request_.flow.missionMode = kStartFirst;
      break;
    case kStateFlowRunning:
      if (GameFlowManager* manager = GameFlowManager::Get()) manager->End();
      break;
    default:
      break;
  }
  if (playState_ == kStateStartUp) {
    // The next save or load entry scans the card again.
    if (SaveManager* saves = SaveManager::Get()) saves->SetProfilesCurrent(false);
    if (request_.resume) {
      resumePrompt_ = false;
      playState_ = kStatePromptToOpen;
      return;
    }
  }
  if (playState_ == kStateFlowRunning && UIEventRegistry::IsActive(kLoadRequestEvent)) {
    if (UIEventRegistry::GetActiveEvent() == kLoadRequestEvent) UIEventRegistry::PopTop();
    resumePrompt_ = true;
    playState_ = kStatePromptToOpen;
    return;
  }
  const bool fromLoader = IntOptionSet("fromloader");
  if (fromLoader && playState_ == kStateStartUp) {
    // No prompt is open: the next frame goes on to the restore.
    playState_ = kStatePromptOpen;
    return;
  }
  if (fromTitle_ && !fromStart) {
    // A game flow chosen at the title ended (or was quit): the title's own
    // request shows the title again.
    request_ = titleRequest_;
    fromTitle_ = false;
  }
  bool title = false;
  if (request_.kind == StartRequest::kGameFlow && (fromStart || !fromLoader)) {
    vrk::RefPtr<GameFlow> flow = FindGameFlow(request_.flow.flowName);
    title = flow.Get() != nullptr && flow->hasFrontEnd;
  }
  if (title || !fromStart) {
    if (fromLoader) {
      Log().Printf("The game flow is over: back to the loader\n");
      RelaunchLoaderProgram();
      app.Quit();
      playState_ = kStateLeave;
    } else if (title) {
      playState_ = kStateTitle;
      if (frontEnd_ != nullptr && !frontEnd_->Load(request_.flow)) {
        // A title that cannot show would leave the screen black for good.
        vrk::ReportError("campaign: the title of \"%s\" cannot be shown; the run ends\n",
                         request_.flow.flowName.GetText());
        app.Quit();
        playState_ = kStateLeave;
        return;
      }
      if (IsOptionBSet()) {
        // A load check of the title and the game flow, then the program quits.
        if (frontEnd_ != nullptr) frontEnd_->Unload();
        StartFlow(request_.flow);
        if (GameFlowManager* manager = GameFlowManager::Get()) manager->End();
        playState_ = kStateLeave;
      }
    } else {
      StartFlow(request_.flow);
    }
  } else {
    StartFlow(request_.flow);
  }
  UpdateMapLoadStats();
}

void CampaignPlayStates::RunFrame(GameApplication& app, float dt, bool flowStep) {
  app.RunGameLevelStep();
  app.Update(dt);
  if (flowStep && playState_ == kStateFlowRunning) {
    if (GameFlowManager* manager = GameFlowManager::Get()) manager->Update(dt);
  }
  if (GetRenderDevice() != nullptr) app.Render(dt);
}

void CampaignPlayStates::Tick(GameApplication& app, float dt) {
  switch (playState_) {
    case kStatePromptToOpen:
      UIEventRegistry::Dispatch(resumePrompt_ ? kInGameLoadEvent : kStartupLoadEvent);
      playState_ = kStatePromptOpen;
      return;
    case kStatePromptOpen:
      // Either load goes on to the restore only once it has read the card.
      if (!UIEventRegistry::IsActive(kStartupLoadEvent) && !UIEventRegistry::IsActive(kInGameLoadEvent)) {
        StepPlayState(app);
        return;
      }
      RunFrame(app, dt, false);
      return;
    case kStateTitle:
    case kStateFlowRunning:
      break;
    default:
      return;
  }
  RunFrame(app, dt, true);
  if (playState_ == kStateTitle && UIEventRegistry::IsActive(kLoadRequestEvent)) {
    // The load screen of the title chose a saved game: it is read and
    // restored as one chosen in the game.
    if (frontEnd_ != nullptr) frontEnd_->Unload();
    if (HUDManager* hud = HUDManager::Get()) hud->Reset();
    if (UIEventRegistry::GetActiveEvent() == kLoadRequestEvent) UIEventRegistry::PopTop();
    Log().Printf("A saved game is loaded from the title\n");
    resumePrompt_ = true;
    playState_ = kStatePromptToOpen;
    return;
  }
  if (playState_ == kStateTitle) {
    vrk::Symbol flow, mission, map;
    if (frontEnd_ == nullptr || !frontEnd_->HasChoice()) return;
    frontEnd_->GetChoice(flow, mission, map);
    frontEnd_->Unload();
    titleRequest_ = request_;
    fromTitle_ = true;
    request_.kind = StartRequest::kRegion;
    request_.name = map;
    request_.flow = FlowRequest{flow, kStartNamed, mission, kStartNamed, map};
    StartFlow(request_.flow);
  }
  if (playState_ != kStateFlowRunning) return;
  if (SaveManager* saves = SaveManager::Get()) saves->RunPendingOp();
  GameFlowManager* manager = GameFlowManager::Get();
  if (manager != nullptr && manager->Step(dt)) {
    if (!manager->GetLoadFailure().IsEmpty()) {
      // Damaged or missing data: the game flow cannot go on, and starting it
      // again would meet the same fault.
      vrk::ReportError("campaign: \"%s\" cannot be loaded; the game flow stops\n",
                       manager->GetLoadFailure().GetText());
      manager->End();
      playState_ = kStateLeave;
      return;
    }
    Log().Printf("End of the game flow\n");
    StepPlayState(app);
  }
  if (playState_ == kStateFlowRunning && UIEventRegistry::IsActive(kLoadRequestEvent)) {
    if (HUDManager* hud = HUDManager::Get()) {
      hud->Reset();
      hud->Update(0.001f);
      hud->SwitchToScreen(vrk::Symbol(), nullptr);
    }
    StepPlayState(app);
  }
  UpdateMapLoadStats();
}

void CampaignPlayStates::HandBackToLoader() {
  Log().Printf("The saved game cannot be resumed: back to the loader\n");
  RelaunchLoaderProgram();
  if (GameApplication* app = GetGameApplication()) app->Quit();
  if (s_playStates != nullptr) s_playStates->playState_ = kStateLeave;
}

void CampaignPlayStates::WaitForDiscBeforeExec(GameApplication& app) {
  PS2System* system = GetPS2System();
  if (system == nullptr || !system->IsExecPending()) return;
  UIEventRegistry::ClearAll();
  while (UIDialogs::IsDialogActive()) UIDialogs::CloseDialog();
  vrk::Symbol message;
  while (app.GetDiscRemovedMessage(message)) {
    UIDialogs::SetMessageText(vrk::UTF8String(ExpandTextEscapes(LookupUIText(message.GetText()))));
    UIDialogs::ShowDialog(UIDialogs::kDialogOk);
    if (HUDManager* hud = HUDManager::Get()) hud->FadeScreenTo(HUDFader::Unpack(UIDialogs::kMessageFadeColour), 0.0f);
    FrameStepper stepper;
    float dt = stepper.Start();
    do {
      app.Update(dt);
      if (GetRenderDevice() != nullptr) app.Render(dt);
      dt = stepper.Next();
    } while (UIDialogs::IsDialogActive() || UIEventRegistry::GetActiveEvent() != 0);
  }
}

float GetIdleTimeout() {
  if (s_playStates == nullptr || s_playStates->GetPlayState() != kStateFlowRunning ||
      s_playStates->GetStartRequest().kind != StartRequest::kGameFlow)
    return 0.0f;
  GameFlowManager* manager = GameFlowManager::Get();
  GlobalState* global = manager != nullptr ? manager->GetGlobalState() : nullptr;
  return global != nullptr ? global->GetGameFlow()->idleTimeout : 0.0f;
}

const uint32_t* GetMapLoadStats() { return s_mapLoadStats; }

void UpdateMapLoadStats() {
  MapState* map = GetCurrentMap();
  for (int32_t i = 0; i < MapState::kCounterCount; ++i) s_mapLoadStats[i] = map != nullptr ? map->GetMemoryUsed(i) : 0;
}

}  // namespace sp
