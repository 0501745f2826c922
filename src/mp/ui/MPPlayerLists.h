// The match's score boards: one list per team (one for everybody in dm),
// each row a participant with its name, score, kills and deaths and its
// loadout, relation and voice icons, and the end of a match's team totals.
// Lists are rebuilt rather than updated, from MPGame::BuildPlayerList.
// Participants who left are remembered (at most ten, oldest first) until
// the session ends.
//
// Records (inside the screen's UI package; pointers in 32-bit slots):
//   panel (152 bytes): 0 art name (C string, or null for the art given to
//     Load), 4 pointer to three frame "uiitemlist" records (132 bytes
//     apart: team 0, team 1, dm), 12 pointer to the list boxes' records
//     (list-box records, src/ui/UIListBox.h: team 0, team 1, dm), 16 their
//     count, 20 an embedded "uiitemlist" record (decoration).
//   row (80 bytes): the list row record (64 bytes, src/ui/UIListBox.h),
//     then 64 pointer to the column records (84-byte "uistatictextitem",
//     named by their locators), 68 their count, 72 pointer to the icon
//     records (56-byte "hudicon": loadout, relation, voice), 76 their
//     count (made only when above 2).
// Columns: 0 the display name, 1 the score, 2 kills, 3 deaths (player
// rows); 0 the team's title, 1 its score, 2 kills, 3 deaths (team totals).
// Team 1's list shows its lowest score first and its frame moves along its
// rows: a layout runs that list up from its first row (a step pointing up)
// with the title above it, so both lists read best first under their
// titles. Column and title locators need names of their own: the first
// match of a name places the item.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/ObjDup/DOHandle.h"
#include "mp/MPGame.h"
#include "ui/UIListBox.h"

// Participants who left the session (for the management list's rows).
class MPDepartedPlayers {
 public:
  static constexpr size_t kMaxEntries = 10;
  // A participant of another station left: remembered once by name, the
  // oldest forgotten when ten are kept.
  static void Remember(const vrk::String& userName, const vrk::UTF8String& clanTag);
  // A participant (re)joined under that name.
  static void Forget(const vrk::String& userName);
  static void Clear();
  static const std::vector<PlayerListEntry>& Entries();
  // Once a frame while the session runs: personas of other stations that
  // are gone are remembered, those that came are forgotten; outside a
  // session the list is emptied.
  static void Watch();
};

// The voice icon of a participant: 4 unknown (no voice chat, no session,
// no such participant), 1 muted here, 2 no headset, 3 talking, 0 silent.
int32_t GetPersonaVoiceState(Kit::DOHandle persona);
// The clan tag framed by two bullets before the user name, or the name.
vrk::UTF8String PlayerDisplayName(const vrk::String& userName, const vrk::UTF8String& clanTag);

class MPPlayerListPanel : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 152;
  static constexpr uint32_t kFrameSize = 132;
  static constexpr uint32_t kMaxLists = 3;

  explicit MPPlayerListPanel(const UIRecord& record) : record_(record) {}
  // For the session's game type (dm outside a session).
  bool Load(UIPackage* art) override;
  bool LoadForGame(UIPackage* art, int32_t gameType);
  // Makes the lists; the base makes plain list boxes.
  virtual bool CreateLists();
  UIPackage* GetArt() const { return art_.Get(); }
  UIElement* GetFrame(int32_t i) const { return frames_[i & 1]; }
  UIListBox* GetList(int32_t i) const { return lists_[i & 1]; }

 protected:
  // The list-box record i (invalid past the count).
  UIRecord ListRecord(uint32_t i) const;
  uint32_t ListCount() const { return listCount_; }
  bool IsTeamGame() const { return gameType_ != 0; }
  int32_t GetGameType() const { return gameType_; }
  void HoldList(int32_t i, UIListBox* list) { lists_[i & 1] = list; }

 private:
  UIRecord record_;
  vrk::RefPtr<UIPackage> art_;
  UIElement* frames_[2] = {};
  UIListBox* lists_[2] = {};
  uint32_t listCount_ = 0;
  int32_t gameType_ = 0;
};

class MPTeamListPanel : public MPPlayerListPanel {
 public:
  static constexpr int32_t kFullList = 16;
  using MPPlayerListPanel::MPPlayerListPanel;
  bool CreateLists() override;
  const PlayerList& GetPlayerList() const { return players_; }

 private:
  PlayerList players_;
};

