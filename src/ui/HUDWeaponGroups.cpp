#include "ui/HUDWeaponGroups.h"

#include "foundation/DebugOutput.h"
#include "ui/HUDManager.h"

HUDWeaponGroup::HUDWeaponGroup(const int32_t* ids, uint32_t maxSlots, const char* type, const UIRecord& record)
    : ids_(ids), maxSlots_(maxSlots < kMaxPrimarySlots ? maxSlots : kMaxPrimarySlots), type_(type), record_(record) {}

bool HUDWeaponGroup::ReadRecord(UIRecord& slots) {
  uint32_t count = 0;
  if (record_.GetRemaining() < kRecordSize || !record_.Word(kSlotCountAt, count) ||
      !record_.Colour(kNormalAt, normal_) || !record_.Colour(kHighlightAt, highlight_)) {
    vrk::ReportError("%s: record outside its block\n", type_);
    return false;
  }
  if (count > maxSlots_) {
    vrk::ReportError("%s: %u slots, %u taken\n", type_, count, maxSlots_);
    count = maxSlots_;
  }
  if (!record_.Array(kSlotsAt, count, UIModelItem::kRecordSize, slots)) {
    vrk::ReportError("%s: slot records outside the block\n", type_);
    return false;
  }
  count_ = count;
  return true;
}

// The slots are weapon icons over the group's icon set (the record's
// first eight bytes), one per slot record.
bool HUDWeaponGroup::Load(UIPackage* package) {
  if (count_ == 0 && GetChildCount() == 0) {
    UIRecord slots;
    if (!ReadRecord(slots)) return false;
    for (uint32_t i = 0; i < count_; ++i) {
      slots_[i] = new HUDWeaponIcon(ids_ != nullptr ? ids_ + i : nullptr, record_, slots.Element(i, UIModelItem::kRecordSize));
      AddChild(slots_[i], true);
    }
  }
  if (!UIContainer::Load(package)) return false;
  for (uint32_t i = 0; i < count_; ++i) SetSlotState(i, 0);
  return true;
}

void HUDWeaponGroup::SetDataSource(void* ids) {
  ids_ = static_cast<const int32_t*>(ids);
  for (uint32_t i = 0; i < count_; ++i) slots_[i]->SetDataSource(ids_ != nullptr ? const_cast<int32_t*>(ids_ + i) : nullptr);
}

bool HUDWeaponGroup::SetSlotState(uint32_t slot, int32_t state) {
  if (slot >= count_) return false;
  slots_[slot]->SetColour(state != 0 ? highlight_ : normal_);
  return true;
}

namespace {

UIElement* MakePrimaryGroup(void* a, void*, const UIRecord& record) {
  return new HUDWeaponGroup(static_cast<const int32_t*>(a), HUDWeaponGroup::kMaxPrimarySlots, "hudprimaryweapongroup",
                            record);
}

UIElement* MakeSecondaryGroup(void* a, void*, const UIRecord& record) {
  return new HUDWeaponGroup(static_cast<const int32_t*>(a), HUDWeaponGroup::kMaxSecondarySlots,
                            "hudsecondaryweapongroup", record);
}

}  // namespace

int RegisterHUDWeaponGroupTypes() {
  int n = HUDManager::AddHUDType(vrk::Symbol("hudprimaryweapongroup"), &MakePrimaryGroup) ? 1 : 0;
  n += HUDManager::AddHUDType(vrk::Symbol("hudsecondaryweapongroup"), &MakeSecondaryGroup) ? 1 : 0;
  return n;
}
