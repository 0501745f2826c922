#include "mp/ui/MPPlayerLists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/DebugOutput.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "mp/NetObjectManager.h"
#include "mp/Network.h"
#include "mp/VOIPController.h"
#include "net/ddl/GameDDL.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"
#include "ui/UIElement.h"
#include "ui/UIStaticText.h"

namespace {

constexpr uint32_t kColumnSize = UIStaticTextItem::kRecordSize;
constexpr uint32_t kIconSize = 56;
constexpr uint32_t kLocalScoreEntry = 704, kBestScoreEntry = 705;
constexpr int32_t kNoBestScore = -32000;

struct Departed {
  std::vector<PlayerListEntry> entries;
  // The personas of other stations seen last frame: handle and name.
  std::vector<std::pair<uint32_t, PlayerListEntry>> seen;
};

Departed& DepartedState() {
  static Departed state;
  return state;
}

bool InSession() {
  const Network* network = Network::Get();
  return network != nullptr && network->InSession();
}

int32_t SessionGameType() {
  int32_t type = 0;
  return MPGame::GetGameType(type) ? type : 0;
}

UIIntValue* StoreEntry(uint32_t id) {
  UIDataStore* store = UIDataStore::Get();
  return store != nullptr ? store->GetValue(id) : nullptr;
}

void SetEntry(uint32_t id, int32_t value) {
  if (UIIntValue* v = StoreEntry(id)) v->current = v->saved = value;
}

// The row record the list box's record points at (80 bytes).
bool RowRecord(const UIRecord& list, UIRecord& out) {
  uint32_t address = 0;
  return list.Word(4, address) && address != 0 && list.Array(4, 1, MPPlayerRow::kRecordSize, out);
}

// The step between rows of a list-box record.
vrk::Vector3 RowStep(const UIRecord& list) {
  vrk::Vector3 step;
  if (!list.Float(8, step.x) || !list.Float(12, step.y) || !list.Float(16, step.z)) return vrk::Vector3();
  return step;
}

// The column text items of a row record, made and added to row (not yet
// loaded: the row's load loads them); false, reported, when the records
// lie outside the block.
bool MakeColumns(const UIRecord& row, UIContainer& owner, std::vector<UIElement*>& columns) {
  uint32_t count = 0;
  UIRecord first;
  if (!row.Word(68, count) || count > MPPlayerRow::kMaxColumns || !row.Array(64, count, kColumnSize, first)) {
    vrk::ReportError("MPPlayerRow : the row's columns lie outside its record\n");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    UIElement* text =
        HUDManager::CreateHUDType(vrk::Symbol("uistatictextitem"), nullptr, nullptr, first.Element(i, kColumnSize));
    if (text == nullptr) return false;
    owner.AddChild(text, true);
    columns.push_back(text);
  }
  return true;
}

// Column i shows the text (and texts keeps it); nothing past the columns.
void SetColumn(const std::vector<UIElement*>& columns, std::vector<vrk::UTF8String>& texts, size_t i,
               const vrk::UTF8String& text) {
  if (i >= columns.size()) return;
  static_cast<UIStaticTextItem*>(columns[i])->SetText(text);
  if (texts.size() < columns.size()) texts.resize(columns.size());
  texts[i] = text;
}

void SetColumnNumber(const std::vector<UIElement*>& columns, std::vector<vrk::UTF8String>& texts, size_t i,
                     int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  SetColumn(columns, texts, i, vrk::UTF8String(text));
}

vrk::UTF8String ColumnText(const std::vector<vrk::UTF8String>& texts, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)] : vrk::UTF8String();
}


}  // namespace

// ---- departed participants ----

void MPDepartedPlayers::Remember(const vrk::String& userName, const vrk::UTF8String& clanTag) {
  std::vector<PlayerListEntry>& list = DepartedState().entries;
  for (const PlayerListEntry& e : list) {
    if (e.userName.Compare(userName.CStr()) == 0) return;
  }
  if (list.size() >= kMaxEntries) list.erase(list.begin());
  PlayerListEntry entry;
  entry.userName = userName;
  entry.clanTag = clanTag;
  list.push_back(entry);
}

void MPDepartedPlayers::Forget(const vrk::String& userName) {
  std::vector<PlayerListEntry>& list = DepartedState().entries;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const PlayerListEntry& e) { return e.userName.Compare(userName.CStr()) == 0; }),
             list.end());
}

