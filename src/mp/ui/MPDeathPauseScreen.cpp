#include "mp/ui/MPDeathPauseScreen.h"

#include <cstring>
#include <string>

#include "foundation/DebugOutput.h"
#include "game/menus/ScreenSets.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Session/Session.h"
#include "kit/Session/SessionDescription.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "mp/SessionAttributes.h"
#include "mp/VOIPController.h"
#include "mp/ui/MPPlayerLists.h"
#include "mp/ui/ScreenArt.h"
#include "net/ddl/GameDDL.h"
#include "render/screen/FullScreenEffect.h"
#include "ui/HUDElements.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIEventRegistry.h"
#include "ui/UIStaticText.h"

namespace {

constexpr uint32_t kZeroEntries[] = {700, 701, 704, 705};
constexpr uint32_t kGameTypeEntry = 501;
constexpr uint32_t kPanelAt = 2492;
constexpr uint32_t kManageListAt = 1284;
constexpr const char* kLoadoutGroupType = "hudmploadoutgroup";
constexpr int32_t kEvents[] = {MPDeathPauseScreen::kResume,       MPDeathPauseScreen::kOpenTeamMenu,
                               MPDeathPauseScreen::kFriendRequest, MPDeathPauseScreen::kCommitTeamMenu,
                               MPDeathPauseScreen::kMute,          MPDeathPauseScreen::kOpenPanel,
                               MPDeathPauseScreen::kClosePanel};
// The team panel's child id, which its replacement takes over.
constexpr uint32_t kPanelChildId = 0x4D50504C;  // "MPPL"
constexpr uint32_t kManageListChildId = 0x4D504D4C;  // "MPML"

bool InSession() {
  const Network* network = Network::Get();
  return network != nullptr && network->InSession();
}

bool IsLAN() {
  const Network* network = Network::Get();
  return network == nullptr || network->GetMode() == Network::kModeLAN;
}

const vrk::Symbol& TypeSymbol() {
  static const vrk::Symbol type(MPDeathPauseScreen::kTypeName);
  return type;
}

float RoundTimeLeft() { return MPGame::GetRoundTimeLeft(); }

// The running match's session name ("" without one).
vrk::String SessionName() {
  Kit::Session* session = InSession() ? Kit::Session::GetInstance() : nullptr;
  if (session == nullptr) return vrk::String("");
  Kit::SessionDescription description;
  session->m_dsSessionDiscoveryDescription.CopyTo(description);
  const char* name = session->m_dsSessionInfo.m_szSessionName;
  description.SetSessionName(std::string(name, strnlen(name, sizeof session->m_dsSessionInfo.m_szSessionName)).c_str());
  return GetSessionName(description);
}

// The hunter token holder's display name; empty without a holder here.
vrk::UTF8String TokenHolderName() {
  const Kit::DOHandle holder = NetObjectManager::GetHunterTokenCarrierPersona();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (holder.IsNull() || store == nullptr || !InSession()) return vrk::UTF8String();
  const auto* persona = dynamic_cast<const DOPersona*>(store->Find(holder));
  if (persona == nullptr || persona->ds_description.m_userName.CStr()[0] == '\0') return vrk::UTF8String();
  return persona->GetDisplayName();
}

// One event's handler: acts on the screen when it is on top, and is done.
template <int32_t kId>
class ScreenEventHandler : public UICallback {
 public:
  ScreenEventHandler() : UICallback(kId) {}
  static UICallback* Make() { return new ScreenEventHandler(); }
  bool Begin() override {
    if (MPDeathPauseScreen* screen = MPDeathPauseScreen::GetTop()) Act(*screen);
    return true;
  }
  bool Update() override { return true; }

