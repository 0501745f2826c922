// The local participant's way through the rounds of a match: entering the
// round, choosing team and loadout, playing (the avatar spawned with its
// DOPlayer), the round's end; and the hits and impulses the other
// stations send to the local player. Also the round's statistics and
// results as the back end's round report takes them, and the conversions
// between seconds and the session clock.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Vector.h"
#include "kit/ObjDup/DOHandle.h"
#include "net/ddl/DDLSupport.h"

class PauseInputMap;
namespace game {
struct PlayerStats;
}
namespace vrk {
class Creature;
}

class IGOLocalPlayer {
 public:
  enum State : int32_t { kIdle = 0, kEntering = 1, kChoosing = 2, kPlaying = 3, kRoundOver = 4 };
  // "no mark announced yet" for the countdown.
  static constexpr int32_t kNoCountdown = 0x7FFFFFFF;
  // Seconds from the round's end to its statistics report.
  static constexpr float kStatisticsWait = 1.0f;

  // Made with the local participant's published DOPlayer; gone with the
  // networked-object manager.
  static void Create(Kit::DOHandle player);
  static void Destroy();
  static IGOLocalPlayer* Get();

  void SetState(int32_t state);
  int32_t GetState() const { return state_; }
  void Update(float dt);

  // A map has come up: the round counters cleared; the round is over, or
  // the player chooses (on the LAN) or enters the round (online).
  void OnMapLoaded();
  void OnMapUnloading();
  // The choice is confirmed (the death/pause screen): 1.
  int32_t RequestSpawn();
  // The local DOPlayer has died.
  void OnLocalPlayerDied();
  // The running map restarts the player's life: back to choosing.
  void OnMapRestart();
  bool CanChangeMap() const;
  // Unless playing: the chosen team (not in "hnt") and loadout take effect.
  void CommitChoice();
  // The choices: the team (702) and the spawn loadout (703).
  void ChooseTeam(int32_t team);
  void ChooseLoadout(int32_t loadout);
  int32_t GetChosenLoadout() const { return loadout_; }
  // The death/pause screen is on the HUD (pushed by this object).
  bool IsPauseScreenShown() const { return pauseScreenShown_; }
  // Hits and impulses for the local player's creature (dropped while it is
  // missing or suspended).
  void GetHit(int32_t kind, uint32_t detail, const vrk::Vector4& position, Kit::DOHandle attacker, float amount);
  void ApplyImpulse(const vrk::Vector3& direction, float magnitude);

  // DOPlayer's death notice for the local player.
  static void NotifyLocalPlayerDied();
  // The local player's creature spawned by the map state (null: none).
  static vrk::Creature* GetPlayerCreature();
  // The last countdown mark announced, in seconds.
  int32_t GetLastCountdown() const { return lastCountdown_; }
  // The countdown's voice event for t seconds left after the mark last
  // announced (10 to 13, -1 for none); last moves on when one is due.
  static int32_t NextCountdownEvent(float secondsLeft, int32_t& last);

 private:
  explicit IGOLocalPlayer(Kit::DOHandle player);
  void Leave(int32_t state);
  void Enter(int32_t state);
  void ShowPauseScreen(bool show);
  // Leaving the round's end: every HUD screen is popped.
  void CloseRoundScreens();
  // While playing: the pad's pause button opens and closes the screen.
  void UpdatePauseButton();
  void LockGameInput(bool lock);
  void PickTeam();
  void SpawnPlayer();
  void DespawnPlayer();
  void ReportRoundStatistics();

  Kit::DOHandle player_;
  int32_t state_ = kIdle;
  bool teamPicked_ = false;
  bool pauseScreenShown_ = false;
  bool bombExplodedSeen_ = false;
  bool readyToSpawn_ = false;
  int32_t lastCountdown_ = kNoCountdown;
  int32_t countdownRound_ = -1;  // the session round lastCountdown_ counts for
  float roundEnterWait_ = 0.0f;
  float statisticsWait_ = -1.0f;  // until the round's statistics are reported (below 0: none pending)
  int32_t loadout_ = 0;
  PauseInputMap* pauseMap_ = nullptr;
  bool inputLocked_ = false;
};

// ---- round statistics and results ----

// The round statistics report: key and value, in the report's order.
using RoundStatistics = std::vector<std::pair<std::string, float>>;
RoundStatistics BuildRoundStatistics(const game::PlayerStats& stats, uint32_t mapId, int32_t outcome);

// 0, 1 or 2 (a team game without a winner); 0 when the persona or the
// session object does not resolve.
int32_t RoundOutcome(Kit::DOHandle persona);
int32_t RoundOutcomeFor(int32_t gameType, int32_t winnerTeam, Kit::DOHandle winner, Kit::DOHandle persona,
                        int32_t personaTeam);
// Team games: the outcome; "dm" and "hnt": 1 when the score reaches the
// median.
int32_t RoundPlacingFor(int32_t gameType, int32_t outcome, int16_t score, int16_t median);
// The score at ascending position floor(n/2); 0 without any.
int16_t MedianRoundScore(std::vector<int16_t> scores);
int16_t MedianRoundScore();
// For each participant named in queried: kills, deaths, outcome, placing
// and bad kills; only once the round is over.
void GatherRoundResults(const std::vector<std::string>& queried, std::vector<std::vector<float>>& results);

// ---- the session clock ----
int64_t MakeSessionTime(float seconds);
int64_t MakeSessionTimeMs(int64_t ms);
float SecondsUntil(int64_t time);
int64_t MillisecondsUntil(int64_t time);
bool IsTimePast(int64_t time);
