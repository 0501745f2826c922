// The player HUD: the in-game segments (player status with the lock
// markers, weapon and item panel, messages and prompts, item description,
// vehicle and bot panel and, from "hudsegment_mp", the multiplayer
// segment), built from the segment description, switched by HUD mode and
// shown by the HUD manager while its screen stack is empty. It is the
// player's HUD link: hits, the revive prompt and the slot highlights reach
// it from the player. Each frame it shows the use prompt of what the
// player looks at.
//
// The description is a tune record: five pointers to the segments'
// records (game/hud/PlayerHUDSegment.h gives them); "hudsegment_mp" holds
// the multiplayer segment's record at offset 7768 as well, and the match
// screens' two icon sets (weapons at 20, items at 28; 8 bytes each, as a
// "hudweaponicon" set: entries pointer, count). Every operation does
// nothing until Init has succeeded.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WString.h"
#include "foundation/WeakRef.h"
#include "game/hud/PlayerHUDSegment.h"
#include "game/player/PlayerHUDLink.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "ui/HUDManager.h"
#include "ui/HUDSegment.h"

namespace vrk {
class Creature;
class StringTable;
}  // namespace vrk

namespace game {

class PlayerHUD : public PlayerHUDLink, public HUDGameLayer {
 public:
  enum SegmentIndex : int32_t {
    kStatus = 0,
    kWeaponPanel = 1,
    kMessage = 2,
    kItemDescription = 3,
    kVehiclePanel = 4,
    kMultiplayer = 5,
    kMaxSegments = 6,
  };
  static constexpr int32_t kPlayerSegments = 5;
  static constexpr uint32_t kHeaderSize = 20;
  static constexpr uint32_t kMultiplayerRecordAt = 7768;
  static constexpr uint32_t kWeaponIconSetAt = 20;
  static constexpr uint32_t kItemIconSetAt = 28;
  static constexpr int32_t kMaxTracked = 4;
  // The message and item texts.
  static constexpr const char* kMessageTable = "ui/hud";
  static constexpr const char* kItemTable = "ui/hud_inventory";
  static constexpr int32_t kTextTables = 2;
  // Highlight slots the player sets: crouch, talk and alarm.
  static constexpr int32_t kCrouchSlot = 2, kTalkSlot = 3, kAlarmSlot = 7;
  // What the sixth segment is made by (the multiplayer program's); null:
  // a plain segment holding its record.
  using SegmentFactory = HUDSegment* (*)(const UIRecord& record);

  // The one player HUD (made on first use; Destroy ends it).
  static PlayerHUD& Instance();
  static void Destroy();
  static void SetMultiplayerSegmentFactory(SegmentFactory factory);
  static SegmentFactory GetMultiplayerSegmentFactory() { return s_factory; }

  // Takes the tune record of that name ("hudsegment", or "hudsegment_mp"
  // with the sixth segment), builds the segments and loads each; all start
  // hidden. False, leaving the HUD uninitialised, when the record is
  // missing or bad or any segment fails to load.
  bool Init(const char* recordName);
  // Init from a record already found (kept counted).
  bool Init(vrk::TuneData* record, bool multiplayer);
  // Rebuilds the weapon and item panel, the status, the message and the
  // vehicle and bot panel segments (in that order) from another segment
  // description; a new segment that does not load leaves the old one in
  // place. A replaced segment that was shown is shown again. The number
  // replaced; nothing before Init.
  int32_t ReloadSegments(vrk::TuneData* description);
  // Drops the segments; operations do nothing again.
  void Shutdown();
  bool IsInitialised() const { return initialised_; }
  int32_t GetSegmentCount() const { return initialised_ ? count_ : 0; }
  // The "hudsegment_mp" description the HUD was built from; null before
  // Init or for a HUD without the multiplayer segment.
  vrk::TuneData* GetMultiplayerDescription() const {
    return initialised_ && count_ == kMaxSegments ? record_.Get() : nullptr;
  }
  HUDSegment* GetSegment(int32_t i) const { return initialised_ && i >= 0 && i < count_ ? segments_[i] : nullptr; }
  // Joins the HUD manager as its in-game layer and announcement line, and
  // the player as its link.
  void Install();

  // ---- HUD modes (the manager's SwitchToScreen) ----
  bool SetMode(const vrk::Symbol& id, void* context) override;
  const vrk::Symbol& GetMode() const { return mode_; }
  void Update(float dt) override;
  void Draw() override;

