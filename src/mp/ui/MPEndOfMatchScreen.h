// The end of a round ("igendgamescreen"): the match's name and winner (a
// participant in dm and hnt, a team otherwise), the team totals in team
// games and the final lists of both teams. The local player pushes it as
// the round ends (mp/LocalPlayer.h); it stays until its menu is closed or
// the next round begins. While it is up it publishes the teams' values
// (700, 701) and the game type (501) in the UI data store.
//
// It is pushed with the in-game screens' block ("ingamenetscreens"); its
// record lies at 2776 of it (1348 bytes):
//      0 art name (C string; the screen cannot load without it)
//      4 full-screen effect name (C string, or null)   8 its strength
//     12 menu ("uimenu")
//    268 match frame ("uiitemlist"): "match_name_text",
//        "match_winner_text", "match_center_text", "match_team1_score",
//        "match_team2_score"
//    400 team totals (list-box record, mp/ui/MPPlayerLists.h)
//   1064 team lists (panel record, mp/ui/MPPlayerLists.h)
//   1216 decoration ("uiitemlist")
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/UTF8String.h"
#include "ui/UIElement.h"
#include "ui/UIMenu.h"
#include "ui/UIRecord.h"

namespace vrk {
class FullScreenEffect;
}
class MPTeamListPanel;
class MPTeamTotalsList;

class MPEndOfMatchScreen : public UIScreen {
 public:
  static constexpr uint32_t kRecordAt = 2776;
  static constexpr uint32_t kRecordSize = 1348;
  static constexpr const char* kTypeName = "igendgamescreen";

  explicit MPEndOfMatchScreen(const UIRecord& content);
  ~MPEndOfMatchScreen() override;
  static UIElement* Make(void* a, void* b, const UIRecord& content);

  bool Load(UIPackage* package) override;
  const vrk::Symbol* GetTypeSymbol() const override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Update(float dt) override;

  // "%s" in the format replaced by the name (the first one only; the rest
  // of the format is kept as it is).
  static vrk::UTF8String FormatWinner(const vrk::UTF8String& format, const vrk::UTF8String& name);

  UIMenu* GetMenu() const { return menu_; }
  UIContainer* GetFrame() const { return frame_; }
  MPTeamListPanel* GetPanel() const { return panel_; }
  MPTeamTotalsList* GetTotals() const { return totals_; }
  int32_t GetGameType() const { return gameType_; }

 private:
  bool MakeHeld(uint32_t offset, const char* type, UIElement*& out);
  void NameWinner();
  void NameWinnerTeam();
  bool AddTotals();
  UIElement* FrameItem(const char* name) const;

  UIRecord record_;
  vrk::RefPtr<UIPackage> art_;
  vrk::RefPtr<vrk::FullScreenEffect> effect_;
  int32_t gameType_ = 0;
  bool joined_ = false;
  bool menuOpen_ = false;
  bool menuOpened_ = false;
  UIMenu* menu_ = nullptr;
  UIContainer* frame_ = nullptr;
  MPTeamListPanel* panel_ = nullptr;
  MPTeamTotalsList* totals_ = nullptr;
};
