// LAN matches of skirmish stations on loopback, each a process of its own
// on the sample disc at its own address: one hosts a match with the match
// settings on its command line, the others find it by name with a LAN
// search and join it. Every station sees the match's well-known objects;
// the joiners see the session's attributes as the host wrote them. Every
// station sees every participant's persona and player and the pooled
// launchable DOs of all of them; a round ends at its time limit on the
// host and every station sees it end and the next begin; the deaths of
// each station's player are scored by the host and every station ends
// the round with the same scores; a shot of one station's player kills
// the other's, which the host scores as a kill; a flag and the bomb change
// hands as the host decides, and the bomb a joiner planted goes off on
// both stations and is scored by the host; a joiner shoots the host's
// team's base down and the round ends for the joiner's team; a joiner's
// player boards, drives and leaves a car the host masters, which the host
// sees. Where leaving is what a scenario checks, they leave after their
// time in the match, the host last; the others end each station through
// its power button once the checks are done, and every run ends as asked
// (status 0). A station killed outright stops nobody's run. The VBlank
// limits are bounds for a slow machine: no scenario waits for one.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "NetFixture.h"
#include "PadScripts.h"
#include "StationProcess.h"

namespace net_test {
namespace {

struct Match {
  std::string name;
  Station host;
  std::vector<Station> joiners;
};

// The host stays hostStay seconds; joiner i leaves after stay + 2i seconds
// in the match.
// Joiners walk by pad when walk is set.
Match StartMatch(const std::string& label, uint32_t firstHost, int joiners, int stay = 12, int hostStay = 40,
                 bool walk = false) {
  Match m;
  m.name = label + std::to_string(::getpid());
  const int vblanks = 90 * hostStay;
  m.host = StartSkirmish(label + "-host", firstHost, vblanks,
                         {"lanhost=1", "lanleave=" + std::to_string(hostStay), "net/create/SessionName=" + m.name,
                          "net/create/GameType=2",
                          "net/create/ctf/ScoreLimit=5", "net/create/ctf/TimeLimit=15",
                          "net/create/ctf/MaxPlayers=8"});
  EXPECT_TRUE(WaitFor(m.host, "LanMatchFlow: hosting", 60)) << Read(m.host.out);
  for (int i = 0; i < joiners; ++i) {
    const std::string joiner = label + "-joiner" + std::to_string(i + 1);
    std::vector<std::string> flags;
    if (walk) flags = {"--pad-script", WalkingPad(joiner, 2, stay).string()};
    m.joiners.push_back(StartSkirmish(joiner, firstHost + 1 + i, vblanks,
                                      {"joinsession=" + m.name, "lanleave=" + std::to_string(stay + 2 * i)}, flags));
  }
  return m;
}

void ExpectJoined(const Match& m, const Station& joiner) {
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(m.host.out);
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: match objects", 30)) << Read(joiner.out);
  const std::string out = Read(joiner.out);
  // The attributes the host advertised: LAN, ctf, its limits, one map.
  EXPECT_NE(out.find("LanMatchFlow: joining \"" + m.name + "\" attributes pt 1 gt 2 sl 5 tl 15 gm 128 lo 255 mp 8 mi "),
            std::string::npos)
      << out;
  // Every well-known object of the match, and the session object's match.
  EXPECT_NE(out.find("LanMatchFlow: match objects 9, game type ctf, score limit 5, time limit 900000 ms, "
                     "players at most 8, maps 1"),
            std::string::npos)
      << out;
}

// The station's log shows all n participants (persona and player) in one
// line, and the n stations' pools (30 DOs each).
void ExpectSeesEveryone(const Station& station, int n = 3) {
  const std::string players = "LanMatchFlow: players " + std::to_string(n) + ": ";
  ASSERT_TRUE(WaitFor(station, players, 60 + 10 * n)) << Read(station.out);
  const std::string out = Read(station.out);
  const size_t at = out.find(players);
  const std::string line = out.substr(at, out.find('\n', at) - at);
  for (int i = 1; i <= n; ++i)
    EXPECT_NE(line.find("Player" + std::to_string(i)), std::string::npos) << line;
  EXPECT_TRUE(WaitFor(station, "LanMatchFlow: pooled objects " + std::to_string(30 * n), 30)) << out;
}

// Whether any of the stations' output holds text within seconds.
bool AnyShows(const std::vector<const Station*>& stations, const std::string& text, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    for (const Station* s : stations)
      if (Read(s->out).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Three stations form the match (the joiners walking) and leave. Each
// station's avatars of the others move as their players do (the walkers'
// animation codes reach the host, whose avatars play them), and the two players of one team see
// each other's marker.
TEST(LanMatch, HostAndTwoJoinersFormTheMatchAndLeave) {
  Match m = StartMatch("two", 40, 2, 12, 40, true);
  for (const Station& j : m.joiners) ExpectJoined(m, j);
  // The host admitted both and holds its own player.
  for (const char* station : {"c00002", "c00003"})
    EXPECT_TRUE(WaitFor(m.host, std::string("station ") + station + " joined the session", 30)) << Read(m.host.out);
  EXPECT_NE(Read(m.host.out).find("LanMatchFlow: players 1: Player1"), std::string::npos) << Read(m.host.out);
  ExpectSeesEveryone(m.host);
  for (const Station& j : m.joiners) ExpectSeesEveryone(j);
  // The joiners are born in the air: the host's avatars of them fall
  // (body state 4); a walker runs (state 2) on another station's avatar.
  const std::vector<const Station*> stations = {&m.host, &m.joiners[0], &m.joiners[1]};
  EXPECT_TRUE(WaitFor(m.host, "plays animation 4, pose 0", 30)) << Read(m.host.out);
  EXPECT_TRUE(AnyShows(stations, "plays animation 2, pose 0", 30))
      << Read(m.host.out) << Read(m.joiners[0].out) << Read(m.joiners[1].out);
  // And the avatars play them: the fall, and a run (ahead, aside or back).
  EXPECT_TRUE(WaitFor(m.host, " starts \"jumping\"", 30)) << Read(m.host.out);
  EXPECT_TRUE(AnyShows(stations, " starts \"run", 30))
      << Read(m.host.out) << Read(m.joiners[0].out) << Read(m.joiners[1].out);
  // Three players, two teams: someone's team mate is drawn with a marker.
  EXPECT_TRUE(AnyShows(stations, "PlayerAvatar: the marker of ", 30))
      << Read(m.host.out) << Read(m.joiners[0].out) << Read(m.joiners[1].out);
  for (const Station* s : stations)
    EXPECT_EQ(Read(s->out).find("marker's model"), std::string::npos) << "the marker's model is there" << Read(s->out);
  // Each leaves cleanly, then the host; each, gone, is powered off.
  for (const Station& j : m.joiners) {
    EXPECT_TRUE(WaitFor(j, "LanMatchFlow: left the session", 60)) << Read(j.out);
    PowerOff(j);
  }
  EXPECT_TRUE(WaitFor(m.host, "LanMatchFlow: left the session", 60)) << Read(m.host.out);
  PowerOff(m.host);
  // The host's list lost each joiner as it went, before the host left.
  const std::string host = Read(m.host.out);
  const size_t all = host.find("LanMatchFlow: players 3: ");
  const size_t two = host.find("LanMatchFlow: players 2: ", all);
  const size_t one = host.find("LanMatchFlow: players 1: Player1\n", two);
  ASSERT_NE(all, std::string::npos) << host;
  EXPECT_NE(two, std::string::npos) << host;
  EXPECT_LT(one, host.find("LanMatchFlow: left the session")) << host;
  for (const Station& j : m.joiners) EXPECT_EQ(Finish(j, 30), 0) << Read(j.out);
  EXPECT_EQ(Finish(m.host, 30), 0) << Read(m.host.out);
}

// The station's list loses `name` within `seconds` after it showed all
// three participants; how long it waited (ms) goes to `took`.
bool LosesWithin(const Station& station, const std::string& name, int seconds, long long& took) {
  const auto start = std::chrono::steady_clock::now();
  const auto lost = [&] {
    const std::string out = Read(station.out);
    const size_t all = out.find("LanMatchFlow: players 3: ");
    if (all == std::string::npos) return false;
    const size_t two = out.find("LanMatchFlow: players 2: ", all);
    return two != std::string::npos && out.substr(two, out.find('\n', two) - two).find(name) == std::string::npos;
  };
  bool done = lost();
  while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = lost();
  }
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return done;
}

// A joiner that leaves is gone from the host's list and from the other
// joiner's as soon as it has left, long before a silent station would be
// given up on.
TEST(LanMatch, ADepartedJoinerIsGoneFromTheHostsListAtOnce) {
  Match m;
  m.name = "depart" + std::to_string(::getpid());
  m.host = StartSkirmish("depart-host", 80, 90 * 45,
                         {"lanhost=1", "net/create/SessionName=" + m.name, "net/create/GameType=2",
                          "net/create/ctf/ScoreLimit=5", "net/create/ctf/TimeLimit=15", "net/create/ctf/MaxPlayers=8"});
  ASSERT_TRUE(WaitFor(m.host, "LanMatchFlow: hosting", 60)) << Read(m.host.out);
  // The joiner that stays joins first (station c00002, Player2); the one
  // that goes joins after it (c00003, Player3).
  m.joiners.push_back(StartSkirmish("depart-stays", 81, 90 * 45, {"joinsession=" + m.name}));
  ASSERT_TRUE(WaitFor(m.joiners[0], "as station c00002", 60)) << Read(m.joiners[0].out);
  m.joiners.push_back(StartSkirmish("depart-goes", 82, 90 * 45, {"joinsession=" + m.name, "lanleave=10"}));
  for (const Station& j : m.joiners) ExpectJoined(m, j);
  ASSERT_TRUE(WaitFor(m.joiners[1], "as station c00003", 10)) << Read(m.joiners[1].out);
  ExpectSeesEveryone(m.host);
  ExpectSeesEveryone(m.joiners[0]);
  ASSERT_TRUE(WaitFor(m.joiners[1], "LanMatchFlow: left the session", 60)) << Read(m.joiners[1].out);
  long long took = 0;
  EXPECT_TRUE(LosesWithin(m.host, "Player3", 4, took)) << took << " ms\n" << Read(m.host.out);
  // The joiner that stays loses it as soon, not only when it leaves itself.
  EXPECT_TRUE(LosesWithin(m.joiners[0], "Player3", 4, took)) << took << " ms\n" << Read(m.joiners[0].out);
  for (int code : PowerOffAll({&m.joiners[1], &m.joiners[0], &m.host})) EXPECT_EQ(code, 0);
}

TEST(LanMatch, AKilledJoinerStopsNobody) {
  Match m = StartMatch("kill", 60, 2);
  for (const Station& j : m.joiners) ExpectJoined(m, j);
  ::kill(m.joiners[0].pid, SIGKILL);
  EXPECT_EQ(Finish(m.joiners[0], 10), -1);
  EXPECT_TRUE(WaitFor(m.joiners[1], "LanMatchFlow: left the session", 60)) << Read(m.joiners[1].out);
  PowerOff(m.joiners[1]);
  EXPECT_TRUE(WaitFor(m.host, "LanMatchFlow: left the session", 60)) << Read(m.host.out);
  PowerOff(m.host);
  EXPECT_EQ(Finish(m.joiners[1], 30), 0) << Read(m.joiners[1].out);
  EXPECT_EQ(Finish(m.host, 30), 0) << Read(m.host.out);
}

// Two stations on one address cannot meet: a LAN search reaches every
// address of the range but the searcher's own. The one that comes second
// finds the port taken, says so and ends with status 1, whether it joins or
// hosts; the first plays on.
TEST(LanMatch, AStationWhosePortIsTakenSaysSoAndEnds) {
  const std::string name = "taken" + std::to_string(::getpid());
  Station host = StartSkirmish("taken-host", 190, 600, {"lanhost=1", "net/create/SessionName=" + name});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  const std::string says = "LanMatchFlow: UDP port " + console::net::AddressText(StationAddress(190)) +
                           ":4659 is taken (another station on this address?): each station needs a card with an "
                           "address of its own (tools/make_cards MC_DIR 1 ADDRESS)";
  Station joiner = StartSkirmish("taken-joiner", 190, 600, {"joinsession=" + name});
  EXPECT_EQ(Finish(joiner, 60), 1) << Read(joiner.out);
  EXPECT_NE(Read(joiner.out).find(says), std::string::npos) << Read(joiner.out);
  Station second = StartSkirmish("taken-second", 190, 600, {"lanhost=1", "net/create/SessionName=x" + name});
  EXPECT_EQ(Finish(second, 60), 1) << Read(second.out);
  EXPECT_NE(Read(second.out).find(says), std::string::npos) << Read(second.out);
  EXPECT_EQ(Read(second.out).find("LanMatchFlow: hosting"), std::string::npos) << Read(second.out);
  EXPECT_EQ(Finish(host, 90), 0) << Read(host.out);
}

// A "tdm" round of one minute: the host, which masters the match, ends it
// at its time limit with nobody ahead, and after the pause the next round
// runs; the joiner sees both through the session object, and both
// stations announce them.
TEST(LanMatch, TheRoundEndsAtItsTimeLimitOnEveryStation) {
  const std::string name = "round" + std::to_string(::getpid());
  Station host = StartSkirmish("round-host", 90, 90 * 110,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=1",
                                "net/create/tdm/ScoreLimit=20", "net/create/tdm/TimeLimit=1",
                                "net/create/tdm/MaxPlayers=4"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("round-joiner", 91, 90 * 110, {"joinsession=" + name});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 running", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 over, won by nobody", 150)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 1 running", 60)) << Read(s->out);
    // Each station announces the end (no team ahead: the draw's voice line)
    // and the next start.
    EXPECT_TRUE(WaitFor(*s, "RoundAnnouncements: round 0 over, no team won", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "MPVOManager: \"vo/draw\"", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "RoundAnnouncements: round 1 starts", 30)) << Read(s->out);
  }
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// The scores a station saw its round end with: the first line of them.
std::string FinalScores(const Station& s, int round) {
  const std::string out = Read(s.out);
  const std::string prefix = "LanMatchFlow: round " + std::to_string(round) + " scores: ";
  const size_t at = out.find(prefix);
  if (at == std::string::npos) return std::string();
  return out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size());
}

// Deaths on "drop": each station's player is born at the map's only spawn
// marker, 90 above the floor, falls, dies landing (its own doing) and is
// born there again. The host, which masters the match, scores each death
// the victim's station reports; when the one-minute "dm" round ends, both
// stations hold the same scores, with deaths for both players.
TEST(LanMatch, DeathsAreScoredByTheMasterAndBothStationsAgree) {
  const std::string name = "drop" + std::to_string(::getpid());
  Station host = StartSkirmish("drop-host", 110, 90 * 110,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=0",
                                "net/create/dm/ScoreLimit=20", "net/create/dm/TimeLimit=1",
                                "net/create/dm/NumMaps=1", "net/create/dm/MapName=drop"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("drop-joiner", 111, 90 * 110, {"joinsession=" + name});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, "PlayerState: player spawned at (0.0, 0.0, 90.0)", 60)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 over", 150)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 scores: ", 10)) << Read(s->out);
    // The local player's statistics of the round: its lives and its deaths.
    EXPECT_TRUE(WaitFor(*s, "IGOLocalPlayer: round statistics: timeAlive ", 10)) << Read(s->out);
  }
  const std::string scores = FinalScores(host, 0);
  EXPECT_EQ(FinalScores(joiner, 0), scores) << Read(joiner.out);
  // Each death is the player's own doing: a death and a penalty each.
  for (const char* player : {"Player1", "Player2"}) {
    const size_t at = scores.find(std::string(player) + " deaths ");
    ASSERT_NE(at, std::string::npos) << scores;
    const int deaths = std::atoi(scores.c_str() + at + std::strlen(player) + 8);
    EXPECT_GE(deaths, 1) << scores << Read(host.out) << Read(joiner.out);
    EXPECT_NE(scores.find(std::string(player) + " deaths " + std::to_string(deaths) + " kills 0 penalties " +
                          std::to_string(deaths) + " score " + std::to_string(-deaths)),
              std::string::npos)
        << scores;
  }
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// A map change: the match cycles the two small maps "sample" and
// "outpost", each with a team door. The host moves the match on after 15
// seconds on the first map (it ends the round; the next round, after the
// pause, plays the next map); the joiner follows. Each station ends on the
// new map with its door registered and tied to the door object that the
// host made for this map, and the first map's door object gone.
TEST(LanMatch, TheHostChangesMapAndTheJoinerFollows) {
  const std::string name = "maps" + std::to_string(::getpid());
  Station host = StartSkirmish("maps-host", 90, 90 * 60,
                               {"lanhost=1", "lannextmap=15",
                                "net/create/SessionName=" + name, "net/create/GameType=0",
                                "net/create/dm/NumMaps=2", "net/create/dm/MapName=sample",
                                "net/create/dm/MapName1=outpost"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("maps-joiner", 91, 90 * 60, {"joinsession=" + name});
  const std::string first = "map 0 \"sample\": doors 1 (1 with their object), door objects 1, of earlier maps 0";
  const std::string second = "map 1 \"outpost\": doors 1 (1 with their object), door objects 1, of earlier maps 0";
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: " + first, 60)) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: " + first, 60)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: the host ends round 0", 30)) << Read(host.out);
  EXPECT_TRUE(WaitFor(host, "NetMapStateManager: map 1 of the session: \"outpost\"", 30)) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, "NetMapStateManager: map 1 of the session: \"outpost\"", 30)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: " + second, 30)) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: " + second, 30)) << Read(joiner.out);
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// Eight stations (run by hand, see tests/CMakeLists.txt): all in the
// match at once before the first leaves.
TEST(LanMatchEight, HostAndSevenJoinersFormTheMatchAndLeave) {
  Match m = StartMatch("eight", 100, 7, 60, 100);
  for (const Station& j : m.joiners) ExpectJoined(m, j);
  ExpectSeesEveryone(m.host, 8);
  for (const Station& j : m.joiners) ExpectSeesEveryone(j, 8);
  for (const Station& j : m.joiners) {
    EXPECT_TRUE(WaitFor(j, "LanMatchFlow: left the session", 120)) << Read(j.out);
    PowerOff(j);
  }
  EXPECT_TRUE(WaitFor(m.host, "LanMatchFlow: left the session", 120)) << Read(m.host.out);
  PowerOff(m.host);
  for (const Station& j : m.joiners) EXPECT_EQ(Finish(j, 30), 0) << Read(j.out);
  EXPECT_EQ(Finish(m.host, 30), 0) << Read(m.host.out);
}

