// The five segments of the player HUD, each a HUD segment built from its
// record in the HUD's segment description ("hudsegment"). Every record
// starts with the name of the segment's art (a UI package) and then holds
// pointers to its elements' records (null: the segment has no such
// element). Elements are made by HUD type name and loaded with the art.
//
//   status (68 bytes): 0 art, 4 health bar ("hudmeterbar"), 8 bio-energy
//     bar ("hudmeterbar"), 12 damage direction ("hudicon", frame = one of
//     eight sectors, 0 ahead, turning left), 16 bomb warning ("hudicon",
//     the same sectors), 20 lock markers ("hudtaggroup"), 24 upgrade flash
//     ("hudicon", frame 0 while it flashes), 28 and 44 its colours for a
//     health and a bio-energy upgrade, 60 and 64 their sounds (names; null
//     for none)
//   weapon and item panel (16): 0 art, 4 weapon slots
//     ("hudprimaryweapongroup"), 8 reticle ("hudplayerweaponreticle"),
//     12 decoration ("uiitemlist"; its "hud_divider_biomod" children are
//     the biomod display)
//   message and tutorial (12): 0 art, 4 message box (HUD package message
//     box), 8 prompt panel (HUD text panel)
//   item description (8): 0 art, 4 text panel (HUD text panel)
//   vehicle and bot panel (8): 0 art, 4 decoration ("uiitemlist")
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "ui/HUDElements.h"
#include "ui/HUDMessageBox.h"
#include "ui/HUDSegment.h"
#include "ui/HUDTargets.h"
#include "ui/HUDTextPanel.h"
#include "ui/HUDWeaponGroups.h"
#include "ui/UIItemList.h"

namespace game {

// What the segments share: making an element of a HUD type from a
// sub-record and adding it as an owned child.
class PlayerHUDSegment : public HUDSegment {
 public:
  explicit PlayerHUDSegment(const UIRecord& record) : HUDSegment(record) {}

 protected:
  // The element of type made from the record at slot (bound to value) and
  // loaded with the art: true with null out for a null slot; false, with
  // a report, when it cannot be made or loaded.
  bool MakeElement(uint32_t slot, uint32_t size, const char* type, void* value, UIElement*& out);
};

class PlayerStatusSegment : public PlayerHUDSegment {
 public:
  static constexpr uint32_t kRecordSize = 68;
  static constexpr int32_t kSectors = 8;
  // How long the damage direction stays up (seconds).
  static constexpr float kDamageTime = 1.5f;

  explicit PlayerStatusSegment(const UIRecord& record) : PlayerHUDSegment(record) {}
  bool LoadSegment() override;
  void Update(float dt) override;

  void SetValues(float health, float bioEnergy);
  // The sector of a direction in the player's frame (x right, y ahead).
  static int32_t SectorOf(const vrk::Vector3& direction);
  void ShowDamageDirection(const vrk::Vector3& direction);
  void ShowBombWarning(bool on, const vrk::Vector3& direction);
  // The display state (0 normal, 2 healing) and its time in milliseconds.
  void SetDisplayState(int32_t state, int32_t time);
  // The upgrade flash: the flash element shows in the colour and with the
  // sound of a health (true) or bio-energy upgrade and plays "upgrade";
  // once that is done it hides again. Nothing without the element.
  void FlashUpgrade(bool health);
  bool IsFlashing() const { return flashing_; }
  UIElement* GetUpgradeElement() const { return upgrade_; }
  static constexpr const char* kUpgradeAnimation = "upgrade";
  HUDTrackedPoints& GetTrackedPoints() { return points_; }
  int32_t GetDamageSector() const { return damageSector_; }
  int32_t GetBombSector() const { return bombSector_; }
  float GetHealth() const { return health_; }
  float GetBioEnergy() const { return bioEnergy_; }
  int32_t GetDisplayState() const { return displayState_; }

 private:
  bool LoadUpgradeFlash();
  void EndUpgradeFlash();
  float health_ = 0.0f, bioEnergy_ = 0.0f;
  int32_t damageSector_ = -1;
  float damageLeft_ = 0.0f;
  int32_t bombSector_ = -1;
  int32_t displayState_ = 0, displayTime_ = 0;
  HUDTrackedPoints points_;
  UIElement* upgrade_ = nullptr;
  // The flash element's frame: -1 hides it.
  int32_t upgradeFrame_ = -1;
  bool flashing_ = false;
  vrk::Vector4 upgradeColours_[2];
  const char* upgradeSounds_[2] = {nullptr, nullptr};
};

// The weapon and item panel. Record: art name, the weapon slots, the
// reticle, the decoration, then (24 bytes in all) the selected weapon's
// rounds in the clip and in reserve ("hudinteger" each; null for none).
class WeaponPanelSegment : public PlayerHUDSegment {
 public:
  static constexpr uint32_t kRecordSize = 24;
  static constexpr uint32_t kSlots = HUDWeaponGroup::kMaxPrimarySlots;