void MPDepartedPlayers::Clear() {
  DepartedState().entries.clear();
  DepartedState().seen.clear();
}

const std::vector<PlayerListEntry>& MPDepartedPlayers::Entries() { return DepartedState().entries; }

void MPDepartedPlayers::Watch() {
  Departed& d = DepartedState();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (!InSession() || store == nullptr) {
    Clear();
    return;
  }
  std::vector<std::pair<uint32_t, PlayerListEntry>> now;
  const Kit::DOHandle local = NetObjectManager::GetLocalPersona();
  const Kit::Selection& all = store->GetAllDOs();
  for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) {
    if (!h.IsA(Kit::_DO_DOPersona::s_uiClassID) || h == local) continue;
    const auto* persona = dynamic_cast<const DOPersona*>(all.Find(h));
    if (persona == nullptr) continue;
    PlayerListEntry entry;
    entry.userName = vrk::String(persona->GetShownUserName().CStr());
    entry.clanTag = persona->GetShownClanTag();
    now.emplace_back(h.GetValue(), entry);
  }
  const auto has = [](const std::vector<std::pair<uint32_t, PlayerListEntry>>& list, uint32_t h) {
    return std::any_of(list.begin(), list.end(), [h](const auto& p) { return p.first == h; });
  };
  for (const auto& p : now)
    if (!has(d.seen, p.first)) Forget(p.second.userName);
  for (const auto& p : d.seen)
    if (!has(now, p.first)) Remember(p.second.userName, p.second.clanTag);
  d.seen = std::move(now);
}

// ---- names and icons ----

vrk::UTF8String PlayerDisplayName(const vrk::String& userName, const vrk::UTF8String& clanTag) {
  vrk::UTF8String shown;
  if (clanTag.Count() > 0) {
    shown.AppendCodePoint(0x2022);
    shown += clanTag;
    shown.AppendCodePoint(0x2022);
  }
  shown += vrk::UTF8String(userName.CStr());
  return shown;
}

int32_t GetPersonaVoiceState(Kit::DOHandle persona) {
  VOIPController* voip = VOIPController::Get();
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (voip == nullptr || !NetObjectManager::Exists() || !InSession() || store == nullptr) return 4;
  const auto* p = persona.IsA(Kit::_DO_DOPersona::s_uiClassID) ? dynamic_cast<const DOPersona*>(store->Find(persona))
                                                                : nullptr;
  if (p == nullptr) return 4;
  if (voip->IsPersonaMuted(persona)) return 1;
  switch (p->ds_voiceHardwareStatus.m_value) {
    case 1:
      return 2;
    case 2: {
      const DOPlayer* player = MPGame::GetPersonaPlayer(persona);
      return player != nullptr && voip->IsTalking(player->GetHandle()) ? 3 : 0;
    }
    default:
      return 4;
  }
}

// ---- the panel ----

UIRecord MPPlayerListPanel::ListRecord(uint32_t i) const {
  UIRecord first;
  if (i >= listCount_ || !record_.Array(12, listCount_, UIListBox::kRecordSize, first)) return UIRecord();
  return first.Element(i, UIListBox::kRecordSize);
}

bool MPPlayerListPanel::Load(UIPackage* art) { return LoadForGame(art, SessionGameType()); }

bool MPPlayerListPanel::LoadForGame(UIPackage* art, int32_t gameType) {
  gameType_ = gameType;
  const char* name = nullptr;
  UIRecord lists;
  if (record_.GetRemaining() < kRecordSize || !record_.String(0, name) || !record_.Word(16, listCount_) ||
      listCount_ > kMaxLists || !record_.Array(12, listCount_, UIListBox::kRecordSize, lists)) {
    listCount_ = 0;
    vrk::ReportError("MPPlayerListPanel : the panel's record lies outside its package\n");
    return false;
  }
  UIPackage* own = name != nullptr && name[0] != '\0' ? LoadUIPackage(name, nullptr) : nullptr;
  art_ = vrk::RefPtr<UIPackage>(own != nullptr ? own : art);
  SetPackage(art_.Get());
  UIRecord frames;
  if (!record_.Array(4, 3, kFrameSize, frames)) {
    vrk::ReportError("MPPlayerListPanel : the panel's frames lie outside its package\n");
    return false;
  }
  const int32_t count = IsTeamGame() ? 2 : 1;
  for (int32_t i = 0; i < count; ++i) {
    const UIRecord frame = frames.Element(IsTeamGame() ? static_cast<uint32_t>(i) : 2, kFrameSize);
    UIElement* made = HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, frame);
    if (made == nullptr) return false;
    AddChild(made, true);
    frames_[i] = made;
    if (!made->Load(art_.Get())) return false;
  }
  if (!CreateLists()) return false;
  UIElement* decoration = HUDManager::CreateHUDType(vrk::Symbol("uiitemlist"), nullptr, nullptr, record_.Element(1, 20));
  if (decoration == nullptr) return false;
  AddChild(decoration, true);
  return decoration->Load(art_.Get());
}