// Online, hosting and finding go through the back end, which is not
// available: each station says so and runs on to its end. The search's
// clause is made of numbers only: the session's name is not in it. Each
// station's lobby logs in first.
TEST(LanMatch, OnlineHostingAndJoiningSayTheServiceIsNotAvailable) {
  const std::string name = "online" + std::to_string(::getpid());
  Station host = StartSkirmish("online-host", 80, 600, {"lan=0", "lanhost=1", "net/create/SessionName=" + name});
  Station joiner = StartSkirmish("online-joiner", 81, 600, {"lan=0", "joinsession=" + name});
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: the match \"" + name +
                                "\" could not be hosted online: the online service is not available",
                      60))
      << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: \"" + name +
                                  "\" cannot be looked for online: the online service is not available",
                      60))
      << Read(joiner.out);
  EXPECT_NE(Read(joiner.out)
                .find("LanMatchFlow: searching online: INNER JOIN VX2Matches ON Gatherings.id = VX2Matches.gid "
                      "WHERE Gatherings.type='VX2Match' AND VX2Matches.platform=1 AND VX2Matches.numPlayers > 0 "
                      "AND VX2Matches.numPlayers < Gatherings.maxParticipants\n"),
            std::string::npos)
      << Read(joiner.out);
  // The lobby logged in: its protocols are registered, and the tuning
  // values it asks for are not sent.
  for (const Station* s : {&host, &joiner})
    EXPECT_NE(Read(s->out).find("NetLobby: no tuning values: the online service is not available\n"),
              std::string::npos)
        << Read(s->out);
  for (int code : PowerOffAll({&host, &joiner})) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// The host's player fires: each shot goes out on its player object and the
