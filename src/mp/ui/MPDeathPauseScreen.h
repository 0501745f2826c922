// The death and pause screen ("igmpdeathpausescreen"): while the local
// participant is dead or has paused, over the running match, the round
// clock, the match's name and team scores, the teams' lists, a hunter-token
// line in hnt, the team and loadout menu with the loadout's preview, and
// the player-management panel (muting; friend requests online only). Its
// menus raise UI events that its handlers turn into actions while it is
// the top screen:
//   1310 resume            1300 open the team and loadout menu
//   1309 commit the team and loadout menu (the local player takes them)
//   1306 / 1316 open / close the management panel
//   1301 / 1304 the management list's action (friend request / mute)
// Resumed (1310, or its main menu closed), it asks the local player to
// spawn as it goes. While it lives it publishes 700, 701 (team values),
// 704, 705 (the rows' scores), 501 (game type) and the loadout flags.
//
// Its record is the in-game screens' block ("ingamenetscreens") from 0
// (2776 bytes):
//      0 art name (C string; the screen cannot load without it)
//      4 full-screen effect name (C string, or null)   8 its strength
//     12 round clock ("hudcountdowntimer")
//    236 main menu ("uimenu"): items 1310, 1300, 1306; "players_alert"
//    508 match menu ("uimenu"): "match_name_text", "team_divider"
//    764 frame in dm ("uiitemlist")
//    896 frame in hnt ("uiitemlist"): "token_text"
//   1028 management menu ("uimenu"): items 1301, 1304, 1307, 1316;
//        "manage_alert"
//   1284 management list (list-box record, mp/ui/MPPlayerLists.h's rows)
//   2208 team and loadout menu ("uimenu"), its selectors bound to 702, 703
//   2464 loadout preview ("hudmploadoutgroup")
//   2492 team lists (panel record, mp/ui/MPPlayerLists.h)
//   2644 decoration ("uiitemlist")
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/UTF8String.h"
#include "ui/UIElement.h"
#include "ui/UIMenu.h"
#include "ui/UIRecord.h"

namespace vrk {
class FullScreenEffect;
}
class HUDCountdownTimer;
class MPManagePlayerList;
class MPTeamListPanel;

class MPDeathPauseScreen : public UIScreen {
 public:
  static constexpr uint32_t kRecordAt = 0;
  static constexpr uint32_t kRecordSize = 2776;
  static constexpr const char* kTypeName = "igmpdeathpausescreen";
  enum Event : int32_t {
    kOpenTeamMenu = 1300,
    kFriendRequest = 1301,
    kMute = 1304,
    kOpenPanel = 1306,
    kHiddenItem = 1307,
    kCommitTeamMenu = 1309,
    kResume = 1310,
    kClosePanel = 1316,
  };
  static constexpr float kListRefreshSeconds = 2.0f;
  static constexpr float kLobbyRefreshSeconds = 300.0f;

  explicit MPDeathPauseScreen(const UIRecord& content);
  ~MPDeathPauseScreen() override;
  static UIElement* Make(void* a, void* b, const UIRecord& content);
  // The screen on top of the HUD's stack, or null when another is.
  static MPDeathPauseScreen* GetTop();

  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float dt) override;

  // The events' actions.
  void Resume();
  void OpenTeamMenu();
  void CommitTeamMenu();
  void OpenPanel();
  void ClosePanel();
  // The management list's action (friend request or mute; 0 none).
  void SetManagementAction(int32_t action);

  // "%s" in the format replaced by the name (the first one only).
  static vrk::UTF8String FormatHolder(const vrk::UTF8String& format, const vrk::UTF8String& name);

  UIMenu* GetMainMenu() const { return mainMenu_; }
  UIMenu* GetMatchMenu() const { return matchMenu_; }
  UIMenu* GetManagementMenu() const { return manageMenu_; }
  UIMenu* GetTeamMenu() const { return teamMenu_; }
  UIContainer* GetFrame() const { return frame_; }
  MPTeamListPanel* GetPanel() const { return panel_; }
  // While the management panel is open.
  MPManagePlayerList* GetManagementList() const { return manageList_; }
  HUDCountdownTimer* GetClock() const { return clock_; }
  UIElement* GetLoadoutGroup() const { return loadout_; }
  int32_t GetGameType() const { return gameType_; }
  bool IsResumeRequested() const { return resumeRequested_; }
  bool IsPanelOpen() const { return panelOpen_; }
  int32_t GetManagementAction() const { return managementAction_; }
  float GetListTimer() const { return listTimer_; }
  float GetLobbyTimer() const { return lobbyTimer_; }
  void SetLobbyTimer(float seconds) { lobbyTimer_ = seconds; }

 private:
  bool MakeHeld(uint32_t offset, const char* type, void* a, UIElement*& out);
  template <class T>
  bool MakeHeldAs(uint32_t offset, const char* type, T*& out, void* a = nullptr) {
    UIElement* element = nullptr;
    const bool ok = MakeHeld(offset, type, a, element);
    out = static_cast<T*>(element);
    return ok;
  }
  bool LoadParts();
  void ShapeForGameType();
  void RegisterEvents();
  void LobbyStep(float dt);
  void UpdateAlerts();
  void UpdateTokenLine();
  void RefreshPanel(float dt);
  void UpdateManagementItems();
  void RebuildManagementList();
  void DropManagementList();
  void SetItemDisabled(UIMenu* menu, uint32_t itemId, bool disabled);

  UIRecord record_;
  vrk::RefPtr<UIPackage> art_;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  int32_t gameType_ = 0;
  bool noHolderShown_ = true;
  vrk::UTF8String lastHolder_;
  HUDCountdownTimer* clock_ = nullptr;
  UIMenu* mainMenu_ = nullptr;
  UIMenu* matchMenu_ = nullptr;
  UIContainer* frame_ = nullptr;
  UIMenu* manageMenu_ = nullptr;
  UIMenu* teamMenu_ = nullptr;
  UIElement* loadout_ = nullptr;
  MPTeamListPanel* panel_ = nullptr;
  MPManagePlayerList* manageList_ = nullptr;
  float listTimer_ = 0.0f;
  float lobbyTimer_ = 0.0f;
  int32_t managementAction_ = 0;
  bool eventsRegistered_ = false;
  bool lobbyListCopied_ = false;
  bool resumeRequested_ = false;
  bool panelOpen_ = false;
};