bool MPPlayerListPanel::CreateLists() {
  for (uint32_t i = 0; i < listCount_; ++i) {
    auto* list = new UIListBox(ListRecord(i));
    AddChild(list, true);
    if (!list->Load(art_.Get())) return false;
  }
  return true;
}

bool MPTeamListPanel::CreateLists() {
  MPGame::BuildPlayerList(players_);
  const bool teams = IsTeamGame();
  for (int32_t i = 0; i < (teams ? 2 : 1); ++i) {
    const uint32_t index = teams ? static_cast<uint32_t>(i) : 2;
    if (index >= ListCount()) continue;
    auto* list = new MPTeamPlayerList(ListRecord(index), players_, teams ? i : -1, GetGameType());
    AddChild(list, true);
    HoldList(i, list);
    if (!list->Load(GetArt())) return false;
  }
  UIElement* frame0 = GetFrame(0);
  UIElement* frame1 = teams ? GetFrame(1) : nullptr;
  const auto title = [&](const char* item, const char* key) {
    for (UIElement* frame : {frame0, frame1}) {
      if (frame == nullptr || !frame->IsContainer()) continue;
      if (UIElement* text = static_cast<UIContainer*>(frame)->FindChild(item, true)) text->SetTextId(vrk::Symbol(key));
    }
  };
  if (!teams) title("team1_name", "title_player");
  if (teams && ListCount() >= 2 && frame1 != nullptr) {
    // Team 1's list grows from its first row by its step (lowest score
    // first): its title moves along to stay over the last row.
    frame1->ResetPosition();
    const int32_t n = GetList(1) != nullptr ? GetList(1)->GetRowCount() : 0;
    if (n >= 2) {
      const vrk::Vector3 step = RowStep(ListRecord(1));
      const float k = static_cast<float>(n - 1);
      frame1->MoveBy(vrk::Vector3(step.x * k, step.y * k, step.z * k));
    }
  }
  if (GetGameType() == ddl::kTypeHNT && InSession()) {
    title("team1_name", "title_prey_team");
    title("team2_name", "title_hunter_team");
  }
  if (teams) {
    // A full list takes the other team's frame's place.
    if (GetList(0) != nullptr && GetList(0)->GetRowCount() >= kFullList && frame1 != nullptr)
      frame1->SetFlag(kHidden, true);
    if (GetList(1) != nullptr && GetList(1)->GetRowCount() >= kFullList && frame0 != nullptr)
      frame0->SetFlag(kHidden, true);
  }
  return true;
}

// ---- a team's list ----

void MPTeamPlayerList::Sort(std::vector<PlayerListEntry>& entries, int32_t gameType, bool lowestFirst) {
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      const int32_t a = MPGame::GetPlayerScore(entries[i].scores, gameType);
      const int32_t b = MPGame::GetPlayerScore(entries[j].scores, gameType);
      if (lowestFirst ? b < a : b > a) std::swap(entries[i], entries[j]);
    }
  }
}

bool MPTeamPlayerList::Load(UIPackage* art) {
  SetEntry(kBestScoreEntry, kNoBestScore);
  shown_.clear();
  for (const PlayerListEntry& e : players_.entries) {
    if (team_ == -1 || e.team == team_) shown_.push_back(e);
  }
  Sort(shown_, gameType_, team_ == 1);
  if (!UIListBox::Load(art)) {
    vrk::ReportError("MPTeamPlayerList : the list does not load\n");
    return false;
  }
  UIRecord row;
  if (!shown_.empty() && !RowRecord(GetRecordView(), row)) {
    vrk::ReportError("MPTeamPlayerList : the list's row record lies outside its package\n");
    return false;
  }
  const Kit::DOHandle local = InSession() ? NetObjectManager::GetLocalPersona() : Kit::DOHandle();
  int32_t localRow = -1;
  for (const PlayerListEntry& e : shown_) {
    auto* made = new MPPlayerRow(this, row, e, gameType_);
    if (!made->Load(art)) {
      delete made;
      return false;
    }
    if (!local.IsNull() && e.persona == local) localRow = GetRowCount();
    if (!AddRow(made, true)) return false;
  }
  if (localRow >= 0) {
    // The local participant's row stays marked.
    SetKeepCursorMarked(true);
    SelectRow(localRow);
  }
  return true;
}