 private:
  static void Act(MPDeathPauseScreen& screen) {
    switch (kId) {
      case MPDeathPauseScreen::kResume: screen.Resume(); break;
      case MPDeathPauseScreen::kOpenTeamMenu: screen.OpenTeamMenu(); break;
      case MPDeathPauseScreen::kCommitTeamMenu: screen.CommitTeamMenu(); break;
      case MPDeathPauseScreen::kOpenPanel: screen.OpenPanel(); break;
      case MPDeathPauseScreen::kClosePanel: screen.ClosePanel(); break;
      default: screen.SetManagementAction(kId); break;
    }
  }
};

UIEventRegistry::Factory HandlerFactory(int32_t id) {
  switch (id) {
    case MPDeathPauseScreen::kResume: return &ScreenEventHandler<MPDeathPauseScreen::kResume>::Make;
    case MPDeathPauseScreen::kOpenTeamMenu: return &ScreenEventHandler<MPDeathPauseScreen::kOpenTeamMenu>::Make;
    case MPDeathPauseScreen::kFriendRequest: return &ScreenEventHandler<MPDeathPauseScreen::kFriendRequest>::Make;
    case MPDeathPauseScreen::kCommitTeamMenu: return &ScreenEventHandler<MPDeathPauseScreen::kCommitTeamMenu>::Make;
    case MPDeathPauseScreen::kMute: return &ScreenEventHandler<MPDeathPauseScreen::kMute>::Make;
    case MPDeathPauseScreen::kOpenPanel: return &ScreenEventHandler<MPDeathPauseScreen::kOpenPanel>::Make;
    default: return &ScreenEventHandler<MPDeathPauseScreen::kClosePanel>::Make;
  }
}

void Shown(UIElement* e, bool shown) {
  if (e != nullptr) e->SetFlag(UIElement::kHidden, !shown);
}

}  // namespace

MPDeathPauseScreen::MPDeathPauseScreen(const UIRecord& content) : record_(content.Element(1, kRecordAt)) {}

MPDeathPauseScreen::~MPDeathPauseScreen() {
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id : kZeroEntries) store->RemoveValue(id);
    store->RemoveValue(kGameTypeEntry);
  }
  MPGame::ClearLoadouts();
  if (eventsRegistered_)
    for (int32_t id : kEvents) UIEventRegistry::Unregister(id);
  if (HUDManager* hud = HUDManager::Get()) hud->SetBackdrop(nullptr, 1.0f);
  if (resumeRequested_)
    if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->RequestSpawn();
}

UIElement* MPDeathPauseScreen::Make(void*, void*, const UIRecord& content) { return new MPDeathPauseScreen(content); }

MPDeathPauseScreen* MPDeathPauseScreen::GetTop() {
  HUDManager* hud = HUDManager::Get();
  UIElement* top = hud != nullptr ? hud->GetTopScreen() : nullptr;
  const vrk::Symbol* type = top != nullptr ? top->GetTypeSymbol() : nullptr;
  return type != nullptr && *type == TypeSymbol() ? static_cast<MPDeathPauseScreen*>(top) : nullptr;
}

const vrk::Symbol* MPDeathPauseScreen::GetTypeSymbol() const { return &TypeSymbol(); }

bool MPDeathPauseScreen::MakeHeld(uint32_t offset, const char* type, void* a, UIElement*& out) {
  out = HUDManager::CreateHUDType(vrk::Symbol(type), a, nullptr, record_.Element(1, offset));
  if (out == nullptr) return false;
  AddChild(out, true);
  if (out->Load(art_.Get())) return true;
  vrk::ReportError("MPDeathPauseScreen : the \"%s\" at %u does not load\n", type, static_cast<unsigned>(offset));
  return false;
}

vrk::UTF8String MPDeathPauseScreen::FormatHolder(const vrk::UTF8String& format, const vrk::UTF8String& name) {
  // The format is the disc's text: it is not handed to printf. The line
  // holds 128 characters at most.
  const std::string text(format.CStr() != nullptr ? format.CStr() : "");
  const size_t at = text.find("%s");
  std::string out = at == std::string::npos
                        ? text
                        : text.substr(0, at) + (name.CStr() != nullptr ? name.CStr() : "") + text.substr(at + 2);
  vrk::UTF8String line(out.c_str());
  if (line.Count() > 128) line.Erase(128, line.Count() - 128);
  return line;
}

