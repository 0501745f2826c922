// The keys the current mission defines (nanokeys, keycodes and logins) and
// the player's three key inventories: a key enters an inventory only when
// the mission's list of its kind holds it. The multiplayer program fills no
// list, so there every add is refused.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

class MissionKeySet {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemKeySet;

  // The one set, made on first use and destroyed at exit.
  static MissionKeySet& Get();

  // The first entry equal to the key, or null.
  const vrk::Symbol* FindNanokey(const vrk::Symbol& key) const { return Find(nanokeys, key); }
  const vrk::Symbol* FindKeycode(const vrk::Symbol& key) const { return Find(keycodes, key); }
  const vrk::Symbol* FindLogin(const vrk::Symbol& key) const { return Find(logins, key); }
  void Clear();

  vrk::Array<vrk::Symbol> nanokeys{kCategory};
  vrk::Array<vrk::Symbol> keycodes{kCategory};
  vrk::Array<vrk::Symbol> logins{kCategory};

 private:
  static const vrk::Symbol* Find(const vrk::Array<vrk::Symbol>& list, const vrk::Symbol& key);
};

// A set of key symbols, ordered by symbol index.
class KeyInventory {
 public:
  bool Holds(const vrk::Symbol& key) const;
  int GetCount() const { return keys_.GetCount(); }
  const vrk::Symbol& Get(int index) const { return keys_[index]; }
  void Clear() { keys_.Clear(); }

 protected:
  using Lookup = const vrk::Symbol* (MissionKeySet::*)(const vrk::Symbol&) const;
  // 1 when the mission's list (found through lookup) holds the key and the
  // inventory did not; else 0.
  static int32_t AddKey(KeyInventory& inventory, const vrk::Symbol& key, Lookup lookup);

 private:
  vrk::Array<vrk::Symbol> keys_{vrk::kMemKeySet};
};

class NanokeyInventory : public KeyInventory {
 public:
  static int32_t AddKey(NanokeyInventory& inventory, const vrk::Symbol& key) {
    return KeyInventory::AddKey(inventory, key, &MissionKeySet::FindNanokey);
  }
};

class KeycodeInventory : public KeyInventory {
 public:
  static int32_t AddKey(KeycodeInventory& inventory, const vrk::Symbol& key) {
    return KeyInventory::AddKey(inventory, key, &MissionKeySet::FindKeycode);
  }
};

class LoginInventory : public KeyInventory {
 public:
  static int32_t AddKey(LoginInventory& inventory, const vrk::Symbol& key) {
    return KeyInventory::AddKey(inventory, key, &MissionKeySet::FindLogin);
  }
};