// ---- a participant's row ----

bool MPPlayerRow::Load(UIPackage* art) {
  if (made_) return UIListItem::Load(art);
  made_ = true;
  // The participant objects live exactly while the session does.
  local_ = NetObjectManager::Exists() && !entry_.persona.IsNull() && entry_.persona == NetObjectManager::GetLocalPersona();
  if (!MakeColumns(record_, *this, columns_)) return false;
  uint32_t iconCount = 0;
  UIRecord icons;
  if (!record_.Word(76, iconCount) || !record_.Array(72, iconCount, kIconSize, icons)) {
    vrk::ReportError("MPPlayerRow : the row's icons lie outside its record\n");
    return false;
  }
  const bool departed = IsDeparted();
  if (iconCount > 2 && !departed) {
    icons_[0] = MPGame::GetPersonaSpawnLoadout(entry_.persona);
    icons_[1] = 8;  // no lobby relation
    icons_[2] = VOIPController::Get() != nullptr ? GetPersonaVoiceState(entry_.persona) : 4;
    for (uint32_t i = 0; i < kMaxIcons; ++i) {
      UIElement* icon =
          HUDManager::CreateHUDType(vrk::Symbol("hudicon"), &icons_[i], nullptr, icons.Element(i, kIconSize));
      if (icon == nullptr) return false;
      AddChild(icon, true);
    }
  }
  if (!UIListItem::Load(art)) {
    vrk::ReportError("MPPlayerRow : the row's columns or icons do not load\n");
    return false;
  }
  SetColumn(columns_, texts_, 0, PlayerDisplayName(entry_.userName, entry_.clanTag));
  if (!departed) {
    const int32_t score = MPGame::GetPlayerScore(entry_.scores, gameType_);
    SetColumnNumber(columns_, texts_, 1, score);
    SetColumnNumber(columns_, texts_, 2, entry_.scores.kills);
    SetColumnNumber(columns_, texts_, 3, entry_.scores.deaths);
    if (local_) {
      SetEntry(kLocalScoreEntry, score);
      if (UIIntValue* best = StoreEntry(kBestScoreEntry); best != nullptr && best->current < score)
        best->current = best->saved = score;
    }
  }
  int32_t colour = -1;
  if (departed) {
    colour = 1;
  } else if (const uint8_t state = MPGame::GetPersonaPlayerState(entry_.persona); state == 0 || state == 4) {
    colour = 0;
  }
  SetColourIndex(colour);
  return true;
}

vrk::UTF8String MPPlayerRow::GetColumnText(int32_t column) const { return ColumnText(texts_, column); }

void MPPlayerRow::SetAction(int32_t action) {
  action_ = action;
  if (action != MPManagePlayerList::kNoAction && local_) {
    if (!HasFlag(kDisabled)) Highlight();
  } else if (HasFlag(kDisabled)) {
    Unhighlight();
  }
}

void MPPlayerRow::Choose() {
  UIListItem::Choose();
  if (manager_ == nullptr) return;
  if (action_ == MPManagePlayerList::kMute && !local_ && !entry_.persona.IsNull()) {
    if (VOIPController* voip = VOIPController::Get()) {
      if (voip->IsPersonaMuted(entry_.persona)) {
        voip->UnmutePersona(entry_.persona);
      } else {
        voip->MutePersona(entry_.persona);
      }
      icons_[2] = GetPersonaVoiceState(entry_.persona);
      vrk::GetDebugStream().Printf("MPManagePlayerList: %s %s\n", entry_.userName.CStr(),
                                   voip->IsPersonaMuted(entry_.persona) ? "muted" : "heard again");
    }
  }
  // A friend request goes to the online lobby's front end, which is not
  // here: the pick only ends the choice.
  manager_->SetAction(MPManagePlayerList::kNoAction);
}

// ---- the management list ----