bool MPDeathPauseScreen::Load(UIPackage*) {
  if (record_.GetRemaining() < kRecordSize) {
    vrk::ReportError("MPDeathPauseScreen : the screen's record lies outside the in-game screens' block\n");
    return false;
  }
  art_ = LoadScreenArt("MPDeathPauseScreen", record_);
  if (!art_) return false;
  SetPackage(art_.Get());
  gameType_ = 0;
  if (InSession()) MPGame::GetGameType(gameType_);
  if (UIDataStore* store = UIDataStore::Get()) {
    for (uint32_t id : kZeroEntries) store->SetValue(id, new UIIntValue(0));
    store->SetValue(kGameTypeEntry, new UIIntValue(gameType_));
  }
  MPGame::PublishTeamScores();
  MPGame::PublishLoadouts();
  if (!LoadParts()) return false;
  ShapeForGameType();
  // The players' list stays open to the LAN too: its players have no
  // friend requests to make, but they talk, and muting one is done there.
  RegisterEvents();
  listTimer_ = kListRefreshSeconds;
  LobbyStep(0.0f);
  const char* effect = nullptr;
  float strength = 1.0f;
  if (record_.String(4, effect) && effect != nullptr && effect[0] != '\0' && record_.Float(8, strength)) {
    effect_ = vrk::RefPtr<vrk::FullScreenEffect>(vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(effect)));
    if (HUDManager* hud = HUDManager::Get(); hud != nullptr && effect_) hud->SetBackdrop(effect_.Get(), strength);
  }
  vrk::GetDebugStream().Printf("MPDeathPauseScreen: the screen shows\n");
  return true;
}

bool MPDeathPauseScreen::LoadParts() {
  if (!MakeHeldAs(12, "hudcountdowntimer", clock_, reinterpret_cast<void*>(&RoundTimeLeft)) ||
      !MakeHeldAs(236, "uimenu", mainMenu_) || !MakeHeldAs(508, "uimenu", matchMenu_))
    return false;
  if (auto* name = dynamic_cast<UIStaticTextItem*>(matchMenu_->FindChild("match_name_text", true)))
    name->SetRawText(SessionName().CStr());
  matchMenu_->LoadValue();
  panel_ = new MPTeamListPanel(record_.Element(1, kPanelAt));
  panel_->SetId(kPanelChildId);
  AddChild(panel_, true);
  if (!panel_->Load(art_.Get())) {
    vrk::ReportError("MPDeathPauseScreen : the team lists do not load\n");
    return false;
  }
  if (gameType_ == ddl::kTypeDM && !MakeHeldAs(764, "uiitemlist", frame_)) return false;
  if (gameType_ == ddl::kTypeHNT && !MakeHeldAs(896, "uiitemlist", frame_)) return false;
  if (!MakeHeldAs(1028, "uimenu", manageMenu_)) return false;
  Shown(manageMenu_, false);
  SetItemDisabled(manageMenu_, kHiddenItem, true);
  Shown(manageMenu_->FindItemById(kHiddenItem), false);
  if (!MakeHeldAs(2208, "uimenu", teamMenu_)) return false;
  teamMenu_->LoadValue();  // the choices the player already has
  CommitTeamMenu();
  // The loadout's preview, where the program has registered it (the
  // screen's own tests leave it out).
  const auto& types = HUDManager::GetHUDTypeTable();
  if (types.find(vrk::Symbol(kLoadoutGroupType)) != types.end() &&
      !MakeHeld(2464, kLoadoutGroupType, nullptr, loadout_))
    return false;
  UIElement* decoration = nullptr;
  return MakeHeld(2644, "uiitemlist", nullptr, decoration);
}

// dm and hnt have no teams to show or choose.
void MPDeathPauseScreen::ShapeForGameType() {
  if (gameType_ != ddl::kTypeDM && gameType_ != ddl::kTypeHNT) return;
  Shown(matchMenu_->GetItem(0), false);
  Shown(matchMenu_->GetItem(1), false);
  Shown(matchMenu_->FindChild("team_divider", true), false);
  if (auto* item = dynamic_cast<UIMenuItem*>(teamMenu_->GetItem(1)); item != nullptr && !item->HasFlag(kDisabled))
    item->Disable();
}

void MPDeathPauseScreen::RegisterEvents() {
  for (int32_t id : kEvents) UIEventRegistry::Register(id, HandlerFactory(id));
  eventsRegistered_ = true;
}

