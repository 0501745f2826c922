// The death and pause screen's loadout preview ("hudmploadoutgroup"): the
// icons of the weapons, items and biomods of the spawn loadout chosen in
// the data store (the team and loadout menu's entry), refreshed whenever
// that entry changes.
//
// Record (28 bytes, read in place):
//    0 data-store id of the chosen loadout (32-bit)
//    4 pointer to the primary-weapon icons (56-byte model item records)
//    8 their count (signed)
//   12, 16 the same for the secondary items
//   20, 24 the same for the biomods
// Weapon and item icons are "hudweaponicon"s, eight at most in all, over
// the player HUD's weapon and item icon sets (game/hud/PlayerHUD.h); the
// biomod icons are "hudicon"s, four at most, showing the biomod's icon
// number.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "platform/TuneData.h"
#include "ui/UIElement.h"
#include "ui/UIPackage.h"
#include "ui/UIRecord.h"

class PlayerLoadout;

class MPLoadoutGroup : public UIContainer {
 public:
  static constexpr const char* kTypeName = "hudmploadoutgroup";
  static constexpr uint32_t kRecordSize = 28;
  static constexpr uint32_t kIconRecordSize = 56;
  static constexpr int32_t kWeaponSlots = 8;
  static constexpr int32_t kBiomodSlots = 4;

  // How many of each kind the record offers.
  struct Counts {
    int32_t primaries = 0, secondaries = 0, biomods = 0;
  };
  // What the icons show: weapon ids (0 empty), biomod icon numbers (-1 empty).
  struct Slots {
    int32_t weapons[kWeaponSlots] = {};
    int32_t biomods[kBiomodSlots] = {-1, -1, -1, -1};
  };

  // The icon sets come from the player HUD's multiplayer description.
  explicit MPLoadoutGroup(const UIRecord& record);
  MPLoadoutGroup(const UIRecord& record, vrk::TuneData* iconSets);
  static UIElement* Make(void* a, void* b, const UIRecord& record);

  bool Load(UIPackage* art) override;
  void Update(float dt) override;

  // The slots a loadout fills within the record's counts: primaries, then
  // items, eight in all, then up to four biomods.
  static void Fill(const PlayerLoadout& loadout, const Counts& counts, Slots& out);
  // The biomod icon number of a biomod id; -1 for an id without an icon.
  static int32_t BiomodIcon(int32_t biomodId);

  int32_t GetShownLoadout() const { return shown_; }
  const Slots& GetSlots() const { return slots_; }
  const Counts& GetCounts() const { return counts_; }

 private:
  bool MakeIcons(UIPackage* art, const UIRecord& records, int32_t count, const char* type, const UIRecord* set, bool biomods);
  // The chosen loadout's value; false without the entry.
  bool ReadChosen(int32_t& out) const;
  void Refresh();

  UIRecord record_;
  vrk::RefPtr<vrk::TuneData> iconSets_;
  uint32_t valueId_ = 0;
  Counts counts_;
  int32_t shown_ = 0;
  int32_t icons_ = 0, biomodIcons_ = 0;
  Slots slots_;
};

// Registers "hudmploadoutgroup"; false when it was already there.
bool RegisterMPLoadoutGroupType();
