#include "sp/ui/FrontEndScreens.h"

#include "app/GameApplication.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CineData.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "game/cinematics/LevelCinematics.h"
#include "platform/ControllerManager.h"
#include "render/screen/FullScreenEffect.h"
#include "sp/app/CampaignPlayStates.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/ui/FrontEnd.h"
#include "sp/ui/ScreenParts.h"
#include "ui/HUDManager.h"
#include "ui/UIMenu.h"
#include "world/regions/Region.h"

namespace sp {

namespace {

constexpr uint8_t kAnyButtonPriority = 150;
constexpr int32_t kPadButtons = 16;

const vrk::Symbol& MarketingType() {
  static const vrk::Symbol name("femarkettingscreen");
  return name;
}
const vrk::Symbol& StartType() {
  static const vrk::Symbol name("festartscreen");
  return name;
}
const vrk::Symbol& MainType() {
  static const vrk::Symbol name("femainscreen");
  return name;
}

template <class Screen>
UIElement* Make(void*, void*, const UIRecord& record) {
  return new Screen(record);
}

// The title map's cinematic of that name; null when there is none.
vrk::Cinematic* FindTitleCinematic(const char* name) {
  if (*name == '\0' || IsOptionBSet()) return nullptr;
  CampaignPlayStates* states = GetCampaignPlayStates();
  FrontEndState* frontEnd = states != nullptr ? states->GetFrontEnd() : nullptr;
  vrk::Region* region = frontEnd != nullptr ? frontEnd->GetFirstRegion() : nullptr;
  vrk::CinematicData* data = game::FindLevelCinematic(vrk::Symbol(name), region);
  return data != nullptr ? data->GetCinematic() : nullptr;
}

void StopCinematics() {
  if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer()) player->StopAll();
}

}  // namespace

int RegisterFrontEndScreenTypes() {
  int n = HUDManager::AddHUDType(MarketingType(), &Make<FEMarkettingScreen>) ? 1 : 0;
  n += HUDManager::AddHUDType(StartType(), &Make<FEStartScreen>) ? 1 : 0;
  n += HUDManager::AddHUDType(MainType(), &Make<FEMainScreen>) ? 1 : 0;
  return n;
}

InputMap* CreateAnyButtonMap(uint8_t priority) {
  if (GetControllerManager() == nullptr) return nullptr;
  auto* map = new (InputMap::kCategory) InputMap(priority);
  for (int32_t id = 0; id < kPadButtons; ++id) map->MapControl(id, id, InputMap::kPlain, InputMap::kNoModifier);
  return map;
}

bool AnyButtonPressed(const InputMap& map) {
  for (int32_t id = 0; id < kPadButtons; ++id)
    if (map.WasPressed(id)) return true;
  return false;
}

// ---- the marketing pages ----

FEMarkettingScreen::FEMarkettingScreen(const UIRecord& settings)
    : settings_(settings), anyButton_(CreateAnyButtonMap(kAnyButtonPriority)) {}

FEMarkettingScreen::~FEMarkettingScreen() {
  delete anyButton_;
  for (UIElement* page : pages_) delete page;
}

const vrk::Symbol* FEMarkettingScreen::GetTypeSymbol() const { return &MarketingType(); }

bool FEMarkettingScreen::Load(UIPackage*) {
  UIPackage* package = ScreenPackage(settings_, 8, "femarkettingscreen");
  if (package == nullptr) return false;
  SetPackage(package);
  int32_t count = 0;
  UIRecord first;
  if (!settings_.Int(16, count) || count < 0 || !settings_.Array(12, static_cast<uint32_t>(count), kPageSize, first)) {
    vrk::ReportError("femarkettingscreen: the pages do not fit the record\n");
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    UIElement* page =
        MakeWidget("uiitemlist", first.Element(static_cast<uint32_t>(i), kPageSize), package, "femarkettingscreen");
    if (page == nullptr) return false;
    pages_.Add(page);
  }
  UIElement* frame = MakeWidget("uiitemlist", settings_.Element(48, 1), package, "femarkettingscreen");
  if (frame == nullptr) return false;
  AddChild(frame, true);
  return true;
}

void FEMarkettingScreen::Activate(bool resumed) {
  UIContainer::Activate(resumed);
  pageIndex_ = 0;
  pageTimer_ = RecordFloat(settings_, 20);
  if (!pages_.IsEmpty()) pages_[0]->Activate(false);
  if (anyButton_ != nullptr) anyButton_->Activate(0);
}

void FEMarkettingScreen::Deactivate(bool removed) {
  if (anyButton_ != nullptr) anyButton_->Deactivate();
  if (pageIndex_ < pages_.GetCount()) pages_[pageIndex_]->Deactivate(removed);
  UIContainer::Deactivate(removed);
}

void FEMarkettingScreen::Update(float seconds) {
  UIContainer::Update(seconds);
  if (pageIndex_ < pages_.GetCount()) pages_[pageIndex_]->Update(seconds);
  if (FrontEnd::IsTransitionBusy()) return;
  pageTimer_ -= seconds;
  bool leave = anyButton_ != nullptr && AnyButtonPressed(*anyButton_);
  if (pageTimer_ <= 0.0f) {
    pageTimer_ = RecordFloat(settings_, 20);
    if (pageIndex_ + 1 < pages_.GetCount()) {
      pages_[pageIndex_]->Deactivate(false);
      ++pageIndex_;
      pages_[pageIndex_]->Activate(false);
    } else {
      leave = true;
    }
  }
  if (leave)
    FrontEnd::RequestScreen(StartType(), RecordColour(settings_, 32, vrk::Vector4(0, 0, 0, 1)),
                            RecordFloat(settings_, 28));
}

