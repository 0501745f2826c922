#include "mp/ui/MPEndOfMatchScreen.h"

#include <cstring>
#include <string>

#include "foundation/DebugOutput.h"
#include "game/menus/ScreenSets.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionDescription.h"
#include "mp/MPGame.h"
#include "mp/Network.h"
#include "mp/SessionAttributes.h"
#include "mp/ui/MPPlayerLists.h"
#include "mp/ui/ScreenArt.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ScoreRules.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIStaticText.h"

namespace {

constexpr uint32_t kTeamValues[2] = {700, 701};
constexpr uint32_t kGameTypeEntry = 501;

bool InSession() {
  const Network* network = Network::Get();
  return network != nullptr && network->InSession();
}

const vrk::Symbol& TypeSymbol() {
  static const vrk::Symbol type(MPEndOfMatchScreen::kTypeName);
  return type;
}

// The static text keys, made once.
const vrk::Symbol& Key(int32_t which) {
  static const vrk::Symbol keys[3] = {vrk::Symbol("wins"), vrk::Symbol("team1_wins"), vrk::Symbol("team2_wins")};
  return keys[which];
}

// The running match's session name ("" without one).
vrk::String SessionName() {
  Kit::Session* session = InSession() ? Kit::Session::GetInstance() : nullptr;
  if (session == nullptr) return vrk::String("");
  // The session's description with the name the session object carries.
  Kit::SessionDescription description;
  session->m_dsSessionDiscoveryDescription.CopyTo(description);
  const char* name = session->m_dsSessionInfo.m_szSessionName;
  description.SetSessionName(std::string(name, strnlen(name, sizeof session->m_dsSessionInfo.m_szSessionName)).c_str());
  return GetSessionName(description);
}

}  // namespace

MPEndOfMatchScreen::MPEndOfMatchScreen(const UIRecord& content) : record_(content.Element(1, kRecordAt)) {}

MPEndOfMatchScreen::~MPEndOfMatchScreen() {
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id : kTeamValues) store->RemoveValue(id);
    store->RemoveValue(kGameTypeEntry);
  }
  if (HUDManager* hud = HUDManager::Get()) hud->SetBackdrop(nullptr, 1.0f);
}

UIElement* MPEndOfMatchScreen::Make(void*, void*, const UIRecord& content) { return new MPEndOfMatchScreen(content); }

const vrk::Symbol* MPEndOfMatchScreen::GetTypeSymbol() const { return &TypeSymbol(); }

bool MPEndOfMatchScreen::MakeHeld(uint32_t offset, const char* type, UIElement*& out) {
  out = HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, record_.Element(1, offset));
  if (out == nullptr) return false;
  AddChild(out, true);
  if (out->Load(art_.Get())) return true;
  vrk::ReportError("MPEndOfMatchScreen : the \"%s\" at %u does not load\n", type, static_cast<unsigned>(offset));
  return false;
}

UIElement* MPEndOfMatchScreen::FrameItem(const char* name) const {
  return frame_ != nullptr ? frame_->FindChild(name, true) : nullptr;
}

vrk::UTF8String MPEndOfMatchScreen::FormatWinner(const vrk::UTF8String& format, const vrk::UTF8String& name) {
  // The format is the disc's text: it is not handed to printf.
  const std::string text(format.CStr() != nullptr ? format.CStr() : "");
  const size_t at = text.find("%s");
  if (at == std::string::npos) return format;
  std::string out = text.substr(0, at);
  out += name.CStr() != nullptr ? name.CStr() : "";
  out += text.substr(at + 2);
  return vrk::UTF8String(out.c_str());
}

void MPEndOfMatchScreen::NameWinner() {
  if (!InSession()) return;
  vrk::UTF8String name;
  MPGame::GetPersonaNameAndClan(name, MPGame::GetRoundWinner());
  if (name.Count() == 0) return;  // no winner, or the winner has gone
  if (auto* text = static_cast<UIStaticTextItem*>(FrameItem("match_winner_text")))
    text->SetText(FormatWinner(InGameScreens::LookupText(Key(0)), name));
}

void MPEndOfMatchScreen::NameWinnerTeam() {
  const int32_t winner = MPGame::GetRoundWinnerTeam();
  if (winner == -1) return;
  if (UIElement* text = FrameItem("match_winner_text")) text->SetTextId(Key(winner != 0 ? 2 : 1));
}