// Only an item whose disabled flag has to change is touched.
void MPDeathPauseScreen::SetItemDisabled(UIMenu* menu, uint32_t itemId, bool disabled) {
  UIElement* item = menu != nullptr ? menu->FindItemById(itemId) : nullptr;
  if (item != nullptr && item->HasFlag(kDisabled) != disabled) menu->SetItemEnabled(itemId, !disabled);
}

void MPDeathPauseScreen::Activate(bool resumed) {
  UIScreen::Activate(resumed);
  if (!IsActive()) return;
  if (mainMenu_ != nullptr && !mainMenu_->IsOpen()) mainMenu_->Open();
  if (panelOpen_) {
    RebuildManagementList();
    UpdateManagementItems();
  }
}

void MPDeathPauseScreen::Deactivate(bool removed) {
  if (mainMenu_ != nullptr && mainMenu_->IsOpen()) mainMenu_->Close(false);
  if (manageMenu_ != nullptr && manageMenu_->IsOpen()) manageMenu_->Close(false);
  if (manageList_ != nullptr) manageList_->ReleaseFocus();  // taken again with the list's rebuild
  UIScreen::Deactivate(removed);
}

void MPDeathPauseScreen::Resume() {
  resumeRequested_ = true;
  Exit(true);
}

void MPDeathPauseScreen::OpenTeamMenu() {
  if (teamMenu_ != nullptr && !teamMenu_->IsOpen()) teamMenu_->Open();
}

void MPDeathPauseScreen::CommitTeamMenu() {
  if (teamMenu_ == nullptr) return;
  teamMenu_->CommitValue();
  teamMenu_->Close(false);
  if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->CommitChoice();
}

void MPDeathPauseScreen::OpenPanel() {
  if (manageMenu_ == nullptr || manageMenu_->IsOpen()) return;
  Shown(manageMenu_, true);
  manageMenu_->Open();
  panelOpen_ = true;
  Shown(matchMenu_, false);
  Shown(frame_, false);
  Shown(panel_, false);
  listTimer_ = kListRefreshSeconds;
  RebuildManagementList();
  UpdateManagementItems();
  vrk::GetDebugStream().Printf("MPDeathPauseScreen: the player list shows %d players\n",
                               manageList_ != nullptr ? static_cast<int>(manageList_->GetRowCount()) : 0);
}

void MPDeathPauseScreen::ClosePanel() {
  if (manageMenu_ != nullptr) {
    if (manageMenu_->IsOpen()) manageMenu_->Close(false);
    Shown(manageMenu_, false);
  }
  panelOpen_ = false;
  listTimer_ = 0.0f;
  if (lobbyTimer_ > 10.0f) lobbyTimer_ = 5.0f;
  Shown(matchMenu_, true);
  Shown(frame_, true);
  Shown(panel_, true);
  DropManagementList();
  managementAction_ = 0;  // the panel opens again with no action chosen
}

void MPDeathPauseScreen::SetManagementAction(int32_t action) {
  managementAction_ = action;
  if (manageList_ != nullptr) manageList_->SetAction(action);
}

// A new list of everybody in the old one's place, keeping the action and
// the row under the cursor.
void MPDeathPauseScreen::RebuildManagementList() {
  vrk::String selected;
  if (manageList_ != nullptr && manageList_->GetRowCount() > 0) {
    selected = manageList_->GetSelectedName();
    managementAction_ = manageList_->GetAction();
  }
  auto* fresh = new MPManagePlayerList(record_.Element(1, kManageListAt), gameType_);
  if (!fresh->Load(art_.Get())) {
    vrk::ReportError("MPDeathPauseScreen : the management list does not load\n");
    delete fresh;
    return;
  }
  DropManagementList();
  fresh->SetId(kManageListChildId);
  AddChild(fresh, true);
  fresh->PlayAnimation(vrk::Symbol("default"));
  fresh->SetAction(managementAction_);
  if (selected.Length() > 0) fresh->SelectByName(selected);
  manageList_ = fresh;
  listTimer_ = kListRefreshSeconds;
}

void MPDeathPauseScreen::DropManagementList() {
  if (manageList_ == nullptr) return;
  manageList_->ReleaseFocus();
  manageList_->SetFlag(kHidden, true);  // it goes at the next update
  manageList_ = nullptr;
  RemoveChild(kManageListChildId);
}