void FEMarkettingScreen::Draw() {
  UIContainer::Draw();
  if (pageIndex_ < pages_.GetCount()) pages_[pageIndex_]->Draw();
}

void FEMarkettingScreen::DrawOverlay() {
  UIContainer::DrawOverlay();
  if (pageIndex_ < pages_.GetCount()) pages_[pageIndex_]->DrawOverlay();
}

// ---- the start screen ----

FEStartScreen::FEStartScreen(const UIRecord& settings)
    : settings_(settings), anyButton_(CreateAnyButtonMap(kAnyButtonPriority)) {}

FEStartScreen::~FEStartScreen() { delete anyButton_; }

const vrk::Symbol* FEStartScreen::GetTypeSymbol() const { return &StartType(); }

bool FEStartScreen::Load(UIPackage*) {
  UIPackage* package = ScreenPackage(settings_, 184, "festartscreen");
  if (package == nullptr) return false;
  SetPackage(package);
  UIElement* frame = MakeWidget("uiitemlist", settings_.Element(212, 1), package, "festartscreen");
  if (frame == nullptr) return false;
  AddChild(frame, true);
  if (HUDManager* hud = HUDManager::Get()) hud->SetBackdrop(nullptr, 1.0f);
  return true;
}

void FEStartScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (cinematic_ == nullptr) {
    cinematic_ = FindTitleCinematic(RecordText(settings_, 180));
    if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer(); cinematic_ != nullptr && player != nullptr)
      player->StartLooping(cinematic_, vrk::Matrix::kIdentity, false);
  }
  if (IsActive() && anyButton_ != nullptr) anyButton_->Activate(0);
}

void FEStartScreen::Deactivate(bool removed) {
  if (anyButton_ != nullptr) anyButton_->Deactivate();
  if (cinematic_ != nullptr) {
    StopCinematics();
    cinematic_ = nullptr;
  }
  UIScreen::Deactivate(removed);
}

void FEStartScreen::Update(float seconds) {
  UIScreen::Update(seconds);
  if (!IsActive() || FrontEnd::IsTransitionBusy()) return;
  if (anyButton_ != nullptr && AnyButtonPressed(*anyButton_)) {
    Exit(true);
    FrontEnd::RequestScreen(MainType(), RecordColour(settings_, 196, vrk::Vector4(0, 0, 0, 1)),
                            RecordFloat(settings_, 192));
  }
}

// ---- the main menu ----

FEMainScreen::FEMainScreen(const UIRecord& settings) : settings_(settings) {}

FEMainScreen::~FEMainScreen() = default;

const vrk::Symbol* FEMainScreen::GetTypeSymbol() const { return &MainType(); }

bool FEMainScreen::Load(UIPackage*) {
  UIPackage* package = ScreenPackage(settings_, 352, "femainscreen");
  if (package == nullptr) return false;
  SetPackage(package);
  UIElement* menu = MakeWidget("uimenu", settings_.Element(464, 1), package, "femainscreen");
  if (menu == nullptr) return false;
  menu_ = static_cast<UIMenu*>(menu);
  AddChild(menu_, true);
  UIElement* frame = MakeWidget("uiitemlist", settings_.Element(720, 1), package, "femainscreen");
  if (frame == nullptr) return false;
  AddChild(frame, true);
  if (const char* effect = RecordText(settings_, 348); *effect != '\0') {
    backdrop_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    if (HUDManager* hud = HUDManager::Get(); hud != nullptr && backdrop_) hud->SetBackdrop(backdrop_.Get(), 1.0f);
  }
  return true;
}

void FEMainScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (cinematic_ == nullptr) {
    cinematic_ = FindTitleCinematic(RecordText(settings_, 344));
    if (vrk::CinematicPlayer* player = vrk::GetCinematicPlayer(); cinematic_ != nullptr && player != nullptr)
      player->StartBackground(cinematic_, vrk::Matrix::kIdentity);
  }
  if (IsActive() && menu_ != nullptr && !menu_->IsOpen()) menu_->Open();
  idleTimer_ = RecordFloat(settings_, 356);
}

void FEMainScreen::Deactivate(bool removed) {
  // The controls screen opened from the menu keeps the cinematic running.
  if (cinematic_ != nullptr && !FrontEnd::IsKeepingMainCinematic()) {
    StopCinematics();
    cinematic_ = nullptr;
  }
  if (menu_ != nullptr && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Deactivate(removed);
}

void FEMainScreen::Update(float seconds) {
  const bool hadFocus = menuSeenOpen_ || (menu_ != nullptr && menu_->IsOpen());
  UIScreen::Update(seconds);
  menuSeenOpen_ = menu_ != nullptr && menu_->IsOpen();
  if (!IsActive() || FrontEnd::IsTransitionBusy()) return;
  if (hadFocus && !menuSeenOpen_) {
    Exit(true);
    FrontEnd::RequestScreen(StartType(), RecordColour(settings_, 368, vrk::Vector4(0, 0, 0, 1)),
                            RecordFloat(settings_, 364));
    return;
  }
  if (const ControllerManager* manager = GetControllerManager()) {
    for (int b = 0; b < ControllerDevice::kNumButtons; ++b)
      if (manager->IsButtonHeld(b)) {
        idleTimer_ = RecordFloat(settings_, 356);
        break;
      }
  }
  idleTimer_ -= seconds;
  if (idleTimer_ <= 0.0f)
    FrontEnd::RequestScreenAdvancingMovie(StartType(), RecordColour(settings_, 408, vrk::Vector4(0, 0, 0, 1)),
                                          RecordFloat(settings_, 404));
}

}  // namespace sp
