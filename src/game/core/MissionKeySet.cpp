#include "game/core/MissionKeySet.h"

MissionKeySet& MissionKeySet::Get() {
  static MissionKeySet set;
  return set;
}

void MissionKeySet::Clear() {
  nanokeys.Clear();
  keycodes.Clear();
  logins.Clear();
}

const vrk::Symbol* MissionKeySet::Find(const vrk::Array<vrk::Symbol>& list, const vrk::Symbol& key) {
  for (const vrk::Symbol& entry : list) {
    if (entry == key) return &entry;
  }
  return nullptr;
}

bool KeyInventory::Holds(const vrk::Symbol& key) const {
  for (const vrk::Symbol& held : keys_) {
    if (held == key) return true;
  }
  return false;
}

int32_t KeyInventory::AddKey(KeyInventory& inventory, const vrk::Symbol& key, Lookup lookup) {
  const vrk::Symbol* known = (MissionKeySet::Get().*lookup)(key);
  if (known == nullptr || inventory.Holds(*known)) return 0;
  vrk::Array<vrk::Symbol>& keys = inventory.keys_;
  keys.Add(*known);
  // Kept in index order: move the new key down into place.
  for (int i = keys.GetCount() - 1; i > 0 && keys[i - 1].GetIndex() > keys[i].GetIndex(); --i) {
    const vrk::Symbol held = keys[i];
    keys[i] = keys[i - 1];
    keys[i - 1] = held;
  }
  return 1;
}
