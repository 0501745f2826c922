#include "sp/ui/CampaignHUD.h"

#include "app/GameInput.h"
#include "foundation/DebugOutput.h"
#include "game/core/GameTuneRecords.h"
#include "platform/ControllerManager.h"
#include "platform/WorldGate.h"
#include "sp/ui/CreditScreen.h"
#include "sp/ui/FrontEnd.h"
#include "sp/ui/FrontEndScreens.h"
#include "sp/ui/PauseScreen.h"
#include "ui/HUDManager.h"
#include "ui/UIDialogScreens.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIElement.h"
#include "world/services/WorldState.h"

namespace sp {

namespace {

constexpr uint32_t kPackages[] = {kPauseBlock, kObjectivesBlock, kSaveScreenBlock, kLoadScreenBlock};
constexpr InGameScreenSetDesc kSet{"ingamescreens", kInGameScreensSize, "ui/savegame", "ui/level", kPackages, 4};

struct ModeState {
  int32_t mode = CampaignHUD::kGameMode;
  int32_t request = CampaignHUD::kNoRequest;
  PauseInputMap* pauseMap = nullptr;
};

ModeState& State() {
  static ModeState state;
  return state;
}

const vrk::Symbol& PauseType() {
  static const vrk::Symbol name("hudpause");
  return name;
}

bool IsType(const UIElement* screen, const vrk::Symbol& type) {
  const vrk::Symbol* own = screen != nullptr ? screen->GetTypeSymbol() : nullptr;
  return own != nullptr && *own == type;
}

// Built once the controller manager is there; its logical 0 is the layout's
// pause button.
PauseInputMap* PauseMap() {
  ModeState& s = State();
  if (s.pauseMap == nullptr && GetControllerManager() != nullptr) {
    s.pauseMap = new (InputMap::kCategory) PauseInputMap(ControllerConfig::GetStickLayout());
    s.pauseMap->Activate(0);
  }
  return s.pauseMap;
}

bool PausePressed() {
  const PauseInputMap* map = PauseMap();
  return map != nullptr && map->WasPressed(0);
}

// Whether the pause menu is anywhere on the HUD's stack.
bool PauseMenuOnStack(const HUDManager& hud) {
  for (int32_t i = 0; i < hud.GetScreenCount(); ++i)
    if (IsType(hud.GetScreen(i), PauseType())) return true;
  return false;
}

void EnterMenu() {
  vrk::SetWorldStateFlags(CampaignHUD::kWorldFrozen);
  if (!InGameScreens::PushScreen(PauseType())) vrk::ReportError("campaign: the pause menu cannot be shown\n");
  vrk::GetDebugStream().Printf("pause menu opened\n");
}

void LeaveMenu() {
  // The in-game screens above the pause menu go with it.
  while (InGameScreens::GetPushedCount() > 0) {
    const bool pause = IsType(InGameScreens::GetTopScreen(), PauseType());
    InGameScreens::PopScreen();
    if (pause) break;
  }
  vrk::ClearWorldStateFlags(CampaignHUD::kWorldFrozen);
  vrk::GetDebugStream().Printf("pause menu closed\n");
}

// 500: the pause request, taken at the next mode step.
class PauseRequestHandler : public UICallback {
 public:
  PauseRequestHandler() : UICallback(kPauseRequestEvent) {}
  static UICallback* Make() { return new PauseRequestHandler(); }
  bool Begin() override {
    CampaignHUD::RequestPause();
    return true;
  }
  bool Update() override { return true; }
};

// 504: the objectives panel goes on top at the next update.
class ObjectivesRequestHandler : public UICallback {
 public:
  ObjectivesRequestHandler() : UICallback(kObjectivesRequestEvent) {}
  static UICallback* Make() { return new ObjectivesRequestHandler(); }
  bool Begin() override { return false; }
  bool Update() override {
    if (!InGameScreens::PushScreen(vrk::Symbol("igobjectivesscreen")))
      vrk::ReportError("campaign: the objectives panel cannot be shown\n");
    return true;
  }
};

// 506: closes the pause menu; nothing while none is open.
class HUDCloseRequestHandler : public UICallback {
 public:
  HUDCloseRequestHandler() : UICallback(kHUDCloseRequestEvent) {}
  static UICallback* Make() { return new HUDCloseRequestHandler(); }
  bool Begin() override { return false; }
  bool Update() override {
    if (CampaignHUD::GetMode() == CampaignHUD::kMenuMode) CampaignHUD::RequestClose();
    return true;
  }
};

}  // namespace

void RegisterInGameScreenEvents() {
  if (UIEventRegistry::Get() == nullptr) return;
  UIEventRegistry::Register(kPauseRequestEvent, &PauseRequestHandler::Make);
  UIEventRegistry::Register(kObjectivesRequestEvent, &ObjectivesRequestHandler::Make);
  UIEventRegistry::Register(kHUDCloseRequestEvent, &HUDCloseRequestHandler::Make);
}

void InstallDialogWorldPause() { okDialog::SetPausesWorld(true); }

const InGameScreenSetDesc* CampaignInGameScreens() { return &kSet; }

int RegisterCampaignHUDTypes() {
  return RegisterPauseScreenTypes() + RegisterFrontEndScreenTypes() + RegisterCreditScreenTypes() +
         RegisterSaveLoadScreenTypes();
}

void CampaignHUD::Step(float dt) {
  FrontEnd::Update(dt);
  HUDManager* hud = HUDManager::Get();
  ModeState& s = State();
  if (hud == nullptr || !hud->IsEnabled()) return;
  const bool pressed = PausePressed();
  int32_t next = s.mode;
  if (s.mode == kGameMode) {
    const GameInput* input = GameInput::Get();
    const bool controlling = input != nullptr && input->GetMode() != GameInput::kModeNone;
    const bool wanted = s.request == kPauseRequest || (pressed && controlling);
    if (wanted && !hud->IsLoadingMode() && !FrontEnd::IsActive() && !vrk::IsWorldGateBitSet(0)) next = kMenuMode;
  } else if (s.request == kCloseRequest || !PauseMenuOnStack(*hud)) {
    // Closed, or taken off the stack another way (the resume event): the
    // world must not stay frozen.
    next = kGameMode;
  } else if (pressed) {
    // A screen opened over the pause menu (a save screen) keeps it open.
    UIElement* top = InGameScreens::GetTopScreen();
    if (!PauseMenuOnStack(*hud) || IsType(top, PauseType())) next = kGameMode;
  }
  s.request = kNoRequest;
  if (next == s.mode) return;
  s.mode = next;
  if (next == kMenuMode)
    EnterMenu();
  else
    LeaveMenu();
}

void CampaignHUD::RequestPause() { State().request = kPauseRequest; }
void CampaignHUD::RequestClose() { State().request = kCloseRequest; }
int32_t CampaignHUD::GetMode() { return State().mode; }

void CampaignHUD::Shutdown() {
  ModeState& s = State();
  if (s.mode == kMenuMode) vrk::ClearWorldStateFlags(kWorldFrozen);
  delete s.pauseMap;
  s = ModeState();
}

}  // namespace sp
