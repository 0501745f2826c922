// The settings of a match to host, filled by the host screen and the online
// flow and handed to the session when it is created; and the names of the
// nine game types, which every multiplayer rule switches on.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"

struct DDSessionDesc;
class VX2Match;

enum GameType : uint32_t {
  kGameDM = 0,
  kGameTDM = 1,
  kGameCTF = 2,
  kGameAT = 3,
  kGameTAT = 4,
  kGameHNT = 5,
  kGameDEM = 6,
  kGameSTF = 7,
  kGameHOT = 8,
  kNumGameTypes = 9,
};

// "dm", "tdm", ... "hot"; "" for a number outside the table.
const char* GameTypeName(uint32_t type);

struct MatchSettings {
  // Mod flag bits (bits 2 to 6 are further switches of the host screen).
  static constexpr uint8_t kFriendlyFire = 0x01;
  static constexpr uint8_t kArmsRace = 0x02;
  static constexpr uint8_t kVoiceChat = 0x80;
  // The most recently hosted session names kept under
  // "net/create/SessionName".
  static constexpr int32_t kRecentNames = 4;

  vrk::String name;
  uint32_t gameType = kGameDM;
  uint8_t modFlags = kVoiceChat;
  uint8_t loadouts = 255;  // bit n: spawn loadout n is allowed
  uint8_t scoreLimit = 10;
  uint8_t timeLimit = 10;  // minutes; 0: none
  uint8_t maxPlayers = 16;
  int32_t teamClan[2] = {0, 1};
  vrk::Array<int32_t> maps{vrk::kMemNetwork};  // map ids of the map list

  // Bits 1 to 6 all set (the host screen shows the mask as all loadouts).
  bool HasAllLoadouts() const { return (loadouts & 0x7E) == 0x7E; }
  // The session object's description of the match: the same values, the
  // time limit in milliseconds.
  void WriteSessionDesc(DDSessionDesc& desc) const;
  // The back end's record of the match as hosting registers it: a lobby
  // gathering (1 to maxPlayers participants, policy 7 with 0, flag 0x10,
  // the session name as description) with the match's game type, mod
  // flags, loadouts and first map.
  void WriteMatchRecord(VX2Match& match, const char* sessionName) const;
  // The settings of this game type under "net/create/<type name>/...".
  void SaveGameTypeOptions() const;
  // Hosting: the session name into the recent names, the game type, then
  // the game type's settings.
  void SaveToOptions() const;
  // The settings last kept (or given on the command line) under the same
  // keys: the most recent session name, the game type and its settings, its
  // maps by name (a name the map list lacks is skipped; none at all: the
  // list's first map).
  void LoadFromOptions();
};
