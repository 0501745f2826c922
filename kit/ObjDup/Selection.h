// Selections: ordered sets of duplicated objects keyed by handle. A
// selection may count in its members' reference counts (flag bit 0) and
// strong counts (bit 1); one that counts keeps its members alive and gives
// every count back when a member is removed or the selection goes. The
// store's sets count nothing: being in the store keeps no DO alive.
//
// Callers change selections under the scheduler lock; count changes also
// take the reference-count lock, always after it.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/ContainerAllocator.h"
#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class DuplicatedObject;

class Selection {
 public:
  static constexpr uint8_t kCountsReference = 0x01;
  static constexpr uint8_t kCountsStrong = 0x02;
  // A handle that is already a member.
  static constexpr uint32_t kErrDuplicateKey = 0xA0000004u;
  // A handle that is not a member.
  static constexpr uint32_t kErrNotFound = 0xA0000006u;

  explicit Selection(uint8_t flags = 0) : flags_(flags) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  // Gives back every count it holds.
  virtual ~Selection();

  uint8_t GetFlags() const { return flags_; }
  // Members already held take or give back the counts the new flags call
  // for, so that every count stays matched.
  void SetFlags(uint8_t flags);

  // Keyed by object's handle (serial 0: 0xE000000E, key 0). False for a key
  // already present (0xA0000004) or an object whose counts are full.
  bool Add(DuplicatedObject* object);
  // The DO of handle from the store's selection of all DOs.
  bool AddByHandle(DOHandle handle);
  // False for a handle not present (0xA0000006). The last count of a DO is
  // given back through its final release, which destroys it.
  bool Remove(DOHandle handle);
  void RemoveAll();

  uint32_t GetCount() const { return static_cast<uint32_t>(members_.size()); }
  // The member of handle, or null (0xA0000006).
  DuplicatedObject* Find(DOHandle handle) const;
  bool Contains(DOHandle handle) const { return members_.find(handle) != members_.end(); }
  // The smallest member handle above after; handle 0 when there is none or
  // after is 0xFFFFFFFF.
  DOHandle FindNextHandle(DOHandle after) const;
  // The member at handle without a word (null when absent).
  DuplicatedObject* Peek(DOHandle handle) const;

 private:
  using Members = std::map<uint32_t, DuplicatedObject*, std::less<uint32_t>,
                           ContainerAllocator<std::pair<const uint32_t, DuplicatedObject*>>>;
  Members members_;
  uint8_t flags_;
};

}  // namespace Kit
