#include "kit/PlayStation2/PS2Profile.h"

#include "console/net/EzNet.h"

PS2Profile::PS2Profile(const console::net::NetCnfEntry& entry)
    : entry_(entry), vendor_(entry.Vendor()), product_(entry.Product()) {
  if (entry_.name.size() > kMaxName) entry_.name.resize(kMaxName);
}

const PS2Profile* PS2ProfileList::GetProfile(int index) const {
  return index >= 0 && index < GetCount() ? &profiles_[static_cast<size_t>(index)] : nullptr;
}

int PS2ProfileList::Read(PS2ProfileList* list, int card) {
  if (!list) return console::net::kNetCnfErrIo;
  list->profiles_.clear();
  std::vector<console::net::NetCnfEntry> entries;
  const int n = sceNetCnfReadList(card, &entries);
  if (n < 0) return n;
  for (const console::net::NetCnfEntry& e : entries) list->profiles_.emplace_back(e);
  return n;
}
