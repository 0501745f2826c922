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
  uint8_t flags = 0;

 private:
  int8_t defaultPriority_;
  Array<int8_t> table_{kMemAnimationInst};
};

}  // namespace vrk
