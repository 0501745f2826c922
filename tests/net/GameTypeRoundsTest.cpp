// One round of each game type whose objectives the sample maps hold,
// played by a host and a joiner (skirmish processes on loopback) to its
// limit: a pad script plays the objective (a kill, a capture, a planted
// bomb, the hunter token taken), the host ends the round at the score
// limit (or at the time limit, for "hnt", whose points come from kills
// around the hunter, which the script does not play), every station ends
// it with the host's winner and scores and reports round statistics that
// agree with them, and the next round starts. The host's announcer queues
// the events' lines (its log) and speaks its lines, which are tones of
// their own in the host's sound (WAV). Two stations each, and four (two a
// team) for the team types: the sample maps hold two entries per team,
// and "duel" four free ones for "tdm". Once the host's sound holds its
// lines, every station is powered off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "PadScripts.h"
#include "StationProcess.h"
#include "support/Tones.h"

namespace net_test {
namespace {

// What the scripted pad does.
enum class Script {
  kHostFires,     // the host's player fires straight ahead (r1, every second)
  kJoinerWalks,   // the joiner's player runs forward 2 s and back 3 s, again and again
  kJoinerPlants,  // as kJoinerWalks, pressing the action button while it runs forward
  kJoinerFires,   // the joiner's player fires straight ahead (r1, every second)
  kJoinerCapturesAndFires,  // the joiner's player takes the point ahead, sidesteps and fires at the base
  kEveryoneFires, // every station's player fires straight ahead
};

// Which station's player scores the round's points (nobody: the clock
// ends the round; either team: whichever team's shot kills first). With
// four stations the joiner is the first joiner, on the host's opponents'
// team.
enum class Scorer { kHost, kJoiner, kNobody, kEitherTeam };

struct RoundCase {
  const char* name;  // the test's name
  const char* type;  // the game type's short name
  int gameType;
  const char* map;
  int stations;  // 2, or 4 (two a team)
  Script script;
  int scoreLimit;  // 0: none
  int timeLimit;   // minutes, 0: none
  Scorer scorer;
  // The scorer's line in the final scores (without a scorer, the
  // joiner's).
  const char* scorerScore;
  // Announcer lines the host queues, "{team}" standing for the scorer's
  // team as the texts name it ("pla" for team 0, "rep" for team 1),
  // "{other}" for the other team.
  std::vector<const char*> hostLines;
  // The host's pad script's length and the bound of its run (its VBlank
  // limit, at 1.5 VBlanks a second); the joiners' end 5 s before.
  int hostSeconds;
};

// With four stations every scripted pad waits until this long after the
// host started, so that all four players are in before anyone plays.
constexpr int kFourPlayStart = 45;

const RoundCase kRounds[] = {
    // On "duel" the two enter face to face: the host's sniper rifle kills
    // the joiner's player (25 health, 20 a shot).
    {"dm", "dm", 0, "duel", 2, Script::kHostFires, 1, 0, Scorer::kHost, "deaths 0 kills 1 penalties 0 score 1",
     {"MPAnnouncer: death_sniper \"Player1 sniped Player2\""}, 45},
    {"tdm", "tdm", 1, "duel", 2, Script::kHostFires, 1, 0, Scorer::kHost, "deaths 0 kills 1 penalties 0 score 1",
     {"MPAnnouncer: death_sniper \"Player1 sniped Player2\"", "MPAnnouncer: tdm_{team}_lead"}, 45},
    // On "flags" the joiner's player runs into the other base, takes its
    // flag and brings it home (the sample's flag weight, 5).
    {"ctf", "ctf", 2, "flags", 2, Script::kJoinerWalks, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: ctf_{team}_hasflag", "MPAnnouncer: ctf_{team}_scores"}, 55},
    {"stf", "stf", 7, "flags", 2, Script::kJoinerWalks, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: ctf_{team}_hasflag", "MPAnnouncer: ctf_{team}_scores"}, 55},
    // The joiner's player takes the hunter token at the origin and lives
    // on as the hunter; nobody kills, so the one-minute limit ends the
    // round.
    {"hnt", "hnt", 5, "flags", 2, Script::kJoinerWalks, 20, 1, Scorer::kNobody, "deaths 0 kills 0 penalties 0 score 0",
     {"MPAnnouncer: htr_hastoken \"Player2", "MPVOManager: \"vo/taken\""}, 95},
    // On "bombs" the joiner's player takes the bomb and plants it on the
    // other team's target; its fuse (3 s; in "hot" the 30 s countdown)
    // runs out and the explosion scores (the sample's bomb weight, 5).
    {"dem", "dem", 6, "bombs", 2, Script::kJoinerPlants, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: dem_{team}_hasbomb", "MPAnnouncer: dem_{team}_plantbomb", "MPAnnouncer: dem_{team}_scores"}, 55},
    {"hot", "hot", 8, "bombs", 2, Script::kJoinerPlants, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: dem_{team}_hasbomb", "MPAnnouncer: dem_{team}_plantbomb", "MPAnnouncer: dem_{team}_scores"}, 85},
    // On "bases" the joiner's player shoots the other team's assault base
    // (100 health, 20 a shot) until it is destroyed, which wins the round
    // for the joiner's team; nobody scores points.
    {"at", "at", 3, "bases", 2, Script::kJoinerFires, 0, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 0",
     {}, 55},
    // On "points" the other team's base is shielded until the joiner's
    // player takes the capture point 2 ahead of its entry (the base is
    // announced open); then it takes the sniper rifle again, steps out of
    // the point's line and shoots the base, which stands further down its
    // lane, until it is destroyed.
    {"tat", "tat", 4, "points", 2, Script::kJoinerCapturesAndFires, 0, 0, Scorer::kJoiner,
     "deaths 0 kills 0 penalties 0 score 0", {"MPAnnouncer: tat_{other}_vulnerable"}, 60},
    // Four stations, two a team, the first joiner playing the objective
    // from either of its team's entries while the others stand. In "tdm"
    // every player fires: on "duel" the four stand on one line, the two
    // in the middle face to face and each outer one behind one of them,
    // so that whatever the teams' places someone's shot meets an opponent,
    // and whichever team's shots kill first wins.
    {"tdm4", "tdm", 1, "duel", 4, Script::kEveryoneFires, 1, 0, Scorer::kEitherTeam, nullptr,
     {"MPAnnouncer: death_sniper \"", "MPAnnouncer: tdm_{team}_lead"}, 95},
    {"ctf4", "ctf", 2, "flags", 4, Script::kJoinerWalks, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: ctf_{team}_hasflag", "MPAnnouncer: ctf_{team}_scores"}, 100},
    {"stf4", "stf", 7, "flags", 4, Script::kJoinerWalks, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: ctf_{team}_hasflag", "MPAnnouncer: ctf_{team}_scores"}, 100},
    {"dem4", "dem", 6, "bombs", 4, Script::kJoinerPlants, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: dem_{team}_hasbomb", "MPAnnouncer: dem_{team}_plantbomb", "MPAnnouncer: dem_{team}_scores"}, 100},
    {"hot4", "hot", 8, "bombs", 4, Script::kJoinerPlants, 1, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 5",
     {"MPAnnouncer: dem_{team}_hasbomb", "MPAnnouncer: dem_{team}_plantbomb", "MPAnnouncer: dem_{team}_scores"}, 130},
    {"at4", "at", 3, "bases", 4, Script::kJoinerFires, 0, 0, Scorer::kJoiner, "deaths 0 kills 0 penalties 0 score 0",
     {}, 100},
};

// The pad script of `script` for station `index` (0 the host) named
// `name`, from `from` until `to` seconds; none (an empty path) for a
// station the script leaves standing.
fs::path Pad(const std::string& name, Script script, int index, int from, int to) {
  switch (script) {
    case Script::kHostFires: return index == 0 ? FiringPad(name, from, to) : fs::path();
    case Script::kJoinerWalks: return index == 1 ? WalkingPad(name, from, to) : fs::path();
    case Script::kJoinerPlants: return index == 1 ? PlantingPad(name, from, to) : fs::path();
    case Script::kJoinerFires: return index == 1 ? FiringPad(name, from, to) : fs::path();
    case Script::kJoinerCapturesAndFires: return index == 1 ? CapturingAndFiringPad(name, from, to) : fs::path();
    case Script::kEveryoneFires: return FiringPad(name, from, to);
  }
  return fs::path();
}

// Where the station's player first spawned (false when it did not).
bool FirstSpawn(const std::string& log, float& x, float& y) {
  const std::string prefix = "PlayerState: player spawned at (";
  const size_t at = log.find(prefix);
  return at != std::string::npos && std::sscanf(log.c_str() + at + prefix.size(), "%f, %f", &x, &y) == 2;
}

// The rest of the first line that starts with `prefix` (empty when none).
std::string After(const std::string& log, const std::string& prefix) {
  const size_t at = log.find(prefix);
  if (at == std::string::npos) return std::string();
  const size_t from = at + prefix.size();
  return log.substr(from, log.find('\n', from) - from);
}

// The value of `key` in a round statistics line; the line leaves out the
// figures that are 0.
double Statistic(const std::string& line, const std::string& key) {
  const size_t at = (", " + line).find(", " + key + " ");
  return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + key.size() + 1);
}

// The figure after "PLAYER ... <field> " in a scores line (-1 when none).
int ScoreField(const std::string& scores, const std::string& player, const std::string& field) {
  const size_t at = scores.find(player + " deaths ");
  if (at == std::string::npos) return -1;
  const size_t f = scores.find(" " + field + " ", at);
  return f == std::string::npos ? -1 : std::atoi(scores.c_str() + f + field.size() + 2);
}

// The left channel of a 48 kHz stereo WAV file of the console's sound.
std::vector<double> LeftChannel(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> left;
  for (size_t at = 44; at + 4 <= f.size(); at += 4) left.push_back(static_cast<int16_t>(f[at] | f[at + 1] << 8));
  return left;
}

// The announcer's lines are tones (data/archive.txt, the "vo/" samples).
const std::map<std::string, double> kVoiceTones = {
    {"vo/taken", 660},  {"vo/you", 880}, {"vo/dropped", 330}, {"vo/returned", 550}, {"vo/scored", 990},
    {"vo/won", 1320},   {"vo/lost", 262}, {"vo/draw", 440},   {"vo/time", 740},     {"vo/count", 1000},
    {"vo/other", 520}};

// The number of 0.1 s stretches of `left` where the tone stands out: loud
// (an amplitude of some hundreds) and far stronger than at a frequency a
// fifth off.
int StretchesWithTone(const std::vector<double>& left, double hz) {
  constexpr size_t kStretch = 4800;
  constexpr double kLoud = (200.0 * kStretch / 2) * (200.0 * kStretch / 2);
  int found = 0;
  for (size_t from = 0; from + kStretch <= left.size(); from += kStretch / 2) {
    const double p = console::test::TonePower(left, hz, from, from + kStretch);
    if (p > kLoud && p > 20.0 * console::test::TonePower(left, hz * 1.2, from, from + kStretch)) ++found;
  }
  return found;
}

class GameTypeRound : public testing::TestWithParam<RoundCase> {};

TEST_P(GameTypeRound, PlaysToItsLimitAndTheNextRoundStarts) {
  const RoundCase& c = GetParam();
  const std::string type = c.type, tag = c.name;
  const int n = c.stations;
  const std::string name = tag + "round" + std::to_string(::getpid());
  const int hostSeconds = c.hostSeconds;
  const auto started = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  const fs::path wav = ProcessRoot() / (tag + "-host.wav");
  const bool teamGame = c.gameType != 0 && c.gameType != 5;
  // Two stations play from 4 s (the host) or 6 s (the joiner) of their
  // own; four wait for everyone.
  const auto padFlags = [&](int index, const std::string& station, int seconds) {
    const int from = n == 2 ? (index == 0 ? 4 : 6) : std::max(6, kFourPlayStart - static_cast<int>(elapsed()));
    const fs::path pad = Pad(station, c.script, index, from, seconds);
    return pad.empty() ? std::vector<std::string>() : std::vector<std::string>{"--pad-script", pad.string()};
  };
  std::vector<std::string> hostFlags = {"--wav", wav.string()};
  const std::vector<std::string> hostPad = padFlags(0, tag + "-host", hostSeconds);
  hostFlags.insert(hostFlags.end(), hostPad.begin(), hostPad.end());
  const std::string settings = "net/create/" + type + "/";
  std::vector<Station> stations;
  stations.reserve(n);
  stations.push_back(StartSkirmish(tag + "-host", 200, 90 * hostSeconds,
                                   {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=" + std::to_string(c.gameType),
                                    settings + "ScoreLimit=" + std::to_string(c.scoreLimit),
                                    settings + "TimeLimit=" + std::to_string(c.timeLimit), settings + "NumMaps=1",
                                    settings + "MapName=" + c.map, settings + "MaxPlayers=4"},
                                   hostFlags));
  const Station& host = stations[0];
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  // The joiners one by one: each picks its team (the smaller one) before
  // the next comes, so that the teams come out two and two.
  for (int i = 1; i < n; ++i) {
    const int seconds = hostSeconds - 5 - (n == 2 ? 0 : static_cast<int>(elapsed()));
    const std::string station = tag + "-joiner" + (n == 2 ? std::string() : std::to_string(i));
    stations.push_back(StartSkirmish(station, 200 + i, 90 * seconds, {"joinsession=" + name},
                                     padFlags(i, station, seconds)));
    ASSERT_TRUE(WaitFor(stations[i], "LanMatchFlow: joined", 60)) << Read(stations[i].out) << Read(host.out);
    if (n > 2) {
      ASSERT_TRUE(WaitFor(stations[i], "IGOLocalPlayer: joins team ", 30)) << Read(stations[i].out);
    }
  }
  std::vector<std::string> players;
  for (int i = 0; i < n; ++i) players.push_back("Player" + std::to_string(i + 1));
  if (n > 2) {
    // Everyone is in and has entered at a marker of its own (players are
    // 2 wide) before the scripts play.
    for (const Station& s : stations)
      ASSERT_TRUE(WaitFor(s, "PlayerState: player spawned at ", 30)) << Read(s.out);
    ASSERT_LT(elapsed(), kFourPlayStart - 2) << "the four were not in before the scripts played";
    float x[4], y[4];
    for (int i = 0; i < n; ++i) ASSERT_TRUE(FirstSpawn(Read(stations[i].out), x[i], y[i]));
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        EXPECT_GE(std::hypot(x[i] - x[j], y[i] - y[j]), 2.5f)
            << players[i] << " at (" << x[i] << ", " << y[i] << ") and " << players[j] << " at (" << x[j] << ", "
            << y[j] << ") entered on top of each other";
  }
  const auto logs = [&] {
    std::string all;
    for (const Station& s : stations) all += Read(s.out);
    return all;
  };
  // The round ends on the host, then everywhere, and the next one starts.
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: round 0 over, won by ", 150)) << logs();
  const double roundSeconds = elapsed();
  for (const Station& s : stations) {
    EXPECT_TRUE(WaitFor(s, "LanMatchFlow: round 0 over, won by ", 30)) << Read(s.out);
    EXPECT_TRUE(WaitFor(s, "LanMatchFlow: round 0 scores: ", 10)) << Read(s.out);
    EXPECT_TRUE(WaitFor(s, "IGOLocalPlayer: round statistics: ", 10)) << Read(s.out);
    EXPECT_TRUE(WaitFor(s, "LanMatchFlow: round 1 running", 40)) << Read(s.out);
  }
  const std::string hostLog = Read(host.out);
  const std::string winner = After(hostLog, "LanMatchFlow: round 0 over, won by ");
  const std::string scores = After(hostLog, "LanMatchFlow: round 0 scores: ");
  float entryX = 0.0f, entryY = 0.0f;
  FirstSpawn(Read(stations[1].out), entryX, entryY);
  std::printf("%s: %d stations on \"%s\" (the joiner entered at %.1f, %.1f): round 0 over %.1f s after the host "
              "started, won by %s; scores: %s\n",
              c.name, n, c.map, entryX, entryY, roundSeconds, winner.c_str(), scores.c_str());
  // Each station's team, where the game has teams: two a team with four.
  std::vector<int> teams(n, -1);
  for (int i = 0; i < n; ++i) {
    const std::string joined = After(Read(stations[i].out), "IGOLocalPlayer: joins team ");
    if (!joined.empty()) teams[i] = std::atoi(joined.c_str());
  }
  if (teamGame) {
    EXPECT_EQ(std::count(teams.begin(), teams.end(), 0), n / 2) << "the teams are not even";
    EXPECT_EQ(std::count(teams.begin(), teams.end(), 1), n / 2) << "the teams are not even";
  }
  // By its limit: the scorer's points (with a score limit), the clock
  // (without).
  const int scorerIndex = c.scorer == Scorer::kHost ? 0 : 1;
  int scorerTeam = teams[scorerIndex];
  if (c.scorer == Scorer::kEitherTeam) {
    ASSERT_TRUE(winner == "team 0" || winner == "team 1") << hostLog;
    scorerTeam = winner == "team 0" ? 0 : 1;
    int kills = 0, score = 0;
    for (int i = 0; i < n; ++i) {
      if (teams[i] != scorerTeam) continue;
      kills += ScoreField(scores, players[i], "kills");
      score += ScoreField(scores, players[i], "score");
    }
    EXPECT_GE(kills, 1) << scores;
    EXPECT_GE(score, c.scoreLimit) << scores;
  } else {
    EXPECT_NE(scores.find(players[scorerIndex] + " " + c.scorerScore), std::string::npos) << scores;
  }
  if (c.scorer == Scorer::kNobody) {
    EXPECT_GE(roundSeconds, 60.0 * c.timeLimit - 15.0) << "the round ended before its time";
    for (const std::string& p : players) EXPECT_EQ(ScoreField(scores, p, "score"), 0) << scores;
  }
  if (c.scorer == Scorer::kHost || c.scorer == Scorer::kJoiner) {
    const std::string expected = teamGame ? "team " + std::to_string(scorerTeam) : players[scorerIndex];
    EXPECT_EQ(winner, expected) << hostLog;
  }
  // Every station: the host's winner and scores; its own player's
  // statistics agree with them.
  for (int i = 0; i < n; ++i) {
    const std::string log = Read(stations[i].out);
    EXPECT_EQ(After(log, "LanMatchFlow: round 0 over, won by "), winner) << log;
    EXPECT_EQ(After(log, "LanMatchFlow: round 0 scores: "), scores) << log;
    const std::string stats = After(log, "IGOLocalPlayer: round statistics: ");
    const bool won = teamGame ? winner == "team " + std::to_string(teams[i]) : winner == players[i];
    EXPECT_EQ(Statistic(stats, "mapWins"), won ? 1.0 : 0.0) << players[i] << ": " << stats;
    EXPECT_EQ(Statistic(stats, "numEnemiesKilled"), ScoreField(scores, players[i], "kills"))
        << players[i] << ": " << stats << "\n" << scores << "\n" << log;
  }
  // The announcer: the events' lines queued on the host...
  const std::string team = c.scorer != Scorer::kNobody && scorerTeam == 1 ? "rep" : "pla";
  const std::string otherTeam = team == "rep" ? "pla" : "rep";
  for (std::string line : c.hostLines) {
    if (const size_t at = line.find("{team}"); at != std::string::npos) line.replace(at, 6, team);
    if (const size_t at = line.find("{other}"); at != std::string::npos) line.replace(at, 7, otherTeam);
    EXPECT_NE(hostLog.find(line), std::string::npos) << line << "\n" << hostLog;
  }
  // No other game type's objective is in play (the "flags" map holds the
  // flags and the hunter token, but in "ctf" nobody becomes the hunter).
  const std::map<std::string, std::string> objectiveLines = {
      {"ctf", "MPAnnouncer: ctf_"}, {"stf", "MPAnnouncer: ctf_"}, {"hnt", "MPAnnouncer: htr_"},
      {"dem", "MPAnnouncer: dem_"}, {"hot", "MPAnnouncer: dem_"}};
  for (const auto& [other, prefix] : objectiveLines) {
    if (objectiveLines.count(type) != 0 && objectiveLines.at(type) == prefix) continue;
    EXPECT_EQ(hostLog.find(prefix), std::string::npos) << prefix << " in " << type << "\n" << hostLog;
  }
  // ... and its spoken lines: the round's result in the team games and
  // "hnt" (won or lost as the host's team fared, a draw without a team),
  // and the next round's start, each played and heard.
  std::vector<std::string> spoken = {"vo/other"};
  if (c.gameType == 5)
    spoken.push_back("vo/draw");
  else if (teamGame)
    spoken.push_back(winner == "team " + std::to_string(teams[0]) ? "vo/won" : "vo/lost");
  // The host plays each line as it queues it; its sound reaches the file
  // a third of a second at a time.
  for (const std::string& line : spoken) {
    EXPECT_TRUE(WaitFor(host, "MPVOManager: \"" + line + "\"\n", 30)) << line << "\n" << Read(host.out);
    for (int i = 0; i < 150 && StretchesWithTone(LeftChannel(wav), kVoiceTones.at(line)) < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::vector<const Station*> last;
  for (int i = n - 1; i >= 0; --i) last.push_back(&stations[i]);
  for (int code : PowerOffAll(last)) EXPECT_EQ(code, 0);
  std::printf("%s: the test took %.1f s\n", c.name, elapsed());
  // The whole file, as the host closed it.
  const std::vector<double> left = LeftChannel(wav);
  for (const std::string& line : spoken)
    EXPECT_GE(StretchesWithTone(left, kVoiceTones.at(line)), 2) << line << " is not heard in " << wav;
}

INSTANTIATE_TEST_SUITE_P(GameTypeRounds, GameTypeRound, testing::ValuesIn(kRounds),
                         [](const testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace net_test
