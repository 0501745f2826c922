// The multiplayer game: its rules object (made when the game is set up,
// after the spawn set-up), the spawn-point chooser and the player tags.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/UTF8String.h"
#include "foundation/Vector.h"
#include "kit/ObjDup/DOHandle.h"
#include "mp/MPGameData.h"
#include "net/ddl/ScoreRules.h"

class DOPersona;
class DOPlayer;
class ObjectListRecord;
class PlayerLoadout;
struct DDAssaultPointsState;
namespace vrk {
class Creature;
struct Matrix;
}

// A score board's line: one participant.
struct PlayerListEntry {
  Kit::DOHandle persona;
  vrk::String userName;
  vrk::UTF8String clanTag;
  uint8_t team = 255;  // 255: none
  ScoreCounters scores;
};

// Every participant in store order, then the two team records.
struct PlayerList {
  std::vector<PlayerListEntry> entries;
  ScoreCounters teams[2];
};

// The rules of the running match, by game type: every screen, HUD element
// and networked object asks here. The numbers live in the session's
// objects; a query whose object is not here (or is of another class, both
// reported to the kit's error record) answers its default.
class MPGame : public vrk::Singleton<MPGame> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // The announcer's text and voice come and go with the rules.
  static void Init() {
    Create();
    CreateAnnouncer();
  }
  static void Shutdown() {
    DestroyAnnouncer();
    Destroy();
  }
  static void CreateAnnouncer();
  static void DestroyAnnouncer();

  // --- match events as they reach this station: the announcer's text and
  // voice (Announcer.cpp). A carrier is the local participant's when its
  // persona handle is the local persona's.
  static void OnPlayerJoined(Kit::DOHandle persona);
  static void OnPlayerLeft(Kit::DOHandle persona);
  // Teams -1 in "dm"; friendly: a penalty kill.
  static void OnDeath(Kit::DOHandle victim, int32_t victimTeam, Kit::DOHandle killer, int32_t killerTeam,
                      bool friendly, int32_t weaponId);
  static void OnTeamLead(int32_t team);
  static void OnFlagTaken(Kit::DOHandle carrier, int32_t team);
  static void OnFlagCaptured(Kit::DOHandle carrier, int32_t team);
  static void OnFlagDropped(int32_t team);
  static void OnFlagReturned(int32_t team);
  static void OnFlagReset(int32_t team);
  static void OnGeneratorVulnerable(int32_t team);
  static void OnNodeCaptured(int32_t team);
  static void OnHunterTokenTaken(Kit::DOHandle persona);
  static void OnHunterTokenDropped();
  static void OnHunterTokenReset();
  static void OnBombTaken(Kit::DOHandle carrier, int32_t team);
  static void OnBombDropped(int32_t team);
  static void OnBombPlanted(int32_t team);
  static void OnBombDefused(int32_t team);
  static void OnBombScored(int32_t team);
  static void OnBombReset();
  static void OnLoadoutAcquired(int32_t loadout);
  // The round's winner spoken: nothing in "dm" (-1); team -1 (none) has
  // its own line. The team spoken of, or -1.
  static int32_t AnnounceRoundWinner(int32_t team);

  // The designer record "mpgame", loaded at game start (tune data is up):
  // a record that is found replaces the one held, and the map list and the
  // tint table are rebuilt from it; without one both stay as they were.
  static void LoadGameData();
  // Game shutdown: the map list and the record go.
  static void UnloadGameData();
  // The record, or null (none loaded, or one too short or naming text
  // outside itself: reported at load).
  static const MPGameData* GetGameData();
  // A name of the record (null when unset).
  static const char* GetGameDataText(const MPName& name);
  static const MPMapList* GetMapList();
  static vrk::UTF8String GetMapDisplayName(uint32_t mapId);
  // Tint of clan index (-1: neutral).
  static const MPColour& GetClanTint(int32_t clan);
  // Tint of a team: in a session a team (not -1) is first turned into its
  // clan.
  static const MPColour& GetTeamTint(int32_t team);

  // --- the running match
  // Whether the network singleton was made with networking on.
  static bool IsNetworked();
  // False outside a session (or without its session object).
  static bool GetGameType(int32_t& type);
  // 0 running, 1 over.
  static int32_t GetRoundState();
  static bool HasTimeLimit();
  // Seconds until the round's end time, never below 0.
  static float GetRoundTimeLeft();
  static int32_t GetRoundWinnerTeam();
  static Kit::DOHandle GetRoundWinner();
  // The ended round's winner as this station can name it: its team (-1:
  // none) and, when a player won, that player's persona. False while the
  // winning persona has not reached this station yet: a station that joins
  // during the pause gets the session object before the personas.
  static bool GetRoundWinnerHere(int32_t& team, const DOPersona*& persona);
  static uint8_t GetNumPlayers();
  static ScoreCounters GetLocalScore();
  // The local participant's place among the best 16 (16: beyond).
  static int32_t GetLocalRank();
  static int16_t GetScoreAtRank(int32_t place);
  static void GetTeamScores(ScoreCounters& team0, ScoreCounters& team1);

  // --- objective states
  // 0 at home (or not in play), 1 carried by another, 2 carried by the
  // local participant, 3 dropped.
  static int32_t GetFlagState(int32_t team);
  // Health percent of the team's assault base (100 when there is none).
  static int32_t GetBaseHealth(int32_t team);
  // The capture points' state; false when their object is not here or
  // not in use.
  static bool GetAssaultPoints(DDAssaultPointsState& out);
  static Kit::DOHandle GetHunterTokenCarrier();
  // 0 not in play or at home, 1 carried by another, 2 carried by the local
  // participant, 3 dropped, 4 armed, 5 exploded.
  static int32_t GetBombState();
  static int32_t GetBombTeam();
  static int32_t GetBombTargetTeam();
  // Armed: seconds to the explosion; otherwise the stored countdown.
  static float GetBombTime();
  static uint8_t GetPersonaSpawnLoadout(Kit::DOHandle persona);
  static uint8_t GetPersonaPlayerState(Kit::DOHandle persona);
  // The persona's display name into name; the clan of its team (-1 when
  // the persona is not here: name stays).
  static int32_t GetPersonaNameAndClan(vrk::UTF8String& name, Kit::DOHandle persona);
  // The player object of a persona held here, or null.
  static const DOPlayer* GetPersonaPlayer(Kit::DOHandle persona);

  // --- scores
  static ddl::ScoreWeights GetScoreWeights();
  static int16_t GetPlayerScore(const ScoreCounters& record, int32_t gameType);
  static int32_t GetPlayerTieBreak(const ScoreCounters& record) { return ddl::PlayerTieBreak(record); }
  static int16_t GetTeamScore(const ScoreCounters& record, int32_t gameType) {
    return ddl::TeamScore(record, gameType);
  }
  static int32_t GetTeamTieBreak(const ScoreCounters& record, int32_t gameType) {
    return ddl::TeamTieBreak(record, gameType);
  }
  static int32_t GetLeadingTeam(int32_t gameType, const ScoreCounters& team0, const ScoreCounters& team1) {
    return ddl::LeadingTeam(gameType, team0, team1);
  }
  // Empty without the session object.
  static void BuildPlayerList(PlayerList& out);
  // Sums of the participants of each team (no team counts as team 0):
  // deaths, kills and penalties, and their scores in the objectives' place.
  static void GetTeamTotals(ScoreCounters& team0, ScoreCounters& team1);

  // --- what the HUD shows (the UI data store; ids it lacks are skipped)
  // 700 and 701: the teams' scores, or base health in the assault types.
  static void PublishTeamScores();
  // 511 to 516 (made or replaced): the session's loadout bits 4, 5, 0, 1,
  // 3, 2 (all of them without the session object).
  static void PublishLoadouts();
  static void ClearLoadouts();

  // --- colours: entry index + 1 of a four-entry table (0 for -1), white
  // without a table
  static void GetColour(MPColour& out, const MPColour* table, int32_t index);
  static void GetTeamColour(MPColour& out, const MPColour* table, int32_t team);
  static void GetLocalTeamColour(MPColour& out, const MPColour* table);

  // --- loadouts and avatar classes
  // The name of spawn loadout type 0 to 5's table (null: none).
  static const char* GetSpawnLoadoutName(int32_t type);
  static const PlayerLoadout* GetSpawnLoadout(int32_t type);
  // The table every spawn gets.
  static const PlayerLoadout* GetCommonLoadout();
  // Clan 0 or 1, loadout type 0 to 5; null otherwise.
  static const char* GetAvatarClassName(int32_t clan, int32_t type);
  // The body class of the local player's puppet for clan 0 or 1; null
  // otherwise or when the record names none.
  static const char* GetPuppetClassName(int32_t clan);
  static const char* GetLocalClanName();

  // --- the local participant
  static int32_t GetLocalTeam();
  // The clan of team 0 or 1 in the running match, 0 without its session
  // object; any other team is returned as it is.
  static int32_t GetTeamClan(int32_t team);
};

