// The weapon and item panel's slot rows: "hudprimaryweapongroup" (up to
// eight weapon icons) and "hudsecondaryweapongroup" (up to four biomod
// icons). Each slot is a "hudweaponicon" showing the id its creator keeps
// in the slot's entry of an id array (a: const int32_t*, one entry per
// slot the type can hold), through the group's icon set; a slot's state
// (PlayerHUD::SetWeaponSlotState) picks its colour: 0 normal, any other
// the highlight.
//
// Record (48 bytes, read in place; docs/hud-elements.md):
//    0  the icon set (8 bytes, as the weapon icon's: entries pointer, count)
//    8  pointer to the slots' model item records (56 bytes each)
//   12  slot count (at most the type's cap taken)
//   16  normal colour RGBA, 32 highlight colour RGBA
#pragma once
#include <cstdint>

#include "ui/HUDElements.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

class HUDWeaponGroup : public UIContainer {
 public:
  static constexpr uint32_t kRecordSize = 48;
  static constexpr uint32_t kSlotsAt = 8;
  static constexpr uint32_t kSlotCountAt = 12;
  static constexpr uint32_t kNormalAt = 16;
  static constexpr uint32_t kHighlightAt = 32;
  static constexpr uint32_t kMaxPrimarySlots = 8;
  static constexpr uint32_t kMaxSecondarySlots = 4;

  // maxSlots: kMaxPrimarySlots or kMaxSecondarySlots; ids holds that many.
  HUDWeaponGroup(const int32_t* ids, uint32_t maxSlots, const char* type, const UIRecord& record);
  bool Load(UIPackage* package) override;
  void SetDataSource(void* ids) override;

  // Colours slot by its state; false for a slot the group does not have.
  bool SetSlotState(uint32_t slot, int32_t state);
  uint32_t GetSlotCount() const { return count_; }
  HUDWeaponIcon* GetSlot(uint32_t slot) const { return slot < count_ ? slots_[slot] : nullptr; }

 private:
  bool ReadRecord(UIRecord& slots);

  const int32_t* ids_;
  uint32_t maxSlots_;
  const char* type_;
  UIRecord record_;
  uint32_t count_ = 0;
  vrk::Vector4 normal_, highlight_;
  HUDWeaponIcon* slots_[kMaxPrimarySlots] = {};
};

// Registers the two groups; how many were new.
int RegisterHUDWeaponGroupTypes();
