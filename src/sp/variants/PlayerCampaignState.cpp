#include "sp/variants/PlayerCampaignState.h"

#include <algorithm>

#include "game/objects/GameMessages.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerBiomods.h"
#include "game/player/PlayerInventory.h"
#include "sp/ai/Watchables.h"
#include "sp/flow/PlayerStateStore.h"
#include "foundation/DebugOutput.h"
#include "world/creatures/StateStream.h"

namespace sp {

namespace {

constexpr uint8_t kNotOwned = 255;
// More than any inventory holds; a saved count above it is damage.
constexpr uint32_t kMaxSavedEntries = 64;

uint16_t Short(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); }

void WriteShort(vrk::StateWriter& w, int32_t v) {
  const uint16_t s = Short(v);
  w.WriteByte(static_cast<uint8_t>(s & 0xFF));
  w.WriteByte(static_cast<uint8_t>(s >> 8));
}

int32_t ReadShort(vrk::StateReader& r) {
  const int32_t lo = r.ReadByte(0);
  const int32_t hi = r.ReadByte(0);
  return lo | (hi << 8);
}

void SaveList(vrk::StateWriter& w, const game::WeaponList& list) {
  WriteShort(w, list.selected);
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(list.weapons.size()), kMaxSavedEntries);
  w.WriteByte(static_cast<uint8_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    WriteShort(w, list.weapons[i]->id);
    WriteShort(w, list.weapons[i]->clip);
  }
}

// Every saved weapon is read (its clip too), so that the ones after a
// weapon that cannot be made still load.
void LoadList(vrk::StateReader& r, game::PlayerBehavior& player, game::WeaponList& list) {
  const int32_t selected = ReadShort(r);
  const uint32_t count = r.ReadByte(0);
  if (count > kMaxSavedEntries) return;
  for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
    const int32_t id = ReadShort(r);
    const int32_t clip = ReadShort(r);
    if (game::InventoryWeapon* weapon = game::GiveWeapon(player, list, id, false, true))
      weapon->clip = std::min(clip, std::max(weapon->clipSize, 0));
  }
  if (game::FindWeapon(list, selected) != nullptr) list.selected = selected;
}

}  // namespace

void SavePlayerCampaignState(const game::PlayerBehavior& player, vrk::StateWriter& global, vrk::StateWriter&,
                             vrk::StateWriter&) {
  const game::PlayerData& d = player.Data();
  global.BeginBlock();
  global.WriteFloat(d.health);
  global.WriteFloat(d.maxHealthStat.level);
  global.WriteFloat(d.biomods.energy);
  global.WriteFloat(d.biomods.energyMax.level);
  for (int32_t type = 0; type < kSavedBiomodTypes; ++type) {
    const game::Biomod* biomod = d.biomods.Find(type);
    global.WriteByte(biomod != nullptr ? static_cast<uint8_t>(std::clamp(biomod->level, -1, 127)) : kNotOwned);
  }
  const uint32_t ammo = std::min<uint32_t>(static_cast<uint32_t>(d.inventory.ammo.size()), kMaxSavedEntries);
  global.WriteByte(static_cast<uint8_t>(ammo));
  for (uint32_t i = 0; i < ammo; ++i) {
    const game::AmmoEntry& entry = d.inventory.ammo[i];
    WriteShort(global, entry.type);
    WriteShort(global, entry.maximum);
    WriteShort(global, entry.current);
  }
  SaveList(global, d.inventory.primary);
  SaveList(global, d.inventory.items);
  global.EndBlock();
}

bool LoadPlayerCampaignState(game::PlayerBehavior& player, vrk::StateReader& global, vrk::StateReader&,
                             vrk::StateReader&) {
  if (!global.HasSource() || global.GetRemaining() == 0) return false;
  game::PlayerData& d = player.Data();
  global.EnterBlock();
  d.health = global.ReadFloat(d.health);
  d.maxHealthStat.level = global.ReadFloat(d.maxHealthStat.level);
  const float energy = global.ReadFloat(d.biomods.energy);
  d.biomods.energyMax.level = global.ReadFloat(d.biomods.energyMax.level);
  for (int32_t type = 0; type < kSavedBiomodTypes; ++type) {
    const int8_t level = static_cast<int8_t>(global.ReadByte(kNotOwned));
    if (level < 0) continue;
    d.biomods.Add(type, &player.Tune(), &d);
    d.biomods.SetLevel(type, level);
  }
  d.biomods.energy = energy;
  d.inventory.ammo.clear();
  const uint32_t ammo = global.ReadByte(0);
  for (uint32_t i = 0; i < ammo && ammo <= kMaxSavedEntries && !global.Failed(); ++i) {
    game::AmmoEntry entry;
    entry.type = ReadShort(global);
    entry.maximum = ReadShort(global);
    entry.current = std::min(ReadShort(global), entry.maximum);
    entry.seen = 1;
    d.inventory.ammo.push_back(entry);
  }
  LoadList(global, player, d.inventory.primary);
  LoadList(global, player, d.inventory.items);
  global.LeaveBlock();
  return true;
}

vrk::String DescribePlayerState(const game::PlayerBehavior& player) {
  const game::PlayerData& d = player.Data();
  vrk::String text;
  vrk::String part;
  part.Printf(64, "health %.2f; weapons", d.health);
  text.Append(part.CStr(), static_cast<uint32_t>(part.Length()));
  for (const game::WeaponList* list : {&d.inventory.primary, &d.inventory.items}) {
    for (const auto& weapon : list->weapons) {
      part.Printf(32, " %d:%d%s", weapon->id, weapon->clip, weapon->id == list->selected ? "*" : "");
      text.Append(part.CStr(), static_cast<uint32_t>(part.Length()));
    }
  }
  text.Append("; ammunition", 12);
  for (const game::AmmoEntry& entry : d.inventory.ammo) {
    part.Printf(32, " %d:%d", entry.type, entry.current);
    text.Append(part.CStr(), static_cast<uint32_t>(part.Length()));
  }
  return text;
}

bool StartCampaignPlayer(game::PlayerBehavior& player, const void*) {
  // The enemies' senses know the player by its side.
  if (vrk::Creature* creature = player.GetOwner()) {
    game::ItemKindQuery side;
    game::SendGameMessage(creature, side);
    Watchables::Add(creature, side.kind);
  }
  // Only the player the game flow births reads carried state; a player
  // placed by a level starts from its loadout.
  const PlayerStateStore::BirthContext* birth = PlayerStateStore::GetBirthInProgress();
  if (birth == nullptr || !LoadPlayerCampaignState(player, *birth->global, *birth->mission, *birth->map)) return false;
  vrk::GetDebugStream().Printf("Player state carried in: %s\n", DescribePlayerState(player).CStr());
  return true;
}

}  // namespace sp
