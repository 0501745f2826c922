#include "mp/MPGameData.h"

#include <cstring>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "game/core/OptionKeys.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "render/textures/TextMacros.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

int32_t IntOption(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr ? options->GetInt(vrk::Symbol(name), 0) : 0;
}

constexpr const char* kReader = "mpgame";

bool NamesFit(const MPName* names, int count, const vrk::RecordExtent& extent) {
  for (int i = 0; i < count; ++i)
    if (!vrk::NameFits(names[i], extent, kReader)) return false;
  return true;
}

// Every name the record holds, and its projectile table, must lie inside
// it: a record that breaks this is not taken.
bool RecordFits(const MPGameData& d, const vrk::RecordExtent& extent) {
  const MPName names[] = {d.mapList,        d.mapListClosedBeta, d.mapListPressDemo, d.spectatorCameraClass,
                          d.talkStartSound, d.talkStopSound,     d.flagClass,        d.hunterTokenClass,
                          d.bombClass,      d.bombRumble,        d.bombCameraShake,  d.bombSound,
                          d.spawnLoadoutTable, d.droneClass,     d.riotWallClass,    d.mineClass,
                          d.herfBarbClass};
  if (!NamesFit(names, static_cast<int>(std::size(names)), extent) || !NamesFit(d.avatarClasses[0], 6, extent) ||
      !NamesFit(d.avatarClasses[1], 6, extent) || !NamesFit(d.clanNames, 3, extent) ||
      !NamesFit(d.loadoutTables, 6, extent) || !NamesFit(d.puppetClasses, 2, extent))
    return false;
  if (!vrk::ListFits(d.projectiles, d.projectileCount, extent, kReader, "projectile tunes")) return false;
  for (int32_t i = 0; i < d.projectileCount; ++i)
    if (!vrk::NameFits(d.projectiles.get()[i].record, extent, kReader)) return false;
  return true;
}

}  // namespace

const MPGameData* MPGameData::FromRecord(vrk::TuneData* record) {
  if (record == nullptr) return nullptr;
  const MPGameData* data = record->As<MPGameData>();
  if (data == nullptr) {
    vrk::ReportError("mpgame: the record holds %u bytes, fewer than the %u it needs\n", record->GetSize(),
                     static_cast<unsigned>(sizeof(MPGameData)));
    return nullptr;
  }
  return RecordFits(*data, vrk::RecordExtent(record)) ? data : nullptr;
}

MPMapList::MPMapList(const MPGameData& data, vrk::TuneData* record) {
  const MPName& chosen = IntOption("closedbeta") != 0     ? data.mapListClosedBeta
                         : IntOption("lanpressdemo") != 0 ? data.mapListPressDemo
                                                          : data.mapList;
  const char* name = chosen.raw() != 0 ? vrk::CheckedText(chosen, vrk::RecordExtent(record), "mpgame") : nullptr;
  if (vrk::StringTableType::s_instance != nullptr)
    textTable_ = vrk::FindStringTable(vrk::StringTableType::s_instance, vrk::Symbol("ui/level_mp"));
  if (name == nullptr) return;
  mapListResource_ = FindMapList(MapList::Get(), vrk::Symbol(name));
  if (mapListResource_.Get() == nullptr) return;
  const vrk::Array<vrk::Symbol>& maps = mapListResource_->GetMaps();
  entries_.Reserve(maps.GetCount());
  for (int32_t i = 0; i < maps.GetCount(); ++i) AddMap(maps[i]);
}

void MPMapList::AddMap(const vrk::Symbol& map) {
  const char* text = map.GetText();
  MPMapListEntry entry;
  entry.mapId = MapId(text);
  const char* star = std::strchr(text, '*');
  entry.wildcard = star != nullptr;
  entry.baseName = star != nullptr ? vrk::Symbol(vrk::String(text, star)) : map;
  entries_.Add(entry);
}

uint32_t MPMapList::MapId(const char* text) {
  uint32_t id = 0;
  for (const char* c = text; c != nullptr && *c != '\0'; ++c)
    id = (id * 64u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*c)))) % 8191u;
  return id;
}

const char* MPMapList::LevelSuffix(uint32_t gameType) {
  switch (gameType) {
    case 0: case 1: case 5: return "_dm";
    case 2: case 7: return "_ctf";
    case 3: case 4: case 6: case 8: return "_tat";
    default: return "";
  }
}

const MPMapListEntry* MPMapList::FindEntry(uint32_t mapId) const {
  for (int32_t i = 0; i < entries_.GetCount(); ++i)
    if (entries_[i].mapId == mapId) return &entries_[i];
  return nullptr;
}

vrk::Symbol MPMapList::GetMapSymbol(uint32_t mapId) const {
  const MPMapListEntry* entry = FindEntry(mapId);
  return entry != nullptr ? entry->baseName : vrk::Symbol();
}

vrk::Symbol MPMapList::GetLevelName(uint32_t mapId, uint32_t gameType) const {
  const MPMapListEntry* entry = FindEntry(mapId);
  if (entry == nullptr) return vrk::Symbol();
  if (!entry->wildcard) return entry->baseName;
  return vrk::Symbol(vrk::String(entry->baseName.GetText()) + LevelSuffix(gameType));
}

vrk::UTF8String MPMapList::GetDisplayName(uint32_t mapId) const {
  const MPMapListEntry* entry = FindEntry(mapId);
  if (entry == nullptr) return vrk::UTF8String();
  const char* base = entry->baseName.GetText();
  const char* slash = std::strrchr(base, '/');
  const vrk::UTF8String text = LookupText(textTable_.Get(), vrk::Symbol(slash != nullptr ? slash + 1 : base));
  return vrk::UTF8String(ExpandTextEscapes(text.Bytes()));
}