// The spawn set-up: where players may enter a map.
void InitSpawnSetUp();
void ShutdownSpawnSetUp();
bool IsSpawnSetUp();

// Where players enter the map: the spawn markers of the loaded map in
// three lists (team 0, team 1, free), each marker added by its behaviour
// as it starts and taken out as it shuts down.
class SpawnPointChooser : public vrk::Singleton<SpawnPointChooser> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  enum List : int32_t { kTeam0 = 0, kTeam1 = 1, kFree = 2, kListCount = 3 };
  // Broadcast groups of the two teams' avatars, and the message that asks
  // a surveyed avatar for its spawn weight (a float payload).
  static constexpr int kTeamGroup0 = 19;
  static constexpr uint32_t kSpawnWeightMessage = 0xA0013;
  static constexpr float kNearTeamMateSquared = 144.0f;

  // A list number outside 0-2 is refused.
  static void AddSpawnPoint(vrk::Creature* marker, int32_t list);
  static void RemoveSpawnPoint(int32_t list, vrk::Creature* marker);
  int32_t GetCount(int32_t list) const;

  // A spawn for a participant of team: the marker's transform and map.
  // Without networking, and in "dm", a free marker away from others;
  // "tdm" and "hnt" weigh the free markers by who is near; the other game
  // types pick from the team's own list. Every rule passes over the
  // markers someone stands on while another is free. False (identity, no map) when
  // there is no marker to pick, for a game type outside the nine and for
  // a team other than 0 or 1 where the team's list is asked for.
  static bool Choose(vrk::Matrix& transform, ObjectListRecord*& map, int32_t team);
  // The same for a given game type (-1: networking off).
  static bool ChooseFor(int32_t gameType, vrk::Matrix& transform, ObjectListRecord*& map, int32_t team);

 private:
  vrk::Creature* ChooseFree() const;
  vrk::Creature* ChooseWeighted(int32_t team) const;
  vrk::Creature* ChooseFromTeam(int32_t team) const;

  std::vector<vrk::Creature*> lists_[kListCount];
};