// The rows of one team (-1: everybody), sorted by score: highest first,
// team 1's lowest first.
class MPTeamPlayerList : public UIListBox {
 public:
  MPTeamPlayerList(const UIRecord& record, const PlayerList& players, int32_t team, int32_t gameType)
      : UIListBox(record), players_(players), team_(team), gameType_(gameType) {}
  bool Load(UIPackage* art) override;
  int32_t GetTeam() const { return team_; }
  // The entries in row order.
  const std::vector<PlayerListEntry>& GetShown() const { return shown_; }
  // The order of the entries (exchange sort).
  static void Sort(std::vector<PlayerListEntry>& entries, int32_t gameType, bool lowestFirst);

 private:
  PlayerList players_;
  int32_t team_;
  int32_t gameType_;
  std::vector<PlayerListEntry> shown_;
};

// Everybody in the session by user name, then those who left: the local
// participant picks a row to act on. While an action is chosen the list
// holds the pad and the local participant's own row cannot be picked; the
// pick acts and ends the choice.
class MPManagePlayerList : public UIListBox {
 public:
  enum Action : int32_t { kNoAction = 0, kFriendRequest = 1301, kMute = 1304 };

  MPManagePlayerList(const UIRecord& record, int32_t gameType) : UIListBox(record), gameType_(gameType) {}
  bool Load(UIPackage* art) override;
  // 0 ends the choice, another action starts it on the first row that can
  // be picked; true when the list then holds the pad.
  bool SetAction(int32_t action);
  int32_t GetAction() const { return action_; }
  // The user name of the row under the cursor (empty without one).
  vrk::String GetSelectedName() const;
  void SelectByName(const vrk::String& name);
  // Some row is not the local participant's.
  bool HasOtherRow() const;
  // Backing out of the list ends the choice.
  void Back() override { SetAction(kNoAction); }
  // Ascending by user name, byte by byte (exchange sort).
  static void SortByName(std::vector<PlayerListEntry>& entries);

 private:
  int32_t gameType_;
  int32_t action_ = kNoAction;
};

class MPPlayerRow : public UIListItem {
 public:
  static constexpr uint32_t kRecordSize = 80;
  static constexpr uint32_t kMaxColumns = 8;
  static constexpr uint32_t kMaxIcons = 3;

  MPPlayerRow(UIListBox* list, const UIRecord& record, const PlayerListEntry& entry, int32_t gameType)
      : UIListItem(list, record), record_(record), entry_(entry), gameType_(gameType) {}
  bool Load(UIPackage* art) override;
  bool IsLocal() const { return local_; }
  bool IsDeparted() const { return entry_.persona.IsNull(); }
  int32_t GetLoadoutIcon() const { return icons_[0]; }
  int32_t GetRelationIcon() const { return icons_[1]; }
  int32_t GetVoiceIcon() const { return icons_[2]; }
  // The column's text (empty past the columns).
  vrk::UTF8String GetColumnText(int32_t column) const;
  const PlayerListEntry& GetEntry() const { return entry_; }
  // A row of a management list acts on its participant when picked.
  void SetManager(MPManagePlayerList* list) { manager_ = list; }
  // The management list's action: while one is chosen the local
  // participant's row is disabled.
  void SetAction(int32_t action);
  // Picked: a mute toggles the participant's voice in the mute list; a
  // friend request needs the online lobby. Either ends the list's choice.
  void Choose() override;

 private:
  UIRecord record_;
  PlayerListEntry entry_;
  int32_t gameType_;
  MPManagePlayerList* manager_ = nullptr;
  int32_t action_ = 0;
  bool local_ = false;
  bool made_ = false;
  int32_t icons_[kMaxIcons] = {0, 8, 4};
  std::vector<UIElement*> columns_;
  std::vector<vrk::UTF8String> texts_;
};

class MPTeamTotalsList : public UIListBox {
 public:
  MPTeamTotalsList(const UIRecord& record, int32_t gameType) : UIListBox(record), gameType_(gameType) {}
  bool Load(UIPackage* art) override;

 private:
  int32_t gameType_;
};

class MPTeamTotalsRow : public UIListItem {
 public:
  MPTeamTotalsRow(UIListBox* list, const UIRecord& record, const ScoreCounters& totals, int32_t team,
                  int32_t gameType)
      : UIListItem(list, record), record_(record), totals_(totals), team_(team), gameType_(gameType) {}
  bool Load(UIPackage* art) override;
  vrk::UTF8String GetColumnText(int32_t column) const;

 private:
  UIRecord record_;
  ScoreCounters totals_;
  int32_t team_;
  int32_t gameType_;
  bool made_ = false;
  std::vector<UIElement*> columns_;
  std::vector<vrk::UTF8String> texts_;
};