bool MPEndOfMatchScreen::AddTotals() {
  totals_ = new MPTeamTotalsList(record_.Element(1, 400), gameType_);
  AddChild(totals_, true);
  if (totals_->Load(art_.Get())) return true;
  vrk::ReportError("MPEndOfMatchScreen : the team totals do not load\n");
  return false;
}

bool MPEndOfMatchScreen::Load(UIPackage*) {
  if (record_.GetRemaining() < kRecordSize) {
    vrk::ReportError("MPEndOfMatchScreen : the screen's record lies outside the in-game screens' block\n");
    return false;
  }
  joined_ = InSession();
  gameType_ = 0;
  if (joined_) MPGame::GetGameType(gameType_);
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id : kTeamValues) store->SetValue(id, new UIIntValue(0));
    store->SetValue(kGameTypeEntry, new UIIntValue(gameType_));
  }
  art_ = LoadScreenArt("MPEndOfMatchScreen", record_);
  if (!art_) return false;
  SetPackage(art_.Get());
  UIElement* menu = nullptr;
  UIElement* frame = nullptr;
  if (!MakeHeld(12, "uimenu", menu) || !MakeHeld(268, "uiitemlist", frame)) return false;
  menu_ = static_cast<UIMenu*>(menu);
  frame_ = static_cast<UIContainer*>(frame);
  if (auto* name = static_cast<UIStaticTextItem*>(FrameItem("match_name_text"))) name->SetRawText(SessionName().CStr());
  frame_->LoadValue();
  const auto hide = [this](const char* item) {
    if (UIElement* e = FrameItem(item)) e->SetFlag(kHidden, true);
  };
  switch (gameType_) {
    case ddl::kTypeDM:
    case ddl::kTypeHNT:
      NameWinner();
      hide("match_center_text");
      hide("match_team1_score");
      hide("match_team2_score");
      break;
    case ddl::kTypeAT:
    case ddl::kTypeTAT:
      if (joined_) {
        NameWinnerTeam();
        hide("match_center_text");
        if (!AddTotals()) return false;
      }
      break;
    default:
      MPGame::PublishTeamScores();
      frame_->LoadValue();  // the scores just published
      if (joined_) {
        NameWinnerTeam();
        if (!AddTotals()) return false;
      }
      break;
  }
  panel_ = new MPTeamListPanel(record_.Element(1, 1064));
  AddChild(panel_, true);
  if (!panel_->Load(art_.Get())) {
    vrk::ReportError("MPEndOfMatchScreen : the team lists do not load\n");
    return false;
  }
  UIElement* decoration = nullptr;
  if (!MakeHeld(1216, "uiitemlist", decoration)) return false;
  const char* effect = nullptr;
  float strength = 1.0f;
  if (record_.String(4, effect) && effect != nullptr && effect[0] != '\0' && record_.Float(8, strength)) {
    effect_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    if (HUDManager* hud = HUDManager::Get(); hud != nullptr && effect_) hud->SetBackdrop(effect_.Get(), strength);
  }
  return true;
}

void MPEndOfMatchScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (IsActive() && menu_ != nullptr && !menu_->IsOpen()) menu_->Open();
  menuOpen_ = menu_ != nullptr && menu_->IsOpen();
  menuOpened_ = menuOpened_ || menuOpen_;
}

void MPEndOfMatchScreen::Deactivate(bool removed) {
  if (menu_ != nullptr && menu_->IsOpen()) menu_->Close(false);
  UIScreen::Deactivate(removed);
}

void MPEndOfMatchScreen::Update(float dt) {
  // The menu's state as the last frame left it: a menu closed since (by
  // its own input, or by a handler between frames) ends the screen.
  const bool wasOpen = menuOpen_;
  UIScreen::Update(dt);
  MPGame::PublishTeamScores();
  if (GetState() == kActive && !menuOpened_ && menu_ != nullptr && !menu_->IsOpen()) {
    // A screen that entered with an animation opens its menu once active.
    menu_->Open();
    menuOpened_ = true;
    menuOpen_ = true;
    return;
  }
  const bool open = menu_ != nullptr && menu_->IsOpen();
  if (GetState() == kActive) {
    menuOpen_ = open;
    if (wasOpen && !open) Exit(true);
  } else if (GetState() == kExited) {
    InGameScreens::PopScreen();
  }
}
