// The player HUD's sixth segment in a match: the team badge and frame, the
// round clock, the announcer's message box and one score display per kind
// of game type, of which only the running game type's updates and draws.
//
// The segment's record lies at 7768 of "hudsegment_mp" (3604 bytes, the
// widget records embedded, offsets in bytes):
//      0 art name (C string; its name also picks the style sheet's clan
//        colour set the announcements are tinted from)
//      4 team badge ("hudicon")          60 team frame ("uiitemlist")
//    192 round clock ("hudcountdowntimer")
//    416 message box (240, the HUD package message box)
//    656 dm and hnt display (428)      1084 tdm display (260)
//   1344 ctf and stf display (484)     1828 at display (548)
//   2376 tat display (556)             2932 dem and hot display (540)
//   3472 decoration ("uiitemlist")
// The displays' records (each widget record at its offset inside):
//   dm: 0 own score, 64 rival score ("hudinteger"), 128 rank label, 212
//     rival label ("uistatictextitem"), 296 frame ("uiitemlist")
//   tdm: 0, 64 the teams' scores ("hudinteger"), 128 frame
//   ctf: 0, 64 the teams' scores, 128, 184 their flag states ("hudicon"),
//     240, 296 "carried by me" marks ("uimodelitem"), 352 frame
//   at: 0, 144 the bases' health bars ("hudmeterbar"), 288, 352 their
//     percentages ("hudinteger"), 416 frame
//   tat: as at for 0 to 352; 416 pointer to the capture-point markers
//     (56-byte "hudicon" records) and 420 their count; 424 frame
//   dem: 0, 64 the teams' scores, 128 bomb badge ("hudicon"), 184 bomb
//     clock ("hudcountdowntimer"), 408 frame
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/WString.h"
#include "mp/MPGameData.h"
#include "net/ddl/DDLSupport.h"
#include "ui/HUDElements.h"
#include "ui/HUDMessageBox.h"
#include "ui/HUDSegment.h"
#include "ui/UIStaticText.h"

// What the segment shows, read from the running match once a frame (the
// neutral values without one).
struct MPHUDValues {
  struct Point {
    int32_t state = 0;
    int32_t team = -1;
  };
  bool networked = false;  // networking on
  bool typeKnown = false;  // the session's game type is known
  int32_t gameType = 0;
  bool joined = false;  // in a session
  int32_t localTeam = 0;
  int32_t roundState = 0;
  bool hasTimeLimit = true;
  int32_t rank = 0;
  int32_t players = 0;
  ScoreCounters local;
  int16_t scoreAtRank[2] = {0, 0};  // the leader's and the runner-up's
  ScoreCounters teams[2];
  int32_t flagState[2] = {0, 0};
  int32_t baseHealth[2] = {100, 100};
  bool hasPoints = false;
  std::vector<Point> points;
  int32_t bombState = 0;

  static MPHUDValues Read();
};

// What every score display shares: its record, the values it shows and
// making its widgets.
class MPScoreDisplay : public UIContainer {
 public:
  MPScoreDisplay(const UIRecord& record, const MPHUDValues* values) : record_(record), values_(values) {}
  bool Load(UIPackage* art) override;
  void Update(float dt) override;
  // Refreshes the bound values from the match's.
  virtual void Refresh() = 0;
  // The record's size in bytes.
  virtual uint32_t RecordSize() const = 0;

 protected:
  // Makes the widget of type from the record at offset (bound to value),
  // loads it and adds it as a child; null, with a report, on failure.
  UIElement* Make(uint32_t offset, uint32_t size, const char* type, void* value);
  virtual bool MakeWidgets() = 0;
  // The game type the scores are counted for (def when not joined).
  int32_t ScoreType(int32_t def) const { return values_->joined && values_->typeKnown ? values_->gameType : def; }
  const MPHUDValues& Values() const { return *values_; }
  const UIRecord& Record() const { return record_; }

 private:
  UIRecord record_;
  const MPHUDValues* values_;
};

class DMScoreDisplay : public MPScoreDisplay {
 public:
  static constexpr uint32_t kRecordSize = 428;
  using MPScoreDisplay::MPScoreDisplay;
  void Refresh() override;
  uint32_t RecordSize() const override { return kRecordSize; }
  int32_t GetOwnScore() const { return own_; }
  int32_t GetRivalScore() const { return rival_; }
  UIElement* GetRivalWidget() const { return rivalWidget_; }
  // The text keys the rank and rival labels were last given.
  const vrk::Symbol& GetRankKey() const { return rankKey_; }
  const vrk::Symbol& GetRivalKey() const { return rivalKey_; }

 private:
  bool MakeWidgets() override;
  int32_t own_ = 0, rival_ = 0;
  vrk::Symbol rankKey_, rivalKey_;
  UIElement* rivalWidget_ = nullptr;
};

class TeamScoreDisplay : public MPScoreDisplay {
 public:
  static constexpr uint32_t kRecordSize = 260;
  using MPScoreDisplay::MPScoreDisplay;
  void Refresh() override;
  uint32_t RecordSize() const override { return kRecordSize; }
  int32_t GetScore(int32_t team) const { return scores_[team & 1]; }

 private:
  bool MakeWidgets() override;
  int32_t scores_[2] = {0, 0};
};

