// The players the local player has muted: at most 16 handles, in place;
// the used ones are the first count. The list does not test its capacity:
// its owner refuses to add to a full list.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"

class MuteList {
 public:
  static constexpr uint32_t kCapacity = 16;

  MuteList() = default;
  MuteList(const MuteList& other) { *this = other; }
  MuteList& operator=(const MuteList& other);
  ~MuteList() { Clear(); }

  void Clear();
  // Stores handle at index count; the new count.
  uint32_t Add(Kit::DOHandle handle);
  uint32_t GetCount() const { return count_; }
  bool IsFull() const { return count_ >= kCapacity; }
  Kit::DOHandle Get(uint32_t i) const { return i < count_ ? handles_[i] : Kit::DOHandle(); }
  // The entry i becomes 0 (removed; a compaction drops it).
  void Zero(uint32_t i);
  bool Contains(Kit::DOHandle handle) const;

 private:
  Kit::DOHandle handles_[kCapacity];
  uint32_t count_ = 0;
};
