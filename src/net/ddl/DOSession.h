// The match every station shares. Included by the generated GameDDL.h right
// after its generated part; include "net/ddl/GameDDL.h" instead.
#pragma once

#include <array>
#include <cstdint>

#include "net/ddl/ScoreRules.h"

class DOSession : public Kit::_DO_DOSession {
 public:
  // Places a ranking keeps for the score boards.
  static constexpr int32_t kRankingSize = 16;
  // The pause between the end of a round and the next.
  static constexpr int64_t kRoundPauseMs = 10000;
  static constexpr uint8_t kNoTeam = 255;

  // What the network singleton does with the statistics captures (installed
  // while it exists; without them the calls are dropped).
  struct StatsCaptureHooks {
    void (*start)(int32_t capture, int64_t endTime) = nullptr;
    // A station's report: the record words as they arrived.
    void (*report)(int32_t station, int32_t capture, const uint32_t (&record)[23]) = nullptr;
  };
  static void SetStatsCaptureHooks(const StatsCaptureHooks& hooks);

  // What the game lends the session object while a session runs: the
  // designer weights of objective points, and the master's score-limit
  // check after every scoring event. Without them points weigh nothing
  // and no round ends on a score.
  struct ScoreHooks {
    ddl::ScoreWeights (*weights)() = nullptr;
    void (*scoreUpkeep)() = nullptr;
  };
  static void SetScoreHooks(const ScoreHooks& hooks);

  // Where the broadcast announcements end on this station, installed while
  // a session runs; without them, and while no map runs here, they are
  // dropped. Teams arrive as -1 for none (and in "dm" for deaths), personas
  // that do not resolve as handle 0.
  struct AnnounceHooks {
    bool (*mapRunning)() = nullptr;
    void (*death)(Kit::DOHandle victim, int32_t victimTeam, Kit::DOHandle killer, int32_t killerTeam, bool penalty,
                  uint32_t detail) = nullptr;
    void (*teamLead)(int32_t team) = nullptr;
    void (*flagEvent)(uint8_t event, int32_t flagTeam, Kit::DOHandle persona, int32_t team) = nullptr;
    void (*bombEvent)(uint8_t event, Kit::DOHandle persona, int32_t team) = nullptr;
    void (*tokenEvent)(uint8_t event, Kit::DOHandle persona) = nullptr;
  };
  static void SetAnnounceHooks(const AnnounceHooks& hooks);

  // --- queries (any station)
  int32_t GetGameType() const { return ds_desc.m_gameType; }
  // The map of the running round: the cycle's entry at the load nonce
  // (the nonce itself when the cycle is empty); nonce gets the nonce.
  int32_t GetCurrentMap(int32_t* nonce = nullptr) const;
  // The persona's counters; zeros when it has none.
  ScoreCounters GetPlayerScores(Kit::DOHandle persona) const;
  // The score value of a record in this match's game type.
  int16_t GetScoreValue(const ScoreCounters& record) const;
  // The n best personas of the store, best first: higher score, then fewer
  // deaths, then the larger handle. Empty places hold handle 0 and zero
  // records; records may be null.
  void BuildRanking(int32_t n, Kit::DOHandle* handles, ScoreCounters* records = nullptr) const;
  // The persona's place among the best 16, or 16.
  int32_t GetRank(Kit::DOHandle persona) const;
  // The score at a place, or at the nearest filled place above it; 0 when
  // none is filled.
  int16_t GetScoreAtPlace(int32_t place) const;

  // --- the master's round decisions (a duplica changes nothing)
  // Winners recorded, the round over, the pause until the next.
  void EndRound(int8_t team, Kit::DOHandle individual);
  // Every score cleared, the next map of the cycle, the round's end time.
  void StartRound();
  // Records of personas that are no longer in the store go.
  void PurgeScores();

  // --- scoring requests to the master (any station)
  // The teams are taken from the personas here (255 when one is not).
  bool RecordScoreForDeath(Kit::DOHandle victim, Kit::DOHandle killer, uint32_t detail);
  bool RecordScoreForFlagCapture(uint8_t flagTeam, Kit::DOHandle persona, uint8_t team);
  bool RecordScoreForBombExplosion(Kit::DOHandle persona, uint8_t team);

  // --- announcements (the objectives' masters; to every station)
  bool AnnounceFlagEvent(uint8_t event, uint8_t flagTeam, Kit::DOHandle persona, uint8_t team);
  bool AnnounceHunterTokenEvent(uint8_t event, Kit::DOHandle persona);
  bool AnnounceBombEvent(uint8_t event, Kit::DOHandle persona, uint8_t team);

  // On the master while the round runs: the victim's death, the killer's
  // kill or penalty, the team records in team games (a lead change in
  // "tdm" is announced) and the hunter's point in "hnt"; then the death is
  // announced and the score limit checked. Only the station of the
  // victim's persona may report its death; a victim that is no persona
  // and a killer handle of another class are refused.
  void RMCRecordScoreForDeath(Kit::DOHandle& victim, uint8_t victimTeam, Kit::DOHandle& killer, uint8_t killerTeam,
                              uint32_t detail) override;
  // On the master while the round runs: an objective point for the
  // persona (when given) and its team, then the score-limit check. Only
  // the station that masters the captured flag (the flag team's) or the
  // bomb may claim it.
  void RMCRecordScoreForFlagCapture(uint8_t flagTeam, Kit::DOHandle& persona, uint8_t team) override;
  void RMCRecordScoreForBombExplosion(Kit::DOHandle& persona, uint8_t team) override;

  // --- announcements (every station, in the running map)
  void RMCAnnounceDeath(Kit::DOHandle& victim, uint8_t victimTeam, Kit::DOHandle& killer, uint8_t killerTeam,
                        uint32_t detail) override;
  void RMCAnnounceTDMLeadChange(uint8_t team) override;
  void RMCAnnounceFlagEvent(uint8_t event, uint8_t flagTeam, Kit::DOHandle& persona, uint8_t team) override;
  void RMCAnnounceBombEvent(uint8_t event, Kit::DOHandle& persona, uint8_t team) override;
  void RMCAnnounceHunterTokenEvent(uint8_t event, Kit::DOHandle& persona) override;

  // --- the statistics capture (any station)
  // This station's finished capture to the master, under its station ID.
  bool ReturnStatsCapture(int32_t capture, const uint32_t (&record)[23]);

  // Every station starts the capture the master asks for, until endTime of
  // the session clock.
  void RMCInitiateStatsCapture(int32_t capture, int64_t endTime) override;
  // On the master: a station's report, written to that station's capture
  // file. Refused on a duplica, for a station that is not in the session
  // and for a report that names another station than its sender.
  void RMCReturnStatsCapture(int32_t station, int32_t capture, const std::array<int32_t, 23>& stats) override;

 private:
  // An objective point for persona (0: none) and team.
  void AddObjectivePoint(const char* call, Kit::DOHandle persona, uint8_t team);
  void ScoresChanged();
};
