#include "mp/ui/MPHUDSegment.h"

#include <cstdio>

#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/UTF8String.h"
#include "mp/MPGame.h"
#include "mp/Network.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ScoreRules.h"
#include "ui/HUDManager.h"
#include "ui/UIItemList.h"
#include "ui/UIModelItem.h"
#include "ui/UINumberItems.h"
#include "ui/UIStyleSheet.h"

namespace {

// The displays' records in the segment's, in mode order (the hnt mode
// shows the dm display).
constexpr uint32_t kDisplayAt[MPHUDSegment::kDisplays] = {656, 1084, 1344, 1828, 2376, 2932};
constexpr int32_t kDisplayOfMode[MPHUDSegment::kModes] = {0, 1, 2, 3, 4, 0, 5};
const vrk::Symbol& Pulse() {
  static const vrk::Symbol pulse("pulse");
  return pulse;
}

void Hidden(UIElement* element, bool hidden) {
  if (element != nullptr) element->SetFlag(UIElement::kHidden, hidden);
}

// Pulses while on; otherwise stops, snapping to the animation's end.
void Pulsing(UIElement* element, bool on) {
  if (element == nullptr) return;
  if (on) {
    if (!element->IsAnimationCurrent(Pulse())) element->PlayAnimation(Pulse());
  } else {
    element->StopAnimation(false);
  }
}

UIElement* MakeWidget(const UIRecord& in, uint32_t offset, uint32_t size, const char* type, void* value,
                      UIPackage* art, const char* owner) {
  if (in.GetRemaining() < offset + size) {
    vrk::ReportError("MPHUDSegment : the %s's \"%s\" at %u lies outside its record\n", owner, type,
                     static_cast<unsigned>(offset));
    return nullptr;
  }
  UIElement* element = HUDManager::CreateHUDType(vrk::Symbol(type), value, nullptr, in.Element(1, offset));
  if (element == nullptr) return nullptr;
  if (!element->Load(art)) {
    vrk::ReportError("MPHUDSegment : the %s's \"%s\" at %u does not load\n", owner, type, static_cast<unsigned>(offset));
    delete element;
    return nullptr;
  }
  return element;
}

float RoundTimeLeft() { return MPGame::GetRoundTimeLeft(); }
float BombTimeLeft() { return MPGame::GetBombTime(); }

}  // namespace

MPHUDValues MPHUDValues::Read() {
  MPHUDValues v;
  v.networked = MPGame::IsNetworked();
  v.typeKnown = MPGame::GetGameType(v.gameType);
  const Network* network = Network::Get();
  v.joined = network != nullptr && network->InSession();
  v.localTeam = v.joined ? MPGame::GetLocalTeam() : 0;
  v.roundState = MPGame::GetRoundState();
  v.hasTimeLimit = MPGame::HasTimeLimit();
  v.rank = MPGame::GetLocalRank();
  v.players = MPGame::GetNumPlayers();
  v.local = MPGame::GetLocalScore();
  v.scoreAtRank[0] = MPGame::GetScoreAtRank(0);
  v.scoreAtRank[1] = MPGame::GetScoreAtRank(1);
  MPGame::GetTeamScores(v.teams[0], v.teams[1]);
  for (int32_t t = 0; t < 2; ++t) {
    v.flagState[t] = MPGame::GetFlagState(t);
    v.baseHealth[t] = MPGame::GetBaseHealth(t);
  }
  DDAssaultPointsState points;
  v.hasPoints = MPGame::GetAssaultPoints(points);
  if (v.hasPoints) {
    for (const auto& entry : points.m_points) v.points.push_back({entry.second.owner, entry.second.owner});
  }
  v.bombState = MPGame::GetBombState();
  return v;
}

// ---- the score displays ----

bool MPScoreDisplay::Load(UIPackage* art) {
  SetPackage(art);
  if (record_.GetRemaining() < RecordSize()) {
    vrk::ReportError("MPHUDSegment : a score display's record lies outside the description\n");
    return false;
  }
  return MakeWidgets();
}

UIElement* MPScoreDisplay::Make(uint32_t offset, uint32_t size, const char* type, void* value) {
  UIElement* element = MakeWidget(record_, offset, size, type, value, GetPackage(), "score display");
  if (element != nullptr) AddChild(element, true);
  return element;
}

void MPScoreDisplay::Update(float dt) {
  Refresh();
  UIContainer::Update(dt);
}

