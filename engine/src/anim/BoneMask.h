// A bone mask: a signed priority per node id with which a filter claims
// bones; ids beyond the table take the default priority.
#pragma once
#include <cstdint>

#include "anim/Skeleton.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class BoneMask : public CategoryAllocated<BoneMask> {
 public:
  static constexpr MemCategory kCategory = kMemAnimation;
  static constexpr uint8_t kOwnedByFilter = 1u << 2;  // the filter that uses it frees it

  explicit BoneMask(int8_t defaultPriority = -127) : defaultPriority_(defaultPriority) {}

  int8_t GetPriority(uint16_t nodeId) const {
    const int16_t key = NodeKey(nodeId);
    return key >= 0 && key < table_.GetCount() ? table_[key] : defaultPriority_;
  }
  // Gives nodeId the priority, growing the table with the default; false
  // without memory or for an id kept out of tables.
  bool SetPriority(uint16_t nodeId, int8_t priority) {
    const int16_t key = NodeKey(nodeId);
    if (key < 0) return false;
    if (key >= table_.GetCount() && !table_.Resize(key + 1, defaultPriority_)) return false;
    table_[key] = priority;
    return true;
  }
  // Gives every listed node id the priority; the table grows to the
  // largest id + 1 with the default priority. False without memory (the
  // ids before the failing one are set).
  bool SetBones(int8_t priority, const uint16_t* nodeIds, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (!SetPriority(nodeIds[i], priority)) return false;
    }
    return true;
  }
  // A mask for a filter to own (kOwnedByFilter added to flags) claiming the
  // listed node ids at the priority; null without memory.
  static BoneMask* NewOwnedByFilter(uint8_t flags, int8_t priority, const uint16_t* nodeIds, int32_t count) {
    auto* mask = new BoneMask();
    if (mask == nullptr) return nullptr;
    mask->flags = flags | kOwnedByFilter;
    if (!mask->SetBones(priority, nodeIds, count)) {
      delete mask;
      return nullptr;
    }
    return mask;
  }
  // Releases the table: every node id then takes the default priority.
  void FreeTable() { table_.Clear(); }
  int32_t GetTableSize() const { return table_.GetCount(); }
  int8_t GetDefaultPriority() const { return defaultPriority_; }
  uint8_t flags = 0;

 private:
  int8_t defaultPriority_;
  Array<int8_t> table_{kMemAnimationInst};
};

}  // namespace vrk