// Without rows of other participants to act on, friend requests and
// muting are not offered; muting only in a session with voice chat, and a
// friend request only with the online lobby's relation list, which is not
// here.
void MPDeathPauseScreen::UpdateManagementItems() {
  if (manageMenu_ == nullptr || !manageMenu_->IsOpen()) return;
  const bool others = manageList_ != nullptr && manageList_->HasOtherRow();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  const auto* session =
      store != nullptr ? dynamic_cast<const DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr;
  const bool voice = session != nullptr && (session->ds_desc.m_gameModFlags & VOIPController::kVoiceChatFlag) != 0;
  SetItemDisabled(manageMenu_, kFriendRequest, true);
  SetItemDisabled(manageMenu_, kMute, !(others && voice));
}

// The online lobby's player-relation list is refreshed now and then; on
// the LAN there is none, and the alerts are set once, at load.
void MPDeathPauseScreen::LobbyStep(float dt) {
  if (IsLAN()) {
    if (dt == 0.0f) UpdateAlerts();
    return;
  }
  lobbyTimer_ -= dt;
  if (lobbyTimer_ <= 0.0f) lobbyTimer_ = kLobbyRefreshSeconds;
  if (!lobbyListCopied_) {
    lobbyListCopied_ = true;
    UpdateAlerts();
  }
}

// No relation entry waits for an answer: the alerts stay hidden.
void MPDeathPauseScreen::UpdateAlerts() {
  Shown(mainMenu_ != nullptr ? mainMenu_->FindChild("players_alert", true) : nullptr, false);
  Shown(manageMenu_ != nullptr ? manageMenu_->FindChild("manage_alert", true) : nullptr, false);
}

void MPDeathPauseScreen::UpdateTokenLine() {
  static const vrk::Symbol noHolder("no_player_token"), holder("which_player_token");
  auto* line = dynamic_cast<UIStaticTextItem*>(frame_->FindChild("token_text", true));
  if (line == nullptr) return;
  const vrk::UTF8String name = TokenHolderName();
  if (name.Count() == 0) {
    if (!noHolderShown_) {
      line->SetTextId(noHolder);
      noHolderShown_ = true;
      lastHolder_ = vrk::UTF8String();
    }
    return;
  }
  if (std::strcmp(name.CStr(), lastHolder_.CStr() != nullptr ? lastHolder_.CStr() : "") == 0) return;
  line->SetText(FormatHolder(InGameScreens::LookupText(holder), name));
  lastHolder_ = name;
  noHolderShown_ = false;
}

// The team lists are made anew, in the old one's place.
void MPDeathPauseScreen::RefreshPanel(float dt) {
  auto* fresh = new MPTeamListPanel(record_.Element(1, kPanelAt));
  if (!fresh->Load(art_.Get())) {
    vrk::ReportError("MPDeathPauseScreen : the team lists do not load\n");
    delete fresh;
    return;
  }
  fresh->SetId(kPanelChildId);
  AddChild(fresh, true);
  RemoveChild(kPanelChildId);  // the first of that id: the old one
  fresh->PlayAnimation(vrk::Symbol("default"));
  fresh->Update(dt);
  panel_ = fresh;
}

void MPDeathPauseScreen::Update(float dt) {
  LobbyStep(dt);
  UIScreen::Update(dt);
  const bool clockShown = MPGame::GetRoundState() == 0 && MPGame::HasTimeLimit();
  Shown(clock_, clockShown);
  MPGame::PublishTeamScores();
  if (gameType_ == ddl::kTypeHNT && frame_ != nullptr) UpdateTokenLine();
  if (GetState() != kActive) {
    if (GetState() == kExited && GetExitFlag()) InGameScreens::PopScreen();
    return;
  }
  if (mainMenu_ != nullptr && !mainMenu_->IsOpen()) {
    Resume();
    return;
  }
  if (panelOpen_ && manageMenu_ != nullptr && !manageMenu_->IsOpen()) ClosePanel();
  listTimer_ -= dt;
  if (listTimer_ > 0.0f) return;
  listTimer_ = kListRefreshSeconds;
  if (!panelOpen_) {
    RefreshPanel(dt);
  } else {
    RebuildManagementList();
    UpdateManagementItems();
  }
}
