#include "mp/ui/MPLoadoutGroup.h"

#include <algorithm>

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "game/core/GameTuneRecords.h"
#include "game/core/PlayerLoadout.h"
#include "game/hud/PlayerHUD.h"
#include "game/player/PlayerInventory.h"
#include "mp/MPGame.h"
#include "ui/HUDManager.h"
#include "ui/UIDataStore.h"

namespace {

vrk::TuneData* PlayerHUDIconSets() {
  return game::PlayerHUD::Instance().GetMultiplayerDescription();
}

// A count read from the record: negative reads as none.
int32_t CountAt(const UIRecord& record, uint32_t at) {
  int32_t count = 0;
  return record.Int(at, count) && count > 0 ? count : 0;
}

// One kind of weapon (primary or item) into the slots after those already
// filled: the loadout's own weapons, then the weapons of the ammunition it
// carries, at most `cap` of the kind and eight slots in all.
void FillKind(const PlayerLoadout& loadout, bool (*isKind)(int32_t), int32_t cap, MPLoadoutGroup::Slots& out,
              int32_t& n) {
  int32_t taken = 0;
  const auto full = [&] { return taken >= cap || n >= MPLoadoutGroup::kWeaponSlots; };
  for (int k = 0; k < PlayerLoadout::kWeaponSlots && !full(); ++k) {
    const int32_t id = PlayerLoadout::s_weaponTranslation[k];
    if (loadout.weapons[k].enabled == 0 || !isKind(id)) continue;
    out.weapons[n++] = id;
    ++taken;
  }
  const game::WeaponTable& list = GunAmmoList::GetTable();
  for (int j = 0; j < PlayerLoadout::kAmmoSlots && !full(); ++j) {
    if (loadout.ammo[j] == 0) continue;
    const game::WeaponRecord weapon = list.FindByAmmoType(PlayerLoadout::s_ammoTranslation[j]);
    if (!weapon) continue;
    const int32_t id = weapon.Id();
    if (!isKind(id) || std::find(out.weapons, out.weapons + n, id) != out.weapons + n) continue;
    out.weapons[n++] = id;
    ++taken;
  }
}

}  // namespace

MPLoadoutGroup::MPLoadoutGroup(const UIRecord& record) : MPLoadoutGroup(record, PlayerHUDIconSets()) {}

MPLoadoutGroup::MPLoadoutGroup(const UIRecord& record, vrk::TuneData* iconSets)
    : record_(record), iconSets_(iconSets) {}

UIElement* MPLoadoutGroup::Make(void*, void*, const UIRecord& record) { return new MPLoadoutGroup(record); }

int32_t MPLoadoutGroup::BiomodIcon(int32_t biomodId) {
  switch (biomodId) {
    case 0: return 2;  // "bminvis"
    case 1: return 1;  // "bmfrcfld"
    case 3: return 0;  // "bmelectric"
    case 2: return 3;  // "slowtime"
    case 8: return 4;  // "bmvision"
    default: return -1;
  }
}

void MPLoadoutGroup::Fill(const PlayerLoadout& loadout, const Counts& counts, Slots& out) {
  out = Slots();
  int32_t n = 0;
  FillKind(loadout, &game::IsPrimaryId, counts.primaries, out, n);
  FillKind(loadout, &game::IsItemId, counts.secondaries, out, n);
  int32_t b = 0;
  const int32_t cap = std::min(counts.biomods, kBiomodSlots);
  for (int k = 0; k < PlayerLoadout::kBiomodSlots && b < cap; ++k) {
    if (loadout.biomods[k].enabled == 0) continue;
    const int32_t icon = BiomodIcon(PlayerLoadout::s_biomodTranslation[k]);
    if (icon >= 0) out.biomods[b++] = icon;
  }
}

bool MPLoadoutGroup::MakeIcons(UIPackage* art, const UIRecord& records, int32_t count, const char* type, const UIRecord* set,
                               bool biomods) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t* value = biomods ? &slots_.biomods[biomodIcons_] : &slots_.weapons[icons_];
    UIElement* icon = HUDManager::CreateHUDType(vrk::Symbol(type), value, const_cast<UIRecord*>(set),
                                                records.Element(static_cast<uint32_t>(i), kIconRecordSize));
    if (icon == nullptr) return false;
    AddChild(icon, true);
    ++(biomods ? biomodIcons_ : icons_);
    if (!icon->Load(art)) {
      vrk::ReportError("MPLoadoutGroup : a \"%s\" does not load\n", type);
      return false;
    }
  }
  return true;
}

bool MPLoadoutGroup::Load(UIPackage* art) {
  SetPackage(art);
  if (!record_.IsValid() || !iconSets_) {
    vrk::ReportError("MPLoadoutGroup : no record or no icon sets (the player HUD's multiplayer description)\n");
    return false;
  }
  counts_ = Counts{CountAt(record_, 8), CountAt(record_, 16), CountAt(record_, 24)};
  const int32_t primaries = std::min(counts_.primaries, kWeaponSlots);
  const int32_t secondaries = std::min(counts_.secondaries, kWeaponSlots - primaries);
  const int32_t biomods = std::min(counts_.biomods, kBiomodSlots);
  UIRecord primary, secondary, biomod;
  if (record_.GetRemaining() < kRecordSize || !record_.Word(0, valueId_) ||
      !record_.Array(4, static_cast<uint32_t>(primaries), kIconRecordSize, primary) ||
      !record_.Array(12, static_cast<uint32_t>(secondaries), kIconRecordSize, secondary) ||
      !record_.Array(20, static_cast<uint32_t>(biomods), kIconRecordSize, biomod)) {
    vrk::ReportError("MPLoadoutGroup : the group's record lies outside its package\n");
    return false;
  }
  const UIRecord sets = UIRecord::Of(iconSets_.Get());
  if (sets.GetRemaining() < game::PlayerHUD::kItemIconSetAt + 8) {
    vrk::ReportError("MPLoadoutGroup : the player HUD's description has no icon sets\n");
    return false;
  }
  const UIRecord weaponSet = sets.Element(1, game::PlayerHUD::kWeaponIconSetAt);
  const UIRecord itemSet = sets.Element(1, game::PlayerHUD::kItemIconSetAt);
  if (!MakeIcons(art, primary, primaries, "hudweaponicon", &weaponSet, false) ||
      !MakeIcons(art, secondary, secondaries, "hudweaponicon", &itemSet, false) ||
      !MakeIcons(art, biomod, biomods, "hudicon", nullptr, true))
    return false;
  int32_t chosen = 0;
  shown_ = ReadChosen(chosen) ? chosen : 0;
  Refresh();
  return true;
}

bool MPLoadoutGroup::ReadChosen(int32_t& out) const {
  const UIDataStore* store = UIDataStore::Get();
  const UIIntValue* value = store != nullptr ? store->GetValue(valueId_) : nullptr;
  if (value == nullptr) return false;
  out = value->current;
  return true;
}

// Without a loadout table for the value, the icons stay as they were.
void MPLoadoutGroup::Refresh() {
  if (const PlayerLoadout* loadout = MPGame::GetSpawnLoadout(shown_)) Fill(*loadout, counts_, slots_);
}

void MPLoadoutGroup::Update(float dt) {
  int32_t chosen = 0;
  if (ReadChosen(chosen) && chosen != shown_) {
    shown_ = chosen;
    Refresh();
  }
  UIContainer::Update(dt);
}

bool RegisterMPLoadoutGroupType() {
  return HUDManager::AddHUDType(vrk::Symbol(MPLoadoutGroup::kTypeName), &MPLoadoutGroup::Make);
}