  explicit WeaponPanelSegment(const UIRecord& record);
  bool LoadSegment() override;

  // False for a slot the weapon slots do not have.
  bool SetSlotState(int32_t slot, int32_t state);
  void SetReticleColour(const vrk::Vector4& colour);
  // Sets or clears the hidden flag of every "hud_divider_biomod" child;
  // how many there were.
  int32_t SetBiomodsHidden(bool hidden);
  // The inventory layout ("movenext") or the normal one ("moveprev"); a
  // transition that cannot play leaves the panel shown at once.
  void SetInventoryLayout(bool inventory);
  bool IsInventoryLayout() const { return inventory_; }
  // The selected weapon's rounds: in the clip (-1 for a weapon without
  // one, which shows its reserve alone) and in reserve.
  void SetAmmunition(int32_t clip, int32_t reserve);
  int32_t GetClip() const { return clip_; }
  int32_t GetReserve() const { return reserve_; }
  HUDWeaponGroup* GetSlots() const { return slots_; }
  HUDReticle* GetReticle() const { return reticle_; }
  UIElement* GetDecoration() const { return decoration_; }
  const vrk::Symbol& GetLastTransition() const { return lastTransition_; }

 private:
  int32_t ids_[kSlots];
  HUDWeaponGroup* slots_ = nullptr;
  HUDReticle* reticle_ = nullptr;
  UIElement* decoration_ = nullptr;
  UIElement* clipCount_ = nullptr;
  int32_t clip_ = 0, reserve_ = 0;
  bool inventory_ = false;
  vrk::Symbol lastTransition_;
};

class MessageSegment : public PlayerHUDSegment {
 public:
  static constexpr uint32_t kRecordSize = 12;

  explicit MessageSegment(const UIRecord& record) : PlayerHUDSegment(record) {}
  ~MessageSegment() override;
  bool LoadSegment() override;
  void Update(float dt) override;
  void Draw() override;

  HUDMessageBox* GetMessages() const { return messages_; }
  HUDTextPanel* GetPrompt() const { return prompt_; }
  // Replaces the prompt panel's lines (a full panel keeps what fits).
  void ShowLines(const vrk::UTF8String* lines, int32_t count);
  // The use prompt of what the player looks at (empty: none). While there
  // is one the prompt panel shows it alone; the lines given to ShowLines
  // come back when it goes. True when the prompt shown changed.
  bool ShowUsePrompt(const vrk::UTF8String& text);
  const vrk::UTF8String& GetUsePrompt() const { return usePrompt_; }

 private:
  void FillPrompt();
  HUDMessageBox* messages_ = nullptr;
  HUDTextPanel* prompt_ = nullptr;
  std::vector<vrk::UTF8String> lines_;
  vrk::UTF8String usePrompt_;
};

class ItemDescriptionSegment : public PlayerHUDSegment {
 public:
  static constexpr uint32_t kRecordSize = 8;

  explicit ItemDescriptionSegment(const UIRecord& record) : PlayerHUDSegment(record) {}
  ~ItemDescriptionSegment() override;
  bool LoadSegment() override;
  void Draw() override;

  // Shows the description text of an item.
  void ShowItem(const vrk::UTF8String& text);
  void SetBiomodsHidden(bool hidden) { biomodsHidden_ = hidden; }
  bool AreBiomodsHidden() const { return biomodsHidden_; }
  HUDTextPanel* GetPanel() const { return panel_; }

 private:
  HUDTextPanel* panel_ = nullptr;
  bool biomodsHidden_ = false;
};

class VehiclePanelSegment : public PlayerHUDSegment {
 public:
  static constexpr uint32_t kRecordSize = 8;
  static constexpr uint32_t kTurretFlag = 0x4;

  explicit VehiclePanelSegment(const UIRecord& record) : PlayerHUDSegment(record) {}
  bool LoadSegment() override;
  void SetVehicle(const vrk::Symbol& id, void* argument, bool turret);
  uint32_t GetPanelFlags() const { return panelFlags_; }

 private:
  vrk::Symbol mode_;
  void* argument_ = nullptr;
  uint32_t panelFlags_ = 0;
};

}  // namespace game