// joiner hears it where the host's player is.
TEST(LanMatch, AShotOnOneStationIsHeardOnTheOther) {
  const std::string name = "shot" + std::to_string(::getpid());
  Station host = StartSkirmish("shot-host", 110, 90 * 50,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=0"},
                               {"--pad-script", FiringPad("shot-host", 20, 40).string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("shot-joiner", 111, 90 * 50, {"joinsession=" + name});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, " fires weapon ", 120)) << Read(joiner.out) << Read(host.out);
  EXPECT_EQ(Read(host.out).find(" fires weapon "), std::string::npos) << "a shot is not played back to its shooter";
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// On "duel" the two players enter face to face. The host's player fires
// the weapon it enters with (the sniper rifle, 20 a shot in the weapon
// list) straight ahead: the shots hit the joiner's player's avatar on the
// host, which sends each hit to the joiner, whose player's health falls by
// 20 a hit (from 25) until it dies. The joiner reports the death in the
// host's persona's name; the host, which masters the match, records the
// kill and announces it to both, and the score limit of 1 ends the round
// on both stations with the same scores: a kill for the host's player, a
// death and no penalty for the joiner's.
TEST(LanMatch, AShotKillsThePlayerOfTheOtherStation) {
  const std::string name = "duel" + std::to_string(::getpid());
  Station host = StartSkirmish("duel-host", 120, 90 * 26,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=0",
                                "net/create/dm/ScoreLimit=1", "net/create/dm/NumMaps=1",
                                "net/create/dm/MapName=duel"},
                               {"--pad-script", FiringPad("duel-host", 4, 20).string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("duel-joiner", 121, 90 * 22, {"joinsession=" + name});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  // The host shows the joiner's player by its avatar and hits it there.
  EXPECT_TRUE(WaitFor(host, "PlayerAvatar: \"PlayerAvatar", 60)) << Read(host.out);
  EXPECT_TRUE(WaitFor(host, "PlayerAvatar: hit of type ", 60)) << Read(host.out);
  // The joiner's player takes the hits at the weapon's damage and dies.
  EXPECT_TRUE(WaitFor(joiner, "PlayerEvents: hit of kind ", 60)) << Read(joiner.out) << Read(host.out);
  EXPECT_NE(Read(joiner.out).find(", 20.0 by "), std::string::npos) << Read(joiner.out);
  EXPECT_NE(Read(joiner.out).find(": health 25.0 -> 5.0\n"), std::string::npos) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(joiner, ": health 5.0 -> ", 30)) << Read(joiner.out);
  // Both hear of the kill and see the round end with the same scores.
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, "MPAnnouncer: death_sniper \"Player1 sniped Player2\"", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 over", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 scores: ", 10)) << Read(s->out);
  }
  const std::string scores = FinalScores(host, 0);
  EXPECT_EQ(FinalScores(joiner, 0), scores);
  EXPECT_NE(scores.find("Player1 deaths 0 kills 1 penalties 0 score 1"), std::string::npos) << scores;
  EXPECT_NE(scores.find("Player2 deaths 1 kills 0 penalties 0 score 0"), std::string::npos) << scores;
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// The first "<prefix><8 hex digits>" of a station's log: the digits.
std::string HandleAfter(const Station& s, const std::string& prefix) {
  const std::string out = Read(s.out);
  const size_t at = out.find(prefix);
  return at == std::string::npos ? std::string() : out.substr(at + prefix.size(), 8);
}

