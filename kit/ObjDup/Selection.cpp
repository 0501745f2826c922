#include "kit/ObjDup/Selection.h"

#include <vector>

#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"

namespace Kit {

Selection::~Selection() { RemoveAll(); }

void Selection::SetFlags(uint8_t flags) {
  const bool addRef = (flags & kCountsReference) && !(flags_ & kCountsReference);
  const bool addStrong = (flags & kCountsStrong) && !(flags_ & kCountsStrong);
  const bool dropRef = !(flags & kCountsReference) && (flags_ & kCountsReference);
  const bool dropStrong = !(flags & kCountsStrong) && (flags_ & kCountsStrong);
  flags_ = flags;
  if (addRef || addStrong) {
    // A member whose counter is full cannot be held on the new terms.
    std::vector<uint32_t> refused;
    for (auto& m : members_) {
      if (!m.second->TakeCounts(addRef, addStrong)) refused.push_back(m.first);
    }
    for (uint32_t key : refused) members_.erase(key);
  }
  if (dropRef || dropStrong) {
    std::vector<std::pair<uint32_t, DuplicatedObject*>> last;
    for (auto& m : members_) {
      if (m.second->DropCounts(dropRef, dropStrong)) last.push_back(m);
    }
    // A DO whose last count this was leaves the selection before it goes.
    for (auto& m : last) {
      members_.erase(m.first);
      m.second->ReleaseReference();
    }
  }
}

bool Selection::Add(DuplicatedObject* object) {
  if (object == nullptr) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  DOHandle key = object->GetHandle();
  if (!key.IsValid()) {
    SystemError::SignalError(kErrInvalidOperation);
    key = 0;
  }
  if (members_.find(key) != members_.end()) {
    SystemError::SignalError(kErrDuplicateKey);
    return false;
  }
  const bool reference = (flags_ & kCountsReference) != 0;
  const bool strong = (flags_ & kCountsStrong) != 0;
  if ((reference || strong) && !object->TakeCounts(reference, strong)) return false;
  members_.emplace(key, object);
  return true;
}

bool Selection::AddByHandle(DOHandle handle) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* object = store != nullptr ? store->GetAllDOs().Find(handle) : nullptr;
  return object != nullptr && Add(object);
}

bool Selection::Remove(DOHandle handle) {
  auto it = members_.find(handle);
  if (it == members_.end()) {
    SystemError::SignalError(kErrNotFound);
    return false;
  }
  DuplicatedObject* object = it->second;
  // Out of the set first: the DO may be destroyed by its last count.
  members_.erase(it);
  const bool reference = (flags_ & kCountsReference) != 0;
  const bool strong = (flags_ & kCountsStrong) != 0;
  if ((reference || strong) && object->DropCounts(reference, strong)) object->ReleaseReference();
  return true;
}

void Selection::RemoveAll() {
  while (!members_.empty()) Remove(members_.begin()->first);
}

DuplicatedObject* Selection::Find(DOHandle handle) const {
  auto it = members_.find(handle);
  if (it == members_.end()) {
    SystemError::SignalError(kErrNotFound);
    return nullptr;
  }
  return it->second;
}

DuplicatedObject* Selection::Peek(DOHandle handle) const {
  auto it = members_.find(handle);
  return it != members_.end() ? it->second : nullptr;
}

DOHandle Selection::FindNextHandle(DOHandle after) const {
  if (after.GetValue() == 0xFFFFFFFFu) return 0;
  auto it = members_.upper_bound(after.GetValue());
  return it != members_.end() ? DOHandle(it->first) : DOHandle(0);
}

}  // namespace Kit