bool DMScoreDisplay::MakeWidgets() {
  return Make(0, HUDInteger::kRecordSize, "hudinteger", &own_) != nullptr &&
         (rivalWidget_ = Make(64, HUDInteger::kRecordSize, "hudinteger", &rival_)) != nullptr &&
         Make(128, UIStaticTextItem::kRecordSize, "uistatictextitem", nullptr) != nullptr &&
         Make(212, UIStaticTextItem::kRecordSize, "uistatictextitem", nullptr) != nullptr &&
         Make(296, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void DMScoreDisplay::Refresh() {
  const MPHUDValues& v = Values();
  own_ = MPGame::GetPlayerScore(v.local, ScoreType(ddl::kTypeDM));
  char key[24];
  std::snprintf(key, sizeof key, "rank_%02d", static_cast<int>(v.rank + 1));
  // A label is set again only when its key changes.
  UIElement* rank = GetTextChild(1);
  if (rank != nullptr && rankKey_ != vrk::Symbol(key)) rank->SetTextId(rankKey_ = vrk::Symbol(key));
  rival_ = v.scoreAtRank[v.rank == 0 ? 1 : 0];
  UIElement* label = GetTextChild(2);
  const vrk::Symbol rivalKey(v.rank != 0 ? "dm_leader" : "dm_next");
  if (label != nullptr && rivalKey_ != rivalKey) label->SetTextId(rivalKey_ = rivalKey);
  Hidden(rivalWidget_, v.players < 2);
  Hidden(label, v.players < 2);
}

bool TeamScoreDisplay::MakeWidgets() {
  return Make(0, HUDInteger::kRecordSize, "hudinteger", &scores_[0]) != nullptr &&
         Make(64, HUDInteger::kRecordSize, "hudinteger", &scores_[1]) != nullptr &&
         Make(128, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void TeamScoreDisplay::Refresh() {
  for (int32_t t = 0; t < 2; ++t) scores_[t] = MPGame::GetTeamScore(Values().teams[t], ScoreType(ddl::kTypeTDM));
}

bool FlagScoreDisplay::MakeWidgets() {
  return Make(0, HUDInteger::kRecordSize, "hudinteger", &scores_[0]) != nullptr &&
         Make(64, HUDInteger::kRecordSize, "hudinteger", &scores_[1]) != nullptr &&
         (icons_[0] = Make(128, HUDIcon::kRecordSize, "hudicon", &states_[0])) != nullptr &&
         (icons_[1] = Make(184, HUDIcon::kRecordSize, "hudicon", &states_[1])) != nullptr &&
         (marks_[0] = Make(240, UIModelItem::kRecordSize, "uimodelitem", nullptr)) != nullptr &&
         (marks_[1] = Make(296, UIModelItem::kRecordSize, "uimodelitem", nullptr)) != nullptr &&
         Make(352, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void FlagScoreDisplay::Refresh() {
  const MPHUDValues& v = Values();
  for (int32_t t = 0; t < 2; ++t) {
    scores_[t] = static_cast<int16_t>(v.teams[t].objectives);
    states_[t] = v.flagState[t];
    Hidden(marks_[t], states_[t] != 2);
    // The own flag pulses whenever it is away; the other's only in our hands.
    Pulsing(icons_[t], t == v.localTeam ? states_[t] != 0 : states_[t] == 2);
  }
}

bool BaseHealthDisplay::MakeHealthWidgets() {
  return Make(0, HUDMeterBar::kRecordSize, "hudmeterbar", &fraction_[0]) != nullptr &&
         Make(144, HUDMeterBar::kRecordSize, "hudmeterbar", &fraction_[1]) != nullptr &&
         Make(288, HUDInteger::kRecordSize, "hudinteger", &percent_[0]) != nullptr &&
         Make(352, HUDInteger::kRecordSize, "hudinteger", &percent_[1]) != nullptr;
}

bool BaseHealthDisplay::MakeWidgets() {
  return MakeHealthWidgets() && Make(416, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void BaseHealthDisplay::Refresh() {
  for (int32_t t = 0; t < 2; ++t) {
    percent_[t] = Values().baseHealth[t];
    fraction_[t] = static_cast<float>(percent_[t]) * 0.01f;
  }
}

bool AssaultPointsDisplay::MakeWidgets() {
  if (!MakeHealthWidgets()) return false;
  uint32_t count = 0;
  UIRecord first;
  if (!Record().Word(kMarkersAt + 4, count) || count > kMaxMarkers ||
      !Record().Array(kMarkersAt, count, HUDIcon::kRecordSize, first)) {
    vrk::ReportError("MPHUDSegment : the capture-point markers lie outside the description\n");
    return false;
  }
  markers_.assign(count, nullptr);
  values_.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    UIElement* marker = MakeWidget(first, i * HUDIcon::kRecordSize, HUDIcon::kRecordSize, "hudicon", &values_[i],
                                   GetPackage(), "capture-point display");
    if (marker == nullptr) return false;
    AddChild(marker, true);
    markers_[i] = marker;
  }
  if (count > 0) {
    leftX_ = markers_.front()->GetPosition().x;
    rightX_ = markers_.back()->GetPosition().x;
  }
  return Make(424, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void AssaultPointsDisplay::Refresh() {
  BaseHealthDisplay::Refresh();
  const MPHUDValues& v = Values();
  if (!v.networked) return;
  size_t shown = 0;
  if (v.hasPoints) {
    for (; shown < v.points.size() && shown < markers_.size(); ++shown) {
      values_[shown] = v.points[shown].state;
      MPColour colour;
      MPGame::GetTeamColour(colour, colours_, v.points[shown].team);
      markers_[shown]->SetColour(vrk::Vector4(colour.r, colour.g, colour.b, colour.a));
      Hidden(markers_[shown], false);
    }
  }
  const float step = shown >= 2 ? (rightX_ - leftX_) / static_cast<float>(shown - 1) : 0.0f;
  for (size_t j = 0; j < shown; ++j) {
    vrk::Vector3 at = markers_[j]->GetPosition();
    at.x = leftX_ + static_cast<float>(j) * step;
    markers_[j]->SetPosition(at);
  }
  for (size_t j = shown; j < markers_.size(); ++j) Hidden(markers_[j], true);
}

bool BombScoreDisplay::MakeWidgets() {
  return Make(0, HUDInteger::kRecordSize, "hudinteger", &scores_[0]) != nullptr &&
         Make(64, HUDInteger::kRecordSize, "hudinteger", &scores_[1]) != nullptr &&
         (badgeWidget_ = Make(128, HUDIcon::kRecordSize, "hudicon", &badge_)) != nullptr &&
         (clock_ = Make(184, HUDCountdownTimer::kRecordSize, "hudcountdowntimer",
                        reinterpret_cast<void*>(&BombTimeLeft))) != nullptr &&
         Make(408, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void BombScoreDisplay::Refresh() {
  const MPHUDValues& v = Values();
  const int32_t type = ScoreType(ddl::kTypeDEM);
  for (int32_t t = 0; t < 2; ++t) scores_[t] = MPGame::GetTeamScore(v.teams[t], type);
  const int32_t b = v.bombState;
  badge_ = b == 2 ? 1 : 0;
  Pulsing(badgeWidget_, b == 4);
  Hidden(badgeWidget_, b == 5);
  bool clock = false;
  if (v.typeKnown && v.gameType == ddl::kTypeDEM) clock = b == 4;
  if (v.typeKnown && v.gameType == ddl::kTypeHOT) clock = b != 5;
  Hidden(clock_, !clock);
}

// ---- the segment ----

MPHUDSegment::MPHUDSegment(const UIRecord& record) : HUDSegment(record) {}

MPHUDSegment::~MPHUDSegment() {
  for (int32_t i = kDisplays - 1; i >= 0; --i) delete displays_[i];
  delete messages_;
}

HUDSegment* MPHUDSegment::Make(const UIRecord& record) { return new MPHUDSegment(record); }

int32_t MPHUDSegment::ModeOf(int32_t gameType) {
  static constexpr int32_t kModeOfType[9] = {kDM, kTeam, kFlag, kBase, kPoints, kHunter, kBomb, kFlag, kBomb};
  return gameType >= 0 && gameType < 9 ? kModeOfType[gameType] : -1;
}

UIElement* MPHUDSegment::MakeChild(uint32_t offset, uint32_t size, const char* type, void* value) {
  UIElement* element = MakeWidget(GetRecord(), offset, size, type, value, GetArt(), "multiplayer segment");
  if (element != nullptr) AddChild(element, true);
  return element;
}

void MPHUDSegment::ReadColours(const char* art) {
  const UIRecord set = UIStyleSheet::FindClanColours(art);
  hasColours_ = set.IsValid();
  for (uint32_t i = 0; hasColours_ && i < 4; ++i) {
    vrk::Vector4 c;
    hasColours_ = set.Colour(4 + i * 16, c);
    colours_[i] = MPColour{c.x, c.y, c.z, c.w};
  }
}

bool MPHUDSegment::LoadSegment() {
  if (GetRecord().GetRemaining() < kRecordSize) {
    vrk::ReportError("MPHUDSegment : the segment's record lies outside the description\n");
    return false;
  }
  if (!LoadArt("multiplayer")) return false;
  const char* art = nullptr;
  GetRecord().String(0, art);
  ReadColours(art);
  badgeWidget_ = MakeChild(4, HUDIcon::kRecordSize, "hudicon", &badge_);
  teamFrame_ = MakeChild(60, UIItemList::kRecordSize, "uiitemlist", nullptr);
  clock_ = static_cast<HUDCountdownTimer*>(
      MakeChild(192, HUDCountdownTimer::kRecordSize, "hudcountdowntimer", reinterpret_cast<void*>(&RoundTimeLeft)));
  if (badgeWidget_ == nullptr || teamFrame_ == nullptr || clock_ == nullptr) return false;
  messages_ = new HUDMessageBox;
  if (!messages_->Load(GetArt(), GetRecord().Element(1, 416))) {
    vrk::ReportError("MPHUDSegment : the message box does not load\n");
    return false;
  }
  for (int32_t i = 0; i < kDisplays; ++i) {
    const UIRecord record = GetRecord().Element(1, kDisplayAt[i]);
    switch (i) {
      case 0: displays_[i] = new DMScoreDisplay(record, &values_); break;
      case 1: displays_[i] = new TeamScoreDisplay(record, &values_); break;
      case 2: displays_[i] = new FlagScoreDisplay(record, &values_); break;
      case 3: displays_[i] = new BaseHealthDisplay(record, &values_); break;
      case 4: displays_[i] = new AssaultPointsDisplay(record, &values_, colours_); break;
      default: displays_[i] = new BombScoreDisplay(record, &values_); break;
    }
    if (!displays_[i]->Load(GetArt())) return false;
  }
  return MakeChild(3472, UIItemList::kRecordSize, "uiitemlist", nullptr) != nullptr;
}

void MPHUDSegment::Reset() {
  if (messages_ != nullptr) messages_->Reset();
  UIContainer::Reset();
  for (MPScoreDisplay* display : displays_) {
    if (display != nullptr) display->Reset();
  }
}

void MPHUDSegment::Update(float dt) { Apply(MPHUDValues::Read(), dt); }

void MPHUDSegment::Apply(const MPHUDValues& values, float dt) {
  values_ = values;
  HUDSegment::Update(dt);
  const bool teams = !(values_.typeKnown && values_.gameType == ddl::kTypeDM);
  if (teams) {
    const int32_t team = values_.joined ? values_.localTeam : 0;
    badge_ = team != 0 ? 1 : 0;
    if (values_.typeKnown && values_.gameType == ddl::kTypeHNT && team == 1) badge_ = 2;
  }
  Hidden(badgeWidget_, !teams);
  Hidden(teamFrame_, !teams);
  if (clock_ != nullptr) clock_->SetDigitsHidden(!(values_.roundState == 0 && values_.hasTimeLimit));
  if (messages_ != nullptr) messages_->Update(dt);
  SelectMode(dt);
  if (MPScoreDisplay* display = GetDisplay(mode_)) display->Update(dt);
}

void MPHUDSegment::SelectMode(float dt) {
  if (!values_.networked) {
    // Without networking the displays take turns.
    cycle_ += dt;
    if (cycle_ >= kCycleSeconds) {
      cycle_ = 0.0f;
      mode_ = (mode_ + 1) % kModes;
    }
    return;
  }
  if (!values_.typeKnown) {
    mode_ = -1;
    return;
  }
  const int32_t mode = ModeOf(values_.gameType);
  if (mode >= 0) mode_ = mode;
}

void MPHUDSegment::Draw() {
  if (IsHidden()) return;
  HUDSegment::Draw();
  if (messages_ != nullptr) messages_->Draw();
  if (MPScoreDisplay* display = GetDisplay(mode_)) display->Draw();
}

void MPHUDSegment::DrawOverlay() {
  if (IsHidden()) return;
  HUDSegment::DrawOverlay();
  if (MPScoreDisplay* display = GetDisplay(mode_)) display->DrawOverlay();
}

MPScoreDisplay* MPHUDSegment::GetDisplay(int32_t mode) const {
  return mode >= 0 && mode < kModes ? displays_[kDisplayOfMode[mode]] : nullptr;
}

void MPHUDSegment::ShowAnnouncement(const vrk::WString& text, int32_t colourIndex, float seconds) {
  if (messages_ == nullptr) return;
  MPColour colour;
  MPGame::GetColour(colour, GetColours(), colourIndex);
  const vrk::String ascii(text);
  // NaN fails the comparison and keeps the box's own time too.
  messages_->AddMessage(vrk::UTF8String(ascii.CStr()), vrk::Vector4(colour.r, colour.g, colour.b, colour.a),
                        seconds >= kMinimumTime ? seconds : 0.0f);
}
