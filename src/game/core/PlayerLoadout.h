// Loadouts: the named sets of biomods, weapons and ammunition a player
// receives when spawning, read from "loadout" chunks into reference-counted
// records kept by name (the first loaded definition of a name wins).
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

class PlayerLoadout : public vrk::RefObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemPlayer;
  static constexpr int kBiomodSlots = 5;
  static constexpr int kWeaponSlots = 10;
  static constexpr int kAmmoSlots = 12;
  // The chunk body's size and where its 32-bit values start.
  static constexpr uint32_t kBodyBytes = 88;
  static constexpr uint32_t kAmmoOffset = 32;
  static constexpr uint32_t kUpgradeOffset = 80;

  // Slot indexes to biomod types, weapon ids and the weapon ids whose
  // ammunition the amounts give.
  static const int32_t s_biomodTranslation[kBiomodSlots];
  static const int32_t s_weaponTranslation[kWeaponSlots];
  static const int32_t s_ammoTranslation[kAmmoSlots];

  struct Slot {
    uint8_t enabled = 0;
    uint8_t level = 0;  // the biomod's level; the weapon's spare byte
  };

  explicit PlayerLoadout(const vrk::Symbol& name);
  // Leaves the type's map.
  ~PlayerLoadout() override;

  // Reads the 88-byte body; false (reported) when it is cut short.
  bool Load(vrk::ResourceInput& input);

  const vrk::Symbol& GetName() const { return name_; }

  Slot biomods[kBiomodSlots];
  Slot weapons[kWeaponSlots];
  int32_t ammo[kAmmoSlots] = {};
  uint32_t minUpgradeLevels[2] = {};

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }

 private:
  vrk::Symbol name_;
};

// The resource type "loadout"; its map holds no reference.
class LoadoutType : public ResourceType {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemConversation;

  LoadoutType();
  ~LoadoutType() override;

  // The loaded record of that name, else a new one from the chunk; null
  // when the chunk is bad.
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;
  vrk::RefObject* Find(const vrk::Symbol& name) override { return FindLoadout(name); }
  PlayerLoadout* FindLoadout(const vrk::Symbol& name);
  void Remove(PlayerLoadout* loadout);

  static void Create();
  static void Destroy();
  // The live type, or null.
  static LoadoutType* Get();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  vrk::Map<vrk::Symbol, PlayerLoadout*, vrk::SymbolIndexLess> loadouts_{vrk::kMemPlayer};
};

// The loaded loadout of that name; null for a name not loaded (nothing is
// loaded here) or without the type.
PlayerLoadout* FindLoadout(const vrk::Symbol& name);