class FlagScoreDisplay : public MPScoreDisplay {
 public:
  static constexpr uint32_t kRecordSize = 484;
  using MPScoreDisplay::MPScoreDisplay;
  void Refresh() override;
  uint32_t RecordSize() const override { return kRecordSize; }
  int32_t GetScore(int32_t team) const { return scores_[team & 1]; }
  int32_t GetFlagState(int32_t team) const { return states_[team & 1]; }
  UIElement* GetIcon(int32_t team) const { return icons_[team & 1]; }
  UIElement* GetCarriedMark(int32_t team) const { return marks_[team & 1]; }

 private:
  bool MakeWidgets() override;
  int32_t scores_[2] = {0, 0};
  int32_t states_[2] = {0, 0};
  UIElement* icons_[2] = {};
  UIElement* marks_[2] = {};
};

class BaseHealthDisplay : public MPScoreDisplay {
 public:
  static constexpr uint32_t kRecordSize = 548;
  using MPScoreDisplay::MPScoreDisplay;
  void Refresh() override;
  uint32_t RecordSize() const override { return kRecordSize; }
  int32_t GetPercent(int32_t team) const { return percent_[team & 1]; }
  float GetFraction(int32_t team) const { return fraction_[team & 1]; }

 protected:
  bool MakeHealthWidgets();
  float fraction_[2] = {1.0f, 1.0f};
  int32_t percent_[2] = {100, 100};

 private:
  bool MakeWidgets() override;
};

class AssaultPointsDisplay : public BaseHealthDisplay {
 public:
  static constexpr uint32_t kRecordSize = 556;
  static constexpr uint32_t kMarkersAt = 416;
  // More markers than this are a damaged record.
  static constexpr uint32_t kMaxMarkers = 32;
  AssaultPointsDisplay(const UIRecord& record, const MPHUDValues* values, const MPColour* colours)
      : BaseHealthDisplay(record, values), colours_(colours) {}
  void Refresh() override;
  uint32_t RecordSize() const override { return kRecordSize; }
  int32_t GetMarkerCount() const { return static_cast<int32_t>(markers_.size()); }
  UIElement* GetMarker(int32_t i) const { return markers_[static_cast<size_t>(i)]; }
  int32_t GetMarkerValue(int32_t i) const { return values_[static_cast<size_t>(i)]; }

 private:
  bool MakeWidgets() override;
  const MPColour* colours_;
  std::vector<UIElement*> markers_;
  std::vector<int32_t> values_;
  float leftX_ = 0.0f, rightX_ = 0.0f;
};

class BombScoreDisplay : public MPScoreDisplay {
 public:
  static constexpr uint32_t kRecordSize = 540;
  using MPScoreDisplay::MPScoreDisplay;
  void Refresh() override;
  uint32_t RecordSize() const override { return kRecordSize; }
  int32_t GetScore(int32_t team) const { return scores_[team & 1]; }
  int32_t GetBadge() const { return badge_; }
  UIElement* GetBadgeWidget() const { return badgeWidget_; }
  UIElement* GetClock() const { return clock_; }

 private:
  bool MakeWidgets() override;
  int32_t scores_[2] = {0, 0};
  int32_t badge_ = 0;
  UIElement* badgeWidget_ = nullptr;
  UIElement* clock_ = nullptr;
};

class MPHUDSegment : public HUDSegment {
 public:
  static constexpr uint32_t kRecordSize = 3604;
  static constexpr int32_t kModes = 7;
  static constexpr int32_t kDisplays = 6;
  static constexpr float kCycleSeconds = 5.0f;
  static constexpr float kMinimumTime = 0.001f;
  enum Display : int32_t { kDM, kTeam, kFlag, kBase, kPoints, kHunter, kBomb };

  explicit MPHUDSegment(const UIRecord& record);
  ~MPHUDSegment() override;
  // The factory the player HUD makes its sixth segment with.
  static HUDSegment* Make(const UIRecord& record);
  // The mode that shows a game type (-1 for one outside the nine).
  static int32_t ModeOf(int32_t gameType);

  bool LoadSegment() override;
  void Reset() override;
  void Update(float dt) override;
  void Draw() override;
  void DrawOverlay() override;
  void ShowAnnouncement(const vrk::WString& text, int32_t colourIndex, float seconds) override;

  // One frame with the given values instead of the match's.
  void Apply(const MPHUDValues& values, float dt);
  int32_t GetMode() const { return mode_; }
  int32_t GetBadge() const { return badge_; }
  // The display of a mode (null for -1).
  MPScoreDisplay* GetDisplay(int32_t mode) const;
  UIElement* GetBadgeWidget() const { return badgeWidget_; }
  UIElement* GetTeamFrame() const { return teamFrame_; }
  HUDCountdownTimer* GetClock() const { return clock_; }
  HUDMessageBox* GetMessages() const { return messages_; }
  const MPColour* GetColours() const { return hasColours_ ? colours_ : nullptr; }

 private:
  UIElement* MakeChild(uint32_t offset, uint32_t size, const char* type, void* value);
  void ReadColours(const char* art);
  void SelectMode(float dt);

  MPHUDValues values_;
  MPColour colours_[4];
  bool hasColours_ = false;
  UIElement* badgeWidget_ = nullptr;
  UIElement* teamFrame_ = nullptr;
  HUDCountdownTimer* clock_ = nullptr;
  HUDMessageBox* messages_ = nullptr;
  MPScoreDisplay* displays_[kDisplays] = {};
  int32_t badge_ = 0;
  int32_t mode_ = -1;
  float cycle_ = 0.0f;
};
