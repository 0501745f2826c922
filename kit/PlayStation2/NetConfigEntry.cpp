#include "kit/PlayStation2/NetConfigEntry.h"

#include <cstdio>
#include <cstring>

namespace {
void CopyName(char* to, const char* from) { std::snprintf(to, NetConfigEntry::kMaxName + 1, "%s", from ? from : ""); }
}  // namespace

NetConfigEntry::NetConfigEntry(const char* name, const uint8_t* data) {
  CopyName(name_, name);
  allocation_ = new uint8_t[kAllocationBytes];
  data_ = allocation_ + ((64 - reinterpret_cast<uintptr_t>(allocation_) % 64) % 64);
  if (data)
    std::memcpy(data_, data, kDataBytes);
  else
    std::memset(data_, 0, kDataBytes);
}

NetConfigEntry::~NetConfigEntry() { delete[] allocation_; }

void NetConfigEntry::SetSecondName(const char* name) { CopyName(secondName_, name); }

console::net::NetCnfEntry NetConfigEntry::ToCnfEntry() const {
  console::net::NetCnfEntry e;
  e.name = name_;
  std::memcpy(e.data.data(), data_, kDataBytes);
  return e;
}