// A "ctf" match on "flags": the two players enter behind their teams'
// bases, each base holding its flag, facing the other base. The joiner's
// player runs to the host's team's flag, takes it and runs back into its
// own base: the host, which masters the flags, gives the flag to it, and
// both stations show it carried by the joiner's player; back in its base
// the joiner's player brings the flag home, the host records the capture
// (score limit 1: the round ends) and both stations end the round with
// the same scores.
TEST(LanMatch, AFlagIsTakenAndBroughtHome) {
  const std::string name = "flags" + std::to_string(::getpid());
  Station host = StartSkirmish("flags-host", 130, 90 * 40,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=2",
                                "net/create/ctf/ScoreLimit=1", "net/create/ctf/NumMaps=1",
                                "net/create/ctf/MapName=flags"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("flags-joiner", 131, 90 * 36, {"joinsession=" + name},
                                 {"--pad-script", WalkingPad("flags-joiner", 6, 30).string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  // Each station shows both flags.
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, "shows the flag of team 0", 60)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "shows the flag of team 1", 60)) << Read(s->out);
  }
  ASSERT_TRUE(WaitFor(joiner, "IGOLocalPlayer: joins team ", 30)) << Read(joiner.out);
  const std::string out = Read(joiner.out);
  const int team = std::atoi(out.c_str() + out.find("IGOLocalPlayer: joins team ") + 27);
  const std::string taken = "CarriedObjectives: the flag of team " + std::to_string(1 - team) + " is carried by ";
  ASSERT_TRUE(WaitFor(joiner, taken, 60)) << Read(joiner.out) << Read(host.out);
  const std::string carrier = HandleAfter(joiner, taken);
  EXPECT_TRUE(WaitFor(host, taken + carrier, 30)) << Read(host.out);
  // Brought home: the flag goes back (the joiner may see it home, or reset
  // with the round's end already), the round ends with the same scores on
  // both stations, the capture counted for the joiner's player (the
  // sample's flag weight, 5).
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, "CarriedObjectives: the flag of team " + std::to_string(1 - team) + " is no longer carried",
                        60))
        << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 over", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 scores: ", 10)) << Read(s->out);
  }
  const std::string scores = FinalScores(host, 0);
  EXPECT_EQ(FinalScores(joiner, 0), scores);
  EXPECT_NE(scores.find("Player2 deaths 0 kills 0 penalties 0 score 5"), std::string::npos) << scores;
  EXPECT_NE(Read(host.out).find("LanMatchFlow: round 0 over, won by team " + std::to_string(team)), std::string::npos)
      << Read(host.out);
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// A "hnt" match on "flags", which has no hunter base: the token lies at
// the origin, halfway between the two players' entries. The joiner's
// player runs through it and takes it: the host, which masters the token,
// gives it to the joiner's player, and both stations show it carried by
// that player.
TEST(LanMatch, TheHunterTokenIsTakenOnTheOtherStation) {
  const std::string name = "token" + std::to_string(::getpid());
  Station host = StartSkirmish("token-host", 140, 90 * 30,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=5",
                                "net/create/hnt/NumMaps=1", "net/create/hnt/MapName=flags"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("token-joiner", 141, 90 * 26, {"joinsession=" + name},
                                 {"--pad-script", WalkingPad("token-joiner", 6, 20).string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  for (const Station* s : {&host, &joiner})
    EXPECT_TRUE(WaitFor(*s, "shows the hunter token", 60)) << Read(s->out);
  const std::string taken = "CarriedObjectives: the hunter token is carried by ";
  ASSERT_TRUE(WaitFor(joiner, taken, 60)) << Read(joiner.out) << Read(host.out);
  const std::string carrier = HandleAfter(joiner, taken);
  EXPECT_TRUE(WaitFor(host, taken + carrier, 30)) << Read(host.out);
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// The figure after a capture file's row title: its first column (the total).
long CaptureTotal(const std::string& file, const std::string& row) {
  const size_t at = file.find(row);
  return at == std::string::npos ? -1 : std::strtol(file.c_str() + at + row.size(), nullptr, 10);
}

// Each station captures its own network statistics for a few seconds (the
// host's while the joiner arrives); as a capture ends its record goes to
// the host, which masters the session and writes one file per reporting
// station into its host folder: the joiner's through the network, its own
// through the same call. Both count the session's traffic both ways. The
// stations are powered off once both files are there.
TEST(LanMatch, EachStationsCaptureReachesTheHostsFile) {
  const std::string name = "stats" + std::to_string(::getpid());
  Station host = StartSkirmish("stats-host", 150, 90 * 30,
                               {"lanhost=1", "lancapture=15", "net/create/SessionName=" + name,
                                "net/create/GameType=0"});
  const fs::path folder = ProcessRoot() / "host-stats-host" / "proj" / "vx2" / "netstats";
  fs::create_directories(folder);
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("stats-joiner", 151, 90 * 26, {"joinsession=" + name, "lancapture=4"});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  const std::string joined = Line(joiner, "LanMatchFlow: joined");
  const uint32_t station = std::strtoul(joined.substr(joined.rfind(' ') + 1).c_str(), nullptr, 16) & 0x3FFFFF;
  for (const Station* s : {&host, &joiner})
    EXPECT_TRUE(WaitFor(*s, "Network: capture 1 sent to the session master", 30)) << Read(s->out);
  char own[16];
  std::snprintf(own, sizeof own, "cap%02u.ncp", static_cast<unsigned>(station));
  // The host writes each file as its record comes in.
  const auto written = [&] { return !Read(folder / own).empty() && !Read(folder / "cap01.ncp").empty(); };
  for (int i = 0; i < 300 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
  for (const auto& [file, id] : {std::pair{std::string(own), station}, std::pair{std::string("cap01.ncp"), 1u}}) {
    const std::string text = Read(folder / file);
    ASSERT_FALSE(text.empty()) << file << " missing\n" << Read(host.out);
    EXPECT_EQ(CaptureTotal(text, "Capture#:\t"), 1) << text;
    EXPECT_EQ(CaptureTotal(text, "StationID:\t"), static_cast<long>(id)) << text;
    for (const char* row : {"BPS sent:\t", "BPS recv:\t", "Pkts sent:\t", "Pkts recv:\t"})
      EXPECT_GT(CaptureTotal(text, row), 0) << row << "\n" << text;
    EXPECT_NE(text.find("CPU usec:\t"), std::string::npos) << text;
  }
}

// A capture file's row's fourth column (the average).
long CaptureAverage(const std::string& file, const std::string& row) {
  const size_t at = file.find(row);
  if (at == std::string::npos) return -1;
  long total = 0, minimum = 0, maximum = 0, average = -1;
  return std::sscanf(file.c_str() + at + row.size(), "%ld %ld %ld %ld", &total, &minimum, &maximum, &average) == 4
             ? average
             : -1;
}

// The CPU time a process has used so far, all its threads, in seconds
// (-1 when it cannot be read).
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // After the name: the state (field 3) on to stime (field 15).
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A pad that walks the player as WalkingPad does and, all the while, sweeps
// its view left and right (the right stick) every fourth frame: its
// heading keeps drifting from what the others extrapolate.
fs::path WeavingPad(const std::string& name, int from, int to) {
  std::vector<std::pair<int, std::string>> lines;
  for (int s = from; s + 6 <= to; s += 6) {
    lines.push_back({s * 60, "stick left 128 0"});
    lines.push_back({(s + 2) * 60, "stick left 128 128"});
    lines.push_back({(s + 2) * 60 + 12, "stick left 128 255"});
    lines.push_back({(s + 5) * 60 + 12, "stick left 128 128"});
  }
  for (int f = from * 60, i = 0; f < to * 60; f += 4, ++i)
    lines.push_back({f, i % 2 == 0 ? "stick right 255 128" : "stick right 0 128"});
  lines.push_back({to * 60, "stick right 128 128"});
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\n";
  for (const auto& [frame, what] : lines) out << frame << " 0 " << what << "\n";
  return path;
}

// Eight stations play a "tdm" match of two short rounds (the host ends
// each after kRoundSeconds on its map). Every station sees both rounds end
// with the same scores, and captures its network statistics for
// kCaptureSeconds of the second round, which all of them play from its
// start; the host, the session master, writes the eight captures, whose
// figures the test prints: the host's cost of the networking per frame and
// each station's bytes and datagrams sent per second; the test also prints
// the host process's whole CPU a frame. Every player walks
// and looks about, and the match runs with the LAN data rates; the traffic
// stays within what they allow: an update of the moving objects at most
// `rate` times a second to each of the seven others, a datagram each. The
// stations are powered off once the captures are checked.
TEST(LanMatchEight, ATwoRoundTdmMatchEndsAlikeEverywhereAndItsTrafficKeepsToTheDataRates) {
  constexpr int kCaptureSeconds = 12, kRoundSeconds = 20, kRounds = 2, kStations = 8;
  constexpr int kHostStay = 70;  // the pads' length, and the VBlank limit's
  const std::string name = "tdm8" + std::to_string(::getpid());
  // Every player walks and looks about from its sixth second to its end.
  auto walking = [&](const std::string& station) {
    return std::vector<std::string>{"--pad-script", WeavingPad(station, 6, kHostStay).string()};
  };
  Station host = StartSkirmish("tdm8-host", 120, 90 * kHostStay,
                               {"lanhost=1", "net/uselandatarates=1",
                                "lannextmap=" + std::to_string(kRoundSeconds),
                                "lancapture=" + std::to_string(kCaptureSeconds), "lancaptureround=1",
                                "net/create/SessionName=" + name, "net/create/GameType=1",
                                "net/create/tdm/ScoreLimit=50", "net/create/tdm/TimeLimit=5",
                                "net/create/tdm/MaxPlayers=8"},
                               walking("tdm8-host"));
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  const double hostCpuFrom = ProcessCpuSeconds(host.pid);
  const auto matchFrom = std::chrono::steady_clock::now();
  // Where the master writes the captures (it makes the folder).
  const fs::path netstats = ProcessRoot() / "host-tdm8-host" / "proj" / "vx2" / "netstats";
  std::vector<Station> stations;
  for (int i = 1; i < kStations; ++i)
    stations.push_back(StartSkirmish("tdm8-joiner" + std::to_string(i), 120 + i, 90 * kHostStay,
                                     {"joinsession=" + name, "net/uselandatarates=1",
                                      "lancapture=" + std::to_string(kCaptureSeconds),
                                      "lancaptureround=1"},
                                     walking("tdm8-joiner" + std::to_string(i))));
  for (const Station& j : stations) ASSERT_TRUE(WaitFor(j, "LanMatchFlow: joined", 90)) << Read(j.out);
  stations.insert(stations.begin(), host);
  // Both rounds end, with the result the host has, on every station; the
  // first one's scores too.
  for (int round = 0; round < kRounds; ++round) {
    const std::string over = "LanMatchFlow: round " + std::to_string(round) + " over, ";
    ASSERT_TRUE(WaitFor(host, over, 120)) << Read(host.out);
    const std::string scores = Line(host, over.c_str());
    for (const Station& st : stations) {
      ASSERT_TRUE(WaitFor(st, over, 60)) << Read(st.out);
      EXPECT_EQ(Line(st, over.c_str()), scores) << Read(st.out);
    }
  }
  // The host's whole process (the console's threads and the game) over
  // the match, a frame at the console's 59.94 a second.
  const double hostCpu = ProcessCpuSeconds(host.pid) - hostCpuFrom;
  const double matchSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - matchFrom).count();
  if (hostCpuFrom >= 0 && hostCpu >= 0)
    std::printf("host: %.2f ms of CPU a frame, all its threads, over %.0f s of the match\n",
                1000.0 * hostCpu / (matchSeconds * 59.94), matchSeconds);
  const std::string scores = Line(host, "LanMatchFlow: round 0 scores: ");
  EXPECT_NE(scores.find("Player8 "), std::string::npos) << scores;
  for (const Station& st : stations) {
    EXPECT_EQ(Line(st, "LanMatchFlow: round 0 scores: "), scores) << Read(st.out);
    EXPECT_NE(Read(st.out).find("IGOLocalPlayer: the end of the round shows"), std::string::npos) << Read(st.out);
  }
  // The captures, one file per station on the host.
  std::vector<fs::path> files;
  for (int i = 0; i < 60; ++i) {
    files.clear();
    if (fs::is_directory(netstats))
      for (const auto& e : fs::directory_iterator(netstats))
        if (e.path().extension() == ".ncp") files.push_back(e.path());
    if (files.size() >= kStations) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_EQ(files.size(), static_cast<size_t>(kStations)) << Read(host.out);
  std::sort(files.begin(), files.end());
  // The data rates the match runs with: the LAN table of the disc's
  // "mpgame" (net/uselandatarates), positions and rotations at most 20 a
  // second (every 50 ms) to each of the seven others, a datagram each.
  constexpr long kRate = 20, kDatagram = 1500, kPeers = kStations - 1;
  constexpr long kAllowed = kRate * kPeers * kDatagram;
  // The host's file is named after its station, whose number its player's
  // name carries ("Player<n>", alone in the first players line).
  const std::string first = Line(host, "LanMatchFlow: players 1: Player");
  char hostFile[32] = "";
  if (first.size() > std::strlen("LanMatchFlow: players 1: Player"))
    std::snprintf(hostFile, sizeof hostFile, "cap%02d.ncp",
                  std::atoi(first.c_str() + std::strlen("LanMatchFlow: players 1: Player")));
  EXPECT_TRUE(fs::exists(netstats / hostFile)) << first;
  for (const fs::path& f : files) {
    const std::string text = Read(f);
    const long sent = CaptureTotal(text, "BPS sent:\t");
    ASSERT_GE(sent, 0) << f << ": " << text;
    const long datagrams = CaptureTotal(text, "Pkts sent:\t");
    ASSERT_GE(datagrams, 0) << f << ": " << text;
    const long perSecond = sent / kCaptureSeconds;
    // Every datagram counts, acknowledgements and pings too.
    const double toEachPeer = static_cast<double>(datagrams) / kCaptureSeconds / kPeers;
    std::printf("%s%s: %ld bytes sent a second (allowed %ld), %.1f datagrams a second to each peer (allowed %ld), "
                "networking %ld us a frame\n",
                f.filename().c_str(), f.filename() == hostFile ? " (host)" : "", perSecond, kAllowed, toEachPeer,
                kRate, CaptureAverage(text, "CPU usec:\t"));
    EXPECT_GT(perSecond, 0) << f;
    EXPECT_LE(perSecond, kAllowed) << f;
    EXPECT_LE(toEachPeer, kRate) << f;
  }
  std::vector<const Station*> all;
  for (const Station& st : stations) all.push_back(&st);
  for (int code : PowerOffAll(all)) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// A "dem" match on "bombs": each team's lane leads from its entry past the
// bomb's spawn point to the other team's target. The joiner's player runs
// through the bomb and takes it (the host, which masters the bomb, gives
// it to it, and both stations show it carried), faces the other team's
// target and plants it there with the action button; the fuse (3 s) runs
// out on the host, the bomb goes off on both stations, the host records
// the explosion for the joiner's player (score limit 1: the round ends)
// and both stations end the round with the same scores.
TEST(LanMatch, TheBombIsPlantedAndGoesOff) {
  const std::string name = "bombs" + std::to_string(::getpid());
  Station host = StartSkirmish("bombs-host", 150, 90 * 40,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=6",
                                "net/create/dem/ScoreLimit=1", "net/create/dem/NumMaps=1",
                                "net/create/dem/MapName=bombs"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("bombs-joiner", 151, 90 * 36, {"joinsession=" + name},
                                 {"--pad-script", PlantingPad("bombs-joiner", 6, 30).string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  for (const Station* s : {&host, &joiner}) EXPECT_TRUE(WaitFor(*s, "shows the bomb", 60)) << Read(s->out);
  ASSERT_TRUE(WaitFor(joiner, "IGOLocalPlayer: joins team ", 30)) << Read(joiner.out);
  const std::string out = Read(joiner.out);
  const int team = std::atoi(out.c_str() + out.find("IGOLocalPlayer: joins team ") + 27);
  const std::string taken = "CarriedObjectives: the bomb is carried by ";
  ASSERT_TRUE(WaitFor(joiner, taken, 60)) << Read(joiner.out) << Read(host.out);
  const std::string carrier = HandleAfter(joiner, taken);
  EXPECT_TRUE(WaitFor(host, taken + carrier, 30)) << Read(host.out);
  // Planted at the other team's target (team 1's is "target_blue", team
  // 0's "target_red"), it goes off on both stations for the joiner's
  // persona, and the round ends with the explosion scored for the joiner's
  // player (the sample's bomb weight, 5).
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, "CarriedObjectives: the bomb is no longer carried (state 4)", 60)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "CarriedObjectives: the bomb goes off at target ", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 over", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 scores: ", 10)) << Read(s->out);
  }
  const std::string blast = "CarriedObjectives: the bomb goes off at target ";
  const std::string hostBlast = Read(host.out), joinerBlast = Read(joiner.out);
  const auto line = [](const std::string& log, const std::string& prefix) {
    const size_t at = log.find(prefix);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  EXPECT_EQ(line(joinerBlast, blast), line(hostBlast, blast));
  const std::string scores = FinalScores(host, 0);
  EXPECT_EQ(FinalScores(joiner, 0), scores);
  EXPECT_NE(scores.find("Player2 deaths 0 kills 0 penalties 0 score 5"), std::string::npos) << scores;
  EXPECT_NE(Read(host.out).find("LanMatchFlow: round 0 over, won by team " + std::to_string(team)), std::string::npos)
      << Read(host.out);
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// An "at" match on "bases": each team's base stands in the other team's
// lane. The joiner's player fires the weapon it enters with (the sniper
// rifle, 20 a shot) straight ahead at the host's team's base (100 health)
// from its own station, which sends each hit to the host; the host, which
// masters the bases, lets its base creature take it, and the base's health
// falls by 20 % a shot on both stations until it lies destroyed, which ends
// the round at once for the joiner's team on both stations with the same
// scores.
TEST(LanMatch, TheJoinerDestroysTheHostsTeamBase) {
  const std::string name = "bases" + std::to_string(::getpid());
  Station host = StartSkirmish("bases-host", 150, 90 * 40,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=3",
                                "net/create/at/NumMaps=1", "net/create/at/MapName=bases"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("bases-joiner", 151, 90 * 36, {"joinsession=" + name},
                                 {"--pad-script", FiringPad("bases-joiner", 8, 30).string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  ASSERT_TRUE(WaitFor(joiner, "IGOLocalPlayer: joins team ", 30)) << Read(joiner.out);
  const std::string out = Read(joiner.out);
  const int team = std::atoi(out.c_str() + out.find("IGOLocalPlayer: joins team ") + 27);
  const std::string base = "AssaultBases: team " + std::to_string(1 - team) + "'s base ";
  for (const Station* s : {&host, &joiner})
    EXPECT_TRUE(WaitFor(*s, base + "at 100% (state 1)", 60)) << Read(s->out);
  EXPECT_TRUE(WaitFor(joiner, "AssaultBases: a hit of 20.0 on team " + std::to_string(1 - team) + "'s base goes to its master", 60))
      << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, base + "takes 20.0 by ", 60)) << Read(host.out) << Read(joiner.out);
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, base + "at 80% (state 1)", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, base + "at 60% (state 1)", 30)) << Read(s->out);
    // Destroyed, it ends the round in the same frame, which deactivates it.
    EXPECT_TRUE(WaitFor(*s, base + "at 0% (state ", 60)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 over, won by team " + std::to_string(team), 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, "LanMatchFlow: round 0 scores: ", 10)) << Read(s->out);
  }
  EXPECT_EQ(Read(host.out).find("AssaultBases: team " + std::to_string(team) + "'s base takes"), std::string::npos)
      << "nobody fires at the joiner's team's base";
  EXPECT_EQ(FinalScores(joiner, 0), FinalScores(host, 0));
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

// A "tat" match on "points": the map's capture points' network gives
// each point its first owner, and the host, which masters the points, sets
// them up. Before its first life the joiner's player opens the player list
// from the death and pause screen and mutes the host's player there. In
// play it stands 2 before the point its team may take first (team 0's:
// team 1's point_east, team 1's: team 0's point_mid), which its HUD names
// ("CAPTURE POINT", the point's use prompt), and works the multitool on
// it; the capture goes to the host, which checks it and hands the point to
// the joiner's team, and both stations see the new owner and the shields
// it moves (team 0's capture opens team 1's base; team 1's opens team 0's
// base and shields point_east, now enclosed by its own).
TEST(LanMatch, TheJoinerCapturesAPointAndBothStationsSeeIt) {
  const std::string name = "points" + std::to_string(::getpid());
  Station host = StartSkirmish("points-host", 150, 90 * 40,
                               {"lanhost=1", "net/create/SessionName=" + name, "net/create/GameType=4",
                                "net/create/tat/NumMaps=1", "net/create/tat/MapName=points"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  // The joiner's pad, not the flow, leaves its death and pause screen
  // (the flow would take 30 s).
  Station joiner = StartSkirmish("points-joiner", 151, 90 * 36, {"joinsession=" + name, "lanrespawn=30"},
                                 {"--pad-script", MutingAndCapturingPad("points-joiner", 1, 21).string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  EXPECT_TRUE(WaitFor(host, "NetObjectManager: 3 capture points set up, shields 1 and 1", 60)) << Read(host.out);
  ASSERT_TRUE(WaitFor(joiner, "IGOLocalPlayer: joins team ", 30)) << Read(joiner.out);
  // The player list, reached on the LAN, lists both players; the host's
  // is muted from it.
  EXPECT_TRUE(WaitFor(joiner, "MPDeathPauseScreen: the player list shows 2 players", 30)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(joiner, " muted\n", 10)) << Read(joiner.out);
  ASSERT_TRUE(WaitFor(joiner, kInPlay, 30)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(joiner, "PlayerHUD: use prompt \"CAPTURE POINT\"", 30)) << Read(joiner.out);
  const std::string out = Read(joiner.out);
  const int team = std::atoi(out.c_str() + out.find("IGOLocalPlayer: joins team ") + 27);
  const std::string asks = "AssaultBases: team " + std::to_string(team) + " asks to capture point ";
  ASSERT_TRUE(WaitFor(joiner, asks, 60)) << Read(joiner.out) << Read(host.out);
  const std::string joinerLog = Read(joiner.out);
  const unsigned point = static_cast<unsigned>(std::atoi(joinerLog.c_str() + joinerLog.find(asks) + asks.size()));
  const std::string before = "assault point " + std::to_string(point) + ": team " + std::to_string(1 - team) + ", open";
  const std::string taken = "assault point " + std::to_string(point) + ": team " + std::to_string(team) + ", ";
  for (const Station* s : {&host, &joiner}) {
    EXPECT_NE(Read(s->out).find(before), std::string::npos) << "the point was the other team's\n" << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, taken, 30)) << Read(s->out);
    if (team == 0) {
      EXPECT_TRUE(WaitFor(*s, "assault base of team 1: open", 30)) << Read(s->out);
    } else {
      EXPECT_TRUE(WaitFor(*s, "assault base of team 0: open", 30)) << Read(s->out);
      EXPECT_TRUE(WaitFor(*s, ": team 1, shielded", 30)) << Read(s->out);
    }
  }
  EXPECT_EQ(Read(host.out).find("DOAssaultPoints::RMCAttemptCapture refused"), std::string::npos) << Read(host.out);
  for (int code : PowerOffAll({&joiner, &host})) EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// A pad that, half a second after its player is in play, walks it forward
// pressing the action button (square) for 3 s, until it takes the driver's
// seat; seated, it holds cross (a driver accelerates) for 4 s and presses
// triangle (a driver steps out) a second later.
fs::path DrivingPad(const std::string& name) {
  const fs::path path = ProcessRoot() / (name + ".pad");
  std::ofstream out(path);
  out << "0 0 plug\nafter " << kInPlay << "\n30 0 stick left 128 0\n";
  for (int f = 45; f + 8 < 210; f += 15) out << f << " 0 down square\n" << f + 6 << " 0 up square\n";
  out << "210 0 stick left 128 128\nafter " << kDriving << "\n";
  out << "6 0 down cross\n246 0 up cross\n306 0 down triangle\n318 0 up triangle\n";
  return path;
}

// A "dm" match on "garage": the host masters the session and makes the
// car's objects at its generator; both stations show the car. The
// joiner's player walks into it and boards it: the host, which masters
// the car, gives the joiner's player the driver's seat, which both
// stations see taken; the car and its driver's seat go to the joiner,
// which drives the car away, and the host sees it moved 3 or more from
// where it stood. The joiner's player steps out, and both see the seat
// free again.
TEST(LanMatch, AVehicleIsBoardedDrivenAndLeftOnTheOtherStation) {
  const std::string name = "garage" + std::to_string(::getpid());
  Station host = StartSkirmish("garage-host", 170, 90 * 45,
                               {"lanhost=1", "lanleave=40", "net/create/SessionName=" + name, "net/create/GameType=0",
                                "net/create/dm/NumMaps=1", "net/create/dm/MapName=garage"});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("garage-joiner", 171, 90 * 40, {"joinsession=" + name, "lanleave=35"},
                                 {"--pad-script", DrivingPad("garage-joiner").string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  const std::string made = "NetVehicles: vehicle ";
  ASSERT_TRUE(WaitFor(host, "of \"garage_car\" for generator ", 60)) << Read(host.out);
  const std::string car = HandleAfter(host, made);
  for (const Station* s : {&host, &joiner})
    EXPECT_TRUE(WaitFor(*s, made + car + " shows \"garage_car\"", 60)) << Read(s->out);
  ASSERT_TRUE(WaitFor(joiner, "NetVehicles: the local player takes seat 0 of vehicle " + car, 60))
      << Read(joiner.out) << Read(host.out);
  const std::string taken = made + car + " seat 0 is taken by ";
  ASSERT_TRUE(WaitFor(joiner, taken, 10)) << Read(joiner.out);
  const std::string driver = HandleAfter(joiner, taken);
  EXPECT_TRUE(WaitFor(host, taken + driver, 30)) << Read(host.out);
  // After the seat was taken, the host sees the car driven 3 or more away
  // from its generator at the origin.
  const auto farMove = [&] {
    const std::string log = Read(host.out);
    const std::string moves = made + car + " moves to ";
    for (size_t at = log.find(moves, log.find(taken + driver)); at != std::string::npos; at = log.find(moves, at + 1)) {
      float x = 0.0f, y = 0.0f;
      if (std::sscanf(log.c_str() + at + moves.size(), "%f %f", &x, &y) == 2 && x * x + y * y >= 9.0f) return true;
    }
    return false;
  };
  for (int i = 0; i < 60 && !farMove(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(farMove()) << Read(host.out) << Read(joiner.out);
  for (const Station* s : {&host, &joiner})
    EXPECT_TRUE(WaitFor(*s, made + car + " seat 0 is free", 30)) << Read(s->out);
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: left the session", 60)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: left the session", 60)) << Read(host.out);
  EXPECT_EQ(Finish(joiner, 60), 0) << Read(joiner.out);
  EXPECT_EQ(Finish(host, 60), 0) << Read(host.out);
}

// A "dm" match on "garage": the joiner's player boards the car from where
// it enters (the car is then mastered by the joiner) and, parked, sounds
// its horn and fires its launcher, which the host plays on the car's
// seat. Once it has seen the launch, the host's player, facing the car,
// fires at it (the sniper rifle, 20 a shot): each hit goes to the joiner,
// whose car takes it, until its
// 60 health are gone. The car dies there: its driver is thrown out, both
// stations see it wrecked and its seat free, and after the generator's
// wreck and respawn times (5 s each) the car is waiting, then back in
// play and shown again on both.
TEST(LanMatch, ACarIsShotToAWreckAndComesBackOnBothStations) {
  const std::string name = "wreck" + std::to_string(::getpid());
  Station host = StartSkirmish("wreck-host", 178, 90 * 65,
                               {"lanhost=1", "lanleave=60", "net/create/SessionName=" + name, "net/create/GameType=0",
                                "net/create/dm/NumMaps=1", "net/create/dm/MapName=garage"},
                               {"--pad-script", FiringPad("wreck-host", 1, 7, " seat 0 launches its missile").string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("wreck-joiner", 179, 90 * 60, {"joinsession=" + name, "lanleave=55"},
                                 {"--pad-script", RidingPad("wreck-joiner").string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  const std::string made = "NetVehicles: vehicle ";
  ASSERT_TRUE(WaitFor(host, "of \"garage_car\" for generator ", 60)) << Read(host.out);
  const std::string car = HandleAfter(host, made);
  ASSERT_TRUE(WaitFor(joiner, "NetVehicles: the local player takes seat 0 of vehicle " + car, 60))
      << Read(joiner.out) << Read(host.out);
  const std::string taken = made + car + " seat 0 is taken by ";
  ASSERT_TRUE(WaitFor(host, taken, 30)) << Read(host.out);
  // The seat's events, sent by the joiner, which masters the seat.
  for (const char* event : {"sounds its horn", "launches its missile"}) {
    EXPECT_TRUE(WaitFor(joiner, "NetVehicles: seat 0 of vehicle " + car + " " + event + "\n", 30)) << Read(joiner.out);
    EXPECT_TRUE(WaitFor(host, made + car + " seat 0 " + event, 30)) << Read(host.out) << Read(joiner.out);
  }
  // The host's hits reach the car on the joiner.
  EXPECT_TRUE(WaitFor(host, "NetVehicles: a hit of 20.0 on vehicle " + car + " goes to its master\n", 60))
      << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, made + car + " takes 20.0 from ", 30)) << Read(joiner.out) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, made + car + " is wrecked", 60)) << Read(joiner.out) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, ": the occupant leaves seat 0", 10)) << Read(joiner.out);
  const auto count = [](const Station& s, const std::string& what) {
    const std::string log = Read(s.out);
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  for (const Station* s : {&host, &joiner}) {
    EXPECT_TRUE(WaitFor(*s, made + car + " is in state 3", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, made + car + " seat 0 is free", 30)) << Read(s->out);
    EXPECT_TRUE(WaitFor(*s, made + car + " is in state 1", 30)) << Read(s->out);
  }
  // Back in play once its respawn time is up, whole and shown again (a
  // station logs the car shown a moment before it logs its state).
  const auto backOn = [&](const Station& s) {
    return count(s, made + car + " shows") >= 2 && count(s, made + car + " is in state 2") >= 2;
  };
  for (int i = 0; i < 60 && !(backOn(host) && backOn(joiner)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const Station* s : {&host, &joiner}) {
    EXPECT_EQ(count(*s, made + car + " is in state 2"), 2) << Read(s->out);
    EXPECT_EQ(count(*s, made + car + " shows \"garage_car\""), 2) << Read(s->out);
  }
  const std::string log = Read(host.out);
  EXPECT_LT(log.find(taken), log.find(made + car + " is in state 3")) << "the car was wrecked with its driver in it";
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: left the session", 60)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: left the session", 60)) << Read(host.out);
  EXPECT_EQ(Finish(joiner, 60), 0) << Read(joiner.out);
  EXPECT_EQ(Finish(host, 60), 0) << Read(host.out);
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// A "dm" match on "duel", the two players face to face 16 apart. The
// host's player picks the engineer's loadout on the death/pause screen
// (once the joiner's player has joined the match) and throws one of its
// proximity mines, placed where it stands; the mine, of the host's pool,
// shows on the joiner as its avatar. Once it shows, the joiner's player
// runs towards the host onto it: the joiner's avatar of the mine
// asks the host, its master, to set it off; the mine goes off on the host,
// and the explosion reaches the joiner's avatar, which shows the blast.
TEST(LanMatch, AThrownMineGoesOffUnderThePlayerOfTheOtherStation) {
  const std::string name = "mine" + std::to_string(::getpid());
  Station host = StartSkirmish("mine-host", 124, 90 * 45,
                               {"lanhost=1", "lanleave=40", "lanrespawn=30", "net/create/SessionName=" + name,
                                "net/create/GameType=0", "net/create/dm/ScoreLimit=1", "net/create/dm/NumMaps=1",
                                "net/create/dm/MapName=duel"},
                               {"--pad-script", MinerPad("mine-host", "PlayerEvents: Player2 joined the match").string()});
  ASSERT_TRUE(WaitFor(host, "LanMatchFlow: hosting", 60)) << Read(host.out);
  Station joiner = StartSkirmish("mine-joiner", 125, 90 * 40, {"joinsession=" + name, "lanleave=35"},
                                 {"--pad-script", ForwardPad("mine-joiner", " of another station is active").string()});
  ASSERT_TRUE(WaitFor(joiner, "LanMatchFlow: joined", 60)) << Read(joiner.out) << Read(host.out);
  ASSERT_TRUE(WaitFor(host, "IGOLocalPlayer: spawns with loadout 4", 60)) << Read(host.out);
  // The host places the mine of its own pool; the joiner shows it.
  const std::string armed = "GameNetSession: the mine ";
  ASSERT_TRUE(WaitFor(host, " is armed at ", 30)) << Read(host.out);
  const std::string mine = HandleAfter(host, armed);
  EXPECT_TRUE(WaitFor(joiner, "Deployables: the mine " + mine + " of another station is active", 30))
      << Read(joiner.out);
  // The joiner's player sets it off through its master; both see it go off.
  EXPECT_TRUE(WaitFor(joiner, "Deployables: asks for the mine " + mine + " to go off", 30))
      << Read(joiner.out) << Read(host.out);
  EXPECT_TRUE(WaitFor(host, "Deployables: the mine " + mine + " is set off", 30)) << Read(host.out);
  EXPECT_TRUE(WaitFor(host, armed + mine + " explodes at ", 30)) << Read(host.out);
  EXPECT_TRUE(WaitFor(joiner, "Deployables: the mine " + mine + " explodes at ", 30)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(joiner, "LanMatchFlow: left the session", 60)) << Read(joiner.out);
  EXPECT_TRUE(WaitFor(host, "LanMatchFlow: left the session", 60)) << Read(host.out);
  EXPECT_EQ(Finish(joiner, 60), 0) << Read(joiner.out);
  EXPECT_EQ(Finish(host, 60), 0) << Read(host.out);
}

}  // namespace
}  // namespace net_test
