#include "mp/MuteList.h"

MuteList& MuteList::operator=(const MuteList& other) {
  if (&other == this) return *this;
  count_ = other.count_;
  for (uint32_t i = 0; i < count_; ++i) handles_[i] = other.handles_[i];
  return *this;
}

void MuteList::Clear() {
  for (uint32_t i = 0; i < count_; ++i) handles_[i] = Kit::DOHandle();
  count_ = 0;
}

uint32_t MuteList::Add(Kit::DOHandle handle) {
  if (count_ < kCapacity) handles_[count_++] = handle;
  return count_;
}

void MuteList::Zero(uint32_t i) {
  if (i < count_) handles_[i] = Kit::DOHandle();
}

bool MuteList::Contains(Kit::DOHandle handle) const {
  if (handle.IsNull()) return false;
  for (uint32_t i = 0; i < count_; ++i)
    if (handles_[i] == handle) return true;
  return false;
}