  // ---- messages, prompts and pop-ups ----
  // The text of id (the "ui/hud" table's, or the id itself) on the message
  // line; opaque white is the message box's own colour. The timed form
  // keeps the box's time for 0.001 s or less.
  void ShowMessage(const vrk::Symbol& id, const vrk::Vector4& colour);
  void ShowMessage(const vrk::Symbol& id, const vrk::Vector4& colour, float seconds);
  // A prompt box: title, text and body (text ids) and the icon text.
  void ShowPrompt(const vrk::Symbol& title, const vrk::Symbol& text, const vrk::Symbol& body,
                  const vrk::Symbol& icon);
  // The pop-up forms: a number with two texts, the name of an object (its
  // name after the last "/", lower-cased), with an icon, with a menu.
  void ShowPopup(int32_t value, const vrk::Symbol& title, const vrk::Symbol& text);
  void ShowObjectPopup(int32_t value, const vrk::Symbol& title, const char* objectName);
  void ShowIconPopup(int32_t value, const vrk::Symbol& title, const vrk::Symbol& text, const vrk::Symbol& icon);
  void ShowMenuPopup(int32_t value, const vrk::Symbol& title, const vrk::Symbol& text, const vrk::Symbol& menu);
  static vrk::String ObjectDisplayName(const char* objectName);
  // The objective notices.
  void ShowObjectiveRevealed();
  void ShowObjectiveCompleted(bool wasRevealed);
  void ShowInventoryItem(const vrk::Symbol& item);
  // Hands an announcement to the multiplayer segment.
  void ShowAnnouncement(const vrk::WString& text, int32_t colourIndex, float seconds);

  // ---- markers, reticle and indicators ----
  // Up to four creatures get lock markers; a fifth, a null one or one
  // already marked changes nothing (false).
  bool AddTracked(vrk::Creature* creature);
  void RemoveTracked(vrk::Creature* creature);
  void ResetPlayerSegment();
  int32_t GetTrackedCount() const;
  void SetReticleColour(const vrk::Vector4& colour) override;
  // A highlight slot's state; a slot the panel does not have is reported.
  void SetWeaponSlotState(int32_t slot, int32_t state);
  void ShowBombWarning(bool on, const vrk::Vector3& direction) override;
  void SetBiomodsHidden(bool hidden) override;
  // The status and weapon panel segments pulse ("pulse") when shown and
  // not already in a transition.
  void PlayStrongEmpAnimation() override;
  static constexpr const char* kStrongEmpAnimation = "pulse";
  // The status segment's upgrade flash (nothing before Init).
  void FlashUpgrade(bool health) override;
  // The status segment's display state after a reload (time in ms).
  static constexpr int32_t kReloadDisplayState = 1, kReloadDisplayTime = 700;

  // ---- the player's link ----
  void ShowDamageDirection(vrk::Creature* attacker, const vrk::Vector3& direction) override;
  void ShowRevivePrompt(const RevivePrompt& prompt) override;
  void SetWeaponSlotState(int32_t slot, bool on) override { SetWeaponSlotState(slot, on ? 1 : 0); }
  void ShowMessage(const vrk::Symbol& id) override;
  void AddLockMarker(vrk::Creature* creature) override { AddTracked(creature); }
  void RemoveLockMarker(vrk::Creature* creature) override { RemoveTracked(creature); }
  void ClearLockMarkers() override { ResetPlayerSegment(); }
  void ShowMessageInColour(const vrk::Symbol& id, const vrk::Vector4& colour) override { ShowMessage(id, colour); }

  PlayerStatusSegment* Status() const;
  WeaponPanelSegment* Panel() const;
  MessageSegment* Messages() const;
  ItemDescriptionSegment* ItemDescription() const;
  VehiclePanelSegment* VehiclePanel() const;

 private:
  PlayerHUD() = default;
  ~PlayerHUD() override;
  HUDSegment* Make(int32_t index, const UIRecord& record) const;
  void UpdateStatus();
  // The use prompt of the local player's use target (game/hud/HUDUsePrompt.h).
  void UpdateUsePrompt();
  void UpdateTrackedPoints();
  void Text(const vrk::Symbol& id, const char* table, vrk::UTF8String& out) const;
  void HoldTables();

  static PlayerHUD* s_instance;
  static SegmentFactory s_factory;
  // The description Init took (the multiplayer icon sets are read from it).
  vrk::RefPtr<vrk::TuneData> record_;
  // The description each segment views (a reload may leave some on the
  // old one).
  vrk::RefPtr<vrk::TuneData> segmentRecords_[kMaxSegments];
  vrk::RefPtr<vrk::StringTable> tables_[kTextTables];
  HUDSegment* segments_[kMaxSegments] = {};
  int32_t count_ = 0;
  bool initialised_ = false;
  vrk::Symbol mode_;
  void* modeArgument_ = nullptr;
  vrk::WeakRef tracked_[kMaxTracked];
};

}  // namespace game
