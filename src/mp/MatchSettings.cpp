#include "mp/MatchSettings.h"

#include <string>

#include "foundation/CommandLine.h"
#include "foundation/Symbol.h"
#include "game/core/OptionKeys.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "net/ddl/GameDDL.h"
#include "net/lobby/LobbyRecords.h"

namespace {

// What the back end makes of a lobby gathering: its participation policy
// and the flag that marks it a lobby's.
constexpr uint32_t kLobbyPolicy = 7;
constexpr uint32_t kLobbyGatheringFlag = 0x10;

constexpr const char* kGameTypeNames[kNumGameTypes] = {"dm", "tdm", "ctf", "at", "tat", "hnt", "dem", "stf", "hot"};

void SetInt(const std::string& key, int32_t value) {
  if (vrk::CommandLine* options = vrk::CommandLine::s_instance) options->SetInt(vrk::Symbol(key.c_str()), value);
}

int32_t GetInt(const std::string& key, int32_t fallback) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options ? options->GetInt(vrk::Symbol(key.c_str()), fallback) : fallback;
}

vrk::Symbol GetSymbol(const vrk::Symbol& key) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options ? options->GetSymbol(key, vrk::Symbol()) : vrk::Symbol();
}

uint8_t Bit(bool on, uint8_t bit) { return on ? bit : 0; }

}  // namespace

const char* GameTypeName(uint32_t type) { return type < kNumGameTypes ? kGameTypeNames[type] : ""; }

void MatchSettings::SaveGameTypeOptions() const {
  const std::string base = std::string("net/create/") + GameTypeName(gameType);
  SetInt(base + "/FriendlyFire", (modFlags & kFriendlyFire) != 0 ? 1 : 0);
  SetInt(base + "/ArmsRace", (modFlags & kArmsRace) != 0 ? 1 : 0);
  SetInt(base + "/VOIP", (modFlags & kVoiceChat) != 0 ? 1 : 0);
  SetInt(base + "/ScoreLimit", scoreLimit);
  SetInt(base + "/TimeLimit", timeLimit);
  SetInt(base + "/MaxPlayers", maxPlayers);
  const vrk::Symbol clanKey((base + "/TeamClan").c_str());
  SetIndexedIntOption(0, clanKey, teamClan[0]);
  SetIndexedIntOption(1, clanKey, teamClan[1]);
  SetInt(base + "/NumMaps", maps.GetCount());
  // A map the list does not know leaves its key as it was.
  const MPMapList* list = MPGame::GetMapList();
  const vrk::Symbol mapKey((base + "/MapName").c_str());
  for (int32_t i = 0; i < maps.GetCount(); ++i) {
    const MPMapListEntry* entry = list != nullptr ? list->FindEntry(static_cast<uint32_t>(maps[i])) : nullptr;
    if (entry != nullptr) SetIndexedSymbolOption(i, mapKey, entry->baseName);
  }
}

void MatchSettings::WriteSessionDesc(DDSessionDesc& desc) const {
  desc.m_gameModFlags = modFlags;
  desc.m_gameType = static_cast<int8_t>(gameType);
  desc.m_loadouts = loadouts;
  desc.m_mapCycle.Clear();
  // Each map is appended, written through the last value and recorded.
  for (int32_t i = 0; i < maps.GetCount() && desc.m_mapCycle.Append(0); ++i) {
    desc.m_mapCycle.Back() = maps[i];
    desc.m_mapCycle.RecordPending();
  }
  desc.m_nMaxPlayers = maxPlayers;
  desc.m_nScoreLimit = scoreLimit;
  desc.m_nTimeLimit = static_cast<int32_t>(timeLimit) * 60 * 1000;
  desc.m_teamClan = {static_cast<uint8_t>(teamClan[0]), static_cast<uint8_t>(teamClan[1])};
}

void MatchSettings::WriteMatchRecord(VX2Match& match, const char* sessionName) const {
  match.m_minParticipants = 1;
  match.m_maxParticipants = maxPlayers;
  match.SetPolicy(kLobbyPolicy, 0);
  match.m_flags |= kLobbyGatheringFlag;
  match.SetDescription(Kit::String(sessionName != nullptr ? sessionName : ""));
  match.m_fixedA = 1;
  match.m_gameType = static_cast<uint8_t>(gameType);
  match.m_gameModFlags = modFlags;
  match.m_loadouts = loadouts;
  match.m_fixedB = 1;
  match.m_mapID = maps.GetCount() > 0 ? maps[0] : 0;
}

void MatchSettings::SaveToOptions() const {
  PushRecentName(kRecentNames, vrk::Symbol("net/create/SessionName"), vrk::Symbol(name.CStr()));
  SetInt("net/create/GameType", static_cast<int32_t>(gameType));
  SaveGameTypeOptions();
}

void MatchSettings::LoadFromOptions() {
  const vrk::Symbol sessionName = GetSymbol(vrk::Symbol("net/create/SessionName"));
  if (!sessionName.IsEmpty()) name = vrk::String(sessionName.GetText());
  const int32_t type = GetInt("net/create/GameType", static_cast<int32_t>(gameType));
  if (type >= 0 && type < kNumGameTypes) gameType = static_cast<uint32_t>(type);
  const std::string base = std::string("net/create/") + GameTypeName(gameType);
  const uint8_t further = modFlags & ~(kFriendlyFire | kArmsRace | kVoiceChat);
  modFlags = further | Bit(GetInt(base + "/FriendlyFire", (modFlags & kFriendlyFire) != 0) != 0, kFriendlyFire) |
             Bit(GetInt(base + "/ArmsRace", (modFlags & kArmsRace) != 0) != 0, kArmsRace) |
             Bit(GetInt(base + "/VOIP", (modFlags & kVoiceChat) != 0) != 0, kVoiceChat);
  scoreLimit = static_cast<uint8_t>(GetInt(base + "/ScoreLimit", scoreLimit));
  timeLimit = static_cast<uint8_t>(GetInt(base + "/TimeLimit", timeLimit));
  maxPlayers = static_cast<uint8_t>(GetInt(base + "/MaxPlayers", maxPlayers));
  for (int32_t team = 0; team < 2; ++team)
    teamClan[team] = GetInt(MakeIndexedKey(team, vrk::Symbol((base + "/TeamClan").c_str())).GetText(), teamClan[team]);
  const MPMapList* list = MPGame::GetMapList();
  if (list == nullptr) return;
  maps.Clear();
  const int32_t count = GetInt(base + "/NumMaps", 0);
  const vrk::Symbol mapKey((base + "/MapName").c_str());
  // The option store holds what the player or a file put there: only maps
  // of the list count, and no more than the list has.
  for (int32_t i = 0; i < count && i < list->GetCount(); ++i) {
    const vrk::Symbol map = GetSymbol(MakeIndexedKey(i, mapKey));
    for (int32_t e = 0; e < list->GetCount(); ++e) {
      if (list->GetEntry(e).baseName == map) {
        maps.Add(static_cast<int32_t>(list->GetEntry(e).mapId));
        break;
      }
    }
  }
  if (maps.GetCount() == 0 && list->GetCount() > 0) maps.Add(static_cast<int32_t>(list->GetEntry(0).mapId));
}