void MPManagePlayerList::SortByName(std::vector<PlayerListEntry>& entries) {
  const auto lower = [](const PlayerListEntry& a, const PlayerListEntry& b) {
    return std::strcmp(b.userName.CStr(), a.userName.CStr()) < 0;  // b before a
  };
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t j = i + 1; j < entries.size(); ++j)
      if (lower(entries[i], entries[j])) std::swap(entries[i], entries[j]);
}

bool MPManagePlayerList::Load(UIPackage* art) {
  PlayerList players;
  MPGame::BuildPlayerList(players);
  std::vector<PlayerListEntry> rows = players.entries;
  SortByName(rows);
  for (const PlayerListEntry& e : MPDepartedPlayers::Entries()) rows.push_back(e);
  if (!UIListBox::Load(art)) {
    vrk::ReportError("MPManagePlayerList : the list does not load\n");
    return false;
  }
  UIRecord row;
  if (!rows.empty() && !RowRecord(GetRecordView(), row)) {
    vrk::ReportError("MPManagePlayerList : the list's row record lies outside its package\n");
    return false;
  }
  for (const PlayerListEntry& e : rows) {
    auto* made = new MPPlayerRow(this, row, e, gameType_);
    made->SetManager(this);
    if (!made->Load(art)) {
      delete made;
      return false;
    }
    if (!AddRow(made, true)) return false;
  }
  return true;
}

bool MPManagePlayerList::SetAction(int32_t action) {
  action_ = action;
  // The rows first, so that the cursor passes over the local one.
  for (int32_t i = 0; i < GetRowCount(); ++i)
    if (auto* row = dynamic_cast<MPPlayerRow*>(GetRow(i))) row->SetAction(action);
  if (action == kNoAction) {
    ReleaseFocus();
    return false;
  }
  TakeFocus();
  SelectFirstEnabled();
  return HasFocus();
}

vrk::String MPManagePlayerList::GetSelectedName() const {
  const auto* row = dynamic_cast<const MPPlayerRow*>(GetRow(GetSelected()));
  return row != nullptr ? row->GetEntry().userName : vrk::String();
}

void MPManagePlayerList::SelectByName(const vrk::String& name) {
  for (int32_t i = 0; i < GetRowCount(); ++i) {
    const auto* row = dynamic_cast<const MPPlayerRow*>(GetRow(i));
    if (row != nullptr && std::strcmp(row->GetEntry().userName.CStr(), name.CStr()) == 0) SelectRow(i);
  }
}

bool MPManagePlayerList::HasOtherRow() const {
  for (int32_t i = 0; i < GetRowCount(); ++i) {
    const auto* row = dynamic_cast<const MPPlayerRow*>(GetRow(i));
    if (row != nullptr && !row->IsLocal()) return true;
  }
  return false;
}

// ---- team totals ----

bool MPTeamTotalsList::Load(UIPackage* art) {
  if (!UIListBox::Load(art)) return false;
  SetKeepCursorMarked(true);
  ScoreCounters totals[2];
  MPGame::GetTeamTotals(totals[0], totals[1]);
  UIRecord row;
  if (!RowRecord(GetRecordView(), row)) {
    vrk::ReportError("MPTeamTotalsList : the list's row record lies outside its package\n");
    return false;
  }
  for (int32_t team = 0; team < 2; ++team) {
    auto* made = new MPTeamTotalsRow(this, row, totals[team], team, gameType_);
    if (!made->Load(art)) {
      delete made;
      return false;
    }
    if (!AddRow(made, true)) return false;
  }
  return true;
}

bool MPTeamTotalsRow::Load(UIPackage* art) {
  if (made_) return UIListItem::Load(art);
  made_ = true;
  if (!MakeColumns(record_, *this, columns_) || !UIListItem::Load(art)) return false;
  if (columns_.size() >= 4) {
    const char* title = team_ == 0 ? "title_team1" : "title_team2";
    columns_[0]->SetTextId(vrk::Symbol(title));
    texts_.resize(columns_.size());
    texts_[0] = vrk::UTF8String(title);
    SetColumnNumber(columns_, texts_, 1, MPGame::GetTeamScore(totals_, gameType_));
    SetColumnNumber(columns_, texts_, 2, totals_.kills);
    SetColumnNumber(columns_, texts_, 3, totals_.deaths);
  }
  return true;
}

vrk::UTF8String MPTeamTotalsRow::GetColumnText(int32_t column) const { return ColumnText(texts_, column); }
