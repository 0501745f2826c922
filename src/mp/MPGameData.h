// The designer record "mpgame" as the game reads it (byte layout of the
// tune record), and the list of multiplayer maps built from it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/MapList.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/UTF8String.h"

#include "platform/StringTable.h"

namespace vrk {
class TuneData;
}  // namespace vrk

using MPName = console::Ptr32<const char>;

struct MPColour {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// One data-rate setting: the extrapolation error accepted and the updates
// a second.
struct MPDataRate {
  int32_t tolerance;
  int32_t rate;
};

struct MPProjectileTune {
  int32_t type;
  MPName record;
};

struct MPGameData {
  static constexpr int kNumRates = 3;
  MPDataRate onlineRates[kNumRates];  // positions, 3-axis rotations, 1-axis rotations and angles
  MPDataRate lanRates[kNumRates];
  int32_t reserved48;
  MPName mapList;            // the map list's resource name
  MPName mapListClosedBeta;  // when option "closedbeta" is set
  MPName mapListPressDemo;   // when option "lanpressdemo" is set
  // The body class of the local player's own puppet, clan 0 and clan 1:
  // its class data is the puppet's descriptor. Unset: no local puppet.
  // (Bytes that older records leave zero, so they read as unset.)
  MPName puppetClasses[2];
  MPName spectatorCameraClass;
  float spectatorSwitchSeconds;
  float talkPressDelay;
  float talkMaxSeconds;
  float talkReleaseCooldown;
  float talkTimeoutCooldown;
  MPName talkStartSound;
  MPName talkStopSound;
  MPColour tints[4];  // neutral, clan 0, clan 1, clan 2
  MPColour unusedTints[4];
  MPName avatarClasses[2][6];  // clan 0 and 1, by loadout type
  MPName clanNames[3];
  int32_t flagWeight;
  MPName flagClass;
  float flagReturnSeconds;
  int32_t hunterTokenValue;
  MPName hunterTokenClass;
  float hunterTokenReturnSeconds;
  int32_t bombWeight;
  MPName bombClass;
  float bombDisarmSeconds;
  float bombDisarmSecondsHot;
  float bombFuseSeconds;
  int32_t bombHotCountdown;
  float bombExplodedReturnSeconds;
  float bombDroppedReturnSeconds;
  MPName bombRumble;
  MPName bombCameraShake;
  MPName bombSound;
  MPName loadoutTables[6];  // loadout types 4, 5, 0, 1, 2, 3
  MPName spawnLoadoutTable;
  console::Ptr32<const MPProjectileTune> projectiles;
  int32_t projectileCount;
  MPName droneClass;
  MPName riotWallClass;
  MPName mineClass;
  MPName herfBarbClass;
  float freeSpawnClearance;
  float teamSpawnSurvey;
  float teamMateWeight;
  float opponentWeight;
  float lowestSpawnWeight;

  // The record's block as this layout, or null (reported) when it is too
  // short, or a name or the projectile table lies outside the record.
  static const MPGameData* FromRecord(vrk::TuneData* record);
};
static_assert(offsetof(MPGameData, lanRates) == 24);
static_assert(offsetof(MPGameData, mapList) == 52);
static_assert(offsetof(MPGameData, puppetClasses) == 64);
static_assert(offsetof(MPGameData, spectatorCameraClass) == 72);
static_assert(offsetof(MPGameData, talkStartSound) == 96);
static_assert(offsetof(MPGameData, tints) == 104);
static_assert(offsetof(MPGameData, avatarClasses) == 232);
static_assert(offsetof(MPGameData, clanNames) == 280);
static_assert(offsetof(MPGameData, flagWeight) == 292);
static_assert(offsetof(MPGameData, bombWeight) == 316);
static_assert(offsetof(MPGameData, loadoutTables) == 360);
static_assert(offsetof(MPGameData, projectiles) == 388);
static_assert(offsetof(MPGameData, droneClass) == 396);
static_assert(offsetof(MPGameData, freeSpawnClearance) == 412);
static_assert(sizeof(MPGameData) == 432);

struct MPMapListEntry {
  uint32_t mapId = 0;
  vrk::Symbol baseName;  // the text before the first '*'
  bool wildcard = false;  // the name holds '*': the level name follows the game type
};

class MPMapList {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemNetwork;

  // The list the record names (option "closedbeta", else "lanpressdemo",
  // else the normal one); empty when it names none or none loads.
  MPMapList(const MPGameData& data, vrk::TuneData* record);
  // An empty list (filled with AddMap).
  MPMapList() = default;

  // The id of a map symbol: every character (signed) folded in as
  // id = (id * 64 + c) mod 8191.
  static uint32_t MapId(const char* text);
  // The level suffix of a game type ("_dm", "_ctf", "_tat"; "" above 8).
  static const char* LevelSuffix(uint32_t gameType);

  // Appends the entry of one map symbol of the list.
  void AddMap(const vrk::Symbol& map);

  const MPMapListEntry* FindEntry(uint32_t mapId) const;
  // The entry's base name; empty for an id the list lacks.
  vrk::Symbol GetMapSymbol(uint32_t mapId) const;
  // The level to load: the base name, with the game type's suffix for a
  // wildcard entry; empty for an id the list lacks.
  vrk::Symbol GetLevelName(uint32_t mapId, uint32_t gameType) const;
  // The map's name in "ui/level_mp" (keyed by the base name after its last
  // '/'), escapes expanded; empty for an id the list lacks.
  vrk::UTF8String GetDisplayName(uint32_t mapId) const;

  int32_t GetCount() const { return entries_.GetCount(); }
  const MPMapListEntry& GetEntry(int32_t i) const { return entries_[i]; }

 private:
  vrk::Array<MPMapListEntry> entries_{kCategory};
  vrk::RefPtr<MapListEntry> mapListResource_;
  vrk::RefPtr<vrk::StringTable> textTable_;
};
